// The store's own variables: literals, map and common self variables, variable sets, string
// variables, random numbers and the one-shot map override.
#include "variable_store_fixture.h"

#include <climits>

namespace {

// Number reads over the ranges, from a store with a few values written through the accessors.
TEST_F(VariableStoreTest, NumberReadsOverTheRanges) {
    store.setNumber(2000007, 42);
    store.setNumber(2100019, -3);
    store.setNumber(15000203, 77);
    storeReports().clear();
    struct Row {
        int32_t id, expected;
        const char* report;  // part of the report the read raises, or null
    };
    const Row rows[] = {
        {-5, -5, nullptr},
        {INT_MIN, INT_MIN, nullptr},
        {999999, 999999, nullptr},
        {1500000, 0, "読込先IDが1500000～1600000"},
        {1599999, 0, "読込先IDが1500000～1600000"},
        {1600000, 0, nullptr},
        {1999999, 0, nullptr},
        {2000007, 42, nullptr},
        {2000499, 0, nullptr},
        {2000500, 0, nullptr},  // past the end of set 0
        {2100019, -3, nullptr},
        {2200000, 0, nullptr},  // set 2 is empty
        {3000001, -1, "ID 3000001"},
        {4000000, 0, nullptr},
        {7999999, 0, nullptr},
        {9190000, 0, nullptr},
        {9900000, 0, nullptr},
        {10000000, 0, nullptr},
        {15000203, 77, nullptr},
        {15000205, 0, nullptr},  // a string slot
        {15000303, 0, nullptr},  // no common event 3
        {16000000, 0, nullptr},
        {1200000000, 0, nullptr},
        {1400000000, 0, nullptr},
        {INT_MAX, 0, nullptr},
    };
    for (const Row& row : rows) {
        storeReports().clear();
        EXPECT_EQ(store.getNumber(row.id), row.expected) << row.id;
        if (row.report) {
            ASSERT_EQ(storeReports().size(), 1u) << row.id;
            EXPECT_TRUE(reported(row.report)) << row.id;
        } else {
            EXPECT_TRUE(storeReports().empty()) << row.id << " " << storeReports()[0].part1;
        }
    }
}

}  // namespace
