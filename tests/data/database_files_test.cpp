// Database files: loading at every format level, plain and scrambled, damaged files, the spare
// system rows, and the variable database's save form with its restore.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "data/data_message.h"
#include "data/database_cells.h"
#include "data/database_files.h"
#include "data/database_rows.h"
#include "data/message_capture.h"
#include "data/scratch_folder.h"
#include "base/save_cursor.h"
#include "support/database_writer.h"
#include "uitext/ui_text.h"

namespace {

// A database that uses every stored member: numeric and text items, a data-name source, item settings.
Database makeSample() {
    // The two Japanese names and the text set below let the same sample check both text encodings,
    // because a wrong decoding would change them.
    Database db;
    addDbType(db, "Weapons", {1000, 2000, 1001}, {"Attack", "Name", "Price"}, 3, {5, 0, 100});
    addDbType(db, "勇者", {2000}, {"名前"}, 2);
    // A type with an item but no rows, so that a row count of zero gets stored and read between
    // otherwise ordinary types.
    addDbType(db, "NoRows", {1000}, {"v"}, 0);
    db.typeData[0].dataNameSource = 30002;
    // The setters take type, row and item in that order: this is row 1, item 1 of type 0, the text
    // item "Name". The negative number on the next line goes to row 2, item 2, which is "Price".
    setDbString(db, 0, 1, 1, "Bronze \"sword\"");
    setDbNumber(db, 0, 2, 2, -40);
    setDbString(db, 1, 0, 0, "剣");
    DbTypeDefinition& def = db.typeDefinitions[0];
    def.typeMemo = "memo";
    def.itemFlags[1] = 3;
    def.itemTexts = {"a", "b", "c"};
    // The outer lists run parallel to the type's three items. The empty middle one must come back
    // as an empty list; if it were dropped, the third item's list would move to the second item.
    def.itemTextLists = {{"x", "y"}, {}, {"z"}};
    def.itemValueLists = {{1, 2}, {}, {-3}};
    return db;
}

// Loading works through global state: the data path, the language, the three databases, the format
// levels and the save cursor. The fixture therefore copies the globals it changes before each test
// and puts them back afterwards, and gives each test a folder of its own to write into.
class DatabaseFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        savedPath_ = g_gameDataPath;
        // The path ends in a slash because base names such as "BasicData/DataBase" are appended to
        // it directly. Files written through folder_ need the "Data/" prefix to reach the same
        // place.
        g_gameDataPath = folder_.path() + "/Data/";
        previousLanguage_ = g_uiLanguage;
        // The damaged-file test compares the message word for word with the Japanese text, so the
        // language must be fixed here and not taken from whatever ran before.
        g_uiLanguage = 0;
        saved_[0] = g_systemDatabase;
        saved_[1] = g_userDatabase;
        saved_[2] = g_variableDatabase;
        savedFormatLevel_ = g_dbFormatLevel;
        savedProjectFormatLevel_ = g_variableDbProjectFormatLevel;
        savedProjectTextsUtf8_ = g_variableDbProjectTextsUtf8;
    }
    void TearDown() override {
        g_gameDataPath = savedPath_;
        g_uiLanguage = previousLanguage_;
        g_systemDatabase = saved_[0];
        g_userDatabase = saved_[1];
        g_variableDatabase = saved_[2];
        // A test may leave the cursor on a byte vector that was local to it and is gone by now, so
        // the cursor is replaced with a fresh one.
        g_saveCursor = SaveBufferCursor();
        // What loading the variable database records beside it: a restore widens types to the
        // item shapes captured here, so a later test must not meet this test's.
        g_dbFormatLevel = savedFormatLevel_;
        g_variableDbProjectFormatLevel = savedProjectFormatLevel_;
        g_variableDbProjectTextsUtf8 = savedProjectTextsUtf8_;
        // These three lists are not saved in SetUp. They are simply emptied, so each test of this
        // fixture leaves them empty for the next one.
        g_variableDbInitialRowCounts.clear();
        g_variableDbInitialItemClasses.clear();
        g_variableDbInitialItemDefaults.clear();
    }
    // Writes the database's files under the current data path. A failed ASSERT returns from this
    // helper only, so the calling test still runs on and may then report failures that merely
    // follow from the missing files.
    void write(const std::string& base, const Database& db, const DatabaseFileOptions& options = {}) {
        ASSERT_TRUE(writeDatabaseFiles(g_gameDataPath, base, db, options));
    }

    ScratchFolder folder_;
    std::string savedPath_;
    int previousLanguage_ = 0;
    // Holds the system, user and variable database in that order; TearDown relies on the same
    // indexes.
    Database saved_[3];
    int32_t savedFormatLevel_ = 0;
    int32_t savedProjectFormatLevel_ = 0;
    bool savedProjectTextsUtf8_ = false;
};

