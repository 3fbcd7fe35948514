// The store's own variables: literals, map and common self variables, variable sets, string
// variables, random numbers and the one-shot map override.
#include "variable_store_fixture.h"

#include <climits>

#include "base/game_random.h"
#include "data/page_conditions.h"
#include "state/system_values.h"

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

// Number writes: where each lands (read back through another ID), and the reports of misuse.
TEST_F(VariableStoreTest, NumberWritesAndTheirReports) {
    struct Row {
        int32_t id, value, readId, expectedRead;
        const char* report;  // part of the one report the write raises, or null
    };
    const Row rows[] = {
        {5, 9, 5, 5, nullptr},              // a literal takes no write
        {2000499, 8, 2000499, 8, nullptr},  // last element of the normal variables
        {2000500, 8, 2000500, 0, "通常変数のサイズを501個に増やしてください"},
        {2100020, 8, 2100020, 0, "予備変数1のサイズを21個に増やしてください"},
        {2999999, 8, 2999999, 0, "予備変数9のサイズを100000個に増やしてください"},
        {3000001, 8, 3000001, -1, nullptr},     // string variable: ignored (the read reports)
        {1500000, 8, 1500000, 0, nullptr},      // old common self: ignored (the read reports)
        {15000017, -4, 15000017, -4, nullptr},  // common event 0, slot 17
        {15000205, 8, 15000205, 0, "整数をコモンセルフの文字列域に代入しようとしました"},
        {15000303, 8, 15000303, 0, nullptr},  // no common event 3: ignored, nothing grown
        {1200000000, 7, 1200000000, 0, "格納先 1200000000 代入値 7  変数処理"},
        {1400000000, -7, 1400000000, 0, "格納先 1400000000 代入値 -7  変数処理"},
        {INT_MAX, 1, INT_MAX, 0, "代入できません"},
        {INT_MIN, 1, 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        storeReports().clear();
        store.setNumber(row.id, row.value);
        if (row.report) {
            ASSERT_EQ(storeReports().size(), 1u) << row.id;
            EXPECT_TRUE(reported(row.report))
                << row.id << ": " << storeReports()[0].part1 << " / " << storeReports()[0].part2;
        } else {
            EXPECT_TRUE(storeReports().empty()) << row.id;
        }
        storeReports().clear();
        EXPECT_EQ(store.getNumber(row.readId), row.expectedRead) << row.id;
    }
    EXPECT_EQ(store.commonSelfNumbers.size(), 3u);
    EXPECT_EQ(store.variableSets[0].size(), 500u);
}

// The variable-set report puts the event location first and the ID last.
TEST_F(VariableStoreTest, VariableSetReportPartsAreLocationMessageAndId) {
    store.setNumber(2000500, 1);
    ASSERT_EQ(storeReports().size(), 1u);
    EXPECT_EQ(storeReports()[0].part3, "2000500");
    EXPECT_NE(storeReports()[0].part2.find("501"), std::string::npos);
}

// Map-event self variables grow on writes and read 0 where nothing was written.
TEST_F(VariableStoreTest, MapSelfVariablesGrowOnWrites) {
    static int32_t currentMap = 12;
    CharacterPropertySeam seam;
    seam.currentMapId = [] { return currentMap; };
    setCharacterPropertySeam(seam);

    store.setNumber(1000000 + 10 * 7 + 3, 55);
    ASSERT_EQ(store.mapSelfVariables.size(), 13u);
    EXPECT_EQ(store.mapSelfVariables[12].size(), 8u);
    EXPECT_EQ(store.mapSelfVariables[12][7].size(), 4u);
    EXPECT_EQ(store.getNumber(1000073), 55);
    currentMap = 11;
    EXPECT_EQ(store.getNumber(1000073), 0);
    EXPECT_EQ(store.getNumber(1099999), 0);  // past every list
    // Unrewritten runner-relative IDs address map self variables by ID mod 100,000.
    currentMap = 12;
    EXPECT_EQ(store.getNumber(1100073), 55);
    EXPECT_EQ(store.getNumber(1400073), 55);
    currentMap = -1;  // no map: reads 0, writes dropped
    store.setNumber(1000001, 5);
    EXPECT_EQ(store.getNumber(1000001), 0);
    EXPECT_EQ(store.mapSelfVariables.size(), 13u);
    EXPECT_TRUE(storeReports().empty());
}

// The override is one-shot: number accessors below 1,000,000,000 take it, whatever the range; the
// string writer clears it; database IDs and the string reader leave it.
TEST_F(VariableStoreTest, MapOverrideIsOneShot) {
    static int32_t currentMap = 1;
    CharacterPropertySeam seam;
    seam.currentMapId = [] { return currentMap; };
    setCharacterPropertySeam(seam);
    store.mapOverride = 5;
    store.setNumber(1000013, 50);
    store.setNumber(1000013, 10);
    EXPECT_EQ(store.mapSelfVariables.size(), 6u);

    store.mapOverride = 5;
    EXPECT_EQ(store.getNumber(1000013), 50);
    EXPECT_EQ(store.getNumber(1000013), 10);

    struct Row {
        const char* what;
        void (*access)(Game_VariableStore&);
        bool clears;
    };
    const Row rows[] = {
        {"number read of a literal", [](Game_VariableStore& s) { s.getNumber(7); }, true},
        {"number read of a system value", [](Game_VariableStore& s) { s.getNumber(9000000); }, true},
        {"number write of a literal", [](Game_VariableStore& s) { s.setNumber(7, 1); }, true},
        {"string write", [](Game_VariableStore& s) { s.setString(3000000, "x"); }, true},
        {"string read", [](Game_VariableStore& s) { s.getString(1000013); }, false},
        {"database number read", [](Game_VariableStore& s) { s.getNumber(1000000000); }, false},
    };
    for (const Row& row : rows) {
        store.mapOverride = 5;
        row.access(store);
        EXPECT_EQ(store.mapOverride, row.clears ? -1 : 5) << row.what;
    }
    store.mapOverride = -1;
}

// An override naming a map far beyond any game drops the write instead of growing the table to it.
TEST_F(VariableStoreTest, OverrideOfAnAbsurdMapDropsTheWrite) {
    store.mapOverride = 2000000000;
    store.setNumber(1000001, 3);
    EXPECT_TRUE(store.mapSelfVariables.empty());
    store.mapOverride = 2000000000;
    EXPECT_EQ(store.getNumber(1000001), 0);
}

// String reads and writes over the ranges.
TEST_F(VariableStoreTest, StringsOverTheRanges) {
    store.setString(3000010, "ten");
    ASSERT_EQ(store.stringVariables.size(), 11u);
    EXPECT_EQ(store.stringVariables[0], "");
    store.setString(15000205, "self five");
    store.setString(15000909, "grown");  // common event 9 does not exist yet: both lists grow
    ASSERT_EQ(store.commonSelfStrings.size(), 10u);
    ASSERT_EQ(store.commonSelfNumbers.size(), 10u);
    EXPECT_EQ(store.commonSelfNumbers[9].size(), 100u);
    EXPECT_TRUE(storeReports().empty());

    struct Row {
        int32_t id;
        const char* expected;
        const char* report;
    };
    const Row rows[] = {
        {5, "<<ERROR>>", nullptr},        {-1, "<<ERROR>>", nullptr},
        {1000000, "<<ERROR>>", nullptr},  {1500001, "<<ERROR>>", "読込先IDが1500000～1600000"},
        {2000000, "<<ERROR>>", nullptr},  {3000010, "ten", nullptr},
        {3000011, "", nullptr},           {3999999, "", nullptr},
        {8000000, "<<ERROR>>", nullptr},  {9000000, "<<ERROR>>", nullptr},
        {9100009, "<<ERROR>>", nullptr},  // no such map event
        {15000205, "self five", nullptr}, {15000909, "grown", nullptr},
        {15000206, "", nullptr},          {15000203, "<<ERROR>>", nullptr},  // a number slot
        {15009905, "", nullptr},                                             // no such common event
        {16000000, "<<ERROR>>", nullptr}, {1200000000, "<<ERROR>>", nullptr},
        {INT_MAX, "<<ERROR>>", nullptr},
    };
    for (const Row& row : rows) {
        storeReports().clear();
        EXPECT_EQ(store.getString(row.id), row.expected) << row.id;
        EXPECT_EQ(storeReports().size(), row.report ? 1u : 0u) << row.id;
        if (row.report) {
            EXPECT_TRUE(reported(row.report)) << row.id;
        }
    }
}

// String writes to places that hold numbers report what was written where; the value goes into the
// message as it is, placeholders and all.
TEST_F(VariableStoreTest, StringWritesToNumberPlacesReport) {
    struct Row {
        int32_t id;
        const char* report;
    };
    const Row rows[] = {
        {5, "格納先 5 代入値「%s%d」"},
        {INT_MIN, "格納先 -2147483648 代入値「%s%d」"},
        {1000000, "「文字列」を格納すべき場所に「変数」"},
        {1600000, "「文字列」を格納すべき場所に「変数」"},
        {2000000, "格納先 2000000 代入値"},
        {8000000, "格納先 8000000 代入値"},
        {9000005, "格納先 9000005 代入値"},
        {9190000, "格納先 9190000 代入値"},
        {10000000, "格納先 10000000 代入値"},
        {16000000, "格納先 16000000 代入値"},
        {1200000000, "格納先 1200000000 代入値"},
        {1400000000, "格納先 1400000000 代入値"},
        {1500000, "格納先IDが1500000～1600000"},
        {15000203, "文字列をコモンセルフの整数域に代入しようとしました"},
    };
    for (const Row& row : rows) {
        storeReports().clear();
        store.setString(row.id, "%s%d");
        ASSERT_EQ(storeReports().size(), 1u) << row.id;
        EXPECT_TRUE(reported(row.report)) << row.id << ": " << storeReports()[0].part1;
    }
    storeReports().clear();
    store.setString(15000203, "x");
    EXPECT_EQ(storeReports()[0].part3, "格納先 15000203");
    // Character properties other than the graphic take no string, without a report.
    storeReports().clear();
    store.setString(9100000, "x");
    store.setString(9180004, "x");
    EXPECT_TRUE(storeReports().empty());
}

// Random numbers: 0 .. ID - 8,000,000, one draw from the game generator each.
TEST_F(VariableStoreTest, RandomRangeDrawsOneValue) {
    gameRandom(GameRandomSet, 12345);
    const uint32_t next = static_cast<uint32_t>(gameRandom(GameRandomNext));
    const int32_t afterOne = gameRandom(GameRandomRead);

    gameRandom(GameRandomSet, 12345);
    EXPECT_EQ(store.getNumber(8000000), 0);
    EXPECT_EQ(gameRandom(GameRandomRead), afterOne);

    const int32_t ranges[] = {8000001, 8000099, 8999999};
    for (int32_t id : ranges) {
        gameRandom(GameRandomSet, 12345);
        EXPECT_EQ(store.getNumber(id), static_cast<int32_t>(next % static_cast<uint32_t>(id - 8000000 + 1)));
    }
    for (int i = 0; i < 200; ++i) {
        int32_t v = store.getNumber(8000006);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 6);
    }
}

