// Large blocks that one thread fills and another frees (the MIDI worker frees the file bytes the
// game's thread read): made of whole pages, kept for reuse when given back by any thread, and given
// back to the system by the release thread, never kept past their bound nor their time.
#include "platform/large_blocks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/large_block_clock.h"

namespace {

bool pageAligned(const void* block) {
    return reinterpret_cast<uintptr_t>(block) % static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) == 0;
}

// A size no other test makes.
constexpr size_t kOdd = (size_t{3} << 20) + 12345;

TEST(LargeBlocks, ABlockFreedByAnotherThreadIsTakenAgainByTheNextOfItsSize) {
    StoppedLargeBlockClock clock;                   // the block stays kept however slow the test
    clock.advance(platform::kSpareLargeBlockTime);  // what other tests left goes
    ASSERT_EQ(platform::spareLargeBlockBytes(), 0u);
    platform::LargeBlockAllocator<char> allocator;
    char* small = allocator.allocate(platform::kLargeBlockBytes - 1);
    allocator.deallocate(small, platform::kLargeBlockBytes - 1);
    EXPECT_EQ(platform::spareLargeBlockBytes(), 0u) << "a small block is the heap's";

    char* block = allocator.allocate(kOdd);
    ASSERT_TRUE(pageAligned(block));
    std::memset(block, 7, kOdd);
    std::thread worker([&] { allocator.deallocate(block, kOdd); });
    worker.join();
    EXPECT_GE(platform::spareLargeBlockBytes(), kOdd);
    // A size a little larger is of the same size: the same pages serve it.
    char* again = allocator.allocate(kOdd + 1000);
    EXPECT_EQ(again, block);
    std::memset(again, 8, kOdd + 1000);
    allocator.deallocate(again, kOdd + 1000);

    // A string of such a size, as the MIDI copy is, grows and frees through the same blocks.
    using Bytes = std::basic_string<char, std::char_traits<char>, platform::LargeBlockAllocator<char>>;
    Bytes bytes;
    bytes.reserve(kOdd - 100);
    EXPECT_EQ(static_cast<const void*>(bytes.data()), static_cast<const void*>(block));
    bytes.assign(2 * kOdd, 'x');
    EXPECT_EQ(bytes.back(), 'x');
}

// Giving a block back never returns pages to the system, on any thread: the release thread does, at
// once for what passes the bound (the oldest first, and any block larger than it), and for the rest
// once it has been kept for its time.
TEST(LargeBlocks, TheReleaseThreadKeepsBlocksWithinTheirBoundAndGivesBackThoseIdleForTheirTime) {
    StoppedLargeBlockClock clock;
    clock.advance(platform::kSpareLargeBlockTime);  // what other tests left goes
    ASSERT_EQ(platform::spareLargeBlockBytes(), 0u);
    platform::LargeBlockAllocator<char> allocator;
    const size_t large = (size_t{16} << 20) + 64;  // a block of 18 MiB
    std::vector<char*> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(allocator.allocate(large));
    const size_t huge = platform::kSpareLargeBlockBytes + 1;
    char* hugeBlock = allocator.allocate(huge);
    hugeBlock[huge - 1] = 1;
    const uint64_t givenBack = platform::largeBlocksGivenBackByThisThread();
    // Given back by two threads, the huge one among them.
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) allocator.deallocate(blocks[static_cast<size_t>(i)], large);
        allocator.deallocate(hugeBlock, huge);
    });
    other.join();
    for (int i = 3; i < 6; ++i) {
        blocks[static_cast<size_t>(i)][0] = 1;
        allocator.deallocate(blocks[static_cast<size_t>(i)], large);
    }
    EXPECT_EQ(platform::largeBlocksGivenBackByThisThread(), givenBack + 3);

    // Without the clock moving: within the bound, the latest given back kept, the huge one gone.
    clock.release();
    EXPECT_LE(platform::spareLargeBlockBytes(), platform::kSpareLargeBlockBytes);
    EXPECT_GT(platform::spareLargeBlockBytes(), 2 * large);
    char* taken = allocator.allocate(large);
    EXPECT_EQ(taken, blocks.back());
    allocator.deallocate(taken, large);  // given back again: kept from now on

    // Kept until their time has passed since they were last given back, then given back to the system.
    clock.advance(platform::kSpareLargeBlockTime - std::chrono::seconds(1));
    EXPECT_GT(platform::spareLargeBlockBytes(), 2 * large);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(platform::spareLargeBlockBytes(), 0u);
}

}  // namespace
