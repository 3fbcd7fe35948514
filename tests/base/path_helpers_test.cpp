#include "base/path_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/file_helpers.h"
#include "platform/files/files.h"
#include "support/named_pipe_trap.h"
#include "support/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

// The fresh folder is the game folder: moves and text files are written only inside it.
class TempFolder : public TempFolderTest {
  protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        game_ = std::make_unique<ScopedGameFolder>(root_);
    }
    void TearDown() override {
        game_.reset();
        TempFolderTest::TearDown();
    }
    std::unique_ptr<ScopedGameFolder> game_;
};

TEST(IsSafeGamePath, Table) {
    struct Case {
        const char* path;
        bool safe;
    } cases[] = {
        {"Data/save.txt", true},
        {"Data\\BasicData\\x.dat", true},
        {"a//b", true},  // two slashes in the middle
        {"a\\\\b", true},
        {"file.txt", true},
        {"", true},
        {"//server/share", false},
        {"\\\\server\\share", false},
        {"a/../b", false},
        {"a..b", false},
        {"C:file", false},
        {"a%APPDATA%", false},
        {"./a", false},
        {"a/.\\b", false},
        {"a./b", false},
        {"../a", false},
        // Absolute paths and a path that climbs out of the folder first are refused too.
        {"/etc/passwd", false},
        {"\\Windows", false},
        {"..", false},
        {"..\\a", false},
        // A name that only begins with two dots stays inside the folder.
        {"..abc", true},
        {"..abc.png", true},
        {"..abc/x.txt", true},
        {"..abc/../x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSafeGamePath(0, c.path), c.safe) << c.path;
        EXPECT_EQ(isSafeGamePath(1, c.path), c.safe) << c.path;
    }
}

TEST_F(TempFolder, CreateGameFolderPathMakesTheFoldersAndReturnsTheFileName) {
    EXPECT_EQ(createGameFolderPath("Save\\Slot1\\file.sav"), "file.sav");
    EXPECT_TRUE(fs::is_directory(root_ + "Save/Slot1"));
    // ".." is removed, and no folder is made above the game folder.
    EXPECT_EQ(createGameFolderPath("../up/x.txt"), "x.txt");
    EXPECT_FALSE(fs::exists(fs::path(root_).parent_path().parent_path() / "up"));
    // An existing folder in another letter case is used, not doubled.
    EXPECT_EQ(createGameFolderPath("save/slot1/deeper/y"), "y");
    EXPECT_TRUE(fs::is_directory(root_ + "Save/Slot1/deeper"));
    EXPECT_FALSE(fs::exists(root_ + "save"));
    // No separator: nothing created, the whole path returned.
    EXPECT_EQ(createGameFolderPath("plain.txt"), "plain.txt");
    EXPECT_EQ(createGameFolderPath(""), "");
}

TEST_F(TempFolder, CopyDirectoryTreeMovesFilesAndFolders) {
    write("src/a.txt", "new a");
    write("src/sub/b.txt", "b");
    write("src/.hidden", "h");
    write("dst/a.txt", "old a");
    ASSERT_EQ(copyDirectoryTree(root_ + "src", root_ + "dst\\"), 1);
    EXPECT_EQ(read("dst/a.txt"), "new a");
    EXPECT_EQ(read("dst/sub/b.txt"), "b");
    EXPECT_FALSE(fs::exists(root_ + "dst/.hidden"));
    EXPECT_TRUE(fs::exists(root_ + "src/.hidden"));
    EXPECT_FALSE(fs::exists(root_ + "src/a.txt"));
    EXPECT_FALSE(fs::exists(root_ + "src/sub"));
    EXPECT_TRUE(fs::is_directory(root_ + "src"));
}

TEST_F(TempFolder, CopyDirectoryTreeRefusals) {
    write("src/a.txt", "a");
    EXPECT_EQ(copyDirectoryTree(root_ + "src", root_ + "SRC"), 0);        // the same folder, other case
    EXPECT_EQ(copyDirectoryTree(root_ + "src", root_ + "src/inner"), 0);  // into itself
    EXPECT_EQ(copyDirectoryTree(root_ + "missing", root_ + "dst"), 0);
    EXPECT_EQ(copyDirectoryTree("", root_ + "dst"), 0);
    EXPECT_EQ(copyDirectoryTree(root_ + "src", ""), 0);
    EXPECT_EQ(read("src/a.txt"), "a");
    EXPECT_FALSE(fs::exists(root_ + "src/inner"));
    EXPECT_FALSE(fs::exists(root_ + "dst"));
}

// The staging folder of downloads is moved at start-up: a named pipe there must not hold the program
// in open(), and a link there is not followed out of the folder.
TEST_F(TempFolder, CopyDirectoryTreeNeitherWaitsOnAPipeNorFollowsALink) {
    // The move stops at the first entry it cannot move, so each is tried alone.
    fs::create_directories(root_ + "src");
    {
        NamedPipeTrap trap({root_ + "src/pipe.txt"});
        ASSERT_TRUE(trap.made());
        trap.arm(60000);
        EXPECT_EQ(copyDirectoryTree(root_ + "src", root_ + "dst"), 0);
        trap.disarm();
        EXPECT_FALSE(trap.hadToStepIn()) << "the copy blocked opening a named pipe";
        EXPECT_FALSE(fs::exists(root_ + "dst/pipe.txt"));
        fs::remove(root_ + "src/pipe.txt");
    }
    // Outside the game folder: a file that a link in the staging folder names, and a folder that the
    // staging folder itself is a link to. Nothing there is copied in, and nothing there is removed.
    char pattern[] = "/tmp/quorvel-outside-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string outside = std::string(pattern) + "/";
    std::ofstream(outside + "secret.txt") << "secret";
    fs::create_symlink(outside + "secret.txt", root_ + "src/link.txt");
    EXPECT_EQ(copyDirectoryTree(root_ + "src", root_ + "dst"), 0);
    EXPECT_FALSE(fs::exists(root_ + "dst/link.txt"));
    fs::create_directory_symlink(outside, root_ + "staging");
    EXPECT_EQ(copyDirectoryTree(root_ + "staging", root_ + "dst"), 0);
    EXPECT_FALSE(fs::exists(root_ + "dst/secret.txt"));
    std::string bytes;
    EXPECT_TRUE(platform::readFile(outside + "secret.txt", bytes));
    EXPECT_EQ(bytes, "secret");
    fs::remove_all(outside);
}

TEST_F(TempFolder, WriteTextFileUsesCrLf) {
    EXPECT_TRUE(writeTextFile("one\ntwo\r\nthree\n", root_ + "log.txt"));
    EXPECT_EQ(read("log.txt"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_TRUE(writeTextFile("short", root_ + "log.txt"));
    EXPECT_EQ(read("log.txt"), "short");
    EXPECT_FALSE(writeTextFile("x", root_ + "no/such/folder/log.txt"));
}

class ExeFolder : public TempFolderTest {};

TEST_F(ExeFolder, EndsInASeparatorInBothForms) {
    ScopedGameFolder game(root_);
    std::string utf8 = exeFolderUtf8();
    ASSERT_FALSE(utf8.empty());
    EXPECT_EQ(utf8.back(), '/');
    EXPECT_EQ(exeFolderW().back(), u'/');
}

TEST(Clipboard, EmptyTextIsRefused) {
    EXPECT_FALSE(copyTextToClipboard(""));
}

}  // namespace