// System values go through the store's game-system state; a snapshot's store writes its own block.
TEST_F(VariableStoreTest, SystemValuesUseTheStoresSystemState) {
    store.setNumber(9000000, 1234);
    EXPECT_EQ(store.getNumber(9000000), 1234);
    EXPECT_EQ(getSystemValue(SystemValueStore{&g_gameSystemState, true}, 0), 1234);

    GameSystemState other;
    Game_VariableStore snapshot = store;
    snapshot.systemState = &other;
    snapshot.setNumber(9000000, 77);
    EXPECT_EQ(snapshot.getNumber(9000000), 77);
    EXPECT_EQ(store.getNumber(9000000), 1234);
}

// Reset sizes the sets from system database types 14-23 and the common self variables from the
// common events; with fewer than 16 types every set stays empty.
TEST_F(VariableStoreTest, ResetSizesFromTheLoadedData) {
    ASSERT_EQ(store.variableSets.size(), 10u);
    EXPECT_EQ(store.variableSets[0].size(), 500u);
    EXPECT_EQ(store.variableSets[1].size(), 20u);
    for (size_t i = 2; i < 10; ++i) EXPECT_TRUE(store.variableSets[i].empty()) << i;
    ASSERT_EQ(store.commonSelfNumbers.size(), 3u);
    EXPECT_EQ(store.commonSelfNumbers[2].size(), 100u);
    ASSERT_EQ(store.commonSelfStrings.size(), 3u);
    EXPECT_EQ(store.commonSelfStrings[2].size(), 5u);

    store.setNumber(2000001, 9);
    store.setString(3000000, "x");
    const uint64_t generation = g_variableStoreGeneration;
    g_systemDatabase.typeData.resize(15);
    g_systemDatabase.typeDefinitions.resize(15);
    store.reset();
    EXPECT_GT(g_variableStoreGeneration, generation);
    EXPECT_TRUE(store.stringVariables.empty());
    for (const auto& set : store.variableSets) EXPECT_TRUE(set.empty());
    store.setNumber(2000001, 9);
    EXPECT_TRUE(reported("通常変数のサイズを2個に"));
}

// The page conditions read their variables from the live store.
TEST_F(VariableStoreTest, PageConditionsReadTheLiveStore) {
    VariableNumberReader installed = setPageConditionNumberReader(nullptr);
    setPageConditionNumberReader(installed);
    EXPECT_EQ(installed, &readLiveVariableNumber);
    g_variableStore = store;
    g_variableStore.setNumber(2000003, 17);
    EXPECT_EQ(installed(2000003), 17);
}

}  // namespace
