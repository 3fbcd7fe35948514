/*
 * Asks the one allocator chosen at compile time for its live bytes; a sanitizer wins over mimalloc
 * when both are set.
 */
#include "support/heap_usage.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEL_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_SANITIZER_HEAP 1
#endif

#if defined(QUORVEL_SANITIZER_HEAP)
// The sanitizer runtime's own count (declared here: GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(QUORVEL_MIMALLOC)
#include <mimalloc.h>
#else
#include <malloc.h>
#endif

std::size_t heapBytesInUse() {
#if defined(QUORVEL_SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(QUORVEL_MIMALLOC)
    std::size_t total = 0;
    // False visits whole areas rather than single blocks: an area with 10 used blocks of 64 bytes
    // adds 640.
    mi_heap_visit_blocks(
        mi_heap_get_default(), false,
        [](const mi_heap_t*, const mi_heap_area_t* area, void*, std::size_t, void* sum) {
            *static_cast<std::size_t*>(sum) += area->used * area->block_size;
            return true;
        },
        &total);
    return total;
#else
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out blocks that malloc maps on their own; hblkhd adds those.
    return info.uordblks + info.hblkhd;
#endif
}
