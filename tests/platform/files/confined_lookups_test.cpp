// Roads beside the confined open: a walk the kernel gives up on, an absolute link that names the game
// folder through a linked parent, and the listings, existence checks and letter-case searches of the
// calls on paths anywhere where a folder below the game folder is a link out of it. Whatever the road,
// a file that is there is found and nothing outside the game folder is opened, listed or told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "support/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

// Every opening of a file or folder in the folders watched (a listing begins with one; a stat or an
// O_PATH open is none).
class OpenWatch {
  public:
    explicit OpenWatch(const std::vector<std::string>& folders)
        : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const std::string& folder : folders)
            EXPECT_GE(inotify_add_watch(watch_, folder.c_str(), IN_OPEN), 0);
    }
    ~OpenWatch() { close(watch_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool opened() {
        alignas(inotify_event) char events[4096];
        return read(watch_, events, sizeof events) > 0;
    }

  private:
    int watch_;
};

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
        EXPECT_EQ(platform::fileExists(c.path), c.inside);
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

// Where a folder below the game folder is a link out of it, the calls on paths anywhere (listings,
// existence checks, the letter-case search, and what is built on them) see nothing outside: they
// neither open nor list it, and tell none of its names.
TEST_P(ConfinedLookups, ACallOnAPathAnywhereSeesNothingOutsideBelowTheGameFolder) {
    link("../outside", "Data");
    link(outside_, "AbsData");
    fs::create_directories(real_ + "disk/Games/game/Links");
    link("../../outside/icon001.png", "Links/out.png");
    link("../Real/a.txt", "Links/in.png");
    const std::string game = platform::gameFolder();
    OpenWatch watch({outside_, outside_ + "/Sub"});

    std::vector<platform::DirectoryEntry> entries;
    for (const std::string& folder :
         {std::string("Data"), game + "DATA", game + "AbsData/Sub", std::string("absdata")}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(platform::listDirectory(folder, entries));
        EXPECT_TRUE(entries.empty());
        EXPECT_FALSE(platform::listDirectoryInGameFolder(folder, entries));
        EXPECT_FALSE(platform::directoryExists(folder));
        EXPECT_FALSE(platform::canReadDirectoryInGameFolder(folder));
    }
    for (const std::string& file : {std::string("Data/icon001.png"), game + "data/ICON001.PNG",
                                    game + "AbsData/a.txt", std::string("Links/out.png")}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(platform::fileExists(file));
        EXPECT_FALSE(platform::isWritableFile(file));
        EXPECT_FALSE(platform::pathStaysInGameFolder(file));
        std::string bytes;
        EXPECT_FALSE(platform::readFile(file, bytes));
        EXPECT_LT(platform::openRegularFile(file), 0);
    }
    // The letter-case search finds the link by its name, and nothing behind it.
    EXPECT_EQ(platform::resolvePath("data/ICON001.PNG"), "Data/ICON001.PNG");
    EXPECT_EQ(platform::resolvePath(game + "ABSDATA/sub/A.TXT"), game + "AbsData/sub/A.TXT");
    EXPECT_EQ(platform::resolvePathInGameFolder("DATA/icon001.PNG"), game + "Data/icon001.PNG");
    // Nothing is made or removed through it.
    EXPECT_FALSE(platform::makeDirectory(game + "Data/Made"));
    EXPECT_FALSE(platform::makeDirectories("AbsData/Made/Deeper"));
    EXPECT_FALSE(platform::removeFile("Data/a.txt"));
    EXPECT_FALSE(platform::removeEmptyDirectory(game + "AbsData/Sub"));

    // A listing tells a link inside by what it leads to, and one that leads out as a link to nothing.
    ASSERT_TRUE(platform::listDirectory("Links", entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "in.png");
    EXPECT_TRUE(entries[0].isSymbolicLink);
    EXPECT_TRUE(entries[0].isRegularFile);
    EXPECT_EQ(entries[0].size, 6u);
    EXPECT_EQ(entries[1].name, "out.png");
    EXPECT_TRUE(entries[1].isSymbolicLink);
    EXPECT_FALSE(entries[1].isRegularFile);
    EXPECT_FALSE(entries[1].isDirectory);
    EXPECT_EQ(entries[1].size, 0u);
    EXPECT_TRUE(platform::fileExists("Links/in.png"));
    EXPECT_TRUE(platform::directoryExists(game + "Inside"));
    EXPECT_FALSE(watch.opened()) << "something outside the game folder was opened";
    // Nothing was made there, and a listing there is seen by the watch.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 3);
    EXPECT_TRUE(watch.opened());
}

// A folder below the game folder exchanged again and again with a link out of it, while the calls on
// paths anywhere look into it: whenever the link stands there, nothing behind it is opened or told.
TEST_P(ConfinedLookups, AFolderExchangedWithALinkOutIsNeverLookedThrough) {
    write("disk/Games/game/Data/BasicData/own.png", "own");
    link("../../outside", "Data/Swap");
    const std::string data = real_ + "disk/Games/game/Data/";
    OpenWatch watch({outside_, outside_ + "/Sub"});
    std::atomic<bool> stop{false};
    std::atomic<int> exchanges{0};
    const auto exchange = [&] {
        return renameat2(AT_FDCWD, (data + "BasicData").c_str(), AT_FDCWD, (data + "Swap").c_str(),
                         RENAME_EXCHANGE) == 0;
    };
    if (!exchange() || !exchange()) GTEST_SKIP() << "this file system cannot exchange two names";
    std::thread swapper([&] {
        while (!stop.load()) {
            if (exchange()) ++exchanges;
        }
    });
    const std::string game = platform::gameFolder();
    for (int round = 0; round < 100 || exchanges.load() < 2; ++round) {
        std::vector<platform::DirectoryEntry> entries;
        platform::listDirectory(game + "Data/BasicData", entries,
                                [](std::string_view name) { return name.ends_with(".png"); });
        for (const auto& entry : entries) EXPECT_EQ(entry.name, "own.png");
        EXPECT_FALSE(platform::fileExists("Data/BasicData/icon001.png"));
        EXPECT_FALSE(platform::fileExists(game + "Data/BasicData/a.txt"));
        EXPECT_FALSE(platform::directoryExists("Data/BasicData/Sub"));
        const std::string found = platform::resolvePath("data/basicdata/ICON001.PNG");
        EXPECT_TRUE(found.ends_with("/ICON001.PNG")) << found;
    }
    stop.store(true);
    swapper.join();
    EXPECT_FALSE(watch.opened()) << "something outside the game folder was opened";
}

INSTANTIATE_TEST_SUITE_P(KernelWalkAndComponentWalk, ConfinedLookups, ::testing::Bool());

}  // namespace
