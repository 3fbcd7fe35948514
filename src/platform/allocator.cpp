// The program's operator new and delete where mimalloc serves its memory.
//
// mimalloc's own operator new aborts the process when a request cannot be met: the library is built as
// C and cannot see the new-handler, so it never throws. These definitions replace it (the program's own
// definitions come before any library's), so that a failed request throws std::bad_alloc as in every
// other build and the loaders' damaged-file paths and the last-resort report take it. The C functions
// (malloc, calloc, realloc) stay mimalloc's: they return a null pointer when memory runs out, and their
// callers check it.
#if QUORVEL_MIMALLOC

#include <mimalloc.h>

#include <cstddef>
#include <new>

namespace {

// Allocates size bytes (aligned to alignment when it is above the default), calling the installed
// new-handler after each failure as long as there is one; throws std::bad_alloc when there is none.
void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    for (;;) {
        void* p = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? mi_malloc_aligned(size, alignment)
                                                               : mi_malloc(size);
        if (p != nullptr) return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return allocateOrThrow(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

constexpr std::size_t kDefaultAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size, kDefaultAlignment);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size, kDefaultAlignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, kDefaultAlignment);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, kDefaultAlignment);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* p) noexcept {
    mi_free(p);
}
void operator delete[](void* p) noexcept {
    mi_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    mi_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    mi_free(p);
}
void operator delete(void* p, std::size_t size) noexcept {
    mi_free_size(p, size);
}
void operator delete[](void* p, std::size_t size) noexcept {
    mi_free_size(p, size);
}
void operator delete(void* p, std::align_val_t alignment) noexcept {
    mi_free_aligned(p, static_cast<std::size_t>(alignment));
}
void operator delete[](void* p, std::align_val_t alignment) noexcept {
    mi_free_aligned(p, static_cast<std::size_t>(alignment));
}
void operator delete(void* p, std::size_t size, std::align_val_t alignment) noexcept {
    mi_free_size_aligned(p, size, static_cast<std::size_t>(alignment));
}
void operator delete[](void* p, std::size_t size, std::align_val_t alignment) noexcept {
    mi_free_size_aligned(p, size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    mi_free_aligned(p, static_cast<std::size_t>(alignment));
}
void operator delete[](void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    mi_free_aligned(p, static_cast<std::size_t>(alignment));
}

#endif
