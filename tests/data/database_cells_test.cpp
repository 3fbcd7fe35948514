// Cell access, error reports, row operations, data names and the name indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database_cells.h"
#include "data/database_names.h"
#include "data/database_rows.h"
#include "support/database_writer.h"
#include "uitext/ui_text.h"

namespace {

// Builds small databases in memory and runs them through the cell getters and setters, the row
// operations, the name lookups and the name indexes, checking returned values as well as side
// effects. Error reports go through a sink into one list shared by the whole file, and a global
// counter tracks missing reads. The fixture empties both before a test, so a test that makes
// several calls clears the list itself before counting again. The later tests also work on the
// global databases and indexes, which they save and put back by hand because the fixture does not
// cover them.
struct Report {
    std::string part1, part2, part3;
};

// The list lives in a function-local static because the sink is a plain function with no object to
// write to. It outlives the single test, so what one test collected stays there until the next
// clear.
std::vector<Report>& reports() {
    static std::vector<Report> list;
    return list;
}

void collectReport(const std::string& a, const std::string& b, const std::string& c) {
    reports().push_back({a, b, c});
}

class DatabaseCellsTest : public testing::Test {
  protected:
    // Installing the sink returns the one before it, which TearDown needs. Language 0 selects the
    // Japanese wording that the tests compare literally, so with another value the text
    // comparisons could fail although the behaviour is right.
    void SetUp() override {
        previousSink_ = setDbReportSink(collectReport);
        previousLanguage_ = g_uiLanguage;
        g_uiLanguage = 0;
        reports().clear();
        g_dbMissingReadCount = 0;
    }
    // Puts back the sink and the language, the two settings that SetUp saved. The report list and
    // the missing-read counter keep their last contents until the next SetUp clears them.
    void TearDown() override {
        setDbReportSink(previousSink_);
        g_uiLanguage = previousLanguage_;
    }

