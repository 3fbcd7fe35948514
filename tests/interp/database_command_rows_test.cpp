// CSV row growth and the row commands (insert, remove, copy) of the variable database.
#include <filesystem>
#include <fstream>

#include "data/database_cells.h"
#include "data/database_rows.h"
#include "database_command_fixture.h"
#include "interp/database_csv_commands.h"
#include "platform/files/files.h"

namespace {

class DatabaseRowsTest : public DatabaseCommandTest {
  protected:
    void SetUp() override {
        DatabaseCommandTest::SetUp();
        access.expandText = nullptr;  // file names as written
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel_dbrows_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        previous_ = platform::gameFolder();
        ASSERT_TRUE(platform::setGameFolder(folder_));
        // Type 0 with 10 rows.
        ASSERT_TRUE(growDbDataRows(g_variableDatabase, 0, 10));
        for (int32_t r = 0; r < 10; ++r) {
            heroRow(r).numbers[0] = r;
            g_variableDatabase.typeDefinitions[0].dataNames[static_cast<std::size_t>(r)] =
                "row" + std::to_string(r);
        }
        linkDatabases();
    }
    void TearDown() override {
        platform::setGameFolder(previous_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        DatabaseCommandTest::TearDown();
    }
    void csvWithRows(int rows) const {
        std::ofstream out(folder_ + "/in.csv", std::ios::binary);
        out << "HP,Name,MP,\r\n";
        for (int r = 0; r < rows; ++r) out << 100 + r << ",\"n" << r << "\"," << r << ",\r\n";
    }
    static int32_t rows() { return getDbDataCount(g_variableDatabase, 0); }
    std::string folder_;
    std::string previous_;
};

TEST_F(DatabaseRowsTest, CsvImportGrowsTheTypeOnlyAsFarAsTheFileReaches) {
    csvWithRows(5);
    const struct {
        int32_t first, count, rowsAfter, lastFilled;
    } cases[] = {{8, 10, 13, 12}, {8, 3, 11, 10}, {2, 3, 10, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first * 100 + c.count);
        ASSERT_TRUE(growDbDataRows(g_variableDatabase, 0, 10));
        runDatabaseCsvCommand(command(251, {0, c.first, 0, 0x0000, c.count}, {"in.csv"}), access);
        EXPECT_EQ(rows(), c.rowsAfter);
        EXPECT_EQ(heroRow(c.first).numbers[0], 100);
        EXPECT_EQ(heroRow(c.lastFilled).numbers[0], 100 + c.lastFilled - c.first);
        EXPECT_EQ(heroRow(c.first).texts[0], "n0");
    }
    // The row limit holds: a file reaching past row 9,999 grows the type to 10,000 rows only.
    runDatabaseCsvCommand(command(251, {0, 9998, 0, 0x0000, 5}, {"in.csv"}), access);
    EXPECT_EQ(rows(), kDbMaxRows);
    EXPECT_EQ(heroRow(9999).numbers[0], 101);
    // A first row at or past the limit takes nothing and grows nothing.
    ASSERT_TRUE(growDbDataRows(g_variableDatabase, 0, 10));
    runDatabaseCsvCommand(command(251, {0, kDbMaxRows, 0, 0x0000, 5}, {"in.csv"}), access);
    EXPECT_EQ(rows(), 10);
    EXPECT_TRUE(commandReports().empty());
    // Refusals: a path outside the game folder, a bad database, negative numbers.
    commandReports().clear();
    runDatabaseCsvCommand(command(251, {0, 0, 0, 0x0000, 5}, {"../in.csv"}), access);
    runDatabaseCsvCommand(command(251, {0, 0, 0, 0x0300, 5}, {"in.csv"}), access);
    runDatabaseCsvCommand(command(251, {-1, -1, 0, 0x0000, 5}, {"in.csv"}), access);
    EXPECT_EQ(commandReports().size(), 4u);
    EXPECT_TRUE(reported("ゲームフォルダ外部"));
    EXPECT_TRUE(reported("データベース指定がおかしい"));
}

TEST_F(DatabaseRowsTest, CsvExportCutsTheCountToTheRows) {
    ASSERT_TRUE(growDbDataRows(g_variableDatabase, 0, 60));
    runDatabaseCsvCommand(command(251, {0, 40, 0, 0x1000, 50}, {"out/sub/rows.csv"}), access);
    std::ifstream in(folder_ + "/out/sub/rows.csv", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 1 + 20);
    EXPECT_TRUE(commandReports().empty());
}

// Two dots that begin a name are part of the name: the file is written in the game folder under that
// name. Two dots before a separator climb out and are refused, leaving the folder above untouched.
TEST_F(DatabaseRowsTest, CsvExportTakesANameThatBeginsWithTwoDots) {
    const std::filesystem::path above = std::filesystem::path(folder_).parent_path();
    const std::string climbed = "quorvel-climbed-" + std::filesystem::path(folder_).filename().string() + ".csv";
    runDatabaseCsvCommand(command(251, {0, 0, 0, 0x1000, 5}, {"..dotted.csv"}), access);
    EXPECT_TRUE(commandReports().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ + "/..dotted.csv"));
    runDatabaseCsvCommand(command(251, {0, 0, 0, 0x1000, 5}, {"../" + climbed}), access);
    EXPECT_EQ(commandReports().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(above / climbed));
}

TEST_F(DatabaseRowsTest, CsvExportNeverWritesTheGamesDataFilesOrLeavesTheFolder) {
    // The game's data files, named directly, in another case or through a link to their folder.
    std::filesystem::create_directories(folder_ + "/Data/BasicData");
    for (const char* name : {"CommonEvent.dat", "DataBase.project"})
        std::ofstream(folder_ + "/Data/BasicData/" + name) << "data";
    std::filesystem::create_directory_symlink("BasicData", folder_ + "/Data/Basic");
    // A link out of the game folder, one whose target is missing, and a file outside.
    const std::string outside = folder_ + "-outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, folder_ + "/out");
    std::filesystem::create_symlink(outside + "/new.csv", folder_ + "/dangling.csv");
    const char* protectedNames[] = {"Data/BasicData/CommonEvent.dat", "data\\basicdata\\DataBase.project",
                                    "Data/Basic/CommonEvent.dat"};
    for (const char* name : protectedNames) {
        commandReports().clear();
        runDatabaseCsvCommand(command(251, {0, 0, 0, 0x1000, 5}, {name}), access);
        EXPECT_EQ(commandReports().size(), 1u) << name;
        EXPECT_TRUE(reported(".datや.projectファイル")) << name;
    }
    for (const char* name : {"CommonEvent.dat", "DataBase.project"}) {
        std::ifstream in(folder_ + "/Data/BasicData/" + name);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "data") << name;
    }
    for (const char* name : {"out/rows.csv", "out/sub/rows.csv", "dangling.csv"})
        runDatabaseCsvCommand(command(251, {0, 0, 0, 0x1000, 5}, {name}), access);
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    // Reading through the link takes nothing from outside.
    std::ofstream(outside + "/in.csv") << "HP,Name,MP,\r\n777,\"x\",1,\r\n";
    runDatabaseCsvCommand(command(251, {0, 0, 0, 0x0000, 1}, {"out/in.csv"}), access);
    EXPECT_NE(heroRow(0).numbers[0], 777);
    std::filesystem::remove_all(outside);
}

