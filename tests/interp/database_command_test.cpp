/*
 * Runs command 250 against three small databases and checks the cells, variables and reports it
 * leaves behind. Its arguments are type, data and item number, a flag word, and a value or
 * variable ID; the texts hold a literal in slot 0 and names for type, data and item in slots 1 to
 * 3. Databases and variables are global and the steps of a test build on one another, while
 * reports pile up until the list is cleared. Flag decoding, cell IDs, operators and numbered codes
 * are checked apart from that, without the fixture.
 */
#include <climits>

#include "app/error_report.h"
#include "data/database_cells.h"
#include "database_command_fixture.h"

namespace {

constexpr int32_t Write = 0x0000, Read = 0x1000;
constexpr int32_t VariableDb = 0x000, SystemDb = 0x100, UserDb = 0x200;
constexpr int32_t Direct = 0, Indirect = 1, Literal = 2;
// The operator takes bits 4 to 7 of the flag word, between the operand kind below it and the
// database above, so op(5) is 0x50.
constexpr int32_t op(int n) {
    return n << 4;
}

TEST(DatabaseCommandHelpersTest, FlagWordOperatorsAndNumberedCodes) {
    // Digit by digit from the right: operand kind 1, operator 5, database 3, direction 2, and 7
    // for the name bits 0x10000 (type), 0x20000 (data) and 0x40000 (item).
    DbCommandFlags f = decodeDbCommandFlags(0x00072351);
    EXPECT_EQ(f.operandKind, 1);
    EXPECT_EQ(f.op, 5);
    EXPECT_EQ(f.selector, 3);
    EXPECT_EQ(f.direction, 2);
    EXPECT_TRUE(f.typeByName && f.dataByName && f.itemByName);
    f = decodeDbCommandFlags(-1);
    EXPECT_EQ(f.operandKind, 15);
    EXPECT_EQ(f.direction, 15);
    // The base of the database plus type * 1000000 + data * 100 + item, here 1100000000 + 1000000
    // + 200 + 3.
    EXPECT_EQ(dbCommandCellId(0, 1, 2, 3), 1101000203);
    EXPECT_EQ(dbCommandCellId(2, 0, 0, 0), kVarIdUserDb);
    // The full sum is 1300000000 + 9999999999 = 11299999999, and taking away 3 * 2^32 leaves
    // -1584901889.
    EXPECT_EQ(dbCommandCellId(1, 9999, 9999, 99), -1584901889);  // wraps without a trap

    struct Case {
        int op;
        int32_t current, value, result;
        bool stored;
    };
    // Operators 0 to 7 set, add, subtract, multiply, divide, take the remainder, the larger and
    // the smaller. Dividing by 0 keeps the current value, but the remainder by 0 is 0. Division
    // cuts towards 0, so -7 with 2 gives -3 and remainder -1. INT_MIN / -1 does not fit into 32
    // bits and has to be caught before the division, which is undefined in C++.
    const Case cases[] = {
        {0, 7, 3, 3, true},
        {1, 7, 3, 10, true},
        {2, 7, 3, 4, true},
        {3, 7, 3, 21, true},
        {4, 7, 0, 7, true},
        {5, 7, 0, 0, true},
        {4, -7, 2, -3, true},
        {5, -7, 2, -1, true},
        {6, 7, 9, 9, true},
        {7, 7, 9, 7, true},
        {1, INT_MAX, 1, INT_MIN, true},
        {4, INT_MIN, -1, INT_MIN, true},
        {3, 65536, 65536, 0, true},
        {8, 7, 3, 0, false},
    };
    for (const Case& c : cases) {
        int32_t result = 0;
        EXPECT_EQ(applyDbOperator(c.op, c.current, c.value, &result), c.stored) << c.op;
        if (c.stored) {
            EXPECT_EQ(result, c.result) << c.op << " " << c.current << " " << c.value;
        }
    }

    // A code \d[n] is replaced by n plus the item number, so n = 1 with item 4 gives 5; an n that
    // is no number counts as 0. Without its closing bracket only the \d is dropped and the rest
    // stays, as in open[7.
    const std::tuple<const char*, int32_t, const char*> names[] = {
        {"Slot\\d[1]", 4, "Slot5"}, {"a\\d[0]b\\d[10]c", 2, "a2b12c"}, {"none", 3, "none"},
        {"open\\d[7", 1, "open[7"}, {"\\d[x]\\d[", 1, "1["},           {"\\d[-3]", 1, "-2"},
        {"\\d\\d[", 1, "["},
    };
    for (const auto& [name, item, result] : names)
        EXPECT_EQ(expandNumberedItemCodes(name, item), result) << name;
}

TEST_F(DatabaseCommandTest, WriteOperandKindsAndOperators) {
    var(1) = 40;
    var(2) = Var + 1;  // indirect: names variable 1
    var(3) = Str + 1;  // indirect: names string 1
    str(1) = "Al";
    // Numeric cell from a variable, then each operator over it.
    runDatabaseCommand(command(250, {0, 1, 0, Write | Direct | op(0), Var + 1}), access);
    EXPECT_EQ(heroRow(1).numbers[0], 40);
    // A small number is taken as itself even with Direct, so this adds 2, whereas Var + 1 above
    // was read as variable 1 with its 40.
    runDatabaseCommand(command(250, {0, 1, 0, Write | Direct | op(1), 2}), access);
    EXPECT_EQ(heroRow(1).numbers[0], 42);
    runDatabaseCommand(command(250, {0, 1, 0, Write | Direct | op(4), 0}), access);
    EXPECT_EQ(heroRow(1).numbers[0], 42);
    runDatabaseCommand(command(250, {0, 1, 0, Write | Direct | op(5), 0}), access);
    EXPECT_EQ(heroRow(1).numbers[0], 0);
    runDatabaseCommand(command(250, {0, 1, 2, Write | Indirect | op(0), Var + 2}), access);
    // Item 2 lies in numbers[1], because number and text items have separate columns and the text
    // item Name between them takes no place among the numbers.
    EXPECT_EQ(heroRow(1).numbers[1], 40);
    // Text cell: from a string, appended through an indirect ID, appended literal (expanded).
    runDatabaseCommand(command(250, {0, 2, 1, Write | Direct | op(0), Str + 1}), access);
    runDatabaseCommand(command(250, {0, 2, 1, Write | Indirect | op(1), Var + 3}), access);
    runDatabaseCommand(command(250, {0, 2, 1, Write | Literal | op(1), 0}, {"x"}), access);
    // Only the literal goes through expandText, which the fixture lets add the angle brackets; the
    // contents of string variables are appended as they are.
    EXPECT_EQ(heroRow(2).texts[0], "AlAl<x>");
    // Other operators on a text cell do nothing.
    runDatabaseCommand(command(250, {0, 2, 1, Write | Literal | op(3), 0}, {"y"}), access);
    EXPECT_EQ(heroRow(2).texts[0], "AlAl<x>");
    // The system and user databases are written through their own cells.
    runDatabaseCommand(command(250, {4, 14, 0, Write | SystemDb | op(0), 9}), access);
    EXPECT_EQ(getDbNumber(g_systemDatabase, 4, 14, 0), 9);
    runDatabaseCommand(command(250, {0, 1, 1, Write | UserDb | Literal, 0}, {"Sword"}), access);
    EXPECT_EQ(getDbString(g_userDatabase, 0, 1, 1), "<Sword>");
    EXPECT_TRUE(commandReports().empty());
}

TEST_F(DatabaseCommandTest, WriteMismatchesAreReportedAndChangeNothing) {
    // Both indirect operands name the wrong kind for their cell: var(3) a string for number item
    // 0, var(4) a number for text item 1.
    var(3) = Str + 1;
    var(4) = Var + 1;
    const struct {
        std::vector<int32_t> args;
        const char* message;
    } cases[] = {
        {{0, 0, 0, Write | Direct, Str + 1}, "ERROR1"},     {{0, 0, 1, Write | Direct, Var + 1}, "ERROR2"},
        {{0, 0, 0, Write | Indirect, Var + 3}, "ERROR3.5"}, {{0, 0, 1, Write | Indirect, Var + 4}, "ERROR4"},
        {{0, 0, 0, Write | Literal, 0}, "ERROR5"},
    };
    // The whole type is kept for comparison, so a write to a wrong cell in it would show up too.
    const DbTypeData before = g_variableDatabase.typeData[0];
    for (const auto& c : cases) {
        commandReports().clear();
        runDatabaseCommand(command(250, c.args, {"t"}), access);
        EXPECT_TRUE(reported(c.message)) << c.message;
        EXPECT_EQ(commandReports().size(), 1u) << c.message;
    }
    EXPECT_EQ(g_variableDatabase.typeData[0], before);

    // A negative type together with a negative data number: two reports, nothing written.
    commandReports().clear();
    runDatabaseCommand(command(250, {-1, -5, 0, Write, 5}), access);
    EXPECT_EQ(commandReports().size(), 2u);
    EXPECT_TRUE(reported("タイプ番号がマイナス"));
    EXPECT_TRUE(reported("データ番号がマイナスです！ => データ -5"));
    EXPECT_EQ(g_variableDatabase.typeData[0], before);

    // Direction 2 and operator 8 do nothing and report nothing.
    commandReports().clear();
    runDatabaseCommand(command(250, {0, 0, 0, 0x2000, 5}), access);
    runDatabaseCommand(command(250, {0, 0, 0, Write | op(8), 5}), access);
    runDatabaseCommand(command(250, {0, 0, 0, Write | 0x300, 5}), access);  // no such database
    EXPECT_TRUE(commandReports().empty());
    EXPECT_EQ(g_variableDatabase.typeData[0], before);
}

TEST_F(DatabaseCommandTest, ResetFormsRestoreRowsAndDefaults) {
    heroRow(0).numbers[0] = 99;
    heroRow(1).texts[0] = "x";
    // Grown to 5 rows since load, and then shrunk below its load-time count in another type.
    runDatabaseCommand(command(250, {0, 4, 0, Write, 0}), access);  // writes row 4: grows
    // This must stop the test on failure, since the next line indexes row 4 without a bounds
    // check.
    ASSERT_EQ(getDbDataCount(g_variableDatabase, 0), 5);
    heroRow(4).numbers[0] = 77;
    // Item -2 resets just the row given, and the 99 in row 0 stays until data -2 resets the type
    // as a whole.
    runDatabaseCommand(command(250, {0, 1, -2, Write, 0}), access);  // one row
    EXPECT_EQ(heroRow(1).texts[0], "");
    EXPECT_EQ(heroRow(0).numbers[0], 99);
    runDatabaseCommand(command(250, {0, -2, 0, Write, 0}), access);  // every row
    EXPECT_EQ(getDbDataCount(g_variableDatabase, 0), 5);
    EXPECT_EQ(heroRow(0).numbers[0], 5);
    EXPECT_EQ(heroRow(4).numbers[0], 5);

    g_variableDatabase.typeData[1].rows.clear();
    // Now the load-time count is the larger one, 4 against 0 rows, and the reset fills the type up
    // to it. Before, with 5 rows against 3 at load, the grown rows stayed.
    g_variableDbInitialRowCounts[1] = 4;
    runDatabaseCommand(command(250, {1, -2, 0, Write, 0}), access);
    EXPECT_EQ(getDbDataCount(g_variableDatabase, 1), 4);
    // A type with no load-time count is left alone.
    runDatabaseCommand(command(250, {7, -2, 0, Write, 0}), access);
}

TEST_F(DatabaseCommandTest, ReadCellsNamesAndCounts) {
    heroRow(1).numbers[0] = 30;
    heroRow(2).texts[0] = "Bo";
    var(0) = 10;
    // Cell form with an operator, indirect target, text cell expanded at read time.
    runDatabaseCommand(command(250, {0, 1, 0, Read | Direct | op(1), Var + 0}), access);
    // When reading, the variable is the left side of the operator: its 10 plus 30 from the cell.
    EXPECT_EQ(var(0), 40);
    var(5) = Var + 6;
    runDatabaseCommand(command(250, {0, 1, 0, Read | Indirect | op(0), Var + 5}), access);
    EXPECT_EQ(var(6), 30);
    str(2) = "Hi ";
    runDatabaseCommand(command(250, {0, 2, 1, Read | op(1), Str + 2}), access);
    EXPECT_EQ(str(2), "Hi <Bo>");

    // Names: type, data, item (with a numbered code).
    g_variableDatabase.typeDefinitions[0].itemNames[2] = "Slot\\d[1]";
    // The number -3 asks for a name: of the type if both data and item are -3, of the row if only
    // the item is, and of the item if only the data number is.
    runDatabaseCommand(command(250, {0, -3, -3, Read, Str + 3}), access);
    EXPECT_EQ(str(3), "<Hero>");
    runDatabaseCommand(command(250, {0, 2, -3, Read, Str + 3}), access);
    EXPECT_EQ(str(3), "<row2>");
    runDatabaseCommand(command(250, {0, -3, 2, Read, Str + 3}), access);
    // The name Slot\d[1] of item 2 becomes Slot3 by 1 + 2 and is expanded as text after that.
    EXPECT_EQ(str(3), "<Slot3>");

    // Numbers by name.
    runDatabaseCommand(command(250, {0, -3, -3, Read | 0x10000, Var + 7}, {"", "Hero", "", ""}), access);
    EXPECT_EQ(var(7), 0);
    // The same -3 with a number variable as target gives the index found for the name, here row1
    // as 1.
    runDatabaseCommand(command(250, {0, 0, -3, Read | UserDb | 0x30000, Var + 7}, {"", "Items", "row1", ""}),
                       access);
    EXPECT_EQ(var(7), 1);
    runDatabaseCommand(command(250, {0, -3, 0, Read | 0x40000 | op(1), Var + 7}, {"", "", "", "MP"}), access);
    EXPECT_EQ(var(7), 3);

    // Counts: system types 1-3 lose their 10 spare rows, item count wins when both are -1.
    const std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t> counts[] = {
        {SystemDb, 2, -1, 0, 5},   {SystemDb, 4, -1, 0, 15},  {VariableDb, 0, -1, -1, 3},
        {VariableDb, 0, 0, -1, 3}, {VariableDb, 0, -1, 0, 3},  {SystemDb, 4, -1, -1, 1},
        {SystemDb, 2, -1, -1, 1},  {UserDb, 0, 0, -1, 2},
    };
    // Data -1 asks for the rows and item -1 for the items of a type. System type 2 has 15 rows, so
    // 15 - 10 = 5 is stored.
    for (const auto& [db, type, data, item, value] : counts) {
        runDatabaseCommand(command(250, {type, data, item, Read | db, Var + 8}), access);
        EXPECT_EQ(var(8), value) << db << " " << type;
    }
    for (const CommandReport& r : commandReports()) ADD_FAILURE() << r.part1 << "|" << r.part2 << "|" << r.part3;

    // A count of -1 (a type without rows, or no type at all) is reported and stores nothing. System
    // types 1-3 lose their spare rows first: with only those left (9, the load's share for a type
    // without rows) the count is -1; with no rows at all it is -11, stored without a report.
    const struct {
        // A type without rows counts as -1 before the spare rows are taken off. So 9 - 10 = -1 is
        // reported as missing, whereas -1 - 10 = -11 differs from -1 and is stored.
        int32_t db, type;
        size_t systemRows, userRows;
        int32_t stored;
        const char* kind;
    } noRows[] = {
        {SystemDb, 1, 9, 2, 77, "ｼｽﾃﾑDB タイプ1"},
        {SystemDb, 1, 0, 2, -11, nullptr},
        {UserDb, 0, 15, 0, 77, "ユーザDB タイプ0"},
        {SystemDb, 9, 15, 2, 77, "ｼｽﾃﾑDB タイプ9"},
    };
    for (const auto& c : noRows) {
        g_systemDatabase.typeData[1].rows.resize(c.systemRows);
        g_userDatabase.typeData[0].rows.resize(c.userRows);
        commandReports().clear();
        var(8) = 77;
        runDatabaseCommand(command(250, {c.type, -1, 0, Read | c.db, Var + 8}), access);
        EXPECT_EQ(var(8), c.stored) << c.type;
        if (!c.kind) {
            EXPECT_TRUE(commandReports().empty());
            continue;
        }
        ASSERT_EQ(commandReports().size(), 1u) << c.kind;
        EXPECT_EQ(commandReports()[0].part1, "DB読込 ERROR：読み込もうとしたタイプ番号が存在しません ");
        EXPECT_EQ(commandReports()[0].part2, c.kind);
    }
}

TEST_F(DatabaseCommandTest, ReadMismatchesAndNameFailures) {
    var(0) = 1;
    str(0) = "s";
    const struct {
        std::vector<int32_t> args;
        std::vector<std::string> texts;
        // A piece that tells this report from the others, such as 1100000101 for type 0, data 1,
        // item 1 and 2000000 for normal variable 0.
        const char* message;
    } cases[] = {
        {{0, 1, 0, Read, Str + 0}, {}, "ERROR6"},
        {{0, 1, 1, Read, Var + 0}, {}, "(1100000101を2000000に)"},
        {{0, -3, -3, Read, Var + 0}, {}, "(タイプ名を2000000に)"},
        {{0, 0, -3, Read, Var + 0}, {}, "(データ名を2000000に)"},
        {{0, -3, 0, Read, Var + 0}, {}, "(項目名を2000000に)"},
        {{0, -3, -3, Read | 0x10000, Str + 0}, {"", "Hero", "", ""}, "ERROR3.5"},
        {{0, 0, 0, Read | 0x10000, Var + 0}, {"", "Nobody", "", ""}, "以下のタイプ名は存在しません"},
        {{0, 0, 0, Read | 0x20000, Var + 0},
         {"", "", "Nobody", ""},
         "タイプ0  には以下のデータ名は存在しません"},
        {{0, 1, 0, Read | 0x40000, Var + 0}, {"", "", "", "Nobody"}, "タイプ0 データ1 には以下の項目名"},
        {{8, 0, 0, Read | 0x20000, Var + 0}, {"", "", "row0", ""}, "タイプ8  には"},
        {{0, 1, -4, Read, Var + 0}, {}, "内容番号がマイナスです"},
    };
    for (const auto& c : cases) {
        commandReports().clear();
        runDatabaseCommand(command(250, c.args, c.texts), access);
        EXPECT_TRUE(reported(c.message)) << c.message;
        EXPECT_EQ(var(0), 1) << c.message;
        EXPECT_EQ(str(0), "s") << c.message;
    }
    // With only three texts the name bits are not used: type 0 by number.
    commandReports().clear();
    runDatabaseCommand(command(250, {0, -3, -3, Read, Str + 0}, {"", "Nobody", ""}), access);
    EXPECT_TRUE(commandReports().empty());
    EXPECT_EQ(str(0), "<Hero>");
    // The same with the name bit set: the type number as given, in both directions.
    heroRow(1).numbers[0] = 12;
    runDatabaseCommand(command(250, {0, 1, 0, Read | 0x10000, Var + 0}, {"", "Nobody", ""}), access);
    EXPECT_EQ(var(0), 12);
    runDatabaseCommand(command(250, {0, 1, 0, Write | 0x10000, 44}, {"", "Nobody", ""}), access);
    EXPECT_EQ(heroRow(1).numbers[0], 44);
    EXPECT_TRUE(commandReports().empty());
}

// Each report's three parts, in their order.
TEST_F(DatabaseCommandTest, ReportsCarryTheirPartsInOrder) {
    var(3) = Str + 1;
    var(4) = Var + 1;
    const std::string loc = currentEventLocationText();
    const std::string var0 = std::to_string(Var), str0 = std::to_string(Str);
    // The space at the end is part of both texts. ERROR7 goes on after it with source and target
    // in the same part, while the missing-type report ends there and puts database and type into
    // part 2.
    const std::string error7 = "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました ";
    const std::string missingType = "DB読込 ERROR：読み込もうとしたタイプ番号が存在しません ";
    // Parts are compared one by one, since their order differs: a negative type gives the number
    // before the location when writing but the location alone when reading. The search of
    // reported() through all three parts would not notice a swap.
    const struct {
        std::vector<int32_t> args;
        std::vector<std::string> texts;
        CommandReport report;
    } cases[] = {
        {{0, 0, 0, Read | 0x10000, Var}, {"", "Nobody", "", ""}, {"【DB操作】 以下のタイプ名は存在しません", "Nobody", loc}},
        {{0, 0, 0, Read | 0x20000, Var},
         {"", "", "Nobody", ""},
         {"【DB操作】 タイプ0  には以下のデータ名は存在しません", "Nobody", loc}},
        {{0, 1, 0, Read | 0x40000, Var},
         {"", "", "", "Nobody"},
         {"【DB操作】 タイプ0 データ1 には以下の項目名は存在しません", "Nobody", loc}},
        {{-1, 0, 0, Write, 5}, {}, {"DB操作：タイプ番号がマイナスです！", "-1", loc}},
        {{0, -5, 0, Write, 5}, {}, {"DB操作：データ番号がマイナスです！ => データ -5", loc, ""}},
        {{0, 0, -4, Write, 5}, {}, {"DB操作：内容番号がマイナスです！", "-4", loc}},
        {{-1, 0, 0, Read, Var}, {}, {"DB操作：タイプ番号がマイナスです！", loc, ""}},
        {{0, -5, 0, Read, Var}, {}, {"DB操作：データ番号がマイナスです！ => データ -5", loc, ""}},
        {{0, 0, -4, Read, Var}, {}, {"DB操作：内容番号がマイナスです！", loc, ""}},
        {{0, 0, 0, Write | Direct, Str + 1},
         {},
         {"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました", loc, ""}},
        {{0, 0, 1, Write | Direct, Var + 1},
         {},
         {"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました", loc, "1100000001"}},
        {{0, 0, 0, Write | Indirect, Var + 3},
         {},
         {"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました", "代入先 1100000000", loc}},
        {{0, 0, 1, Write | Indirect, Var + 4},
         {},
         {"DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました", loc, ""}},
        {{0, 0, 0, Write | Literal, 0}, {"t"}, {"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました", loc, ""}},
        {{0, -3, -3, Read | 0x10000, Str},
         {"", "Hero", "", ""},
         {"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました", loc, ""}},
        {{0, -3, -3, Read, Var}, {}, {error7 + "(タイプ名を" + var0 + "に)", loc, ""}},
        {{0, 0, -3, Read, Var}, {}, {error7 + "(データ名を" + var0 + "に)", loc, ""}},
        {{0, -3, 0, Read, Var}, {}, {error7 + "(項目名を" + var0 + "に)", loc, ""}},
        {{9, -1, 0, Read | VariableDb, Var}, {}, {missingType, "可変DB タイプ9", loc}},
        {{9, -1, 0, Read | SystemDb, Var}, {}, {missingType, "ｼｽﾃﾑDB タイプ9", loc}},
        {{9, 0, -1, Read | UserDb, Var}, {}, {missingType, "ユーザDB タイプ9", loc}},
        {{0, 1, 0, Read, Str},
         {},
         {"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました", "代入先 " + str0 + " 代入元 1100000100",
          loc}},
        {{0, 1, 1, Read, Var}, {}, {error7 + "(1100000101を" + var0 + "に)", loc, ""}},
    };
    for (const auto& c : cases) {
        commandReports().clear();
        runDatabaseCommand(command(250, c.args, c.texts), access);
        // Stops this test if the list is empty, because its first report is read next.
        ASSERT_EQ(commandReports().size(), 1u) << c.report.part1;
        const CommandReport& r = commandReports()[0];
        EXPECT_EQ(r.part1, c.report.part1);
        EXPECT_EQ(r.part2, c.report.part2) << c.report.part1;
        EXPECT_EQ(r.part3, c.report.part3) << c.report.part1;
    }
}

}  // namespace
