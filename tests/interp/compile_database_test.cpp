// Compiled database operations: which commands 250 become 250100/250101, the names resolved into
// numbers, and the compiled run against the plain one (where they agree and where they differ), with
// the cells used after rows, databases and the store have moved.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_names.h"
#include "data/database_rows.h"
#include "interp/runner_fixture.h"
#include "runner/common_event_compiler.h"
#include "runner/compiled_database_operation.h"
#include "support/database_writer.h"

namespace {

constexpr int32_t kVariableDb = 0x000, kSystemDb = 0x100, kUserDb = 0x200;
constexpr int32_t kRead = 0x1000;
constexpr int32_t kTypeName = 0x10000, kDataName = 0x20000, kItemName = 0x40000;
constexpr int32_t op(int n) {
    return n << 4;
}
constexpr int32_t Var(int k) {
    return 2000000 + k;
}

// User database: type 0 "Items" (Price number default 40, Label text, Weight number default 3; 2 rows),
// type 1 "Shops" (Stock number; 4 rows). Variable database: type 0 "Hero" (HP default 5, Name text,
// MP default 7; 3 rows), type 1 "Index" (V; 1 row). System database: type 0 "S0" (V; 5 rows).
class CompiledDatabaseTest : public RunnerTest {
  protected:
    void SetUp() override {
        RunnerTest::SetUp();
        previousDbSink_ = setDbReportSink(captureDbReport);
        setUpDatabases();
    }
    void TearDown() override {
        setDbReportSink(previousDbSink_);
        g_userDatabase = Database();
        g_variableDatabase = Database();
        g_systemDatabase = Database();
        g_variableDbInitialRowCounts.clear();
        linkDatabases();
        RunnerTest::TearDown();
    }

    static void setUpDatabases() {
        g_userDatabase = Database();
        g_userDatabase.kind = kDbKindUser;
        addDbType(g_userDatabase, "Items", {1000, 2000, 1001}, {"Price", "Label", "Weight"}, 2, {40, 0, 3});
        addDbType(g_userDatabase, "Shops", {1000}, {"Stock"}, 4);
        g_variableDatabase = Database();
        g_variableDatabase.kind = kDbKindVariable;
        addDbType(g_variableDatabase, "Hero", {1000, 2000, 1001}, {"HP", "Name", "MP"}, 3, {5, 0, 7});
        addDbType(g_variableDatabase, "Index", {1000}, {"V"}, 1);
        g_variableDbInitialRowCounts = {3, 1};
        g_systemDatabase = Database();
        g_systemDatabase.kind = kDbKindSystem;
        addDbType(g_systemDatabase, "S0", {1000}, {"V"}, 5);
        linkDatabases();
        for (int k = 0; k < 10; ++k) setVar(k, 0);
    }

    static EventListBuilder& dbOp(EventListBuilder& b, int32_t type, int32_t data, int32_t item, int32_t word,
                                  int32_t variable, std::initializer_list<std::string> texts = {}) {
        return b.add(250, {type, data, item, word, variable}, texts);
    }
    // The list of common event 0 after compiling the builder's list into it.
    static std::vector<EventCommand>& compiled(const EventListBuilder& b) {
        g_commonEvents[0].commands = closed(b);
        compileCommonEvents();
        return g_commonEvents[0].commands;
    }
    // Runs common event 0 as it stands to its end.
    static void runCommonEvent() {
        EventRunner runner;
        runner.beginCommonEventRun(0, -1);
        for (int f = 0; !runner.isIdle() && f < 5; ++f) frame(runner);
        EXPECT_TRUE(runner.isIdle());
    }
    static void captureDbReport(const std::string& a, const std::string& b, const std::string& c) {
        reports().push_back({a, b, c});
    }
    static int32_t* normal(int k) { return &g_variableStore.variableSets[0][static_cast<size_t>(k)]; }

