/*
 * Serves a movie from a string the source owns, through one position that reads and seeks share
 * and that stays between 0 and the string's length.
 */
#include "platform/video/movie_source.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

class MemorySource final : public MovieSource {
  public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}

    int64_t read(void* buffer, int64_t size) override {
        if (size <= 0) return 0;
        const int64_t left = static_cast<int64_t>(bytes_.size()) - position_;
        // Near the end a read comes up short: with 10 bytes held and the position at 8, asking for
        // 4 copies 2, and the next read returns 0.
        const int64_t count = std::min(size, std::max<int64_t>(left, 0));
        if (count > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(count));
        position_ += count;
        return count;
    }

    int64_t seek(int64_t offset, int origin) override {
        // Origin 0 counts from the start; with 10 bytes, offset -4 from origin 2 lands on 6.
        int64_t base = 0;
        if (origin == 1) base = position_;
        if (origin == 2) base = static_cast<int64_t>(bytes_.size());
        if (origin < 0 || origin > 2) return -1;
        // Offsets far out of range would overflow the sum; they cannot be valid positions anyway.
        if (offset > INT64_MAX / 2 || offset < -(INT64_MAX / 2)) return -1;
        const int64_t target = base + offset;
        // The end itself is allowed; a refused seek leaves the position unchanged.
        if (target < 0 || target > static_cast<int64_t>(bytes_.size())) return -1;
        position_ = target;
        return position_;
    }

    int64_t size() override { return static_cast<int64_t>(bytes_.size()); }

  private:
    std::string bytes_;
    int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<MovieSource> memoryMovieSource(std::string bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace platform
