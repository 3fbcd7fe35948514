#pragma once
// A read cursor over a sound file for the callback interfaces of the decoders: the file's image in
// memory, or a file read piece by piece from a byte source (a question about a file's length reads only
// what its decoder looks at).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/byte_source.h"

namespace platform {

struct SoundReader {
    const unsigned char* data = nullptr;  // the image; null when the bytes come from `source`
    ByteSource* source = nullptr;         // must outlive the decoder that reads it
    int64_t size = 0;
    int64_t position = 0;

    static SoundReader ofImage(const void* image, std::size_t bytes) {
        return SoundReader{static_cast<const unsigned char*>(image), nullptr, static_cast<int64_t>(bytes), 0};
    }

    size_t read(void* out, size_t bytes) {
        const int64_t left = size > position ? size - position : 0;
        size_t n =
            static_cast<size_t>(left < static_cast<int64_t>(bytes) ? left : static_cast<int64_t>(bytes));
        if (n == 0) return 0;
        if (data != nullptr) {
            std::memcpy(out, data + position, n);
        } else {
            // Readers that share a source (one decoder tried after another) each read from their own
            // position.
            if (source->seek(position, SEEK_SET) != position) return 0;
            size_t got = 0;
            while (got < n) {
                const int64_t part =
                    source->read(static_cast<char*>(out) + got, static_cast<int64_t>(n - got));
                if (part <= 0) break;
                got += static_cast<size_t>(part);
            }
            n = got;
        }
        position += static_cast<int64_t>(n);
        return n;
    }
    // The new position, or -1 (and no move) for a target outside the file.
    int64_t seek(int64_t offset, int whence) {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : size;
        const int64_t target = base + offset;
        if (target < 0 || target > size) return -1;
        position = target;
        return position;
    }
};

}  // namespace platform
