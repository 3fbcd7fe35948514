#pragma once
// The bytes the allocator has handed out and not taken back, whichever allocator the build uses: the
// sanitizers' own (AddressSanitizer, ThreadSanitizer), mimalloc (the main thread's heap, where
// everything a test or benchmark does on that thread lands), or glibc's malloc.
#include <cstddef>

std::size_t heapBytesInUse();
