#pragma once
// A read cursor over a sound file for the callback interfaces of the decoders: the file's image in
// memory, or a file read piece by piece from a byte source (a question about a file's length reads only
// what its decoder looks at). The decoder sees a stretch of the file: from `begin` (after an MP3's ID3v2
// tags) for `size` bytes (up to the end of an Ogg stream's last page), so that what lies outside it is
// neither read nor searched by the libraries.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/byte_source.h"

namespace platform {

// What the reads of one open may do, shared by every reader of that open (a decoder keeps a copy of the
// reader it was opened with): a limit on the bytes read, so that an open meant to cost a bounded share of
// a frame stops there, and a stop, set when the program ends or the work is no longer wanted. A read past
// the limit, or after the stop, reads nothing (the decoders take it as the file's end); `overrun` then
// tells the opener not to trust what the open found. The opener lifts both once the open is done.
struct ReadGuard {
    int64_t bytesLeft = -1;  // -1: no limit
    bool overrun = false;
    const std::atomic<bool>* stop = nullptr;

    bool stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
    // Takes `bytes` from the limit; false (and nothing taken) when they do not fit or the work stopped.
    bool take(int64_t bytes) {
        if (stopped()) return false;
        if (bytesLeft < 0) return true;
        if (bytes > bytesLeft) {
            overrun = true;
            return false;
        }
        bytesLeft -= bytes;
        return true;
    }
};

struct SoundReader {
    // Bytes read ahead from a byte source at a time: a decoder's many small reads (an MP3 scan looks at
    // every frame header) then cost a copy each rather than a read of the file.
    static constexpr int64_t kReadAhead = 32 * 1024;

    const unsigned char* data = nullptr;  // the image; null when the bytes come from `source`
    ByteSource* source = nullptr;         // must outlive the decoder that reads it
    int64_t size = 0;                     // the bytes the decoder sees
    int64_t position = 0;                 // within them
    int64_t begin = 0;                    // where they begin in the file
    std::shared_ptr<ReadGuard> guard;     // null: no limit, no stop

    static SoundReader ofImage(const void* image, std::size_t bytes) {
        SoundReader reader;
        reader.data = static_cast<const unsigned char*>(image);
        reader.size = static_cast<int64_t>(bytes);
        return reader;
    }
    static SoundReader ofSource(ByteSource& source, int64_t size) {
        SoundReader reader;
        reader.source = &source;
        reader.size = size;
        return reader;
    }

    bool stopped() const { return guard && guard->stopped(); }
    // The last read was refused by the guard: the decoders' callbacks give it to the libraries as a read
    // error, which ends their search (an end of file may make them search again from further back).
    bool refused() const { return refused_; }

    size_t read(void* out, size_t bytes) {
        refused_ = false;
        const int64_t left = size > position ? size - position : 0;
        size_t n =
            static_cast<size_t>(left < static_cast<int64_t>(bytes) ? left : static_cast<int64_t>(bytes));
        if (n == 0) return 0;
        if (data != nullptr) {
            if (guard && !guard->take(static_cast<int64_t>(n))) {
                refused_ = true;
                return 0;
            }
            std::memcpy(out, data + begin + position, n);
        } else {
            n = readSource(static_cast<unsigned char*>(out), n);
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

  private:
    // Reads `n` bytes at the position from the source, through the bytes read ahead.
    size_t readSource(unsigned char* out, size_t n) {
        size_t got = 0;
        while (got < n) {
            const int64_t at = begin + position + static_cast<int64_t>(got);
            const int64_t aheadEnd = aheadStart_ + static_cast<int64_t>(ahead_.size());
            if (at >= aheadStart_ && at < aheadEnd) {
                const size_t part =
                    static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n - got), aheadEnd - at));
                std::memcpy(out + got, ahead_.data() + (at - aheadStart_), part);
                got += part;
                continue;
            }
            const int64_t wanted = static_cast<int64_t>(n - got);
            if (wanted >= kReadAhead) {
                // Readers that share a source (one decoder tried after another) each read from their
                // own position.
                const int64_t part = fetch(out + got, wanted, at);
                got += static_cast<size_t>(part);
                if (part < wanted) break;
                continue;
            }
            ahead_.resize(static_cast<size_t>(std::min(kReadAhead, begin + size - at)));
            const int64_t part = fetch(ahead_.data(), static_cast<int64_t>(ahead_.size()), at);
            ahead_.resize(static_cast<size_t>(part));
            aheadStart_ = at;
            if (part == 0) break;
        }
        return got;
    }
    // Up to `n` bytes at `at` of the source; fewer at its end, on an error or past the guard.
    int64_t fetch(unsigned char* out, int64_t n, int64_t at) {
        if (guard && !guard->take(n)) {
            refused_ = true;
            return 0;
        }
        if (source->seek(at, SEEK_SET) != at) return 0;
        int64_t got = 0;
        while (got < n) {
            const int64_t part = source->read(out + got, n - got);
            if (part <= 0) break;
            got += part;
        }
        return got;
    }

    std::vector<unsigned char> ahead_;
    int64_t aheadStart_ = 0;
    bool refused_ = false;
};

}  // namespace platform