// Runs 3 levels x 2 storage forms x 2 text encodings, 12 combinations in all, each overwriting the
// files of the one before.
TEST_F(DatabaseFilesTest, LoadsEveryFormatLevelPlainOrScrambled) {
    const Database sample = makeSample();
    for (uint8_t level : {0xC0, 0xC1, 0xC2}) {
        for (bool plain : {true, false}) {
            for (bool utf8 : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << std::hex << int(level) << " plain " << plain << " utf8 " << utf8);
                DatabaseFileOptions options;
                options.formatByte = level;
                // The end byte has to follow the format byte's level. With a wrong end byte alone,
                // loadDatabase returns 0, as the damaged-file test shows.
                options.endByte = level;
                options.storage = plain ? plainFile(utf8) : scrambledFile(utf8);
                write("BasicData/DataBase", sample, options);
                MessageCapture messages;
                Database db;
                ASSERT_EQ(loadDatabase(db, "BasicData/DataBase"), 1);
                EXPECT_FALSE(messages.any());
                EXPECT_EQ(g_dbFormatLevel, level);
                // The contents must be equal at all three levels; only the definitions depend on
                // the level.
                EXPECT_EQ(db.typeData, sample.typeData);
                if (level == 0xC0) {
                    // The item settings are not stored at this level and come back as new ones.
                    ASSERT_EQ(db.typeDefinitions.size(), 3u);
                    EXPECT_EQ(db.typeDefinitions[0].itemNames, sample.typeDefinitions[0].itemNames);
                    EXPECT_EQ(db.typeDefinitions[0].typeMemo, "memo");
                    // The sample's defaults for this type are 5, 0 and 100. At 0xC0 they come back
                    // as zeros, yet the list still has one entry per item.
                    EXPECT_EQ(db.typeDefinitions[0].itemDefaults, (std::vector<int32_t>{0, 0, 0}));
                    EXPECT_EQ(db.typeDefinitions[1].typeName, "勇者");
                } else {
                    EXPECT_EQ(db.typeDefinitions, sample.typeDefinitions);
                }
            }
        }
    }
}

// The sample's first type has source 30002. Both head forms leave that out of the file, so the
// loader has to fill in 0 and still find the items and rows at their right places.
TEST_F(DatabaseFilesTest, HeadFormsWithoutSourceGiveSourceZero) {
    Database sample = makeSample();
    for (DbHeadForm form : {DbHeadForm::WithoutSource, DbHeadForm::ItemCount}) {
        DatabaseFileOptions options;
        options.headForm = form;
        write("BasicData/DataBase", sample, options);
        Database db;
        ASSERT_EQ(loadDatabase(db, "BasicData/DataBase"), 1);
        EXPECT_EQ(db.typeData[0].dataNameSource, 0);
        // Kinds and rows are compared one by one, because comparing the whole type would fail on
        // the source, which is meant to differ.
        EXPECT_EQ(db.typeData[0].itemKinds, sample.typeData[0].itemKinds);
        EXPECT_EQ(db.typeData[0].rows, sample.typeData[0].rows);
    }
}

