// Database cells by variable ID, cell pointers for compiled common events, and the number/string test
// of IDs.
#include <climits>

#include "data/database_cells.h"
#include "variable_store_fixture.h"

namespace {

// Type 0 of each database: items Value (numeric, default 5) and Name (text); the variable database
// has 30 rows, the others 3.
class VariableStoreCellsTest : public VariableStoreTest {
  protected:
    void SetUp() override {
        VariableStoreTest::SetUp();
        g_userDatabase = Database();
        g_userDatabase.kind = kDbKindUser;
        addDbType(g_userDatabase, "U", {1000, 2000}, {"Value", "Name"}, 3, {5, 0});
        g_variableDatabase = Database();
        g_variableDatabase.kind = kDbKindVariable;
        addDbType(g_variableDatabase, "V", {1000, 2000}, {"Value", "Name"}, 30, {5, 0});
        // The system database keeps its 16 types; type 16 gets the same items.
        addDbType(g_systemDatabase, "S", {1000, 2000}, {"Value", "Name"}, 3, {5, 0});
        storeReports().clear();
    }
    static size_t rowCount(const Database& db, int type) {
        return db.typeData[static_cast<size_t>(type)].rows.size();
    }
};

TEST_F(VariableStoreCellsTest, CellsOfTheThreeDatabases) {
    struct Row {
        int32_t numberId, textId;
        Database* db;
        int type;
    };
    const Row rows[] = {
        {1000000200, 1000000201, &g_userDatabase, 0},
        {1100000200, 1100000201, &g_variableDatabase, 0},
        {1316000200, 1316000201, &g_systemDatabase, 16},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(store.getNumber(row.numberId), 5) << row.numberId;
        store.setNumber(row.numberId, -8);
        EXPECT_EQ(store.getNumber(row.numberId), -8) << row.numberId;
        EXPECT_EQ(getDbNumber(*row.db, row.type, 2, 0), -8) << row.numberId;
        store.setString(row.textId, "name");
        EXPECT_EQ(store.getString(row.textId), "name") << row.textId;
        EXPECT_EQ(getDbString(*row.db, row.type, 2, 1), "name") << row.textId;
    }
    EXPECT_TRUE(storeReports().empty());
}

// Writes give the type the row they name; reads grow only the live variable database.
TEST_F(VariableStoreCellsTest, RowGrowth) {
    // Variable database: a read of row 40 of a 30-row type grows it to 41 rows first.
    EXPECT_EQ(store.getNumber(1100004000), 5);
    EXPECT_EQ(rowCount(g_variableDatabase, 0), 41u);
    EXPECT_EQ(store.getString(1100004501), "");
    EXPECT_EQ(rowCount(g_variableDatabase, 0), 46u);
    // User database: a read past its rows does not grow it (the cell access reports the missing row).
    store.getNumber(1000001000);
    EXPECT_EQ(rowCount(g_userDatabase, 0), 3u);
    store.setNumber(1000001000, 4);
    EXPECT_EQ(rowCount(g_userDatabase, 0), 11u);
    EXPECT_EQ(store.getNumber(1000001000), 4);
    store.setString(1316000901, "grown");
    EXPECT_EQ(rowCount(g_systemDatabase, 16), 10u);
    // A variable database given by the caller is read as it stands, and written with growth.
    Database snapshot = g_variableDatabase;
    storeReports().clear();
    store.getNumber(1100009000, &snapshot);
    EXPECT_EQ(rowCount(snapshot, 0), 46u);
    store.setNumber(1100009000, 3, &snapshot);
    EXPECT_EQ(rowCount(snapshot, 0), 91u);
    EXPECT_EQ(store.getNumber(1100009000, &snapshot), 3);
    EXPECT_EQ(rowCount(g_variableDatabase, 0), 46u);
}

// Writes of the wrong class, or to a type or item that does not exist, report with the database's
// message and the ID; a type that does not exist is reported first by the row growth.
TEST_F(VariableStoreCellsTest, FailedWritesReport) {
    struct Row {
        int32_t id;
        bool text;
        const char* message;
    };
    const Row rows[] = {
        {1000000001, false, "ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"},
        {1100000001, false, "可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"},
        {1316000001, false, "システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"},
        {1000000000, true, "ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"},
        {1100000000, true, "可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"},
        {1316000000, true, "システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"},
        {1099000000, false, "ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"},
        {1100000050, true, "可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"},
    };
    for (const Row& row : rows) {
        storeReports().clear();
        if (row.text)
            store.setString(row.id, "x");
        else
            store.setNumber(row.id, 1);
        const bool typeMissing = row.id == 1099000000;
        ASSERT_EQ(storeReports().size(), typeMissing ? 2u : 1u) << row.id;
        if (typeMissing) {
            EXPECT_EQ(storeReports()[0].part1,
                      "このDBにタイプ99は存在しません、対象DBを間違えていないかご確認下さい");
        }
        const StoreReport& last = storeReports().back();
        EXPECT_EQ(last.part1, row.message) << row.id;
        EXPECT_EQ(last.part3, std::string("格納先 ") + std::to_string(row.id)) << row.id;
    }
    // Reads grow, and so report a missing type, only in the live variable database.
    storeReports().clear();
    EXPECT_EQ(store.getNumber(1107000000), 0);
    ASSERT_EQ(storeReports().size(), 2u);
    EXPECT_NE(storeReports()[0].part1.find("このDBにタイプ7は存在しません"), std::string::npos);
    EXPECT_NE(storeReports()[1].part1.find("存在しないタイプ番号 7 を"), std::string::npos);
    storeReports().clear();
    EXPECT_EQ(store.getString(1007000001), "<<ERROR>>");
    ASSERT_EQ(storeReports().size(), 1u);
    EXPECT_NE(storeReports()[0].part1.find("存在しないタイプ番号 7 を"), std::string::npos);
}

// Cells behind IDs for compiled commands: variable sets, common self numbers, numeric database cells.
TEST_F(VariableStoreCellsTest, CellPointers) {
    g_variableStore = store;
    Game_VariableStore& live = g_variableStore;
    live.setNumber(2100003, 31);
    live.commonSelfNumbers[2][3] = 23;
    live.commonSelfNumbers[1][42] = 142;
    struct Row {
        int32_t id;
        int commonEvent;
        const int32_t* expected;
    };
    const Row rows[] = {
        {2100003, -1, &live.variableSets[1][3]},
        {2100020, 0, nullptr},  // past the set's end
        {2300000, 0, nullptr},  // empty set
        {1600003, 2, &live.commonSelfNumbers[2][3]},
        {1600003, -1, nullptr},
        {1600005, 2, nullptr},  // string slots
        {1600009, 2, nullptr},
        {1600099, 2, &live.commonSelfNumbers[2][99]},
        {1600100, 2, nullptr},
        {1600003, 7, nullptr},  // no common event 7
        {15000142, 0, &live.commonSelfNumbers[1][42]},
        {15000107, 0, nullptr},
        {15000742, 0, nullptr},
        {1000005, 0, nullptr},
        {3000000, 0, nullptr},
        {INT_MIN, 0, nullptr},
        {1000000200, 0, getDbNumberPtr(g_userDatabase, 0, 2, 0)},
        {1100000200, 0, getDbNumberPtr(g_variableDatabase, 0, 2, 0)},
        {1316000200, 0, getDbNumberPtr(g_systemDatabase, 16, 2, 0)},
        {1000000201, 0, nullptr},  // a text item
        {1100009000, 0, nullptr},  // no row 90: no growth
        {1200000000, 0, nullptr},
        {INT_MAX, 0, nullptr},
    };
    for (const Row& row : rows) EXPECT_EQ(live.cellPointer(row.id, row.commonEvent), row.expected) << row.id;
    EXPECT_EQ(rowCount(g_variableDatabase, 0), 30u);
    // A snapshot's cell pointer for common self variables is still the live store's cell.
    Game_VariableStore snapshot = live;
    EXPECT_EQ(snapshot.cellPointer(1600003, 2), &live.commonSelfNumbers[2][3]);
}

// Assigning a store (a load) counts as a layout change for held cell pointers.
TEST_F(VariableStoreCellsTest, AssignmentChangesTheGeneration) {
    const uint64_t before = g_variableStoreGeneration;
    g_variableStore = store;
    EXPECT_GT(g_variableStoreGeneration, before);
}

TEST_F(VariableStoreCellsTest, NumberOrStringById) {
    struct Row {
        int32_t id;
        bool isNumber;
    };
    const Row rows[] = {
        {INT_MIN, true},     {5, true},           {1000005, true},     {1600004, true},
        {1600005, false},    {1600009, false},    {1600010, true},     {2000000, true},
        {3000000, false},    {3999999, false},    {4000000, true},     {8000000, true},
        {9000000, true},     {9100008, true},     {9100009, false},    {9189999, false},
        {9190009, false},    {9190008, true},     {9900000, false},    {9999999, false},
        {15000104, true},    {15000105, false},   {15000109, false},   {15000110, true},
        {16000000, true},    {1000000200, true},  {1000000201, false}, {1000000202, false},
        {1001000200, false}, {1100000200, true},  {1100000201, false}, {1316000200, true},
        {1300000200, true},  {1300000201, false}, {1200000000, true},  {INT_MAX, true},
    };
    for (const Row& row : rows) EXPECT_EQ(isValidVariableCode(row.id), row.isNumber) << row.id;
}

}  // namespace
