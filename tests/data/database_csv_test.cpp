// CSV export and import of database rows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "data/database_cells.h"
#include "data/database_csv.h"
#include "data/scratch_folder.h"
#include "support/database_writer.h"
#include "uitext/ui_text.h"

namespace {

// Writes database rows as CSV and reads them back, through files and through strings in memory.
// Parsing runs in two modes chosen by the last argument: a counting pass that leaves the database
// alone and a writing pass that fills the cells, and both must return the same number of rows.
// Most tests compare the texts exactly or the whole type data after a round trip. Reports are
// collected in this list, which the fixture empties before a test.
std::vector<std::string>& reports() {
    static std::vector<std::string> list;
    return list;
}

// Joins the first two parts with a bar so that one comparison checks both. The third part is
// dropped.
void collectReport(const std::string& a, const std::string& b, const std::string&) {
    reports().push_back(a + "|" + b);
}

class DatabaseCsvTest : public testing::Test {
  protected:
    // Language 0 fixes the wording that the file error test compares. TearDown puts the previous
    // language and sink back.
    void SetUp() override {
        previousSink_ = setDbReportSink(collectReport);
        previousLanguage_ = g_uiLanguage;
        g_uiLanguage = 0;
        reports().clear();
    }
    void TearDown() override {
        setDbReportSink(previousSink_);
        g_uiLanguage = previousLanguage_;
    }