    DbReportSink previousSink_ = nullptr;
    int previousLanguage_ = 0;
};

// A user database with one type: items HP (numeric, default 50), Name (text), Level (numeric,
// default 7), Note (text); five rows.
Database makeHeroes() {
    Database db;
    db.kind = kDbKindUser;
    // An item's kind number carries both class and slot: from 1000 up it is a numeric slot, from
    // 2000 up a text slot. Level (1001) is therefore numbers[1] and Note (2001) is texts[1],
    // although they are items 2 and 3. Text items take a 0 as a placeholder in the list of
    // defaults.
    addDbType(db, "Heroes", {1000, 2000, 1001, 2001}, {"HP", "Name", "Level", "Note"}, 5, {50, 0, 7, 0});
    return db;
}

TEST_F(DatabaseCellsTest, ItemsAddressTheirOwnClassSlot) {
    Database db = makeHeroes();
    // Item 3 has kind 2001, so the text must land in texts[1] of row 2. The direct look into
    // typeData below proves the slot, which a getter and setter sharing the same wrong mapping
    // would hide.
    ASSERT_TRUE(setDbString(db, 0, 2, 3, "second text"));
    ASSERT_TRUE(setDbNumber(db, 0, 2, 2, 99));
    EXPECT_EQ(getDbString(db, 0, 2, 3), "second text");
    EXPECT_EQ(db.typeData[0].rows[2].texts[1], "second text");
    EXPECT_EQ(getDbNumber(db, 0, 2, 2), 99);
    EXPECT_EQ(db.typeData[0].rows[2].numbers[1], 99);
    // The other class reads as nothing and cannot be written, without a report.
    EXPECT_EQ(getDbNumber(db, 0, 2, 3), 0);
    // Asking a numeric item for text gives the error text rather than an empty string, so a caller
    // can tell it from a text cell that is really empty.
    EXPECT_EQ(getDbString(db, 0, 2, 2), kDbErrorText);
    EXPECT_FALSE(setDbNumber(db, 0, 2, 3, 1));
    EXPECT_FALSE(setDbString(db, 0, 2, 2, "x"));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(g_dbMissingReadCount, 0);

    // On success the text is both returned and copied to the optional out parameter. The next test
    // covers failure, where the out text keeps its old content.
    std::string out = "untouched";
    EXPECT_EQ(getDbString(db, 0, 2, 3, &out), "second text");
    EXPECT_EQ(out, "second text");
}

TEST_F(DatabaseCellsTest, MissingCellsAreReportedWithNeutralValues) {
    Database db = makeHeroes();
    std::string out = "kept";
    struct Case {
        int32_t type, data, item;
        int32_t number;  // what getDbNumber gives
        std::string part1, part2;
    };
    // Types are checked before rows and rows before items. In the last case the type has items 0
    // to 3, so item 4 is the first one outside. Row 7 gives 50 and row -2 gives 7, the defaults of
    // items 0 and 2, while a missing type or item has no default to give and reads as 0.
    const std::vector<Case> cases = {
        {3, 0, 0, 0, "【ユーザDB】エラー：存在しないタイプ番号 3 を読みに行っています", ""},
        {-1, 0, 0, 0, "【ユーザDB】エラー：存在しないタイプ番号 -1 を読みに行っています", ""},
        // A missing row gives the item's default value.
        {0, 7, 0, 50, "【ユーザDB】エラー：タイプ 0 に存在しないデータ番号 7 を読みに行っています", ""},
        {0, -2, 2, 7, "【ユーザDB】エラー：タイプ 0 に存在しないデータ番号 -2 を読みに行っています", ""},
        {0, 1, 4, 0, "エラー：存在しない内容番号を読みに行っています",
         "【ユーザDB】タイプ 0 データ番号1 項目4(Max4種)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part1);
        reports().clear();
        g_dbMissingReadCount = 0;
        EXPECT_EQ(getDbNumber(db, c.type, c.data, c.item), c.number);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].part1, c.part1);
        // An empty part2 in the table means that the second part is not compared, not that it must
        // be empty.
        if (!c.part2.empty()) {
            EXPECT_EQ(reports()[0].part2, c.part2);
        }
        EXPECT_EQ(g_dbMissingReadCount, 1);

        reports().clear();
        EXPECT_EQ(getDbString(db, c.type, c.data, c.item, &out), kDbErrorText);
        EXPECT_EQ(out, "kept");
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].part1, c.part1);

        // Setters refuse quietly: their callers check the cell first.
        reports().clear();
        EXPECT_FALSE(setDbNumber(db, c.type, c.data, c.item, 1));
        EXPECT_FALSE(setDbString(db, c.type, c.data, c.item, "x"));
        EXPECT_EQ(getDbNumberPtr(db, c.type, c.data, c.item), nullptr);
        EXPECT_TRUE(reports().empty());
    }
    // Compares with a freshly built database, which proves that none of the refused writes in the
    // loop changed a cell or added a row.
    EXPECT_EQ(makeHeroes().typeData, db.typeData);
}

TEST_F(DatabaseCellsTest, KindNamesInReports) {
    const std::vector<std::pair<int32_t, std::string>> kinds = {{kDbKindUser, "ユーザDB"},
                                                                {kDbKindVariable, "可変DB"},
                                                                {kDbKindSystem, "システムDB"},
                                                                {7, "Error DB"}};
    // Type 9 does not exist in the database, so the read is certain to produce a report that
    // carries the kind's name. Kind 7 is no known kind and gets the fallback name.
    for (const auto& [kind, name] : kinds) {
        Database db = makeHeroes();
        db.kind = kind;
        reports().clear();
        getDbNumber(db, 9, 0, 0);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].part1, "【" + name + "】エラー：存在しないタイプ番号 9 を読みに行っています");
    }
}

