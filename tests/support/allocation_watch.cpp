/*
 * Records the largest allocation size seen while a watch is open. The constructor installs the
 * sanitizer hooks on first use, resets the maximum and opens the gate; the hook then raises the
 * maximum from whichever thread allocates, until the destructor closes the gate. Watches share one
 * maximum, so opening another restarts the measurement.
 */
#include "support/allocation_watch.h"

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEL_ALLOCATION_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_ALLOCATION_HOOKS 1
#endif

#ifdef QUORVEL_ALLOCATION_HOOKS
// The sanitizer runtimes' hook interface (gcc ships the runtime but not this header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*,
                                                                              std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {

std::atomic<std::size_t> g_largest{0};
std::atomic<bool> g_open{false};

#ifdef QUORVEL_ALLOCATION_HOOKS
void onAllocation(const volatile void*, std::size_t size) {
    if (!g_open.load(std::memory_order_relaxed)) return;
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen. With 100 stored and a size of 300, another thread storing
    // 500 first makes seen 500, and the loop ends without lowering it.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
void onFree(const volatile void*) {}

// The hooks are installed once, for the life of the process (the sanitizer allows one pair).
bool installHooks() {
    return __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
}
#endif

}  // namespace

AllocationWatch::AllocationWatch() {
#ifdef QUORVEL_ALLOCATION_HOOKS
    static const bool installed = installHooks();
    (void)installed;
#endif
    // Resetting before opening keeps an allocation recorded just after the opening from being
    // wiped.
    g_largest = 0;
    g_open = true;
}

AllocationWatch::~AllocationWatch() {
    g_open = false;
}

bool AllocationWatch::watching() {
#ifdef QUORVEL_ALLOCATION_HOOKS
    return true;
#else
    return false;
#endif
}

std::size_t AllocationWatch::largest() const {
    return g_largest.load();
}
