#pragma once
// Bytes read and sought piece by piece: a file of the game (through whatever reader the caller owns)
// or a block in memory. Movie decoders stream from one, and a question about a sound file's length
// reads only the parts of it that its decoder looks at.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; the number read, 0 at the end, -1 on an error.
    virtual int64_t read(void* buffer, int64_t size) = 0;
    // Moves to `offset` from 0 the start, 1 the current position, 2 the end (as fseek); the new
    // position, or -1 when it cannot move there.
    virtual int64_t seek(int64_t offset, int origin) = 0;
    // The size in bytes, or -1 when it is not known.
    virtual int64_t size() = 0;
};

// Another source read through, counting the bytes read; given a limit, it reads no byte past it: a read
// that finds nothing left within the limit fails (-1), and the source tells that the limit stopped it. What
// the game's thread reads of a file, a frame at a time, is held to a budget this way.
class CountingByteSource final : public ByteSource {
  public:
    explicit CountingByteSource(std::unique_ptr<ByteSource> source, int64_t limit = -1)
        : source_(std::move(source)), limit_(limit) {}

    int64_t read(void* buffer, int64_t size) override {
        if (limit_ >= 0 && size > 0) {
            size = std::min(size, limit_ - bytesRead_);
            if (size <= 0) {
                stoppedByLimit_ = true;
                return -1;
            }
        }
        const int64_t got = source_->read(buffer, size);
        if (got > 0) bytesRead_ += got;
        return got;
    }
    int64_t seek(int64_t offset, int origin) override { return source_->seek(offset, origin); }
    int64_t size() override { return source_->size(); }

    int64_t bytesRead() const { return bytesRead_; }
    bool stoppedByLimit() const { return stoppedByLimit_; }
    // The source read through, for a reader that no longer counts.
    std::unique_ptr<ByteSource> release() { return std::move(source_); }

  private:
    std::unique_ptr<ByteSource> source_;
    int64_t limit_;
    int64_t bytesRead_ = 0;
    bool stoppedByLimit_ = false;
};

}  // namespace platform