    // What a run leaves: variables 0-9 and the contents of the three databases.
    struct Outcome {
        std::vector<int32_t> variables;
        std::vector<DbTypeData> user, variable, system;
        size_t reports = 0;
        bool operator==(const Outcome&) const = default;
    };
    // Runs the list from fresh databases, with variables 1-9 set to values, compiled or not.
    Outcome outcome(const EventListBuilder& b, bool compile, const std::vector<int32_t>& values) {
        setUpDatabases();
        reports().clear();
        for (size_t k = 0; k < values.size(); ++k) setVar(static_cast<int>(k + 1), values[k]);
        g_commonEvents[0].commands = closed(b);
        if (compile) compileCommonEvents();
        runCommonEvent();
        Outcome o;
        for (int k = 0; k < 10; ++k) o.variables.push_back(var(k));
        o.user = g_userDatabase.typeData;
        o.variable = g_variableDatabase.typeData;
        o.system = g_systemDatabase.typeData;
        o.reports = reports().size();
        return o;
    }

  private:
    DbReportSink previousDbSink_ = nullptr;
};

TEST_F(CompiledDatabaseTest, WhichCommandsCompile) {
    struct Case {
        const char* what;
        std::vector<int32_t> args;  // type, data, item, word, variable
        int32_t code;
        std::vector<int32_t> jumps;
    };
    const Case cases[] = {
        {"user write, known row", {0, 1, 0, kUserDb | op(1), Var(1)}, 250100, {1, 0, 1, 0, 1}},
        {"user read, second number", {0, 1, 2, kUserDb | kRead | op(3), Var(1)}, 250101, {1, 1, 3, 1, 1}},
        {"user row beyond the type", {0, 5, 0, kUserDb, Var(1)}, 250100, {1, 0, 0, 0, 0}},
        {"data from a variable", {1, Var(3), 0, kUserDb, Var(1)}, 250100, {1, 0, 0, 0, 0}},
        {"variable database row", {0, 1, 2, kVariableDb | kRead, Var(1)}, 250101, {1, 1, 0, 1, 0}},
        {"system database", {0, 4, 0, kSystemDb | op(7), Var(1)}, 250100, {1, 0, 7, 0, 1}},
        {"own self variable", {0, 0, 0, kUserDb | kRead, 1600003}, 250101, {1, 0, 0, 1, 1}},
        {"literal value", {0, 0, 0, kUserDb, 12}, 250100, {1, 0, 0, 0, 1}},
        {"text item", {0, 0, 1, kUserDb, Var(1)}, 250, {}},
        {"item beyond the type", {0, 0, 3, kUserDb, Var(1)}, 250, {}},
        {"type beyond the database", {2, 0, 0, kUserDb, Var(1)}, 250, {}},
        {"selector 3", {0, 0, 0, 0x300, Var(1)}, 250, {}},
        {"indirect operand", {0, 0, 0, kUserDb | 1, Var(1)}, 250, {}},
        {"string variable", {0, 0, 0, kUserDb, 3000000}, 250, {}},
        {"database cell as the variable", {0, 0, 0, kUserDb, 1000000000}, 250, {}},
        {"variable without a cell", {0, 0, 0, kUserDb, 8000010}, 250, {}},
        {"data without a cell", {0, 9000000, 0, kUserDb, Var(1)}, 250, {}},
        {"data count form", {0, -1, 0, kUserDb | kRead, Var(1)}, 250, {}},
        {"type from a variable", {Var(2), 0, 0, kUserDb, Var(1)}, 250, {}},
        {"direction 2", {0, 0, 0, kUserDb | 0x2000, Var(1)}, 250, {}},
        {"data name left to the run", {0, 0, 0, kVariableDb | kDataName, Var(1)}, 250, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventListBuilder b;
        dbOp(b, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]);
        const auto& list = compiled(b);
        EXPECT_EQ(list[0].args[0], c.code);
        EXPECT_EQ(list[0].compiled().jumpTargets, c.jumps);
        EXPECT_EQ(list[0].compiled().operandCells.size(), c.code == 250 ? 0u : 2u);
    }
    // Without the variable argument the command keeps its code.
    EventListBuilder shortForm;
    shortForm.add(250, {0, 0, 0, kUserDb});
    EXPECT_EQ(compiled(shortForm)[0].args[0], 250);

    // Cells: the data and the variable in the live store; null for literals.
    EventListBuilder b;
    dbOp(b, 1, Var(3), 0, kUserDb, Var(1));
    dbOp(b, 0, 0, 0, kUserDb | kRead, 1600003);
    dbOp(b, 0, 1, 0, kUserDb, 12);
    const auto& list = compiled(b);
    EXPECT_EQ(list[0].compiled().operandCells, (std::vector<int32_t*>{normal(3), normal(1)}));
    EXPECT_EQ(list[1].compiled().operandCells,
              (std::vector<int32_t*>{nullptr, &g_variableStore.commonSelfNumbers[0][3]}));
    EXPECT_EQ(list[2].compiled().operandCells, (std::vector<int32_t*>{nullptr, nullptr}));
}

TEST_F(CompiledDatabaseTest, NamesResolvedBeforeTheRun) {
    struct Case {
        const char* what;
        std::vector<int32_t> args;  // type, data, item, word, variable as loaded
        std::vector<std::string> texts;
        std::vector<int32_t> resolved;  // type, data, item, word after the pass
        int32_t code;
    };
    const int32_t all = kTypeName | kDataName | kItemName;
    const Case cases[] = {
        {"all three names",
         {9, 9, 9, kUserDb | all, Var(1)},
         {"", "Items", "row1", "Weight"},
         {0, 1, 2, kUserDb},
         250100},
        {"second type", {0, 0, 0, kUserDb | kTypeName, Var(1)}, {"", "Shops"}, {1, 0, 0, kUserDb}, 250100},
        {"variable database data names stay",
         {0, 9, 9, kVariableDb | all, Var(1)},
         {"", "Hero", "row1", "MP"},
         {0, 9, 2, kVariableDb | kDataName},
         250},
        {"unknown type name",
         {0, 0, 0, kUserDb | kTypeName, Var(1)},
         {"", "Nothing"},
         {0, 0, 0, kUserDb | kTypeName},
         250},
        {"type number by name keeps its flag",
         {0, -3, -3, kUserDb | kRead | kTypeName, Var(1)},
         {"", "Shops"},
         {1, -3, -3, kUserDb | kRead | kTypeName},
         250},
        {"data number by name keeps its flag",
         {0, 0, -3, kUserDb | kRead | kDataName, Var(1)},
         {"", "", "row1"},
         {0, 1, -3, kUserDb | kRead | kDataName},
         250},
        {"item count form stays a count",
         {0, 0, -1, kUserDb | kRead | kItemName, Var(1)},
         {"", "", "", "Weight"},
         {0, 0, -1, kUserDb | kRead | kItemName},
         250},
        {"type form is not turned into a cell",
         {1, -3, -3, kUserDb | kRead | all, Var(1)},
         {"", "Items", "row1", "Weight"},
         {0, -3, -3, kUserDb | kRead | all},
         250},
        {"no text for the item",
         {1, 0, 0, kUserDb | kTypeName | kItemName, Var(1)},
         {"", "Items"},
         {0, 0, 0, kUserDb | kItemName},
         250},
        {"one text only",
         {1, 0, 0, kUserDb | kTypeName, Var(1)},
         {"Items"},
         {1, 0, 0, kUserDb | kTypeName},
         250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventListBuilder b;
        b.add(250);
        g_commonEvents[0].commands = closed(b);
        EventCommand& command = g_commonEvents[0].commands[0];
        command.args = {250, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]};
        command.texts = c.texts;
        const EventCommand loaded = command;
        compileCommonEvents();
        EXPECT_EQ(std::vector<int32_t>(command.args.begin() + 1, command.args.begin() + 5), c.resolved);
        EXPECT_EQ(command.args[0], c.code);
        resetCompiledCommands(g_commonEvents[0].commands);
        EXPECT_EQ(command, loaded);
    }
}

TEST_F(CompiledDatabaseTest, RecompilingAfterAReloadStartsFromTheLoadedNames) {
    EventListBuilder b;
    dbOp(b, 5, 0, 9, kUserDb | kTypeName | kItemName | op(1), Var(1), {"", "Items", "", "Weight"});
    compiled(b);
    ASSERT_EQ(g_commonEvents[0].commands[0].args[0], 250100);
    ASSERT_EQ(g_commonEvents[0].commands[0].args[1], 0);
    setVar(1, 4);
    runCommonEvent();
    EXPECT_EQ(getDbNumber(g_userDatabase, 0, 0, 2), 7);

    // A reload swaps the two types and moves the item; the next pass resolves the names again.
    g_userDatabase = Database();
    g_userDatabase.kind = kDbKindUser;
    addDbType(g_userDatabase, "Shops", {1000}, {"Stock"}, 4);
    addDbType(g_userDatabase, "Items", {1000, 1001}, {"Weight", "Price"}, 2, {3, 40});
    linkDatabases();
    compileCommonEvents();
    const EventCommand& command = g_commonEvents[0].commands[0];
    EXPECT_EQ(command.args[0], 250100);
    EXPECT_EQ(command.args[1], 1);
    EXPECT_EQ(command.args[3], 0);
    runCommonEvent();
    EXPECT_EQ(getDbNumber(g_userDatabase, 1, 0, 0), 7);
    EXPECT_EQ(getDbNumber(g_userDatabase, 0, 0, 0), 0);
    EXPECT_EQ(getDbNumber(g_userDatabase, 1, 0, 1), 40);
}

TEST_F(CompiledDatabaseTest, CompiledAndPlainRunsAgree) {
    EventListBuilder b;
    dbOp(b, 0, 1, 0, kUserDb | op(0), Var(1));              // Items[1].Price := v1
    dbOp(b, 0, 1, 2, kUserDb | op(1), Var(2));              // Items[1].Weight += v2
    dbOp(b, 1, Var(3), 0, kUserDb | op(3), Var(2));         // Shops[v3].Stock *= v2
    dbOp(b, 0, 1, 0, kVariableDb | op(2), Var(2));          // Hero[1].HP -= v2
    dbOp(b, 0, 5, 2, kVariableDb | op(6), Var(1));          // Hero[5].MP max= v1 (grows the type)
    dbOp(b, 0, 4, 0, kSystemDb | op(7), Var(2));            // S0[4] min= v2
    dbOp(b, 0, 1, 0, kUserDb | op(4), Var(2));              // Items[1].Price /= v2
    dbOp(b, 0, 1, 0, kUserDb | kRead | op(0), Var(4));      // v4 := Items[1].Price
    dbOp(b, 0, 1, 2, kUserDb | kRead | op(1), Var(5));      // v5 += Items[1].Weight
    dbOp(b, 0, 5, 2, kVariableDb | kRead | op(2), Var(6));  // v6 -= Hero[5].MP
    dbOp(b, 0, 1, 0, kUserDb | kRead | op(5), Var(7));      // v7 %= Items[1].Price
    dbOp(b, 0, 0, 0, kUserDb | kRead | op(8), Var(8));      // operator 8: nothing
    dbOp(b, 0, 1, 0, kUserDb | op(4), Var(9));              // divide by v9 = 0: nothing
    dbOp(b, 0, 1, 0, kUserDb | op(1), 1600002);             // Items[1].Price += own self variable 2
    g_variableStore.commonSelfNumbers[0][2] = 5;
    // The last set wraps v6 -= INT_MAX.
    for (const std::vector<int32_t>& values : {std::vector<int32_t>{100, 3, 2, 0, 0, 0, 50, 0, 0},
                                               std::vector<int32_t>{-7, -2, 3, 1, 1, 1, -9, 1, 0},
                                               std::vector<int32_t>{INT_MAX, -1, 0, 0, 0, -2, 7, 0, 0}}) {
        SCOPED_TRACE(values[0]);
        const Outcome plain = outcome(b, false, values);
        EXPECT_EQ(g_commonEvents[0].commands[0].args[0], 250);
        const Outcome fast = outcome(b, true, values);
        ASSERT_EQ(g_commonEvents[0].commands[0].args[0], 250100);
        EXPECT_EQ(fast, plain);
        EXPECT_EQ(fast.reports, 0u);
    }
}

TEST_F(CompiledDatabaseTest, WhereCompiledAndPlainRunsDiffer) {
    // A remainder by 0 gives 1 compiled and 0 plain; a division by 0 leaves the value in both.
    EventListBuilder remainder;
    dbOp(remainder, 0, 0, 0, kUserDb | op(5), Var(1));          // Items[0].Price %= v1 (0)
    dbOp(remainder, 0, 1, 0, kUserDb | op(4), Var(1));          // Items[1].Price /= v1 (0)
    dbOp(remainder, 1, 0, 0, kUserDb | kRead | op(5), Var(2));  // v2 %= Shops[0].Stock (0)
    dbOp(remainder, 1, 0, 0, kUserDb | kRead | op(4), Var(3));  // v3 /= Shops[0].Stock (0)
    for (bool compile : {false, true}) {
        SCOPED_TRACE(compile);
        const Outcome o = outcome(remainder, compile, {0, 9, 9});
        EXPECT_EQ(o.user[0].rows[0].numbers[0], compile ? 1 : 0);
        EXPECT_EQ(o.user[0].rows[1].numbers[0], 40);
        EXPECT_EQ(o.variables[2], compile ? 1 : 0);
        EXPECT_EQ(o.variables[3], 9);
    }

    // A read of a row the variable database does not have: the plain read grows the type, the compiled
    // one reads the item default as it stands. A missing user row: both read the default, the plain
    // read reports it. A write beyond a user type grows it in both; the plain write reports the
    // missing row it reads first.
    EventListBuilder missing;
    dbOp(missing, 0, 6, 2, kVariableDb | kRead, Var(1));
    dbOp(missing, 0, 8, 0, kUserDb | kRead, Var(2));
    dbOp(missing, 1, 6, 0, kUserDb | op(1), Var(3));
    for (bool compile : {false, true}) {
        SCOPED_TRACE(compile);
        const Outcome o = outcome(missing, compile, {0, 0, 5});
        EXPECT_EQ(o.variables[1], 7);
        EXPECT_EQ(o.variables[2], 40);
        EXPECT_EQ(o.variable[0].rows.size(), compile ? 3u : 7u);
        EXPECT_EQ(o.user[0].rows.size(), 2u);
        ASSERT_EQ(o.user[1].rows.size(), 7u);
        EXPECT_EQ(o.user[1].rows[6].numbers[0], 5);
        EXPECT_EQ(o.reports == 0, compile);
    }

    // A type name with fewer than four texts: the pass resolves it, the plain form takes the number.
    EventListBuilder named;
    dbOp(named, 1, 0, 0, kUserDb | kTypeName, Var(1), {"", "Items"});
    for (bool compile : {false, true}) {
        const Outcome o = outcome(named, compile, {6});
        EXPECT_EQ(o.user[0].rows[0].numbers[0], compile ? 6 : 40);
        EXPECT_EQ(o.user[1].rows[0].numbers[0], compile ? 0 : 6);
    }
}

TEST_F(CompiledDatabaseTest, NegativeDataIsReportedAndChangesNothing) {
    EventListBuilder b;
    dbOp(b, 0, Var(3), 0, kUserDb, Var(1));
    dbOp(b, 0, Var(3), 0, kUserDb | kRead, Var(2));
    const std::vector<DbTypeData> untouched = g_userDatabase.typeData;
    // The compiled form reports as the plain one does.
    for (bool compile : {false, true}) {
        SCOPED_TRACE(compile);
        const Outcome o = outcome(b, compile, {5, 6, -4});
        EXPECT_EQ(g_commonEvents[0].commands[1].args[0], compile ? 250101 : 250);
        ASSERT_EQ(reports().size(), 2u);
        for (const CapturedReport& r : reports()) {
            EXPECT_EQ(r.part1, "DB操作：データ番号がマイナスです！ => データ -4");
            EXPECT_EQ(r.part3, "");
        }
        EXPECT_EQ(o.user, untouched);
        EXPECT_EQ(o.variables[2], 6);
    }
}

TEST_F(CompiledDatabaseTest, OperatorsWrapAndGuardTheirDivisors) {
    struct Case {
        int op;
        int32_t current, value, result;
        bool stored;
    };
    const Case cases[] = {
        {0, 7, 3, 3, true},
        {1, 7, 3, 10, true},
        {2, 7, 3, 4, true},
        {3, 7, 3, 21, true},
        {4, -7, 2, -3, true},
        {5, -7, 2, -1, true},
        {6, 7, 9, 9, true},
        {7, 7, 9, 7, true},
        {4, 7, 0, 0, false},
        {5, 7, 0, 1, true},
        {1, INT_MAX, 1, INT_MIN, true},
        {2, INT_MIN, 1, INT_MAX, true},
        {3, INT_MIN, -1, INT_MIN, true},
        {4, INT_MIN, -1, INT_MIN, true},
        {5, INT_MIN, -1, 0, true},
        {8, 7, 3, 0, false},
        {15, 7, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << ": " << c.current << ", " << c.value);
        int32_t result = 0;
        EXPECT_EQ(compiledDbOperator(c.op, c.current, c.value, &result), c.stored);
        EXPECT_EQ(result, c.result);  // left 0 when nothing is stored
    }
    // The same through a compiled write and read.
    EventListBuilder b;
    dbOp(b, 0, 0, 0, kUserDb | op(4), Var(1));          // Items[0].Price /= v1
    dbOp(b, 0, 0, 2, kUserDb | kRead | op(3), Var(2));  // v2 *= Items[0].Weight
    compiled(b);
    setDbNumber(g_userDatabase, 0, 0, 0, INT_MIN);
    setDbNumber(g_userDatabase, 0, 0, 2, -1);
    setVar(1, -1);
    setVar(2, INT_MIN);
    runCommonEvent();
    EXPECT_EQ(getDbNumber(g_userDatabase, 0, 0, 0), INT_MIN);
    EXPECT_EQ(var(2), INT_MIN);
}

TEST_F(CompiledDatabaseTest, CellsFollowMovedRowsDatabasesAndStores) {
    EventListBuilder b;
    dbOp(b, 0, 1101000000, 0, kVariableDb | op(1), Var(1));  // Hero[Index[0].V].HP += v1
    dbOp(b, 0, 0, 0, kUserDb | kRead, Var(2));               // v2 := Items[0].Price
    compiled(b);
    ASSERT_EQ(g_commonEvents[0].commands[0].args[0], 250100);
    ASSERT_EQ(g_commonEvents[0].commands[0].compiled().operandCells[0],
              &g_variableDatabase.typeData[1].rows[0].numbers[0]);

    // Rows inserted in front of the data cell move it.
    ASSERT_TRUE(insertDbDataRows(g_variableDatabase, 1, 0, 64));
    setDbNumber(g_variableDatabase, 1, 0, 0, 2);
    setVar(1, 10);
    runCommonEvent();
    EXPECT_EQ(getDbNumber(g_variableDatabase, 0, 2, 0), 15);
    EXPECT_EQ(var(2), 40);

    // A replaced database with the item in another slot, then a replaced store, before any new pass.
    g_userDatabase = Database();
    g_userDatabase.kind = kDbKindUser;
    addDbType(g_userDatabase, "Items", {1001, 2000, 1000}, {"Price", "Label", "Weight"}, 1, {90, 0, 3});
    linkDatabases();
    Game_VariableStore loaded = g_variableStore;
    loaded.variableSets[0].assign(5000, 0);
    loaded.variableSets[0][1] = 1;
    g_variableStore = loaded;
    runCommonEvent();
    EXPECT_EQ(var(2), 90);
    EXPECT_EQ(getDbNumber(g_variableDatabase, 0, 2, 0), 16);

    // A new pass takes the cells of the new store and the new slot.
    compileCommonEvents();
    EXPECT_EQ(g_commonEvents[0].commands[1].compiled().jumpTargets[kDbJumpSlot], 1);
    EXPECT_EQ(g_commonEvents[0].commands[1].compiled().operandCells[kDbCellVariable], normal(2));
    setVar(2, 0);
    runCommonEvent();
    EXPECT_EQ(var(2), 90);
}

TEST_F(CompiledDatabaseTest, PlainHandlerRunsAPreparedCommand) {
    EventListBuilder b;
    dbOp(b, 0, 0, 0, kUserDb | op(5), Var(1));
    std::vector<EventCommand>& list = compiled(b);
    ASSERT_EQ(list[0].args[0], 250100);
    list[0].args[0] = 250;  // prepared, but with the plain code
    runCommonEvent();
    EXPECT_EQ(getDbNumber(g_userDatabase, 0, 0, 0), 1);  // the compiled remainder by 0
}

}  // namespace
