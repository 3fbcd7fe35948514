/*
 * Maps private anonymous memory with mmap and returns it with munmap, and PageBlock wraps one such
 * mapping in a move-only owner. The size travels with the pointer because munmap needs both.
 */
#include "platform/page_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <utility>

namespace platform {

void* takePages(size_t bytes) {
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return pages;
}

void givePagesBack(void* pages, size_t bytes) {
    ::munmap(pages, bytes);
}

void emptyPagesBeforeFree(const void* data, size_t bytes) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(data);
    // Rounds inward, the start up and the end down, so bytes of neighbours on the shared edge
    // pages survive. With 4096-byte pages, 10000 bytes at 5000 give 8192 to 12288: one page is
    // emptied.
    const uintptr_t first = (start + page - 1) / page * page;
    const uintptr_t end = (start + bytes) / page * page;
    if (data == nullptr || page == 0 || end <= first) return;
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

PageBlock::PageBlock(size_t bytes) {
    if (bytes == 0) return;
    data_ = static_cast<char*>(takePages(bytes));
    size_ = bytes;
}

PageBlock::~PageBlock() {
    release();
}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// Clearing both fields lets the move assignment and the destructor release again harmlessly.
void PageBlock::release() {
    if (data_ != nullptr) givePagesBack(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace platform
