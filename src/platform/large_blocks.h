#pragma once
// Large buffers that one thread fills and another frees: the MIDI file a game registers is read,
// checked and copied on the game's thread, and freed by the MIDI worker once the game lets go of it.
// The program's allocator gives a large block that another thread freed back to the thread that made
// it, which then returns its pages to the system at one of its later allocations: megabytes given back
// in some later frame of the game. A block of a mebibyte or more is therefore taken here, in whole
// pages, and the thread that frees it gives it back here. A few blocks given back are kept for the next
// block of their size (their pages left for the system to reclaim when it needs them, and otherwise
// written again without a fault), so that a large file started again costs no more than the first
// time; at most kSpareLargeBlockBytes are kept, the oldest given back to the system first. Smaller
// blocks come from the program's allocator. Safe on any thread; taking a block throws std::bad_alloc
// when the system has no room, as every allocation does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace platform {

inline constexpr size_t kLargeBlockBytes = size_t{1} << 20;
inline constexpr size_t kSpareLargeBlockBytes = size_t{64} << 20;

// A block of at least `bytes` (kLargeBlockBytes or more), page-aligned; and its return, with the same
// `bytes`.
void* takeLargeBlock(size_t bytes);
void giveLargeBlockBack(void* block, size_t bytes) noexcept;
// How many bytes of blocks given back are kept for reuse (tests).
size_t spareLargeBlockBytes();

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
