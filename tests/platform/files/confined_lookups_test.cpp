// Roads beside the confined open: a walk the kernel gives up on, and an absolute link that names the
// game folder through a linked parent. Whatever the road, a file that is there is found and nothing
// outside the game folder is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "support/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

// A game played from "home/Games/game", where "home/Games" is a link to "disk/Games" (a folder on
// another disk), beside "disk/Games/outside". Run with the kernel's confined walk (false) and with the
// component walk that stands in for it (true).
class ConfinedLookups : public TempFolderTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        real_ = fs::canonical(root_).string() + "/";
        write("disk/Games/game/Real/a.txt", "inside");
        write("disk/Games/game/data.txt", "data");
        write("disk/Games/game/Inside/own.png", "own");
        write("disk/Games/outside/a.txt", "secret");
        write("disk/Games/outside/icon001.png", "secret icon");
        fs::create_directories(root_ + "disk/Games/outside/Sub");
        fs::create_directories(root_ + "home");
        fs::create_directory_symlink(real_ + "disk/Games", root_ + "home/Games");
        outside_ = real_ + "disk/Games/outside";
        platform::useRealPathContainmentForTests(GetParam());
        game_ = std::make_unique<ScopedGameFolder>(root_ + "home/Games/game");
    }
    void TearDown() override {
        game_.reset();
        platform::failKernelWalksForTests(0);
        platform::useRealPathContainmentForTests(false);
        TempFolderTest::TearDown();
    }
    // A link in the game folder.
    void link(const std::string& target, const std::string& name) {
        fs::create_symlink(target, real_ + "disk/Games/game/" + name);
    }
    std::string real_;     // root_ without links, ending in "/"
    std::string outside_;  // the folder beside the game folder
    std::unique_ptr<ScopedGameFolder> game_;
};

// An absolute link is judged by the place it reaches, however its text spells the way there: through
// the game folder's linked parent, or a chain of links, it stays inside and works; leading out, it is
// refused whatever its spelling.
TEST_P(ConfinedLookups, AnAbsoluteLinkIsJudgedByThePlaceItReaches) {
    // The game folder's own path is the kernel's name of it, without the linked parent.
    ASSERT_EQ(platform::gameFolder(), real_ + "disk/Games/game/");
    const std::string linked = real_ + "home/Games/";
    fs::create_directory_symlink(root_ + "home", root_ + "alias");
    link(linked + "game/Real", "Abs");
    link(linked + "game/Real/a.txt", "absfile");
    link(linked + "game", "Self");
    link(real_ + "alias/Games/game/./Real", "Chain");
    link(real_ + "disk/Games/game/Real", "Plain");
    link(linked + "outside", "AbsOut");
    link(linked + "game/../outside", "AbsUp");
    link(real_ + "alias/Games/outside/a.txt", "ChainOut");
    link(real_ + "alias/Games/game/Real/../../outside", "ChainUp");
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"Abs/a.txt", true},    {"ABS/A.TXT", true},   {"absfile", true},         {"Self/Real/a.txt", true},
        {"Chain/a.txt", true},  {"Plain/a.txt", true}, {"Abs/../data.txt", true}, {"AbsOut/a.txt", false},
        {"AbsUp/a.txt", false}, {"ChainOut", false},   {"ChainUp/a.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes;
        errno = 0;
        EXPECT_EQ(platform::readFileInGameFolder(c.path, bytes), c.inside);
        EXPECT_NE(bytes, "secret");
        if (!c.inside) {
            EXPECT_EQ(errno, EXDEV);
        }
        EXPECT_EQ(platform::existsInGameFolder(c.path), c.inside);
        std::string relative;
        EXPECT_EQ(platform::realPathInGameFolder(c.path, relative), c.inside);
    }
    std::string relative;
    ASSERT_TRUE(platform::realPathInGameFolder("Chain/a.txt", relative));
    EXPECT_EQ(relative, "Real/a.txt");
    // Writes and listings go through it alike, and the link stays.
    EXPECT_TRUE(platform::writeFileInGameFolder("absfile", "written"));
    EXPECT_EQ(read("disk/Games/game/Real/a.txt"), "written");
    EXPECT_TRUE(fs::is_symlink(real_ + "disk/Games/game/absfile"));
    std::vector<platform::DirectoryEntry> entries;
    EXPECT_TRUE(platform::listDirectoryInGameFolder("Chain", entries));
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_FALSE(platform::listDirectoryInGameFolder("AbsOut", entries));
    EXPECT_FALSE(platform::writeFileInGameFolder("AbsOut/new.txt", "evil"));
    EXPECT_FALSE(fs::exists(outside_ + "/new.txt"));
}

// The kernel's walk gives up (EAGAIN) when a rename or mount anywhere on the machine comes while it
// walks a "..": the file is there all the same, and is read.
TEST_P(ConfinedLookups, AWalkTheKernelGivesUpOnStillFindsTheFile) {
    fs::create_directories(real_ + "disk/Games/game/sub");
    link("../data.txt", "sub/up.txt");
    platform::failKernelWalksForTests(EAGAIN);
    for (const char* path : {"sub/up.txt", "SUB/UP.TXT", "sub/../data.txt", "Real/a.txt"}) {
        SCOPED_TRACE(path);
        std::string bytes;
        EXPECT_TRUE(platform::readFileInGameFolder(path, bytes));
        EXPECT_TRUE(platform::existsInGameFolder(path));
        EXPECT_TRUE(platform::fileExists(path));
        EXPECT_TRUE(platform::pathStaysInGameFolder(path));
    }
    std::string bytes;
    ASSERT_TRUE(platform::readFileInGameFolder("sub/up.txt", bytes));
    EXPECT_EQ(bytes, "data");
    EXPECT_TRUE(platform::writeFileInGameFolder("sub/up.txt", "new data"));
    EXPECT_EQ(read("disk/Games/game/data.txt"), "new data");
}

INSTANTIATE_TEST_SUITE_P(KernelWalkAndComponentWalk, ConfinedLookups, ::testing::Bool());

}  // namespace