TEST_F(DatabaseRowsTest, InsertRemoveAndCopyRows) {
    // Insert is cut at the row limit, also in a type without rows.
    ASSERT_TRUE(growDbDataRows(g_variableDatabase, 1, 0));
    runDatabaseRowCommand(command(252, {1, 0, 0, 0x0000, 20000}), access);
    EXPECT_EQ(getDbDataCount(g_variableDatabase, 1), kDbMaxRows);
    ASSERT_TRUE(growDbDataRows(g_variableDatabase, 1, 9950));
    runDatabaseRowCommand(command(252, {1, 0, 0, 0x0000, 100}), access);
    EXPECT_EQ(getDbDataCount(g_variableDatabase, 1), kDbMaxRows);

    // Removing 5 rows from row 8 of 10 removes rows 8 and 9.
    runDatabaseRowCommand(command(252, {0, 8, 0, 0x1000, 5}), access);
    EXPECT_EQ(rows(), 8);
    // Removing 2 rows from row 3 moves rows 5-7 with their names to 3-5.
    runDatabaseRowCommand(command(252, {0, 3, 0, 0x1000, 2}), access);
    EXPECT_EQ(rows(), 6);
    EXPECT_EQ(heroRow(4).numbers[0], 6);
    EXPECT_EQ(g_dbDataNameIndex[0][0].at("row6"), 4);
    EXPECT_EQ(g_dbDataNameIndex[0][0].count("row3") ? g_dbDataNameIndex[0][0].at("row3") : -1, -1);
    // Insert 2 empty rows at 1: later rows and names move up.
    runDatabaseRowCommand(command(252, {0, 1, 0, 0x0000, 2}), access);
    EXPECT_EQ(rows(), 8);
    EXPECT_EQ(heroRow(3).numbers[0], 1);
    EXPECT_EQ(g_dbDataNameIndex[0][0].at("row1"), 3);

    // Copy row 3 to row 20 grows the type to 21 rows; rows between stay at their defaults.
    runDatabaseRowCommand(command(252, {0, 20, 0, 0x2000, 3}), access);
    EXPECT_EQ(rows(), 21);
    EXPECT_EQ(heroRow(20).numbers[0], 1);
    EXPECT_EQ(heroRow(15).numbers[0], 5);
    // A negative source copies row 0.
    runDatabaseRowCommand(command(252, {0, 2, 0, 0x2000, -4}), access);
    EXPECT_EQ(heroRow(2), heroRow(0));
    EXPECT_TRUE(commandReports().empty());

    // Refused: a copy source beyond the rows, the user database.
    const DbTypeData before = g_variableDatabase.typeData[0];
    runDatabaseRowCommand(command(252, {0, 2, 0, 0x2000, 21}), access);
    runDatabaseRowCommand(command(252, {0, 0, 0, 0x0200, 1}), access);
    EXPECT_EQ(commandReports().size(), 2u);
    EXPECT_TRUE(reported("CDB以外"));
    EXPECT_EQ(g_variableDatabase.typeData[0], before);
}

}  // namespace
