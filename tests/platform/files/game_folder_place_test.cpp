// The game folder's place: kept for the run while other threads use it, and walked with one rule for
// links whichever walk the kernel offers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "support/previous_game_folder.h"
#include "support/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

// Runs with the kernel's confined walk (false) and with the component walk that stands in for it
// (true).
class GameFolderPlaceTest : public TempFolderTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        platform::useRealPathContainmentForTests(GetParam());
    }
    void TearDown() override {
        platform::setFolderWalkObserverForTests(nullptr);
        game_.reset();
        platform::useRealPathContainmentForTests(false);
        TempFolderTest::TearDown();
    }
    void enterGame() { game_ = std::make_unique<ScopedGameFolder>(root_ + "game"); }
    std::unique_ptr<ScopedGameFolder> game_;
};

// The current folder is never made the game folder, and the game folder is never looked up from it.
bool isCurrentFolder(const struct stat& folder) {
    struct stat current;
    return stat(".", &current) == 0 && current.st_dev == folder.st_dev && current.st_ino == folder.st_ino;
}

// A thread reads and writes files below the game folder while the main thread sets the game folder
// again and again, as start-up does; meanwhile another program renames the game folder away and puts a
// link to a folder outside at its path, and back: the place the thread uses is never changed or closed
// under it, the current folder is never the game folder, and nothing outside is read or written
// (ThreadSanitizer checks the rest in `make tsan`). With either walk.
class GameFolderThreadsTest : public TempFolderTest {};

TEST_F(GameFolderThreadsTest, FilesWorkOnAnotherThreadWhileTheGameFolderIsSetAgain) {
    write("game/Data/a.txt", "bytes");
    write("outside/Data/a.txt", "secret");
    ScopedGameFolder game(root_ + "game");
    const std::string* const folder = &platform::gameFolder();
    const std::string kept = *folder;
    const int descriptor = platform::gameFolderDescriptor();
    struct stat gameInfo;
    ASSERT_EQ(stat(kept.c_str(), &gameInfo), 0);
    constexpr int kRounds = 100;
    for (const bool componentWalk : {false, true}) {
        SCOPED_TRACE(componentWalk ? "component walk" : "kernel walk");
        platform::useRealPathContainmentForTests(componentWalk);
        std::atomic<int> failures{0};
        std::thread worker([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::string bytes;
                if (!platform::readFileInGameFolder("Data/a.txt", bytes) || bytes != "bytes") ++failures;
                if (!platform::writeFileInGameFolder("Data/w.txt", std::to_string(round))) ++failures;
                const int file = platform::openInGameFolder(kept + "Data/a.txt", O_RDONLY);
                if (file < 0) ++failures;
                if (file >= 0) close(file);
            }
        });
        for (int round = 0; round < kRounds; ++round) {
            const bool swapped = round % 2 == 1;
            if (swapped) {
                fs::rename(root_ + "game", root_ + "game.moved");
                fs::create_directory_symlink(root_ + "outside", root_ + "game");
                EXPECT_TRUE(platform::setGameFolder(root_ + "game.moved"));
            } else {
                EXPECT_TRUE(platform::setGameFolder(root_ + "game"));
            }
            EXPECT_FALSE(isCurrentFolder(gameInfo));
            if (swapped) {
                fs::remove(root_ + "game");
                fs::rename(root_ + "game.moved", root_ + "game");
            }
        }
        worker.join();
        platform::useRealPathContainmentForTests(false);
        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(read("game/Data/w.txt"), std::to_string(kRounds - 1));
    }
    EXPECT_EQ(&platform::gameFolder(), folder);
    EXPECT_EQ(platform::gameFolder(), kept);
    EXPECT_EQ(platform::gameFolderDescriptor(), descriptor);
    EXPECT_EQ(read("outside/Data/a.txt"), "secret");
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root_ + "outside"),
                            fs::recursive_directory_iterator()),
              2);
}

