#pragma once
// Large buffers that one thread fills and another frees: the MIDI file a game registers is read,
// checked and copied on the game's thread, and freed by the MIDI worker once the game lets go of it.
// The program's allocator gives a large block that another thread freed back to the thread that made
// it, which then returns its pages to the system at one of its later allocations: megabytes given back
// in some later frame of the game. A block of a mebibyte or more is therefore taken here, in whole
// pages (huge pages where the system gives them, which a first write fills with a few faults rather
// than thousands), and the thread that frees it gives it back here. Blocks given back are kept, their pages
// as they are, for the next block of their size: a large file started again is read and copied into memory
// already in place, which costs a fraction of what new pages cost on their first write.
//
// Giving a block back never returns pages to the system, whatever thread does it (a copy that grows
// while the game's thread makes it gives its smaller block back there): only releaseIdleLargeBlocks
// does, which the MIDI worker calls after every free it makes and whenever the game's thread has given
// blocks back. It keeps at most kSpareLargeBlockBytes (past that the oldest go back to the system, and
// a block larger than that is never kept), and none for longer than kSpareLargeBlockTime. Smaller blocks
// come from the program's allocator. Safe on any thread; taking a block throws std::bad_alloc when the
// system has no room, as every allocation does.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace platform {

inline constexpr size_t kLargeBlockBytes = size_t{1} << 20;
inline constexpr size_t kSpareLargeBlockBytes = size_t{64} << 20;
inline constexpr std::chrono::seconds kSpareLargeBlockTime{5};

// A block of at least `bytes` (kLargeBlockBytes or more), page-aligned; and its return, with the same
// `bytes`.
void* takeLargeBlock(size_t bytes);
void giveLargeBlockBack(void* block, size_t bytes) noexcept;
// Gives the blocks kept for longer than `idle`, those past kSpareLargeBlockBytes (the oldest first) and
// any larger than it back to the system; the bytes still kept.
size_t releaseIdleLargeBlocks(std::chrono::steady_clock::duration idle = kSpareLargeBlockTime);
// How many bytes of blocks given back are kept (for reuse, or until releaseIdleLargeBlocks).
size_t spareLargeBlockBytes();
// How many blocks the calling thread has given back since it started.
uint64_t largeBlocksGivenBackByThisThread();

// An allocator for containers of such buffers.
template <class T>
class LargeBlockAllocator {
  public:
    using value_type = T;

    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (count * sizeof(T) >= kLargeBlockBytes) return static_cast<T*>(takeLargeBlock(count * sizeof(T)));
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* block, size_t count) noexcept {
        if (count * sizeof(T) >= kLargeBlockBytes) {
            giveLargeBlockBack(block, count * sizeof(T));
        } else {
            std::allocator<T>().deallocate(block, count);
        }
    }
    template <class U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace platform
