#include "runner/string_operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/files/files.h"
#include "support/temp_folder_test.h"

namespace {

const char* const Sjis = "jpn_jpn.932";
// "あ" in UTF-8 and in code page 932.
const std::string HiraganaA = "\xE3\x81\x82";
const std::string HiraganaASjis = "\x82\xA0";
// An escape block of 3 bytes holding an LF and a backslash.
const std::string Block = std::string("\x01\x02\n", 3);

TEST(StringOperationsTest, CharacterCutsTakeWholeCharactersAndEscapeBlocks) {
    struct Case {
        std::string text, first, firstRest, last, lastRest;
        bool bad;
    };
    const Case cases[] = {
        {"", "", "", "", "", false},
        {"abc", "a", "bc", "c", "ab", false},
        {HiraganaA + "b" + HiraganaA, HiraganaA, "b" + HiraganaA, HiraganaA, HiraganaA + "b", false},
        {Block + "x", Block, "x", "x", Block, false},
        {"x" + Block, "x", Block, Block, "x", false},
        // A block is its 0x01 and L bytes, so L = 0 takes the 0x01 alone.
        {std::string("\x01\x00z", 3), "\x01", std::string("\x00z", 2), "z", std::string("\x01\x00", 2),
         false},
        // A cut-off sequence at the end is one character of the bytes that remain.
        {"a\xE3\x81", "a", "\xE3\x81", "\xE3\x81", "a", false},
        // A stray continuation byte counts as one byte and is flagged.
        {"\x81z", "\x81", "z", "z", "\x81", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        StringCharacterCut first = cutFirstCharacter(c.text);
        EXPECT_EQ(first.character, c.first);
        EXPECT_EQ(first.rest, c.firstRest);
        StringCharacterCut last = cutLastCharacter(c.text);
        EXPECT_EQ(last.character, c.last);
        EXPECT_EQ(last.rest, c.lastRest);
        EXPECT_EQ(last.badLeadByte, c.bad);
    }
    EXPECT_FALSE(cutFirstCharacter("z\x81").badLeadByte);
    EXPECT_TRUE(cutFirstCharacter("\xFF").badLeadByte);
}

TEST(StringOperationsTest, FirstLineDropsCarriageReturnsAndSkipsEscapeBlocks) {
    std::string rest = "old";
    EXPECT_EQ(firstLineOf("ab\r\ncd", &rest), "ab");
    EXPECT_EQ(rest, "cd");
    EXPECT_EQ(firstLineOf("a\rb", &rest), "ab");
    EXPECT_EQ(rest, "");
    // The LF inside the escape block is not a line end.
    EXPECT_EQ(firstLineOf("x" + Block + "y\nz", &rest), "x" + Block + "y");
    EXPECT_EQ(rest, "z");
    EXPECT_EQ(firstLineOf("\n", &rest), "");
    EXPECT_EQ(rest, "");
}

TEST(StringOperationsTest, RemoveReplaceAndSearch) {
    EXPECT_EQ(replaceOccurrences("aba", "a", "aa"), "aabaa");
    EXPECT_EQ(replaceOccurrences("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replaceOccurrences("text", "", "zz"), "text");
    EXPECT_EQ(replaceOccurrences("a\\b", "\\", "/"), "a/b");
    EXPECT_EQ(removeOccurrences("banana", "an"), "ba");
    EXPECT_EQ(removeOccurrences("banana", ""), "banana");
    // A short search does not match inside an escape block.
    std::string blocky = "a" + Block + "\n";
    EXPECT_EQ(removeOccurrences(blocky, "\n"), "a" + Block);

    EXPECT_EQ(textBeforeFirst("key=value=x", "="), "key");
    EXPECT_EQ(textAfterFirst("key=value=x", "="), "value=x");
    EXPECT_EQ(textBeforeFirst("line1\nline2", "\r\n"), "line1");
    EXPECT_EQ(textAfterFirst("line1\nline2", "\r\n"), "line2");
    EXPECT_EQ(textBeforeFirst("abc", "z"), kStringNotFoundText);
    EXPECT_EQ(textAfterFirst("abc", ""), kStringNotFoundText);
}

TEST(StringOperationsTest, LeadingDecimalValue) {
    const std::pair<const char*, int32_t> cases[] = {
        {"12abc", 12},
        {"  -7", -7},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"\t\n 3 4", 3},
        {"--1", 0},
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(leadingDecimalValue(text), value) << text;
}

class StringFileTest : public testing::Test {
  protected:
    // The game folder is "game" inside a fresh folder; "outside" beside it holds one file, and the game
    // folder has links that lead there.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel_strops_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ + "/game";
        std::filesystem::create_directories(folder_);
        std::filesystem::create_directories(root_ + "/outside");
        std::ofstream(root_ + "/outside/secret.txt") << "secret";
        std::filesystem::create_directory_symlink("../outside", folder_ + "/outlink");
        std::filesystem::create_symlink(root_ + "/outside/new.txt", folder_ + "/dangling");
        game_ = std::make_unique<ScopedGameFolder>(folder_);
    }
    void TearDown() override {
        game_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Nothing below "outside" but its one file, unchanged.
    void expectOutsideUntouched() const {
        std::ifstream in(root_ + "/outside/secret.txt");
        std::ostringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str(), "secret");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ + "/outside"),
                                std::filesystem::directory_iterator()),
                  1);
    }
    std::string bytesOf(const std::string& relative) const {
        std::ifstream in(folder_ + "/" + relative, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void put(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path file = std::filesystem::path(folder_) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::string root_, folder_;
    std::unique_ptr<ScopedGameFolder> game_;
};

TEST_F(StringFileTest, WriteMakesFoldersAndCrLfOnce) {
    EXPECT_EQ(writeGameTextFile("out/a.txt", "x\ny\r\nz", false, true, Sjis), StringFileWrite::Done);
    EXPECT_EQ(bytesOf("out/a.txt"), "x\r\ny\r\nz");
    // Read back and written again, the line ends stay as they are.
    std::string text;
    ASSERT_EQ(readGameTextFile("out/a.txt", 0, true, Sjis, text), StringFileRead::Done);
    EXPECT_EQ(writeGameTextFile("out/a.txt", text, false, true, Sjis), StringFileWrite::Done);
    EXPECT_EQ(bytesOf("out/a.txt"), "x\r\ny\r\nz");

    EXPECT_EQ(writeGameTextFile("bom.txt", HiraganaA, true, true, Sjis), StringFileWrite::Done);
    EXPECT_EQ(bytesOf("bom.txt"), "\xEF\xBB\xBF" + HiraganaA);
    EXPECT_EQ(writeGameTextFile("bom.txt",
                                "\xEF\xBB\xBF"
                                "a",
                                true, true, Sjis),
              StringFileWrite::Done);
    EXPECT_EQ(bytesOf("bom.txt"),
              "\xEF\xBB\xBF"
              "a");
    // An existing folder is found whatever the case the name gives it.
    put("save/old.txt", "");
    EXPECT_EQ(writeGameTextFile("SAVE\\Sub/new.txt", "n", false, true, Sjis), StringFileWrite::Done);
    EXPECT_EQ(bytesOf("save/Sub/new.txt"), "n");
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/SAVE"));
    // Games whose texts are in the legacy code page write it.
    EXPECT_EQ(writeGameTextFile("legacy.txt", HiraganaA, false, false, Sjis), StringFileWrite::Done);
    EXPECT_EQ(bytesOf("legacy.txt"), HiraganaASjis);
}

// A game may write its files many times a frame: the write replaces the file whole but never waits
// for the disk's flush.
TEST_F(StringFileTest, WritesNeverWaitForTheDisk) {
    const std::uint64_t before = platform::diskFlushes();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(writeGameTextFile("log.txt", "line " + std::to_string(i), false, true, Sjis),
                  StringFileWrite::Done);
    EXPECT_EQ(platform::diskFlushes(), before);
    EXPECT_EQ(bytesOf("log.txt"), "line 2");
}

TEST_F(StringFileTest, WriteRefusals) {
    const std::pair<const char*, StringFileWrite> cases[] = {
        {"", StringFileWrite::EmptyName},
        {"../x.txt", StringFileWrite::Refused},
        {"a/../../x.txt", StringFileWrite::Refused},
        {"C:x.txt", StringFileWrite::Refused},
        {"/tmp/x.txt", StringFileWrite::Refused},
        {"a%b.txt", StringFileWrite::UnsafePath},
        {"./x.txt", StringFileWrite::UnsafePath},
        {"Data/BasicData/DataBase.dat", StringFileWrite::DatabaseFile},
        {"basicdata\\Game.project", StringFileWrite::DatabaseFile},
    };
    for (const auto& [name, result] : cases)
        EXPECT_EQ(writeGameTextFile(name, "t", false, true, Sjis), result) << name;
    // The folders of a database file are made before it is refused; the file itself is not written.
    EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/Data/BasicData"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/Data/BasicData/DataBase.dat"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/tmp"));
    // A name that is an existing folder cannot be opened as a file.
    put("dir/keep", "");
    EXPECT_EQ(writeGameTextFile("dir", "t", false, true, Sjis), StringFileWrite::OpenFailed);
    // Other files of a BasicData folder may be written.
    EXPECT_EQ(writeGameTextFile("BasicData/notes.txt", "t", false, true, Sjis), StringFileWrite::Done);
}

TEST_F(StringFileTest, ReadEncodingsAndResults) {
    put("utf8.txt", HiraganaA + "\r\nb");
    put("bom.txt", "\xEF\xBB\xBF" + HiraganaA);
    put("sjis.txt", HiraganaASjis);
    put("zero.txt", std::string("ab\0cd", 5));
    put("Sub/Mixed.TXT", "case");
    struct Case {
        const char* name;
        int encoding;
        bool gameUtf8;
        StringFileRead result;
        std::string text;
    };
    const Case cases[] = {
        {"utf8.txt", 0, true, StringFileRead::Done, HiraganaA + "\r\nb"},
        {"utf8.txt", 3, true, StringFileRead::Done, HiraganaA + "\r\nb"},
        // Values other than 0 and 2 take the text as UTF-8, as 1 does.
        {"sjis.txt", -1, true, StringFileRead::Done, HiraganaASjis},
        {"sjis.txt", 3, true, StringFileRead::Done, HiraganaASjis},
        {"bom.txt", 0, true, StringFileRead::Done, HiraganaA},
        {"bom.txt", 2, true, StringFileRead::Done, HiraganaA},  // the mark wins over the argument
        {"sjis.txt", 0, true, StringFileRead::Done, HiraganaA},
        {"sjis.txt", 2, true, StringFileRead::Done, HiraganaA},
        {"sjis.txt", 0, false, StringFileRead::Done, HiraganaA},
        {"zero.txt", 0, true, StringFileRead::Done, "ab"},
        {"sub\\mixed.txt", 0, true, StringFileRead::Done, "case"},
        {"missing.txt", 0, true, StringFileRead::NoFile, kStringNoFileText},
        {"../utf8.txt", 0, true, StringFileRead::Refused, ""},
        {"/etc/hostname", 0, true, StringFileRead::Refused, ""},
        {"C:utf8.txt", 0, true, StringFileRead::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.encoding));
        std::string text = "old";
        EXPECT_EQ(readGameTextFile(c.name, c.encoding, c.gameUtf8, Sjis, text), c.result);
        EXPECT_EQ(text, c.text);
    }
    // Forced UTF-8 leaves invalid bytes alone.
    std::string text;
    ASSERT_EQ(readGameTextFile("sjis.txt", 1, true, Sjis, text), StringFileRead::Done);
    EXPECT_EQ(text, HiraganaASjis);

    ASSERT_EQ(readGameFileBase64("zero.txt", text), StringFileRead::Done);
    EXPECT_EQ(text, "YWIAY2Q=");
    EXPECT_EQ(readGameFileBase64("none.bin", text), StringFileRead::NoFile);
    EXPECT_EQ(text, kStringNoFileText);
    EXPECT_EQ(readGameFileBase64("../x", text), StringFileRead::Refused);
}

TEST_F(StringFileTest, FolderListingIsSortedAndConfined) {
    put("List/b.txt", "");
    put("List/A.txt", "");
    put("List/c/inner.txt", "");
    put("List/.hidden", "");
    std::string out;
    EXPECT_EQ(listGameFolder("list", out), StringFolderList::Done);
    EXPECT_EQ(out, ".hidden\nA.txt\nb.txt\nc");
    EXPECT_EQ(listGameFolder("List\\c", out), StringFolderList::Done);
    EXPECT_EQ(out, "inner.txt");
    EXPECT_EQ(listGameFolder("", out), StringFolderList::Done);
    EXPECT_EQ(out, "List\ndangling\noutlink");
    EXPECT_EQ(listGameFolder("List/b.txt", out), StringFolderList::NotFolder);
    EXPECT_EQ(out, kStringListErrorText);
    EXPECT_EQ(listGameFolder("Nothing", out), StringFolderList::Missing);
    EXPECT_EQ(listGameFolder("..", out), StringFolderList::Unsafe);
    EXPECT_EQ(listGameFolder("/etc", out), StringFolderList::Unsafe);
}

}  // namespace