TEST_F(DatabaseCellsTest, VariableDatabaseWithoutTypesIsReportedOnEveryAccess) {
    Database db;  // kind 1, no types: the variable database of a save made without it
    EXPECT_EQ(getDbNumber(db, 0, 0, 0), 0);
    EXPECT_EQ(getDbString(db, 0, 0, 0), kDbErrorText);
    // Unlike the setters on a missing cell, these return true although nothing is stored, as the
    // empty typeData at the end shows. A true result is therefore no proof that the value was
    // kept.
    EXPECT_TRUE(setDbNumber(db, 0, 0, 0, 5));
    EXPECT_TRUE(setDbString(db, 0, 0, 0, "x"));
    ASSERT_EQ(reports().size(), 4u);
    for (const Report& r : reports()) {
        EXPECT_EQ(r.part1, "【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！");
        EXPECT_EQ(
            r.part2,
            "※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません");
    }
    // Four accesses gave four reports but a count of one, so the counter cannot be derived from
    // the number of reports.
    EXPECT_EQ(g_dbMissingReadCount, 1);
    EXPECT_TRUE(db.typeData.empty());
}

TEST_F(DatabaseCellsTest, SlotsBeyondTheRowReadAsMissing) {
    // Kind 1005 names numeric slot 5, but rows hold one number per numeric item.
    Database db;
    db.kind = kDbKindUser;
    // The type has two numeric items and one text item, so a row holds two numbers and one text.
    // Kind 1005 asks for numbers[5] and kind 2003 for texts[3], both past the end, and the
    // accessors must check the slot against the row instead of indexing blindly.
    addDbType(db, "Gaps", {1000, 1005, 2003}, {"a", "b", "c"}, 2);
    EXPECT_EQ(getDbNumber(db, 0, 0, 1), 0);
    EXPECT_EQ(g_dbMissingReadCount, 1);
    EXPECT_EQ(getDbString(db, 0, 0, 2), kDbErrorText);
    EXPECT_FALSE(setDbNumber(db, 0, 0, 1, 3));
    EXPECT_FALSE(setDbString(db, 0, 0, 2, "x"));
    EXPECT_EQ(getDbNumberPtr(db, 0, 0, 1), nullptr);
    // A bad slot is silent here, although the numeric read did raise the missing-read counter. A
    // missing type, row or item is reported as well.
    EXPECT_TRUE(reports().empty());
}

TEST_F(DatabaseCellsTest, CountsAndPointers) {
    Database db = makeHeroes();
    addDbType(db, "Empty", {1000}, {"v"}, 0);
    EXPECT_EQ(getDbDataCount(db, 0), 5);
    // A type without rows gives -1, the same as a type that does not exist, so callers must not
    // take the result as a plain count. The item count differs: it is 0 for a missing type.
    EXPECT_EQ(getDbDataCount(db, 1), -1);
    EXPECT_EQ(getDbDataCount(db, 2), -1);
    EXPECT_EQ(getDbDataCount(db, -1), -1);
    EXPECT_EQ(getDbItemCount(db, 0), 4);
    EXPECT_EQ(getDbItemCount(db, 5), 0);
    // The pointer leads to the stored number itself, so writing through it changes the cell with
    // no setter call. Row 4 is the last of the five rows.
    int32_t* cell = getDbNumberPtr(db, 0, 4, 2);
    ASSERT_NE(cell, nullptr);
    *cell = 12;
    EXPECT_EQ(getDbNumber(db, 0, 4, 2), 12);
    EXPECT_EQ(getDbNumberPtr(db, 0, 4, 1), nullptr);  // text item
}

// ---- Row operations -------------------------------------------------------------------------------

