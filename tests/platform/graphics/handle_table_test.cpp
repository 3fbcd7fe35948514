/*
 * Checks that a handle table draws positive, unrepeated numbers from a counter kept outside it, so
 * a handle whose entry is gone finds nothing instead of a newer entry.
 */
#include "platform/handle_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace platform {
namespace {

TEST(HandleTable, NumbersAreNeverGivenTwiceAndStaleHandlesFindNothing) {
    HandleCounter counter;
    HandleTable<int> table(counter);
    int a = table.add(std::make_unique<int>(1));
    int b = table.add(std::make_unique<int>(2));
    ASSERT_GT(a, 0);
    ASSERT_NE(a, b);
    EXPECT_EQ(*table.find(a), 1);  // the one-entry lookup cache must follow the handle asked for
    EXPECT_EQ(*table.find(b), 2);
    EXPECT_TRUE(table.erase(a));
    EXPECT_EQ(table.find(a), nullptr);
    EXPECT_FALSE(table.erase(a));
    EXPECT_EQ(table.find(-1), nullptr);
    EXPECT_EQ(table.find(0), nullptr);

    // A table emptied and filled again with the same counter keeps counting upwards.
    table.clear();
    EXPECT_EQ(table.find(b), nullptr);
    // Seeded with the two dead handles, so reusing a number from before the clear fails the insert
    // below.
    std::set<int> seen{a, b};
    for (int i = 0; i < 100; ++i) {
        int h = table.add(std::make_unique<int>(i));
        EXPECT_TRUE(seen.insert(h).second) << h;
        if (i % 2) table.erase(h);
    }
    EXPECT_EQ(table.size(), 50);
    // The 50 even values 0 to 98 remain; the predicate marks entries to remove, so 0 to 48 go and
    // 25 stay.
    table.eraseIf([](int, const int& v) { return v < 50; });
    EXPECT_EQ(table.size(), 25);
}

TEST(HandleTable, ExhaustedCounterFails) {
    HandleCounter counter(INT_MAX - 1);
    HandleTable<int> table(counter);
    EXPECT_EQ(table.add(std::make_unique<int>(1)), INT_MAX - 1);
    // INT_MAX itself is not handed out, and the refused add leaves the size at 1.
    EXPECT_EQ(table.add(std::make_unique<int>(2)), -1);
    EXPECT_EQ(table.size(), 1);
    EXPECT_EQ(table.add(nullptr), -1);
}

}  // namespace
}  // namespace platform
