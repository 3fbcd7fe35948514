// The program's allocations, C and C++ alike, come from mimalloc when it is linked (every build but
// the sanitizer builds, whose own allocator must stay in place).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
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
#endif