// Goes from an unknown format, which is refused silently and leaves the target alone, to damage in
// the ".dat", which returns 0, and finally to damage in the ".project", which is reported but
// still returns 1.
TEST_F(DatabaseFilesTest, UnknownFormatAndDamagedFiles) {
    Database sample = makeSample();
    Database before;
    addDbType(before, "Before", {1000}, {"v"}, 1);

    DatabaseFileOptions unknown;
    unknown.formatByte = 0xC3;
    write("BasicData/DataBase", sample, unknown);
    {
        MessageCapture messages;
        // The target starts with a type of its own, so the checks can tell a load that changed
        // nothing from one that emptied or replaced the database.
        Database db = before;
        EXPECT_EQ(loadDatabase(db, "BasicData/DataBase"), 0);
        EXPECT_FALSE(messages.any());
        EXPECT_EQ(db.typeData, before.typeData);
    }

    DatabaseFileOptions badEnd;
    // Only the end byte is wrong here, so the damage is noticed after the whole body has been
    // read. That is why the contents have already been replaced although the result is 0.
    badEnd.endByte = 0x00;
    write("BasicData/DataBase", sample, badEnd);
    {
        MessageCapture messages;
        Database db = before;
        EXPECT_EQ(loadDatabase(db, "BasicData/DataBase"), 0);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(
            messages.messages()[0].text,
            "データベースファイル\nBasicData/DataBaseが\n破損しているか、バージョンが古い可能性があります。");
        EXPECT_EQ(messages.messages()[0].caption, "MsgBox");
        EXPECT_EQ(db.typeData, sample.typeData);                // the types were read before the end byte
        EXPECT_EQ(db.typeDefinitions, before.typeDefinitions);  // the ".project" is not read
    }

    // Cut files and a count too large for the file are damaged, never read past their end.
    std::string full = buildDatabaseDatFile(sample);
    // The cuts run from 12 bytes, near the start of the file, to a file lacking just its last
    // byte, so reading must notice the end at quite different stages.
    for (size_t cut : {size_t{12}, size_t{20}, full.size() / 2, full.size() - 1}) {
        SCOPED_TRACE(cut);
        folder_.write("Data/BasicData/DataBase.dat", full.substr(0, cut));
        MessageCapture messages;
        Database db;
        EXPECT_EQ(loadDatabase(db, "BasicData/DataBase"), 0);
        EXPECT_TRUE(messages.any());
    }
    std::string huge = full;
    // The file keeps its length and only these two bytes change, so the load must fail because of
    // the count itself and not because bytes were cut off.
    huge[11] = '\x7F';
    huge[14] = '\x7F';
    folder_.write("Data/BasicData/DataBase.dat", huge);
    {
        MessageCapture messages;
        Database db;
        EXPECT_EQ(loadDatabase(db, "BasicData/DataBase"), 0);
    }

    // A damaged ".project" is reported; the contents stay.
    write("BasicData/DataBase", sample);
    std::string project = buildDatabaseProjectFile(sample);
    // Drops the last three bytes of the ".project" while the ".dat" written just before stays
    // whole.
    folder_.write("Data/BasicData/DataBase.project", project.substr(0, project.size() - 3));
    {
        MessageCapture messages;
        Database db;
        // The result follows the contents, not the definitions: it is 1 even though a message was
        // shown. A caller cannot learn of a damaged ".project" from the return value.
        EXPECT_EQ(loadDatabase(db, "BasicData/DataBase"), 1);
        EXPECT_TRUE(messages.any());
        EXPECT_EQ(db.typeData, sample.typeData);
    }
}

// One type with 600,000 rows loads, but two of them, 1,200,000 together, are refused. Since each
// alone would pass, the cap must count rows over the whole file. A single type with 1,000,001 rows
// is refused as well.
TEST_F(DatabaseFilesTest, RowsOfTypesWithoutItemsShareOneCapPerFile) {
    // Rows of a type without items take no bytes in the file; together they may not pass the cap, so
    // a file of a few hundred bytes cannot ask for gigabytes.
    const struct {
        std::vector<size_t> rows;
        int result;
    } cases[] = {{{600000}, 1}, {{600000, 600000}, 0}, {{1000001}, 0}};
    for (const auto& c : cases) {
        Database db;
        for (size_t rows : c.rows) {
            DbTypeData type;
            type.itemKinds.clear();
            // Each row is made with two empty lists, since there are no items to hold values for.
            // This also matches what the loader must build for the comparison at the end.
            type.rows.assign(rows, DbDataRow{{}, {}});
            db.typeData.push_back(std::move(type));
            // Definitions run parallel to the type data, so each type gets one even though it is
            // left at its defaults.
            db.typeDefinitions.emplace_back();
        }
        DatabaseFileOptions options;
        options.headForm = DbHeadForm::ItemCount;
        write("BasicData/DataBase", db, options);
        MessageCapture messages;
        Database loaded;
        EXPECT_EQ(loadDatabase(loaded, "BasicData/DataBase"), c.result) << c.rows.size();
        // A message must appear exactly when the load is refused; an accepted file loads quietly.
        EXPECT_EQ(messages.any(), c.result == 0);
        if (c.result == 1) { EXPECT_EQ(loaded.typeData, db.typeData); }
    }
}

