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
// Gives the system the whole pages inside the `bytes` at `data` (a buffer of the allocator's, about to be
// freed by its only owner) while they stay mapped: that takes the address space's lock only for reading,
// where unmapping hundreds of megabytes of written pages holds it for writing for a tenth of a second or
// more, and every other thread's page faults (the game's thread's among them) wait meanwhile. The free
// that follows then unmaps pages already gone, at once. What the buffer held reads as zeros afterwards.
void emptyPagesBeforeFree(const void* data, size_t bytes);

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
