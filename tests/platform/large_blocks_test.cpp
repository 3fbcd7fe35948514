// Large blocks that one thread fills and another frees (the MIDI worker frees the file bytes the
// game's thread read): made of whole pages, kept for reuse when given back by any thread, and never
// kept past their bound.
#include "platform/large_blocks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

bool pageAligned(const void* block) {
    return reinterpret_cast<uintptr_t>(block) % static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) == 0;
}

// Sizes no other test makes, so that a block another test gives back meanwhile is not of them.
constexpr size_t kOdd = (size_t{3} << 20) + 12345;

TEST(LargeBlocks, ABlockFreedByAnotherThreadIsTakenAgainByTheNextOfItsSize) {
    platform::LargeBlockAllocator<char> allocator;
    char* small = allocator.allocate(platform::kLargeBlockBytes - 1);
    const size_t sparesBefore = platform::spareLargeBlockBytes();
    allocator.deallocate(small, platform::kLargeBlockBytes - 1);
    EXPECT_EQ(platform::spareLargeBlockBytes(), sparesBefore) << "a small block is the heap's";

    char* block = allocator.allocate(kOdd);
    ASSERT_TRUE(pageAligned(block));
    std::memset(block, 7, kOdd);
    std::thread worker([&] { allocator.deallocate(block, kOdd); });
    worker.join();
    EXPECT_GE(platform::spareLargeBlockBytes(), sparesBefore + kOdd);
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

// Giving a block back never returns pages to the system, on any thread: that is left to the release,
// which keeps no more than the bound (the newest), never a block larger than it, and nothing idle.
TEST(LargeBlocks, BlocksGivenBackAreKeptWithinTheirBoundOnceReleased) {
    platform::LargeBlockAllocator<char> allocator;
    const size_t large = (size_t{16} << 20) + 64;
    std::vector<char*> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(allocator.allocate(large));
    const size_t sparesBefore = platform::spareLargeBlockBytes();
    const uint64_t givenBack = platform::largeBlocksGivenBackByThisThread();
    for (char* block : blocks) {
        block[0] = 1;
        allocator.deallocate(block, large);
    }
    EXPECT_EQ(platform::largeBlocksGivenBackByThisThread(), givenBack + blocks.size());
    EXPECT_GE(platform::spareLargeBlockBytes(), sparesBefore + 6 * large);  // all kept until released
    // A block larger than the bound is kept until the release too, and then given back first.
    const size_t huge = platform::kSpareLargeBlockBytes + 1;
    char* block = allocator.allocate(huge);
    block[huge - 1] = 1;
    allocator.deallocate(block, huge);
    EXPECT_GT(platform::spareLargeBlockBytes(), platform::kSpareLargeBlockBytes);

    // Released: within the bound, the latest among those kept, the huge one gone.
    EXPECT_GT(platform::releaseIdleLargeBlocks(), large);
    EXPECT_LE(platform::spareLargeBlockBytes(), platform::kSpareLargeBlockBytes);
    char* taken = allocator.allocate(large);
    EXPECT_EQ(taken, blocks.back());
    allocator.deallocate(taken, large);

    // Blocks kept for their time go back to the system.
    EXPECT_EQ(platform::releaseIdleLargeBlocks(std::chrono::seconds(0)), 0u);
    EXPECT_EQ(platform::spareLargeBlockBytes(), 0u);
}

}  // namespace
