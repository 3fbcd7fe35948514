#include "platform/large_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <mutex>

#include "platform/page_block.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Blocks are made in sizes of an eighth of a power of two, so that blocks of nearly the same size (a
// file and its copy, the same file read again) share one size, each at most an eighth larger than
// asked for.
size_t blockSize(size_t bytes) {
    const size_t step = std::bit_floor(bytes) / 8;
    return (bytes + step - 1) / step * step;
}

constexpr size_t kHugePageBytes = size_t{2} << 20;

// New pages for a block. A block of a huge page or more starts on a huge page's boundary and asks for
// huge pages (where the system gives them to those who ask): a few faults fill it instead of one for
// each small page, which costs many times more on its first write, the more so under virtualisation.
void* newBlock(size_t size) {
    if (size < kHugePageBytes) return takePages(size);
    const size_t span = size + kHugePageBytes;
    char* pages = static_cast<char*>(takePages(span));
    const auto address = reinterpret_cast<uintptr_t>(pages);
    char* block = pages + ((kHugePageBytes - address % kHugePageBytes) % kHugePageBytes);
    if (block > pages) givePagesBack(pages, static_cast<size_t>(block - pages));
    char* end = block + size;
    if (end < pages + span) givePagesBack(end, static_cast<size_t>(pages + span - end));
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

struct Spare {
    void* block;
    size_t size;
    Clock::time_point givenBack;
};

// The blocks given back and kept, the oldest first; each takes a mebibyte or more, so few fit.
constexpr size_t kMostSpares = kSpareLargeBlockBytes / kLargeBlockBytes;
std::mutex g_spareLock;
Spare g_spares[kMostSpares];
size_t g_spareCount = 0;
size_t g_spareBytes = 0;

// Takes the spare block at the index out of the list (the lock held).
Spare removeSpare(size_t index) {
    const Spare spare = g_spares[index];
    std::copy(g_spares + index + 1, g_spares + g_spareCount, g_spares + index);
    --g_spareCount;
    g_spareBytes -= spare.size;
    return spare;
}

}  // namespace

void* takeLargeBlock(size_t bytes) {
    const size_t size = blockSize(bytes);
    {
        std::lock_guard<std::mutex> guard(g_spareLock);
        for (size_t i = g_spareCount; i-- > 0;) {
            if (g_spares[i].size == size) return removeSpare(i).block;
        }
    }
    return newBlock(size);
}

void giveLargeBlockBack(void* block, size_t bytes) noexcept {
    const size_t size = blockSize(bytes);
    if (size > kSpareLargeBlockBytes) {
        givePagesBack(block, size);
        return;
    }
    Spare dropped[kMostSpares];
    size_t droppedCount = 0;
    {
        std::lock_guard<std::mutex> guard(g_spareLock);
        while (g_spareCount > 0 &&
               (g_spareCount == kMostSpares || g_spareBytes + size > kSpareLargeBlockBytes))
            dropped[droppedCount++] = removeSpare(0);
        g_spares[g_spareCount++] = {block, size, Clock::now()};
        g_spareBytes += size;
    }
    // The oldest go back to the system outside the lock.
    for (size_t i = 0; i < droppedCount; ++i) givePagesBack(dropped[i].block, dropped[i].size);
}

size_t releaseIdleLargeBlocks(Clock::duration idle) {
    Spare dropped[kMostSpares];
    size_t droppedCount = 0;
    size_t kept = 0;
    {
        std::lock_guard<std::mutex> guard(g_spareLock);
        const Clock::time_point due = Clock::now() - idle;
        while (g_spareCount > 0 && g_spares[0].givenBack <= due) dropped[droppedCount++] = removeSpare(0);
        kept = g_spareBytes;
    }
    for (size_t i = 0; i < droppedCount; ++i) givePagesBack(dropped[i].block, dropped[i].size);
    return kept;
}

size_t spareLargeBlockBytes() {
    std::lock_guard<std::mutex> guard(g_spareLock);
    return g_spareBytes;
}

}  // namespace platform