// Another folder becomes the game folder with a place of its own; the one left stays open for a thread
// that still holds it, and is taken back when its folder becomes the game folder again.
TEST_P(GameFolderPlaceTest, AnotherFolderHasItsOwnPlaceAndTheOldOneStaysOpen) {
    write("game/a.txt", "first");
    write("other/a.txt", "second");
    enterGame();
    const std::string* const first = &platform::gameFolder();
    const int descriptor = platform::gameFolderDescriptor();
    {
        ScopedGameFolder other(root_ + "other");
        EXPECT_EQ(platform::gameFolder(), root_ + "other/");
        EXPECT_NE(platform::gameFolderDescriptor(), descriptor);
        std::string bytes;
        EXPECT_TRUE(platform::readFileInGameFolder("a.txt", bytes));
        EXPECT_EQ(bytes, "second");
        // The first place is still whole.
        EXPECT_EQ(*first, root_ + "game/");
        EXPECT_EQ(fcntl(descriptor, F_GETFD), FD_CLOEXEC);
    }
    EXPECT_EQ(&platform::gameFolder(), first);
    EXPECT_EQ(platform::gameFolderDescriptor(), descriptor);
}

// One rule for links on every kernel: followed while they stay inside, by an absolute target as by a
// relative one, and refused (EXDEV) once they lead out.
TEST_P(GameFolderPlaceTest, LinksInsideAreFollowedAndLinksOutRefusedAlike) {
    write("game/Real/a.txt", "inside");
    write("outside/a.txt", "secret");
    // Absolute targets name the folders by their real paths, as the kernel tells the game folder's.
    const std::string real = fs::canonical(root_).string() + "/";
    const std::string game = real + "game/";
    fs::create_directory_symlink(game + "Real", game + "Abs");
    fs::create_directory_symlink(real + "game//./Real/", game + "AbsDotted");
    fs::create_directory_symlink(game, game + "Self");
    fs::create_symlink(game + "Real/a.txt", game + "absfile");
    fs::create_directory_symlink("Real", game + "Rel");
    fs::create_directory_symlink(real + "outside", game + "AbsOut");
    fs::create_directory_symlink("../outside", game + "RelOut");
    fs::create_directory_symlink(game + "../outside", game + "AbsUp");
    fs::create_directory_symlink(game + "Real/../../outside", game + "AbsDown");
    enterGame();
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"Abs/a.txt", true},        {"ABS/A.TXT", true},      {"AbsDotted/a.txt", true},
        {"Self/Real/a.txt", true},  {"absfile", true},        {"Rel/a.txt", true},
        {"Abs/../Rel/a.txt", true}, {"AbsOut/a.txt", false},  {"RelOut/a.txt", false},
        {"AbsUp/a.txt", false},     {"AbsDown/a.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes;
        errno = 0;
        EXPECT_EQ(platform::readFileInGameFolder(c.path, bytes), c.inside);
        EXPECT_EQ(bytes, c.inside ? "inside" : "");
        if (!c.inside) {
            EXPECT_EQ(errno, EXDEV);
        }
        EXPECT_EQ(platform::existsInGameFolder(c.path), c.inside);
        EXPECT_EQ(platform::pathStaysInGameFolder(c.path), c.inside);
        EXPECT_EQ(platform::pathStaysInGameFolder(std::string(c.path) + "/../new.txt"), false);
        std::string relative;
        EXPECT_EQ(platform::realPathInGameFolder(c.path, relative), c.inside);
        if (c.inside) {
            EXPECT_EQ(relative, "Real/a.txt");
        }
    }
    // Writes through an absolute link inside reach the file it leads to, and the links stay.
    EXPECT_TRUE(platform::writeFileInGameFolder("Abs/a.txt", "written"));
    EXPECT_EQ(read("game/Real/a.txt"), "written");
    EXPECT_TRUE(platform::writeFileInGameFolder("absfile", "through"));
    EXPECT_EQ(read("game/Real/a.txt"), "through");
    EXPECT_TRUE(fs::is_symlink(game + "absfile"));
    // A caller that asks for O_NOFOLLOW has the link at the name refused, by either walk.
    errno = 0;
    EXPECT_LT(platform::openWritableFileInGameFolder("absfile", O_NOFOLLOW), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(platform::appendFileInGameFolder("Abs/log.txt", "line", ""));
    EXPECT_EQ(read("game/Real/log.txt"), "line");
    EXPECT_TRUE(platform::writeFileAtomicInGameFolder("Abs/save.bin", "save"));
    EXPECT_EQ(read("game/Real/save.bin"), "save");
    EXPECT_TRUE(platform::makeDirectoriesInGameFolder("Abs/made/deeper"));
    EXPECT_TRUE(fs::is_directory(game + "Real/made/deeper"));
    std::vector<platform::DirectoryEntry> entries;
    EXPECT_TRUE(platform::listDirectoryInGameFolder("Abs", entries));
    for (const char* path : {"AbsOut/new.txt", "RelOut/new.txt", "AbsUp/new.txt"}) {
        SCOPED_TRACE(path);
        errno = 0;
        EXPECT_FALSE(platform::writeFileInGameFolder(path, "evil"));
        EXPECT_EQ(errno, EXDEV);
        EXPECT_FALSE(platform::writeFileAtomicInGameFolder(path, "evil"));
        EXPECT_LT(platform::openWritableFileInGameFolder(path), 0);
    }
    EXPECT_FALSE(platform::listDirectoryInGameFolder("AbsOut", entries));
    EXPECT_EQ(read("outside/a.txt"), "secret");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "outside"), fs::directory_iterator()), 1);
}