TEST_F(DatabaseCellsTest, InsertCountsTheRowsHeldAndInserted) {
    Database db;
    addDbType(db, "Big", {1000}, {"v"}, 9995);
    // 9995 rows held plus 10 inserted make 10005, which is refused as a whole with no row added.
    // Plus 5 makes exactly 10000, which still passes, so the limit is inclusive.
    EXPECT_FALSE(insertDbDataRows(db, 0, 0, 10));
    EXPECT_EQ(getDbDataCount(db, 0), 9995);
    EXPECT_TRUE(insertDbDataRows(db, 0, 0, 5));
    EXPECT_EQ(getDbDataCount(db, 0), 10000);

    // A position past the end grows the type first; the limit counts the rows held and inserted,
    // not the rows grown to.
    Database small;
    addDbType(small, "Small", {1000}, {"v"}, 3, {6});
    // 3 rows held plus 2 inserted are 5, well within the limit. The type then grows to 9999 rows
    // and the two new ones follow as rows 9999 and 10000, which gives 10001 in total. The last row
    // must hold the default 6, and the name list must have the same length as the rows.
    EXPECT_TRUE(insertDbDataRows(small, 0, 9999, 2));
    EXPECT_EQ(getDbDataCount(small, 0), 10001);
    EXPECT_EQ(getDbNumber(small, 0, 10000, 0), 6);
    EXPECT_EQ(small.typeDefinitions[0].dataNames.size(), 10001u);
    // A position the type cannot grow to inserts nothing.
    Database far;
    addDbType(far, "Far", {1000}, {"v"}, 3);
    EXPECT_FALSE(insertDbDataRows(far, 0, kDbMaxRows + 1, 1));
    EXPECT_EQ(getDbDataCount(far, 0), 3);

    // Negative arguments are refused without a report. A type number past the end is refused with
    // one, which is why the list is checked between the two groups.
    EXPECT_FALSE(insertDbDataRows(small, -1, 0, 1));
    EXPECT_FALSE(insertDbDataRows(small, 0, -1, 1));
    EXPECT_FALSE(insertDbDataRows(small, 0, 0, -1));
    EXPECT_TRUE(reports().empty());
    EXPECT_FALSE(insertDbDataRows(small, 4, 0, 1));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].part1, "このDBにタイプ4は存在しません、対象DBを間違えていないかご確認下さい");
}

TEST_F(DatabaseCellsTest, InsertPastTheEndGrowsThenAppends) {
    Database db;
    addDbType(db, "T", {1000, 2000}, {"n", "s"}, 3, {42, 0});
    setDbNumber(db, 0, 2, 0, 5);
    // Position 8 lies past the three rows held, so the type grows by rows 3 to 7 and the insert
    // adds rows 8 and 9. The loop below covers both groups, because all seven must hold the
    // default number, an empty text and an empty name.
    ASSERT_TRUE(insertDbDataRows(db, 0, 8, 2));
    ASSERT_EQ(getDbDataCount(db, 0), 10);
    ASSERT_EQ(db.typeDefinitions[0].dataNames.size(), 10u);
    EXPECT_EQ(getDbNumber(db, 0, 2, 0), 5);
    for (int32_t d = 3; d < 10; ++d) {
        EXPECT_EQ(getDbNumber(db, 0, d, 0), 42) << d;
        EXPECT_EQ(getDbString(db, 0, d, 1), "") << d;
        EXPECT_EQ(db.typeDefinitions[0].dataNames[static_cast<size_t>(d)], "") << d;
    }

    // Inserting in the middle moves later rows and their names along.
    ASSERT_TRUE(insertDbDataRows(db, 0, 1, 2));
    EXPECT_EQ(getDbDataCount(db, 0), 12);
    // Two rows went in at position 1, so old row 2 with its value 5 is now row 4, and the name
    // "row1" has moved from 1 to 3. Rows and names are separate lists and have to shift together.
    EXPECT_EQ(getDbNumber(db, 0, 4, 0), 5);
    EXPECT_EQ(db.typeDefinitions[0].dataNames[0], "row0");
    EXPECT_EQ(db.typeDefinitions[0].dataNames[1], "");
    EXPECT_EQ(db.typeDefinitions[0].dataNames[3], "row1");
}

