#include "platform/large_blocks.h"

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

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

// The blocks kept and the thread that gives them back to the system. Made once and never destroyed,
// so that the release thread, which waits here until the process ends, never outlives what it uses.
struct Spares {
    std::mutex lock;
    Spare* oldest = nullptr;
    Spare* newest = nullptr;
    size_t bytes = 0;
    bool releaserStarted = false;
    ReleasedOffThread* firstReleased = nullptr;  // handed over, to be destroyed in the next pass
    ReleasedOffThread* lastReleased = nullptr;
    bool woken = false;  // a block was given back, or a test asks for a release, since the last pass began
    std::condition_variable wake;
    uint64_t passesBegun = 0;
    uint64_t passesDone = 0;
    std::condition_variable passDone;
};

Spares& spares() {
    static Spares* s = new Spares;
    return *s;
}

std::atomic<Clock::time_point (*)()> g_clock{nullptr};
thread_local uint64_t t_givenBack = 0;

Clock::time_point now() {
    Clock::time_point (*clock)() = g_clock.load();
    return clock != nullptr ? clock() : Clock::now();
}

// Takes a spare block out of the list (the lock held).
void unlink(Spares& s, Spare* spare) {
    (spare->older != nullptr ? spare->older->newer : s.oldest) = spare->newer;
    (spare->newer != nullptr ? spare->newer->older : s.newest) = spare->older;
    s.bytes -= spare->size;
}

// Takes out of the list the blocks due at `at` (the lock held): those too large to keep, then the
// oldest while they have been kept for their time or the kept ones pass the bound. They come back
// chained through their records, for their pages to be given back after the lock.
Spare* takeDue(Spares& s, Clock::time_point at) {
    Spare* dropped = nullptr;
    const auto drop = [&](Spare* spare) {
        unlink(s, spare);
        spare->older = dropped;
        dropped = spare;
    };
    for (Spare* spare = s.oldest; spare != nullptr;) {
        Spare* newer = spare->newer;
        if (spare->size > kSpareLargeBlockBytes) drop(spare);
        spare = newer;
    }
    const Clock::time_point due = at - kSpareLargeBlockTime;
    while (s.oldest != nullptr && (s.oldest->givenBack <= due || s.bytes > kSpareLargeBlockBytes))
        drop(s.oldest);
    return dropped;
}

// The release thread: a pass whenever a block is given back and whenever the oldest kept block is due,
// each giving back to the system what is due, outside the lock.
void runReleaser() {
    Spares& s = spares();
    std::unique_lock<std::mutex> lock(s.lock);
    for (;;) {
        ++s.passesBegun;
        s.woken = false;
        Spare* dropped = takeDue(s, now());
        ReleasedOffThread* released = std::exchange(s.firstReleased, nullptr);
        s.lastReleased = nullptr;
        if (dropped != nullptr || released != nullptr) {
            lock.unlock();
            while (released != nullptr) {
                std::unique_ptr<ReleasedOffThread> destroyed(released);
                released = released->nextReleased;
            }
            while (dropped != nullptr) {
                Spare* next = dropped->older;
                givePagesBack(dropped, dropped->size);
                dropped = next;
            }
            lock.lock();
        }
        ++s.passesDone;
        s.passDone.notify_all();
        const auto woken = [&s] { return s.woken; };
        if (s.oldest == nullptr) {
            s.wake.wait(lock, woken);
        } else {
            s.wake.wait_for(lock, s.oldest->givenBack + kSpareLargeBlockTime - now(), woken);
        }
    }
}

// Starts the release thread if it has not started, and wakes it (the lock held); false when the system
// refuses the thread.
bool wakeReleaser(Spares& s) {
    if (!s.releaserStarted) {
        try {
            std::thread(runReleaser).detach();
            s.releaserStarted = true;
        } catch (...) {
            return false;
        }
    }
    s.woken = true;
    s.wake.notify_one();
    return true;
}

}  // namespace

void* takeLargeBlock(size_t bytes) {
    const size_t size = blockSize(bytes);
    Spares& s = spares();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (Spare* spare = s.newest; spare != nullptr; spare = spare->older) {
            if (spare->size != size) continue;
            unlink(s, spare);
            return spare;
        }
    }
    return newBlock(size);
}

void giveLargeBlockBack(void* block, size_t bytes) noexcept {
    auto* spare = static_cast<Spare*>(block);
    ++t_givenBack;
    Spares& s = spares();
    std::lock_guard<std::mutex> guard(s.lock);
    *spare = Spare{s.newest, nullptr, blockSize(bytes), now()};
    (s.newest != nullptr ? s.newest->newer : s.oldest) = spare;
    s.newest = spare;
    s.bytes += spare->size;
    // Should the system refuse the thread, the blocks stay kept and the next block given back tries again.
    wakeReleaser(s);
}

void releaseOffThread(std::unique_ptr<ReleasedOffThread> released) noexcept {
    if (!released) return;
    Spares& s = spares();
    std::unique_lock<std::mutex> lock(s.lock);
    if (!wakeReleaser(s)) {
        lock.unlock();
        released.reset();
        return;
    }
    ReleasedOffThread* last = released.release();
    last->nextReleased = nullptr;
    (s.lastReleased != nullptr ? s.lastReleased->nextReleased : s.firstReleased) = last;
    s.lastReleased = last;
}

size_t spareLargeBlockBytes() {
    Spares& s = spares();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.bytes;
}

uint64_t largeBlocksGivenBackByThisThread() {
    return t_givenBack;
}

void setLargeBlockClockForTests(Clock::time_point (*clock)()) {
    g_clock = clock;
}

void waitForLargeBlockReleaseForTests() {
    Spares& s = spares();
    std::unique_lock<std::mutex> lock(s.lock);
    if (!s.releaserStarted) return;
    // The next pass to begin: one in progress may have taken what was due before the call.
    const uint64_t pass = s.passesBegun + 1;
    s.woken = true;
    s.wake.notify_one();
    s.passDone.wait(lock, [&] { return s.passesDone >= pass; });
}

LargeBuffer::LargeBuffer(size_t size)
    : data_(size == 0 ? nullptr : LargeBlockAllocator<char>().allocate(size)), size_(size), capacity_(size) {}

LargeBuffer::~LargeBuffer() {
    release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void LargeBuffer::release() noexcept {
    if (data_ != nullptr) LargeBlockAllocator<char>().deallocate(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace platform
