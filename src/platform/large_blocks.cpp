#include "platform/large_blocks.h"

#include <sys/mman.h>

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

// A block given back and kept: its record is written at its own start (the block is a mebibyte of
// pages that nobody uses until it is taken again), so that keeping any number of blocks, however
// many a thread gives back before the next release, needs no memory of its own.
struct Spare {
    Spare* older;
    Spare* newer;
    size_t size;
    Clock::time_point givenBack;
};

std::mutex g_spareLock;
Spare* g_oldest = nullptr;
Spare* g_newest = nullptr;
size_t g_spareBytes = 0;
thread_local uint64_t t_givenBack = 0;

// Takes a spare block out of the list (the lock held).
void unlink(Spare* spare) {
    (spare->older != nullptr ? spare->older->newer : g_oldest) = spare->newer;
    (spare->newer != nullptr ? spare->newer->older : g_newest) = spare->older;
    g_spareBytes -= spare->size;
}

}  // namespace

void* takeLargeBlock(size_t bytes) {
    const size_t size = blockSize(bytes);
    {
        std::lock_guard<std::mutex> guard(g_spareLock);
        for (Spare* spare = g_newest; spare != nullptr; spare = spare->older) {
            if (spare->size != size) continue;
            unlink(spare);
            return spare;
        }
    }
    return newBlock(size);
}

void giveLargeBlockBack(void* block, size_t bytes) noexcept {
    auto* spare = static_cast<Spare*>(block);
    ++t_givenBack;
    std::lock_guard<std::mutex> guard(g_spareLock);
    *spare = Spare{g_newest, nullptr, blockSize(bytes), Clock::now()};
    (g_newest != nullptr ? g_newest->newer : g_oldest) = spare;
    g_newest = spare;
    g_spareBytes += spare->size;
}

size_t releaseIdleLargeBlocks(Clock::duration idle) {
    // The blocks to give back are chained through their records and given back after the lock.
    Spare* dropped = nullptr;
    size_t kept = 0;
    {
        std::lock_guard<std::mutex> guard(g_spareLock);
        const auto drop = [&dropped](Spare* spare) {
            unlink(spare);
            spare->older = dropped;
            dropped = spare;
        };
        // Blocks too large to keep first, then the oldest while they are idle or too many.
        for (Spare* spare = g_oldest; spare != nullptr;) {
            Spare* newer = spare->newer;
            if (spare->size > kSpareLargeBlockBytes) drop(spare);
            spare = newer;
        }
        const Clock::time_point due = Clock::now() - idle;
        while (g_oldest != nullptr && (g_oldest->givenBack <= due || g_spareBytes > kSpareLargeBlockBytes))
            drop(g_oldest);
        kept = g_spareBytes;
    }
    while (dropped != nullptr) {
        Spare* next = dropped->older;
        givePagesBack(dropped, dropped->size);
        dropped = next;
    }
    return kept;
}

size_t spareLargeBlockBytes() {
    std::lock_guard<std::mutex> guard(g_spareLock);
    return g_spareBytes;
}

uint64_t largeBlocksGivenBackByThisThread() {
    return t_givenBack;
}

}  // namespace platform
