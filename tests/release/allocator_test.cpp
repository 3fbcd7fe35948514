// The program's allocations, C and C++ alike, come from mimalloc when it is linked (every build but
// the sanitizer builds, whose own allocator must stay in place), and a request that cannot be met
// throws std::bad_alloc (C++) or gives a null pointer (C) instead of ending the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if QUORVEL_MIMALLOC
#include <mimalloc.h>

TEST(Allocator, MallocAndNewAreServedByMimalloc) {
    void* c = std::malloc(100);
    auto object = std::make_unique<std::string>(200, 'x');  // the string's characters are on the heap
    std::vector<int> many(100000);
    EXPECT_TRUE(mi_is_in_heap_region(c));
    EXPECT_TRUE(mi_is_in_heap_region(object.get()));
    EXPECT_TRUE(mi_is_in_heap_region(object->data()));
    EXPECT_TRUE(mi_is_in_heap_region(many.data()));
    std::free(c);
}

// A request far beyond any address space: each form of allocation fails in its own way, and the
// program goes on.
TEST(Allocator, ARequestThatCannotBeMetThrowsOrGivesNull) {
    const std::size_t huge = std::size_t{1} << 50;
    // Results are kept, so that no allocation is optimised away.
    void* volatile kept = nullptr;
    EXPECT_THROW(kept = new char[huge], std::bad_alloc);
    EXPECT_THROW(kept = ::operator new(huge), std::bad_alloc);
    EXPECT_THROW(kept = ::operator new(huge, std::align_val_t{256}), std::bad_alloc);
    std::vector<int> many;
    EXPECT_THROW(many.reserve(huge / sizeof(int)); kept = many.data(), std::bad_alloc);
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(huge, std::align_val_t{256}, std::nothrow), nullptr);
    EXPECT_EQ(std::malloc(huge), nullptr);
    EXPECT_EQ(std::calloc(huge, 16), nullptr);
    // Aligned requests that can be met are aligned and served by mimalloc.
    void* aligned = ::operator new(100, std::align_val_t{256});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 256, 0u);
    EXPECT_TRUE(mi_is_in_heap_region(aligned));
    ::operator delete(aligned, std::align_val_t{256});
}

int g_handlerCalls = 0;

// An installed new-handler is called on each failure, as the language asks, until it gives up.
TEST(Allocator, AFailedRequestCallsTheNewHandler) {
    g_handlerCalls = 0;
    std::set_new_handler([] {
        if (++g_handlerCalls == 3) {
            std::set_new_handler(nullptr);
        }
    });
    EXPECT_THROW((void)::operator new(std::size_t{1} << 50), std::bad_alloc);
    EXPECT_EQ(g_handlerCalls, 3);
    EXPECT_EQ(std::get_new_handler(), nullptr);
}
#endif