// EXPECT_EXIT runs its statement in a child process, so the loader can end the program there while
// the test goes on. The empty pattern accepts any error output, which leaves the exit code 1 as
// the check.
TEST_F(DatabaseFilesTest, MissingAndTamperedFilesEndTheProgram) {
    Database db;
    EXPECT_EXIT(loadDatabase(db, "BasicData/DataBase"), testing::ExitedWithCode(1), "");
    // Now the ".dat" is present and whole but there is no ".project" beside it. That also ends the
    // program, unlike a damaged ".project", which is only reported.
    folder_.write("Data/BasicData/DataBase.dat", buildDatabaseDatFile(makeSample()));
    EXPECT_EXIT(loadDatabase(db, "BasicData/DataBase"), testing::ExitedWithCode(1), "");

    // A scrambled file whose check byte does not match its body is set aside.
    DatabaseFileOptions tampered;
    tampered.storage = scrambledFile();
    tampered.storage.checkByteError = 1;
    write("BasicData/DataBase", makeSample(), tampered);
    EXPECT_EXIT(loadDatabase(db, "BasicData/DataBase"), testing::ExitedWithCode(1), "");
    // The load ran in the child process, so nothing it changed in memory is visible here. The
    // renamed file is, because it lies on disk.
    EXPECT_TRUE(std::filesystem::exists(g_gameDataPath + "BasicData/DataBase.dat.broken"));

    // The program's own ending runs when it installed one (its orderly shutdown).
    std::filesystem::remove(g_gameDataPath + "BasicData/DataBase.dat");
    // The handler also exits with 1, the same code as the default ending, so only the text on
    // stderr proves that it ran. The setter returns the handler it replaces, which is put back
    // below because it holds for the whole process.
    const DataFailureExit previous = setDataFailureExit([] {
        std::fputs("orderly shutdown\n", stderr);
        std::exit(1);
    });
    EXPECT_EXIT(loadDatabase(db, "BasicData/DataBase"), testing::ExitedWithCode(1), "orderly shutdown");
    setDataFailureExit(previous);
}

// Loads all three databases in one call. System type 0 keeps its 4 rows, types 1 and 2 go from 4
// to 14, and type 3 goes from none to 9.
TEST_F(DatabaseFilesTest, LoadAllGivesSpareSystemRowsAndCapturesTheVariableDatabase) {
    Database system;
    addDbType(system, "S0", {1000}, {"v"}, 4);
    for (int t = 1; t <= 3; ++t)
        addDbType(system, "S" + std::to_string(t), {1000, 2000}, {"v", "s"}, 4, {9, 0});
    // Rows and data names are emptied together, as the two lists run parallel. Type 3 thus shows
    // that spare rows are also given to a type that has none.
    system.typeData[3].rows.clear();
    system.typeDefinitions[3].dataNames.clear();
    write("BasicData/SysDataBase", system);
    write("BasicData/DataBase", makeSample());
    Database variable;
    addDbType(variable, "V0", {1000, 2000, 1001}, {"a", "b", "c"}, 2, {1, 0, 2});
    addDbType(variable, "V1", {2000}, {"s"}, 0);
    write("BasicData/CDataBase", variable);

    loadAllDatabases(false);
    EXPECT_EQ(g_systemDatabase.kind, kDbKindSystem);
    EXPECT_EQ(g_userDatabase.kind, kDbKindUser);
    EXPECT_EQ(g_variableDatabase.kind, kDbKindVariable);
    EXPECT_EQ(getDbDataCount(g_systemDatabase, 0), 4);
    EXPECT_EQ(getDbDataCount(g_systemDatabase, 1), 14);
    EXPECT_EQ(getDbDataCount(g_systemDatabase, 2), 14);
    EXPECT_EQ(getDbDataCount(g_systemDatabase, 3), 9);
    // Row 13 is the last of the 14 and was not in the file. It holds 9, the default of the type's
    // first item, so spare rows start from the item defaults and not from zero.
    EXPECT_EQ(getDbNumber(g_systemDatabase, 1, 13, 0), 9);
    EXPECT_EQ(g_systemDatabase.typeDefinitions[1].dataNames.size(), 14u);
    // V0 is recorded with its 2 rows, while V1, which has no rows, is recorded as -1 and not as 0.
    EXPECT_EQ(g_variableDbInitialRowCounts, (std::vector<int32_t>{2, -1}));
    // The classes are 1 for numeric and 2 for text items, without the running number of the item
    // kind: 1000, 2000, 1001 becomes 1, 2, 1.
    EXPECT_EQ(g_variableDbInitialItemClasses, (std::vector<std::vector<int32_t>>{{1, 2, 1}, {2}}));
    EXPECT_EQ(g_variableDbInitialItemDefaults, (std::vector<std::vector<int32_t>>{{1, 0, 2}, {0}}));

    // Skipping the variable database leaves it alone.
    setDbNumber(g_variableDatabase, 0, 0, 0, 77);
    loadAllDatabases(true);
    EXPECT_EQ(getDbNumber(g_variableDatabase, 0, 0, 0), 77);
}