    DbReportSink previousSink_ = nullptr;
    int previousLanguage_ = 0;
};

// The UTF-8 byte order mark. Exported text starts with it, while parsing accepts text with or
// without it, and both forms occur below.
const std::string kBom = "\xEF\xBB\xBF";

// Items HP (numeric) and Name (text).
Database makeParty(int32_t rows) {
    // No defaults are passed, so new rows start with 0 and an empty text. Tests compare against a
    // fresh party to show that nothing was written.
    Database db;
    db.kind = kDbKindUser;
    addDbType(db, "Party", {1000, 2000}, {"HP", "Name"}, rows);
    return db;
}

std::string readFile(const std::string& path) {
    // Binary mode keeps the CR LF pairs as they are on disk. In text mode Windows would turn them
    // into single line feeds and the exact comparison would fail.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(DatabaseCsvTest, ExportWritesTheExactBytesAndImportReadsThemBack) {
    Database db = makeParty(2);
    setDbNumber(db, 0, 0, 0, 10);
    setDbString(db, 0, 0, 1, "Bob");
    setDbNumber(db, 0, 1, 0, -3);
    ScratchFolder folder;
    std::string path = folder / "party.csv";
    ASSERT_TRUE(exportDbCsv(db, path, 0, 0, 2));
    // Header names and texts are quoted, numbers are bare, and a comma follows every field, the
    // last one included. Row 1 never got a text and still has its pair of quotes.
    EXPECT_EQ(readFile(path), kBom + "\"HP\",\"Name\",\r\n10,\"Bob\",\r\n-3,\"\",\r\n");

    Database target = makeParty(2);
    // The file's second row has an empty name. The old text must survive the counting pass and
    // then be overwritten with nothing by the writing pass, so an empty field counts as a value.
    setDbString(target, 0, 1, 1, "old");
    EXPECT_EQ(importDbCsv(target, path, 0, 0, 0, false), 2);
    EXPECT_EQ(getDbString(target, 0, 1, 1), "old");  // the counting pass changes nothing
    EXPECT_EQ(importDbCsv(target, path, 0, 0, 0, true), 2);
    EXPECT_EQ(target.typeData, db.typeData);
    EXPECT_TRUE(reports().empty());
}

TEST_F(DatabaseCsvTest, ExportWritesAnEmptyFieldForItemsWithoutValue) {
    Database db;
    db.kind = kDbKindUser;
    // Kind 0 is neither a numeric nor a text item. Its field is left empty between two commas,
    // "4,,", so that "z" still lines up with the third item when the text is read back.
    addDbType(db, "Mixed", {1000, 0, 2000}, {"a", "b", "c"}, 1);
    setDbNumber(db, 0, 0, 0, 4);
    setDbString(db, 0, 0, 2, "z");
    std::string text;
    ASSERT_TRUE(buildDbCsv(db, text, 0, 0, 1));
    EXPECT_EQ(text, kBom + "\"a\",\"b\",\"c\",\r\n4,,\"z\",\r\n");
    Database back;
    back.kind = kDbKindUser;
    addDbType(back, "Mixed", {1000, 0, 2000}, {"a", "b", "c"}, 1);
    EXPECT_EQ(parseDbCsv(back, text, 0, 0, 0, true), 1);
    EXPECT_EQ(back.typeData, db.typeData);
    EXPECT_FALSE(buildDbCsv(db, text, 3, 0, 1));
}

TEST_F(DatabaseCsvTest, ExportOfRowsBeyondTheTypeReportsThem) {
    Database db = makeParty(1);
    std::string text;
    // The type has one row but two are asked for. The export still succeeds: row 1 is written with
    // the neutral values of the getters, 0 and the error text, and its two cells give one report
    // each.
    ASSERT_TRUE(buildDbCsv(db, text, 0, 0, 2));
    EXPECT_EQ(text, kBom + "\"HP\",\"Name\",\r\n0,\"\",\r\n0,\"<<ERROR>>\",\r\n");
    EXPECT_EQ(reports().size(), 2u);
}

TEST_F(DatabaseCsvTest, RoundTripKeepsQuotesCommasAndLineBreaks) {
    const std::vector<std::string> texts = {
        "plain",
        "say \"hi\"",
        "a,b,,c",
        "line one\r\nline two",
        "\"",
        "\"\"",
        ",",
        "",
        "勇者の剣",
        std::string("\x01\x03\"\n", 4) + "after escape",  // an escape block whose bytes look like syntax
    };
    Database db = makeParty(static_cast<int32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        // Gives -7, 993, 1993 and so on: a different number in each row, the first one negative,
        // so rows that were swapped or merged would show up.
        setDbNumber(db, 0, static_cast<int32_t>(i), 0, static_cast<int32_t>(i) * 1000 - 7);
        setDbString(db, 0, static_cast<int32_t>(i), 1, texts[i]);
    }
    std::string text;
    ASSERT_TRUE(buildDbCsv(db, text, 0, 0, static_cast<int32_t>(texts.size())));
    Database back = makeParty(static_cast<int32_t>(texts.size()));
    // One of the texts contains a line break. The count equals the number of texts only if a break
    // inside quotes does not end the row.
    EXPECT_EQ(parseDbCsv(back, text, 0, 0, 0, false), static_cast<int32_t>(texts.size()));
    EXPECT_EQ(parseDbCsv(back, text, 0, 0, 0, true), static_cast<int32_t>(texts.size()));
    EXPECT_EQ(back.typeData, db.typeData);
}

TEST_F(DatabaseCsvTest, ParsingCases) {
    struct Case {
        const char* name;
        std::string body;                                    // after the header line
        int32_t rows;                                        // result
        std::vector<std::pair<int32_t, std::string>> cells;  // (HP, Name) of rows 0, 1, ...
    };
    // A number field reads leading blanks, a sign and digits, then ignores the rest: "12ab" gives
    // 12, "abc" gives 0, and a value too large is held at INT32_MAX. A bare line feed inside
    // quotes is stored as CR LF. An empty line still counts as a row, so "1,\"a\"" followed by two
    // line ends gives 2. The zero-byte case passes its length, 7 + 1 + 8 = 16, since the string
    // would otherwise end at the zero, and splits the literal because \010 would be read as one
    // octal escape.
    const std::vector<Case> cases = {
        {"doubled quote", "1,\"a\"\"b\",\r\n", 1, {{1, "a\"b"}}},
        {"comma in quotes", "2,\"x,y\",\r\n", 1, {{2, "x,y"}}},
        {"digits then letters", "12ab,name\r\n", 1, {{12, "name"}}},
        {"blanks and sign", "  -45,\"n\"\r\n", 1, {{-45, "n"}}},
        {"no digits", "abc,\"n\"\r\n", 1, {{0, "n"}}},
        {"out of range", "99999999999,\"n\"\r\n", 1, {{INT32_MAX, "n"}}},
        {"line break in quotes", "3,\"one\ntwo\",\n", 1, {{3, "one\r\ntwo"}}},
        {"more fields than items", "4,\"a\",5,\"b\",\r\n", 1, {{4, "a"}}},
        {"last line without line end", "5,\"a\",\r\n6,last", 2, {{5, "a"}, {6, "last"}}},
        {"last field quoted and open", "7,\"open", 1, {{7, "open"}}},
        {"text after closing quote ignored", "8,\"a\"junk,\r\n", 1, {{8, "a"}}},
        {"empty fields", ",,\r\n", 1, {{0, ""}}},
        {"stops at a zero byte",
         std::string("9,\"a\"\r\n\0"
                     "10,\"b\"\r\n",
                     16),
         1,
         {{9, "a"}}},
        {"ends right after a line feed", "1,\"a\"\r\n\r\n", 2, {{1, "a"}, {0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = kBom + "\"HP\",\"Name\",\r\n" + c.body;
        // Three rows are more than any case fills, so no parsed row is lost for want of space. The
        // counting pass must leave them equal to a fresh party before the writing pass starts.
        Database db = makeParty(3);
        EXPECT_EQ(parseDbCsv(db, text, 0, 0, 0, false), c.rows);
        EXPECT_EQ(db.typeData, makeParty(3).typeData);
        EXPECT_EQ(parseDbCsv(db, text, 0, 0, 0, true), c.rows);
        for (size_t r = 0; r < c.cells.size(); ++r) {
            EXPECT_EQ(getDbNumber(db, 0, static_cast<int32_t>(r), 0), c.cells[r].first) << r;
            EXPECT_EQ(getDbString(db, 0, static_cast<int32_t>(r), 1), c.cells[r].second) << r;
        }
    }
}

TEST_F(DatabaseCsvTest, CountingAndWritingPassesAgree) {
    // An unquoted field that holds a quote: both passes must treat the quote the same way.
    std::string text = "h\nx\",1\nz\",2\n3,\"q\"\n";
    Database db = makeParty(4);
    int32_t counted = parseDbCsv(db, text, 0, 0, 0, false);
    // The quote in x" comes after the start of an unquoted field and must not open a quoted one.
    // If it did, the text up to the quote in z" would swallow a line end and the count would be 2
    // instead of 3.
    EXPECT_EQ(counted, 3);
    EXPECT_EQ(parseDbCsv(db, text, 0, 0, 0, true), counted);
    EXPECT_EQ(getDbNumber(db, 0, 2, 0), 3);
    EXPECT_EQ(getDbString(db, 0, 2, 1), "q");
}

TEST_F(DatabaseCsvTest, RowLimitFirstRowAndMissingRows) {
    std::string text = kBom + "h\r\n1,\"a\",\r\n2,\"b\",\r\n3,\"c\",\r\n";
    Database db = makeParty(5);
    // The arguments after the text are type, first row and row limit, where a limit of 0 means no
    // limit. The first CSV row goes to database row 2 and reading stops there, so row 3 keeps its
    // 0.
    EXPECT_EQ(parseDbCsv(db, text, 0, 2, 1, true), 1);
    EXPECT_EQ(getDbNumber(db, 0, 2, 0), 1);
    EXPECT_EQ(getDbNumber(db, 0, 3, 0), 0);
    // Rows beyond the type are skipped, not created.
    Database small = makeParty(1);
    // The result counts the rows in the text, not the rows stored: 3 is returned although the type
    // holds a single row.
    EXPECT_EQ(parseDbCsv(small, text, 0, 0, 0, true), 3);
    EXPECT_EQ(getDbDataCount(small, 0), 1);
    EXPECT_EQ(getDbNumber(small, 0, 0, 0), 1);
    // Only a header: no rows; no line end at all: the header is all there is.
    EXPECT_EQ(parseDbCsv(db, "h\r\n", 0, 0, 0, true), 0);
    EXPECT_EQ(parseDbCsv(db, "h", 0, 0, 0, true), 0);
    EXPECT_EQ(parseDbCsv(db, "", 0, 0, 0, true), 0);
    // A type that does not exist only counts.
    EXPECT_EQ(parseDbCsv(db, text, 9, 0, 0, true), 3);
}

TEST_F(DatabaseCsvTest, LegacyCodePageTextsAreConverted) {
    std::string legacyName = utf8ToCodePage("勇者", gameLocaleName());
    // Guards the premise of the test. If the converted name were valid UTF-8, the import would
    // have nothing to convert and the check at the end would prove little.
    ASSERT_FALSE(isValidUtf8(legacyName));
    std::string text = "h\r\n1,\"" + legacyName + "\",\r\n";
    Database db = makeParty(1);
    EXPECT_EQ(parseDbCsv(db, text, 0, 0, 0, true), 1);
    EXPECT_EQ(getDbString(db, 0, 0, 1), "勇者");
}

TEST_F(DatabaseCsvTest, FileErrors) {
    ScratchFolder folder;
    Database db = makeParty(1);
    // A missing file returns 0, just like a file with nothing but a header. The report is what
    // tells the two apart.
    EXPECT_EQ(importDbCsv(db, folder / "missing.csv", 0, 0, 0, true), 0);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], "読み込みエラー|データファイル " + (folder / "missing.csv") + " がありません");
    // The export does not create missing folders, it fails. The next line fails for another
    // reason: the folder exists but type 5 does not.
    EXPECT_FALSE(exportDbCsv(db, folder / "no/such/folder/out.csv", 0, 0, 1));
    EXPECT_FALSE(exportDbCsv(db, folder / "out.csv", 5, 0, 1));
}

}  // namespace
