#pragma once
// Large buffers whose pages must not go back to the system on the game's thread: a MIDI file the game
// registers is read, checked and copied on the game's thread and freed by the MIDI worker once the game
// lets go of it, and a file whose length the game asks is read there and freed at once. The program's
// allocator gives a large block that another thread freed back to the thread that made it, which then
// returns its pages to the system at one of its later allocations (megabytes given back in some later
// frame of the game), and a block freed by the thread that made it is returned to the system there and
// then, which for tens of megabytes costs milliseconds. A block of a mebibyte or more is therefore
// taken here, in whole pages (huge pages where the system gives them, which a first write fills with a
// few faults rather than thousands), and whoever frees it gives it back here. Blocks given back are
// kept, their pages as they are, for the next block of their size: a large file started again is read
// and copied into memory already in place, which costs a fraction of what new pages cost on their
// first write.
//
// Giving a block back never returns pages to the system, whatever thread does it: a release thread of
// this module does, started with the first block given back and woken by every one. It keeps at most
// kSpareLargeBlockBytes (past that the oldest go back to the system at once, and a block larger than
// that is never kept), and none for longer than kSpareLargeBlockTime. Smaller blocks come from the
// program's allocator. Safe on any thread; taking a block throws std::bad_alloc when the system has no
// room, as every allocation does.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace platform {

inline constexpr size_t kLargeBlockBytes = size_t{1} << 20;
inline constexpr size_t kSpareLargeBlockBytes = size_t{64} << 20;
inline constexpr std::chrono::seconds kSpareLargeBlockTime{5};

// A block of at least `bytes` (kLargeBlockBytes or more), page-aligned; and its return, with the same
// `bytes`.
void* takeLargeBlock(size_t bytes);
void giveLargeBlockBack(void* block, size_t bytes) noexcept;
// How many bytes of blocks given back are kept (for reuse, or until the release thread gives them back).
size_t spareLargeBlockBytes();
// How many blocks the calling thread has given back since it started.
uint64_t largeBlocksGivenBackByThisThread();

// Tests: the clock that dates the blocks given back and tells the release thread when they are due;
// null for the steady clock. The release thread reads it when it wakes, so a test that moves its
// clock on lets it act with waitForLargeBlockReleaseForTests.
void setLargeBlockClockForTests(std::chrono::steady_clock::time_point (*now)());
// Tests: wakes the release thread and returns once it has given back what was due when it woke, and
// destroyed what was handed to it before (at once when nothing was ever given back or handed over).
void waitForLargeBlockReleaseForTests();

// Something whose destruction gives back much memory (a sound's samples or file image), which the
// release thread destroys in its next pass, outside its lock, in the order handed over.
class ReleasedOffThread {
  public:
    virtual ~ReleasedOffThread() = default;

    ReleasedOffThread* nextReleased = nullptr;  // the release thread's queue
};
// Hands `released` to the release thread; should the system refuse that thread, it is destroyed here.
void releaseOffThread(std::unique_ptr<ReleasedOffThread> released) noexcept;
// The same for any movable value: it is moved into a holder that the release thread destroys (when the
// holder cannot be made, the value is destroyed here, as it would have been).
template <class T>
void releaseOffThread(T value) {
    struct Holder final : ReleasedOffThread {
        explicit Holder(T&& v) : value(std::move(v)) {}
        T value;
    };
    std::unique_ptr<ReleasedOffThread> holder;
    try {
        holder = std::make_unique<Holder>(std::move(value));
    } catch (const std::bad_alloc&) {
        return;
    }
    releaseOffThread(std::move(holder));
}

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

// Bytes of such a buffer that are not filled before their reader fills them: a file read whole.
class LargeBuffer {
  public:
    LargeBuffer() = default;
    // `size` bytes, none written; throws std::bad_alloc when there is no room.
    explicit LargeBuffer(size_t size);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    char* data() const { return data_; }
    size_t size() const { return size_; }
    // Keeps only the first `size` bytes (a read that ended short); the memory stays as it was made.
    void shorten(size_t size) { size_ = size < size_ ? size : size_; }

  private:
    void release() noexcept;

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace platform