// Writes the variable database's save form in a measuring and a storing pass; returns the bytes.
std::vector<uint8_t> saveForm(const Database& db) {
    g_saveCursor.beginMeasure();
    writeVariableDatabaseToSave(db);
    // The first pass stored nothing but moved the position, which now gives the exact size. Both
    // passes must take the same path through the writer, or the second would not end at the
    // buffer's end.
    std::vector<uint8_t> bytes(static_cast<size_t>(g_saveCursor.position));
    g_saveCursor.beginWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
    writeVariableDatabaseToSave(db);
    EXPECT_EQ(g_saveCursor.position, static_cast<int32_t>(bytes.size()));
    EXPECT_FALSE(g_saveCursor.overrun);
    return bytes;
}

// Starts reading a save body of the current format version with UTF-8 texts.
void beginSaveRead(const uint8_t* data, int32_t size) {
    g_saveCursor.beginRead(data, size, true);
    // The version decides how texts are treated on reading. A test for an older save sets its own
    // version after calling this function.
    g_saveCursor.version = kSaveFormatVersion;
}

// Saves a loaded database, restores it into an empty one, then repeats the restore with the bytes
// cut short.
TEST_F(DatabaseFilesTest, SaveFormRoundTripAndShortfall) {
    Database sample = makeSample();
    // The restore takes names and item settings from the game's project file, so the files must
    // exist even though the contents come from the save.
    write("BasicData/CDataBase", sample);
    Database loaded;
    ASSERT_EQ(loadDatabase(loaded, "BasicData/CDataBase"), 1);
    g_variableDbInitialItemClasses.clear();  // nothing to widen

    // Changed after the files were written, so the value is found only in the save. The comparison
    // below would fail if the restore took its contents from the files.
    setDbNumber(loaded, 0, 0, 0, 1234);
    std::vector<uint8_t> bytes = saveForm(loaded);
    // Marker, type count, then the first type: -2, source, item count.
    ASSERT_GE(bytes.size(), 17u);
    // The numbers after the one-byte marker take four bytes each, lowest byte first: type count at
    // 1, -2 at 5, source at 9, item count at 13, which makes 17 bytes. The lowest byte of -2 is
    // 0xFE.
    EXPECT_EQ(bytes[0], 0x6F);
    EXPECT_EQ(bytes[5], 0xFE);
    EXPECT_EQ(bytes[9], 0x32);  // 30002 = 0x7532
    EXPECT_EQ(bytes[13], 3);

    Database restored;
    beginSaveRead(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(restoreVariableDatabase(restored));
    EXPECT_EQ(restored.typeData, loaded.typeData);
    EXPECT_EQ(restored.typeDefinitions, loaded.typeDefinitions);
    EXPECT_EQ(g_saveCursor.databaseOnSave, 0);

    // Covers no data at all, a cut within the type count, one in the middle and one that lacks
    // only the last byte.
    for (size_t cut : {size_t{0}, size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        // The target starts out filled, so the last check proves that a failed restore leaves the
        // old contents in place and not a half-read mixture.
        Database target = sample;
        beginSaveRead(bytes.data(), static_cast<int32_t>(cut));
        EXPECT_FALSE(restoreVariableDatabase(target));
        EXPECT_TRUE(g_saveCursor.overrun);
        EXPECT_EQ(g_saveCursor.databaseOnSave, 0);
        EXPECT_EQ(target.typeData, sample.typeData);
    }
}

// Texts of saves before version 125 hold escapes in their older form and are upgraded as they are read.
TEST_F(DatabaseFilesTest, RestoreUpgradesTheEscapesOfOlderSaves) {
    Database db;
    addDbType(db, "T", {2000}, {"t"}, 1);
    setDbString(db, 0, 0, 0, std::string("a\x01\x1F", 3));  // the old literal backslash
    write("BasicData/CDataBase", db);  // the game's own project file
    g_variableDbInitialItemClasses.clear();
    // The same bytes are read twice and only the version set on the cursor differs. At 124 the
    // three bytes 61 01 1F become the four bytes 61 01 02 01; at 125 they stay as they are.
    const std::vector<uint8_t> bytes = saveForm(db);
    for (int16_t version : {int16_t(124), int16_t(125)}) {
        SCOPED_TRACE(version);
        Database restored;
        beginSaveRead(bytes.data(), static_cast<int32_t>(bytes.size()));
        g_saveCursor.version = version;
        ASSERT_TRUE(restoreVariableDatabase(restored));
        EXPECT_EQ(getDbString(restored, 0, 0, 0),
                  version < 125 ? std::string("a\x01\x02\x01", 4) : std::string("a\x01\x1F", 3));
    }
}

// Restores a save of three types into a game that has four and whose second type has grown. What
// the save holds is kept, and what it lacks is filled from the items captured when the game's
// database was loaded.
TEST_F(DatabaseFilesTest, RestoreBringsAnOldSaveUpToTheCurrentGame) {
    // The save was made with three types, the second with one numeric item.
    Database old;
    addDbType(old, "A", {1000}, {"a"}, 2);
    addDbType(old, "B", {1000}, {"b"}, 3);
    addDbType(old, "C", {2000}, {"c"}, 1);
    // Placed in the last row of the type that gets widened, so the check below shows that a stored
    // value survives the new items.
    setDbNumber(old, 1, 2, 0, 55);
    std::vector<uint8_t> bytes = saveForm(old);

    // The game now has four types, and type 1 gained a text and a numeric item.
    Database current;
    addDbType(current, "A", {1000}, {"a"}, 2);
    addDbType(current, "B", {1000, 2000, 1001}, {"b", "t", "n"}, 3, {0, 0, 9});
    addDbType(current, "C", {2000}, {"c"}, 1);
    addDbType(current, "D", {1000, 1001}, {"d", "e"}, 5, {4, 6});
    write("BasicData/CDataBase", current);
    // loadAllDatabases needs the files of all three databases, since a missing one ends the
    // program. Their contents do not matter to this test.
    write("BasicData/SysDataBase", makeSample());
    write("BasicData/DataBase", makeSample());
    loadAllDatabases(false);  // captures the current items of the variable database

    Database restored;
    beginSaveRead(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(restoreVariableDatabase(restored));
    ASSERT_EQ(restored.typeCount(), 4);
    // The added type gets a single row and not the five rows it has in the game's files; that row
    // holds the captured defaults 4 and 6.
    EXPECT_EQ(getDbDataCount(restored, 3), 1);
    EXPECT_EQ(restored.typeDefinitions[3].dataNames.size(), 1u);
    EXPECT_EQ(restored.typeData[3].itemKinds, (std::vector<int32_t>{1000, 1001}));
    EXPECT_EQ(getDbNumber(restored, 3, 0, 0), 4);
    EXPECT_EQ(getDbNumber(restored, 3, 0, 1), 6);
    ASSERT_EQ(getDbItemCount(restored, 1), 3);
    EXPECT_EQ(getDbNumber(restored, 1, 2, 0), 55);
    // The items added to type 1 reach the rows that came from the save: the text item is empty
    // there, and the numeric one has its default 9.
    EXPECT_EQ(getDbString(restored, 1, 2, 1), "");
    EXPECT_EQ(getDbNumber(restored, 1, 0, 2), 9);
    EXPECT_EQ(restored.typeData[1].itemKinds, (std::vector<int32_t>{1000, 2000, 1001}));

    // A save without variable-database types stays without them.
    Database none;
    std::vector<uint8_t> empty = saveForm(none);
    beginSaveRead(empty.data(), static_cast<int32_t>(empty.size()));
    // The target still holds the four types restored above. A count of 0 therefore shows that they
    // are removed and that the game's own types are not added to such a save.
    ASSERT_TRUE(restoreVariableDatabase(restored));
    EXPECT_EQ(restored.typeCount(), 0);
}

TEST_F(DatabaseFilesTest, RestoreReadsTheProjectAsTheVariableDatabaseWasLoaded) {
    // The variable database is stored at level 0xC0 in the legacy code page; the user database,
    // loaded after it, at 0xC2 in UTF-8.
    Database variable;
    addDbType(variable, "変数", {1000}, {"値"}, 1);
    DatabaseFileOptions legacy;
    legacy.formatByte = legacy.endByte = 0xC0;
    legacy.storage = plainFile(false);
    write("BasicData/CDataBase", variable, legacy);
    write("BasicData/DataBase", makeSample());
    Database loaded;
    ASSERT_EQ(loadDatabase(loaded, "BasicData/CDataBase"), 1);
    Database user;
    ASSERT_EQ(loadDatabase(user, "BasicData/DataBase"), 1);
    // Makes sure the two levels really differ now. The last loaded level no longer describes the
    // variable database, so a restore that used it would read the project file in the wrong form.
    ASSERT_EQ(g_dbFormatLevel, 0xC2);

    std::vector<uint8_t> bytes = saveForm(loaded);
    Database restored;
    MessageCapture messages;
    // The save's own texts are read as UTF-8 while the project file is in the legacy code page, so
    // the restore has to keep the two encodings apart.
    beginSaveRead(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(restoreVariableDatabase(restored));
    EXPECT_FALSE(messages.any());
    ASSERT_EQ(restored.typeDefinitions.size(), 1u);
    EXPECT_EQ(restored.typeDefinitions[0].typeName, "変数");
    EXPECT_EQ(restored.typeDefinitions[0].itemNames, (std::vector<std::string>{"値"}));
}

// Items are given as classes, and each class counts its kinds up on its own: 1, 2, 2, 1 becomes
// 1000, 2000, 2001, 1001. Existing cells stay, and new ones start empty or from their default,
// here 21.
TEST_F(DatabaseFilesTest, WideningATypeRenumbersItsItems) {
    Database db;
    addDbType(db, "T", {1000, 2000}, {"a", "b"}, 2, {3, 0});
    setDbNumber(db, 0, 1, 0, 8);
    setDbString(db, 0, 1, 1, "kept");
    ASSERT_TRUE(extendDbTypeItems(db, 0, {1, 2, 2, 1}, 4, {3, 0, 0, 21}));
    EXPECT_EQ(db.typeData[0].itemKinds, (std::vector<int32_t>{1000, 2000, 2001, 1001}));
    EXPECT_EQ(getDbNumber(db, 0, 1, 0), 8);
    EXPECT_EQ(getDbString(db, 0, 1, 1), "kept");
    EXPECT_EQ(getDbString(db, 0, 1, 2), "");
    EXPECT_EQ(getDbNumber(db, 0, 1, 3), 21);
    EXPECT_EQ(db.typeDefinitions[0].itemNames.size(), 4u);
    // Refused because two items are asked for but only one class is given, and the type already
    // has four. The next call names type 3, while the database has only type 0.
    EXPECT_FALSE(extendDbTypeItems(db, 0, {1}, 2, {}));
    EXPECT_FALSE(extendDbTypeItems(db, 3, {1, 1}, 2, {}));
}

}  // namespace
