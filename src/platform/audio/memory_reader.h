#pragma once
// A read cursor over a file image in memory, for the callback interfaces of the decoders.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

struct MemoryReader {
    const unsigned char* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;

    size_t read(void* out, size_t bytes) {
        const int64_t left = size > position ? size - position : 0;
        const size_t n = static_cast<size_t>(left < static_cast<int64_t>(bytes) ? left : static_cast<int64_t>(bytes));
        if (n > 0) std::memcpy(out, data + position, n);
        position += static_cast<int64_t>(n);
        return n;
    }
    // The new position, or -1 (and no move) for a target outside the image.
    int64_t seek(int64_t offset, int whence) {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : size;
        const int64_t target = base + offset;
        if (target < 0 || target > size) return -1;
        position = target;
        return position;
    }
};

}  // namespace platform