TEST_F(DatabaseCellsTest, GrowSetsTheRowCountExactly) {
    Database db;
    addDbType(db, "T", {2000, 1000}, {"s", "n"}, 6, {0, -3});
    setDbNumber(db, 0, 1, 1, 8);
    // Despite the name, a smaller count cuts the type down: rows 2 to 5 and their names are
    // dropped, while row 1 keeps its value.
    ASSERT_TRUE(growDbDataRows(db, 0, 2));
    EXPECT_EQ(getDbDataCount(db, 0), 2);
    EXPECT_EQ(db.typeDefinitions[0].dataNames, (std::vector<std::string>{"row0", "row1"}));
    EXPECT_EQ(getDbNumber(db, 0, 1, 1), 8);

    // Growing again does not bring the dropped rows back. Rows 2 and 3 are new, with empty names
    // instead of "row2" and "row3", the default -3 and a text slot of their own.
    ASSERT_TRUE(growDbDataRows(db, 0, 4));
    EXPECT_EQ(db.typeDefinitions[0].dataNames, (std::vector<std::string>{"row0", "row1", "", ""}));
    EXPECT_EQ(getDbNumber(db, 0, 1, 1), 8);  // existing rows keep their values
    EXPECT_EQ(getDbNumber(db, 0, 3, 1), -3);
    EXPECT_EQ(db.typeData[0].rows[3].texts.size(), 1u);

    EXPECT_FALSE(growDbDataRows(db, 0, -1));
    EXPECT_FALSE(growDbDataRows(db, 0, kDbMaxRows + 1));
    EXPECT_EQ(getDbDataCount(db, 0), 4);
    EXPECT_TRUE(reports().empty());
    EXPECT_FALSE(growDbDataRows(db, 1, 3));
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(DatabaseCellsTest, ResetGivesDefaultsAndReportsBadNumbers) {
    Database db;
    addDbType(db, "T", {1000, 2000, 1001}, {"a", "b", "c"}, 3, {11, 0, 22});
    setDbNumber(db, 0, 1, 0, 1);
    setDbString(db, 0, 1, 1, "text");
    setDbNumber(db, 0, 1, 2, 2);
    // All three cells of row 1 were changed beforehand, so each value checked below can come only
    // from the reset: 11 and 22 from the defaults, and an empty text.
    resetDbDataRow(db, 0, 1);
    EXPECT_EQ(getDbNumber(db, 0, 1, 0), 11);
    EXPECT_EQ(getDbString(db, 0, 1, 1), "");
    EXPECT_EQ(getDbNumber(db, 0, 1, 2), 22);
    resetDbDataRow(db, 0, 3);   // no such row: nothing
    resetDbDataRow(db, -1, 0);  // a negative type is not reported
    EXPECT_TRUE(reports().empty());

    // A single call gives two reports, type first, because a missing type does not stop the check
    // of the row number. A row number past the end, as in the call with row 3 above, stays silent.
    resetDbDataRow(db, 999, -1);
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0].part1, "DB初期化:初期化しようとしたタイプ番号999がありません");
    EXPECT_EQ(reports()[1].part1, "DB初期化:初期化しようとしたデータ番号 -1 はマイナスです");
}

// ---- Data names and indexes -----------------------------------------------------------------------