// A name found in another letter case is opened from the folder the lookup found it in: that folder
// exchanged with another holding the name in the case asked, between every lookup and its open, does
// not make the file read as missing, nor read the other folder's file. With either walk.
std::string g_exchangeRoot;
int g_exchanges = 0;

bool exchangeSubAndSwap() {
    return renameat2(AT_FDCWD, (g_exchangeRoot + "game/Sub").c_str(), AT_FDCWD,
                     (g_exchangeRoot + "game/Swap").c_str(), RENAME_EXCHANGE) == 0;
}

void exchangeAfterLookup(const std::string&) {
    if (exchangeSubAndSwap()) ++g_exchanges;
}

TEST_P(GameFolderPlaceTest, ANameFoundIsOpenedFromTheFolderItWasFoundIn) {
    write("game/Sub/file.TXT", "found");
    write("game/Swap/FILE.txt", "other");
    g_exchangeRoot = root_;
    g_exchanges = 0;
    if (!exchangeSubAndSwap() || !exchangeSubAndSwap())
        GTEST_SKIP() << "this file system cannot exchange two names";
    enterGame();
    for (const char* path : {"Sub/FILE.txt", "sub/FILE.txt", "SUB/file.txt"}) {
        SCOPED_TRACE(path);
        if (g_exchanges % 2 != 0) {
            ASSERT_TRUE(exchangeSubAndSwap());
        }
        g_exchanges = 0;
        platform::setLookupObserverForTests(exchangeAfterLookup);
        std::string bytes;
        EXPECT_TRUE(platform::readFileInGameFolder(path, bytes));
        EXPECT_EQ(bytes, "found");
        EXPECT_GT(g_exchanges, 0) << "the exchange never came";
        EXPECT_TRUE(platform::existsInGameFolder(path));
        platform::setLookupObserverForTests(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(KernelWalkAndComponentWalk, GameFolderPlaceTest, ::testing::Bool());

// The folder opened is the one kept: another program renames it away and puts a link to another folder
// at its path after the path was looked up, before its place is kept. The game folder stays the folder
// opened (under its new name), and setting it again by its new path keeps the same place.
std::string g_openedRoot;

void swapOpenedFolder() {
    fs::rename(g_openedRoot + "game", g_openedRoot + "moved");
    fs::create_directory_symlink(g_openedRoot + "other", g_openedRoot + "game");
}

class GameFolderEntryTest : public TempFolderTest {};

TEST_F(GameFolderEntryTest, AFolderPutAtThePathWhileItIsOpenedIsNeverKept) {
    write("game/a.txt", "opened");
    write("other/b.txt", "other");
    const std::string real = fs::canonical(root_).string() + "/";
    g_openedRoot = real;
    const std::string startedIn = platform::currentFolder();
    platform::setGameFolderOpenedObserverForTests(swapOpenedFolder);
    ScopedGameFolder game(root_ + "game");
    platform::setGameFolderOpenedObserverForTests(nullptr);
    ASSERT_TRUE(fs::is_symlink(root_ + "game")) << "the swap never came";
    struct stat moved, kept;
    ASSERT_EQ(stat((root_ + "moved").c_str(), &moved), 0);
    ASSERT_EQ(fstat(platform::gameFolderDescriptor(), &kept), 0);
    EXPECT_TRUE(kept.st_dev == moved.st_dev && kept.st_ino == moved.st_ino);
    EXPECT_EQ(platform::gameFolder(), real + "moved/");
    // The current folder stays where it was.
    EXPECT_EQ(platform::currentFolder(), startedIn);
    EXPECT_FALSE(isCurrentFolder(moved));
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listDirectoryInGameFolder("", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "a.txt");
    const int descriptor = platform::gameFolderDescriptor();
    EXPECT_TRUE(platform::setGameFolder(root_ + "moved"));
    EXPECT_EQ(platform::gameFolderDescriptor(), descriptor);
    EXPECT_EQ(platform::absolutePath("a.txt"), real + "moved/a.txt");
    EXPECT_TRUE(platform::writeFileInGameFolder("w.txt", "written"));
    EXPECT_EQ(read("moved/w.txt"), "written");
    EXPECT_FALSE(fs::exists(root_ + "other/w.txt"));
}

// Once the game folder is renamed during play, a relative path still names a place below it by the
// path kept, so it is looked up from the folder kept: whatever the current folder is, even the folder
// put at the game folder's old path, a relative path is never looked up from it.
TEST_F(GameFolderEntryTest, RelativePathsAreTheGameFoldersWhateverTheCurrentFolder) {
    write("game/Data/a.txt", "inside");
    ScopedGameFolder game(root_ + "game");
    const std::string kept = platform::gameFolder();
    fs::rename(root_ + "game", root_ + "moved");
    write("game/Data/a.txt", "at the old path");
    write("game/Data/only.txt", "at the old path");
    const std::string startedIn = platform::currentFolder();
    ASSERT_EQ(chdir((root_ + "game").c_str()), 0);
    EXPECT_EQ(platform::absolutePath("Data\\a.txt"), kept + "Data/a.txt");
    for (const std::string& path : {std::string("Data/a.txt"), platform::absolutePath("Data/a.txt")}) {
        SCOPED_TRACE(path);
        std::string bytes;
        EXPECT_TRUE(platform::readFileInGameFolder(path, bytes));
        EXPECT_EQ(bytes, "inside");
        EXPECT_TRUE(platform::readFile(path, bytes));
        EXPECT_EQ(bytes, "inside");
    }
    EXPECT_FALSE(platform::fileExists("Data/only.txt"));
    EXPECT_FALSE(platform::existsInGameFolder("Data/only.txt"));
    ASSERT_EQ(chdir(startedIn.c_str()), 0);
}

// Before a game folder is set a relative path names nothing: it is not looked up from the current
// folder, which holds the file.
TEST_F(GameFolderEntryTest, WithoutAGameFolderARelativePathNamesNothing) {
    write("a.txt", "in the current folder");
    const PreviousGameFolder previous;
    platform::forgetGameFolderForTests();
    const std::string startedIn = platform::currentFolder();
    ASSERT_EQ(chdir(root_.c_str()), 0);
    std::string bytes;
    EXPECT_FALSE(platform::readFile("a.txt", bytes));
    EXPECT_FALSE(platform::fileExists("a.txt"));
    EXPECT_FALSE(platform::readFileInGameFolder("a.txt", bytes));
    EXPECT_FALSE(platform::writeFileInGameFolder("b.txt", "x"));
    EXPECT_FALSE(fs::exists(root_ + "b.txt"));
    EXPECT_EQ(platform::resolvePath("A.TXT"), "A.TXT");
    EXPECT_EQ(platform::absolutePath("x/../Data\\a.txt"), "Data/a.txt");
    EXPECT_EQ(platform::gameFolder(), "");
    EXPECT_EQ(platform::gameFolderDescriptor(), -1);
    ASSERT_EQ(chdir(startedIn.c_str()), 0);
    previous.giveBack();
}

// The restart hands the game folder over by a descriptor named on the new command line: the folder is
// kept through the descriptor alone (renamed away, with another folder put at its old path), the
// descriptor is closed at any later exec, and the path the argument tells only names it in messages. An
// argument of another form is none; a descriptor that is no open folder, or a folder removed
// meanwhile, is refused with the path told.
class GameFolderHandOverTest : public TempFolderTest {};

TEST_F(GameFolderHandOverTest, TheFolderHandedOverIsKeptByItsDescriptorAlone) {
    write("game/a.txt", "handed over");
    const PreviousGameFolder previous;
    const int handed = open((root_ + "game").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(handed, 0);
    const std::string argument = platform::gameFolderHandOverArgument(handed, root_ + "game");
    EXPECT_TRUE(platform::isGameFolderHandOverArgument(argument));
    EXPECT_FALSE(platform::isGameFolderHandOverArgument(root_ + "game"));
    fs::rename(root_ + "game", root_ + "moved");
    write("game/a.txt", "at the old path");
    std::string path;
    ASSERT_EQ(platform::setGameFolderHandedOver(argument, path), platform::HandOver::Kept);
    EXPECT_EQ(path, root_ + "game");
    EXPECT_EQ(platform::gameFolderDescriptor(), handed);
    EXPECT_EQ(fcntl(handed, F_GETFD), FD_CLOEXEC);
    EXPECT_EQ(platform::gameFolder(), fs::canonical(root_ + "moved").string() + "/");
    std::string bytes;
    EXPECT_TRUE(platform::readFileInGameFolder("a.txt", bytes));
    EXPECT_EQ(bytes, "handed over");
    previous.giveBack();

    // Arguments of another form are no hand-over; they name a folder as any other argument does.
    const int file = open((root_ + "game/a.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const std::string prefix = platform::gameFolderHandOverArgument(0, "").substr(0, argument.find('=') + 1);
    const struct {
        std::string argument;
        platform::HandOver result;
    } cases[] = {
        {root_ + "game", platform::HandOver::NotOne},
        {prefix, platform::HandOver::NotOne},
        {prefix + "x:/a", platform::HandOver::NotOne},
        {prefix + "3", platform::HandOver::NotOne},
        {prefix + ":/a", platform::HandOver::NotOne},
        {prefix + "-1:/a", platform::HandOver::NotOne},
        {prefix + "99999999999:/a", platform::HandOver::NotOne},
        {prefix + std::to_string(file) + ":/named", platform::HandOver::NotAFolder},
        {prefix + "1000000:/named", platform::HandOver::NotAFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(platform::setGameFolderHandedOver(c.argument, path), c.result);
        if (c.result == platform::HandOver::NotAFolder) {
            EXPECT_EQ(path, "/named");
        }
        EXPECT_EQ(platform::gameFolder(), previous.folder());
    }
    EXPECT_EQ(fcntl(file, F_GETFD), FD_CLOEXEC);  // not taken: still open, as it was
    close(file);

    // A folder removed before it is handed over cannot be kept, and is named by the path told.
    fs::create_directory(root_ + "removed");
    const int removed = open((root_ + "removed").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(removed, 0);
    fs::remove(root_ + "removed");
    EXPECT_EQ(platform::setGameFolderHandedOver(
                  platform::gameFolderHandOverArgument(removed, root_ + "removed"), path),
              platform::HandOver::Unusable);
    EXPECT_EQ(path, root_ + "removed");
    EXPECT_EQ(platform::gameFolder(), previous.folder());
}

// The component walk holds each folder it reached: a folder on the way swapped for a link out of the
// game folder while the walk is under way never leads it outside, whichever step the swap comes at.
std::string g_swapRoot;
std::string g_swapAt;  // the name whose open the swap comes before

void swapFolderForLinkOut(const std::string& name) {
    if (name != g_swapAt) return;
    g_swapAt.clear();
    fs::rename(g_swapRoot + "game/A", g_swapRoot + "game/A.moved");
    fs::create_directory_symlink(fs::canonical(g_swapRoot + "outside"), g_swapRoot + "game/A");
}

class ComponentWalkSwapTest : public TempFolderTest {};

TEST_F(ComponentWalkSwapTest, AFolderSwappedForALinkOutNeverLeadsOutside) {
    platform::useRealPathContainmentForTests(true);
    for (const char* at : {"A", "B", "a.txt"}) {
        SCOPED_TRACE(at);
        fs::remove_all(root_ + "game");
        fs::remove_all(root_ + "outside");
        write("game/A/B/a.txt", "inside");
        write("outside/B/a.txt", "secret");
        ScopedGameFolder game(root_ + "game");
        g_swapRoot = root_;
        g_swapAt = at;
        platform::setFolderWalkObserverForTests(swapFolderForLinkOut);
        std::string bytes;
        const bool opened = platform::readFileInGameFolder("A/B/a.txt", bytes);
        platform::setFolderWalkObserverForTests(nullptr);
        EXPECT_TRUE(g_swapAt.empty()) << "the swap never came";
        // Swapped before the walk reached A the link is seen and refused; swapped after, the walk goes
        // on in the folder it holds, now "A.moved".
        EXPECT_NE(bytes, "secret");
        EXPECT_EQ(opened, std::string(at) != "A");
        if (opened) {
            EXPECT_EQ(bytes, "inside");
        }
    }
    platform::useRealPathContainmentForTests(false);
    EXPECT_EQ(read("outside/B/a.txt"), "secret");
}

}  // namespace
