#pragma once
// A block of memory taken from the system in whole pages and given back to it the moment the block is
// destroyed. For large buffers that are filled once and released piece by piece (a download's body):
// the allocator keeps freed pieces of that size for a while before it returns them, so a buffer freed
// piece by piece through it would still count in full when the next large buffer is made. The pages
// cost nothing until they are written. Taking the block throws std::bad_alloc when the system has no
// room, as every allocation does.
#include <cstddef>

namespace platform {

// Pages for a block of `bytes` (not 0), and their return to the system; taking them throws
// std::bad_alloc when the system has no room.
void* takePages(size_t bytes);
void givePagesBack(void* pages, size_t bytes);

class PageBlock {
  public:
    PageBlock() = default;
    explicit PageBlock(size_t bytes);
    ~PageBlock();
    PageBlock(PageBlock&& other) noexcept;
    PageBlock& operator=(PageBlock&& other) noexcept;
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    char* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    void release();

    char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace platform