TEST_F(DatabaseCellsTest, DataNamesFollowTheirSource) {
    Database db;
    db.kind = kDbKindUser;
    addDbType(db, "Base", {2000}, {"name"}, 3);
    for (int i = 0; i < 3; ++i) {
        int32_t t = addDbType(db, "Same" + std::to_string(i), {2000}, {"name"}, 3);
        // Source 2 takes the names of the type before it. Types 1 to 3 all use it, so a lookup in
        // type 3 walks through 2 and 1 to type 0, which has names of its own.
        db.typeData[static_cast<size_t>(t)].dataNameSource = 2;
    }
    int32_t fromText = addDbType(db, "FromText", {1000, 2000}, {"n", "s"}, 2);
    // Source 1 takes the name from the row's first text item. That is item 1 here, since item 0 is
    // numeric.
    db.typeData[static_cast<size_t>(fromText)].dataNameSource = 1;
    setDbString(db, fromText, 1, 1, "first text");

    EXPECT_EQ(getDbDataName(db, 3, 1), "row1");  // three types of source 2 take the names of type 0
    EXPECT_EQ(getDbDataName(db, fromText, 1), "first text");
    EXPECT_EQ(getDbDataName(db, 0, 3), "×NoData");
    EXPECT_EQ(getDbDataName(db, -1, 0), "×NoData");
    // The last argument is the lookup depth. Starting at 51 is already past the limit, so the
    // result is the loop marker although row 0 exists.
    EXPECT_EQ(getDbDataName(db, 0, 0, 51), "×LoopError");
    db.typeData[0].dataNameSource = 2;  // a source-2 chain with nothing before it
    EXPECT_EQ(getDbDataName(db, 2, 0), "×NoData");
    // A source number with no meaning gives an empty name, not the marker used for missing data.
    db.typeData[0].dataNameSource = 77;
    EXPECT_EQ(getDbDataName(db, 0, 0), "");

    EXPECT_EQ(getDbTypeName(db, 1), "Same0");
    EXPECT_EQ(getDbTypeName(db, 9), "×NoData");
    EXPECT_EQ(getDbItemName(db, fromText, 1), "s");
    EXPECT_EQ(getDbItemName(db, fromText, 2), "×NoData");
}

TEST_F(DatabaseCellsTest, DataNamesFromOtherDatabases) {
    Database user, variable, system;
    user.kind = kDbKindUser;
    system.kind = kDbKindSystem;
    // Every database gets pointers to all three, itself included. Name sources that point into
    // another database are resolved through these pointers.
    for (Database* db : {&user, &variable, &system}) {
        db->systemDb = &system;
        db->userDb = &user;
        db->variableDb = &variable;
    }
    addDbType(system, "S0", {2000}, {"s"}, 2);
    int32_t t = addDbType(user, "U0", {2000}, {"s"}, 2);
    user.typeData[static_cast<size_t>(t)].dataNameSource = 10000;  // system type 0
    EXPECT_EQ(getDbDataName(user, t, 1), "row1");

    // A type that takes names from itself.
    for (int i = 0; i < 3; ++i) addDbType(user, "U", {2000}, {"s"}, 2);
    // Sources from 10000, 20000 and 30000 up name a type in the system, user and variable
    // database. 20003 in user type 3 therefore points at itself, which is caught at once and gives
    // the missing-data marker, not the loop marker.
    user.typeData[3].dataNameSource = 20003;
    EXPECT_EQ(getDbDataName(user, 3, 0), "×NoData");

    // Two types that name each other end at the depth limit.
    addDbType(variable, "V0", {2000}, {"s"}, 2);
    variable.typeData[0].dataNameSource = 20001;
    // User type 1 asks variable type 0, which asks user type 1 again through 20001. Neither points
    // at itself, so it takes the depth limit to end the lookup.
    user.typeData[1].dataNameSource = 30000;
    EXPECT_EQ(getDbDataName(user, 1, 0), "×LoopError");

    Database unlinked;
    addDbType(unlinked, "X", {2000}, {"s"}, 1);
    unlinked.typeData[0].dataNameSource = 10000;
    EXPECT_EQ(getDbDataName(unlinked, 0, 0), "");
}

