#pragma once
// A file read through a byte source that counts the bytes read: from memory, or from a descriptor (a
// sparse file, whose holes cost no disk: see SparseFile); and a way for a test to raise a stop from within
// the reading itself.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_source.h"

class CountedSource final : public platform::ByteSource {
  public:
    explicit CountedSource(std::string bytes)
        : bytes_(std::move(bytes)), size_(static_cast<int64_t>(bytes_.size())) {}
    CountedSource(int descriptor, int64_t size) : descriptor_(descriptor), size_(size) {}

    int64_t read(void* buffer, int64_t size) override {
        if (raiseOnRead != nullptr && bytesRead >= raiseAfter) raiseOnRead->store(true);
        const int64_t n = std::max<int64_t>(0, std::min(size, size_ - position_));
        if (n == 0) return 0;
        if (descriptor_ >= 0) {
            const ssize_t got = pread(descriptor_, buffer, static_cast<size_t>(n), position_);
            if (got < 0) return -1;
            position_ += got;
            bytesRead += got;
            return got;
        }
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        bytesRead += n;
        return n;
    }
    int64_t seek(int64_t offset, int origin) override {
        const int64_t target = (origin == SEEK_SET ? 0 : origin == SEEK_CUR ? position_ : size_) + offset;
        if (target < 0 || target > size_) return -1;
        return position_ = target;
    }
    int64_t size() override { return size_; }

    int64_t bytesRead = 0;
    // Set to true at every read once `raiseAfter` bytes have been read: a stop that the reading raises
    // itself.
    std::atomic<bool>* raiseOnRead = nullptr;
    int64_t raiseAfter = 0;

  private:
    std::string bytes_;
    int descriptor_ = -1;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// A byte source that reads through one its caller keeps: for the counts of a source handed to code that
// frees what it is given.
class BorrowedSource final : public platform::ByteSource {
  public:
    explicit BorrowedSource(platform::ByteSource& source) : source_(source) {}
    int64_t read(void* buffer, int64_t size) override { return source_.read(buffer, size); }
    int64_t seek(int64_t offset, int origin) override { return source_.seek(offset, origin); }
    int64_t size() override { return source_.size(); }

  private:
    platform::ByteSource& source_;
};

// A file of `size` bytes in /tmp, removed from its folder at once, holding `pieces` (offset, bytes) and
// holes (zeros that hold no disk) between them.
class SparseFile {
  public:
    SparseFile(int64_t size, const std::vector<std::pair<int64_t, std::string>>& pieces) : size_(size) {
        char path[] = "/tmp/quorvel-sparse-XXXXXX";
        descriptor_ = mkstemp(path);
        if (descriptor_ < 0) return;
        unlink(path);
        for (const auto& [at, bytes] : pieces) {
            if (pwrite(descriptor_, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
                written_ = false;
        }
        if (ftruncate(descriptor_, size) != 0) written_ = false;
    }
    ~SparseFile() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;

    bool ok() const { return descriptor_ >= 0 && written_; }
    int64_t size() const { return size_; }
    CountedSource source() const { return CountedSource(descriptor_, size_); }

  private:
    int descriptor_ = -1;
    int64_t size_ = 0;
    bool written_ = true;
};