TEST_F(DatabaseCellsTest, LinkBuildsIndexesWithTheLowestNumberForRepeatedNames) {
    // The test replaces the global databases, so whole copies are kept for the end of the test.
    Database savedUser = g_userDatabase, savedVariable = g_variableDatabase, savedSystem = g_systemDatabase;
    g_userDatabase = Database();
    g_userDatabase.kind = kDbKindUser;
    g_variableDatabase = Database();
    g_systemDatabase = Database();
    // The type name "Dup" and the item name "x" appear twice, and the data name "a" is repeated
    // below. In each index the first position, 0, must win, so a later duplicate may not overwrite
    // an entry.
    addDbType(g_userDatabase, "Dup", {1000, 2000, 1001}, {"x", "y", "x"}, 3);
    addDbType(g_userDatabase, "Dup", {1000}, {"z"}, 1);
    g_userDatabase.typeDefinitions[0].dataNames = {"a", "b", "a"};
    addDbType(g_variableDatabase, "Var", {1000}, {"v"}, 2);
    linkDatabases();

    EXPECT_EQ(g_userDatabase.systemDb, &g_systemDatabase);
    EXPECT_EQ(g_systemDatabase.variableDb, &g_variableDatabase);
    EXPECT_EQ(g_dbTypeNameIndex[kDbSelectorUser].at("Dup"), 0);
    EXPECT_EQ(g_dbDataNameIndex[kDbSelectorUser][0].at("a"), 0);
    EXPECT_EQ(g_dbDataNameIndex[kDbSelectorUser][0].at("b"), 1);
    EXPECT_EQ(g_dbItemNameIndex[kDbSelectorUser][0].at("x"), 0);
    EXPECT_EQ(g_dbItemNameIndex[kDbSelectorUser][0].at("y"), 1);
    EXPECT_EQ(g_dbTypeNameIndex[kDbSelectorVariable].at("Var"), 0);
    EXPECT_EQ(g_dbDataNameIndex[kDbSelectorVariable][0].at("row1"), 1);
    EXPECT_TRUE(g_dbTypeNameIndex[kDbSelectorSystem].empty());

    // These lines must be reached. An ASSERT placed above them would leave the function early on
    // failure and leave the test's databases in the globals.
    g_userDatabase = savedUser;
    g_variableDatabase = savedVariable;
    g_systemDatabase = savedSystem;
}

TEST_F(DatabaseCellsTest, ShiftingTheDataNameIndex) {
    // A reference to the global index, so the shifts below are seen through it. The copy on the
    // next line restores it at the end.
    auto& index = g_dbDataNameIndex[kDbSelectorVariable];
    auto saved = index;
    auto fill = [&] {
        // Two types are set up and type 1 is filled with n3 to n8, each name mapped to its own
        // number, so every check can be read off the name.
        index.assign(2, {});
        for (int32_t x = 3; x <= 8; ++x) index[1][std::string("n").append(std::to_string(x))] = x;
    };
    fill();
    // A shift of -2 at 5 stands for removing rows 5 and 6. Their entries stay in the index but
    // become -1, n7 and n8 move down to 5 and 6, and n4 lies before the position and keeps its
    // number.
    shiftDatabaseIndices(kDbSelectorVariable, 1, 5, -2);
    EXPECT_EQ(index[1].at("n4"), 4);
    EXPECT_EQ(index[1].at("n5"), -1);
    EXPECT_EQ(index[1].at("n6"), -1);
    EXPECT_EQ(index[1].at("n7"), 5);
    EXPECT_EQ(index[1].at("n8"), 6);

    fill();
    // A positive shift opens a gap: entries from 5 on move up by 3, so n5 becomes 8, and nothing
    // turns into -1.
    shiftDatabaseIndices(kDbSelectorVariable, 1, 5, 3);
    EXPECT_EQ(index[1].at("n4"), 4);
    EXPECT_EQ(index[1].at("n5"), 8);

    fill();
    shiftDatabaseIndices(kDbSelectorVariable, 7, 0, 3);  // no such type
    shiftDatabaseIndices(5, 1, 0, 3);                    // no such selector
    EXPECT_EQ(index[1].at("n5"), 5);
    index = saved;
}

}  // namespace
