// The case-insensitive lookup keeps each folder's names: a name missing from a folder costs no listing
// once the folder has been listed; the program's own changes are entered in what is kept, and a change
// by another program (the folder's times) lists the folder again. The folders here are given an old
// time, as a folder that nobody has touched for a while has.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/folder_names.h"
#include "support/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

class FolderNames : public TempFolderTest {
  protected:
    // Gives the folder a modification time of its own, far in the past, as if nothing had touched it
    // for long: a change made afterwards then always moves the time.
    void ageFolder(const std::string& relative) {
        const timespec times[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root_ + relative).c_str(), times, 0), 0);
    }
    std::uint64_t listings() const { return platform::folderListingsForLookups(); }
    void setTimes(const std::string& relative, const timespec times[2]) {
        ASSERT_EQ(utimensat(AT_FDCWD, (root_ + relative).c_str(), times, 0), 0);
    }
    // Waits until the clock that stamps changes has left the tick of the folder's modification time
    // (a few milliseconds).
    void waitForTheTickOf(const std::string& relative) {
        struct stat info {};
        ASSERT_EQ(stat((root_ + relative).c_str(), &info), 0);
        const auto nanos = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
        timespec now{};
        do {
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
        } while (nanos(now) <= nanos(info.st_mtim));
    }
};

TEST_F(FolderNames, AMissingNameCostsOneListingUntilTheFolderChanges) {
    for (int i = 0; i < 50; ++i) write("Big/file" + std::to_string(i) + ".txt", "x");
    write("Big/Mixed.TXT", "m");
    ageFolder("Big");
    const std::string big = root_ + "Big/";

    const std::uint64_t start = listings();
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(platform::resolvePath(big + "missing.png"), big + "missing.png");
        EXPECT_EQ(platform::resolvePath(big + "MIXED.txt"), big + "Mixed.TXT");
        EXPECT_FALSE(platform::fileExists(big + "Missing.PNG"));
    }
    EXPECT_EQ(listings() - start, 1u);

    // Another program adds a name: the folder's time moves and the names are listed again. A change
    // within the same tick of the file system's clock would not move the time again, so the names are
    // listed once more when the tick is over, and then kept.
    std::ofstream(big + "Added.png") << "a";
    EXPECT_EQ(platform::resolvePath(big + "added.PNG"), big + "Added.png");
    EXPECT_EQ(listings() - start, 2u);
    waitForTheTickOf("Big");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(platform::resolvePath(big + "ADDED.png"), big + "Added.png");
    const std::uint64_t settled = listings() - start;
    EXPECT_LE(settled, 3u);  // once more at most: when the first listing was made within the tick
    for (int k = 0; k < 3; ++k) EXPECT_EQ(platform::resolvePath(big + "missing.png"), big + "missing.png");
    EXPECT_EQ(listings() - start, settled);

    // A time in the future (a clock ahead of ours) cannot be told settled, yet no change made now can
    // give it: the names are kept until the time moves.
    const timespec future[2] = {{time(nullptr) + 3600, 0}, {time(nullptr) + 3600, 0}};
    setTimes("Big", future);
    const std::uint64_t beforeFuture = listings();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(platform::resolvePath(big + "mixed.txt"), big + "Mixed.TXT");
    EXPECT_EQ(listings() - beforeFuture, 1u);
    std::ofstream(big + "Now.png") << "n";
    EXPECT_EQ(platform::resolvePath(big + "NOW.png"), big + "Now.png");
    EXPECT_EQ(listings() - beforeFuture, 2u);
}

// A game that writes into a folder while it reads names in another case there: its own writes, renames
// and removals are entered in the kept names, so the folder is listed once, and the names are right.
TEST_F(FolderNames, TheProgramsOwnWritesKeepTheListing) {
    ScopedGameFolder game(root_);
    for (int i = 0; i < 3000; ++i) write("Big/file" + std::to_string(i) + ".txt", "x");
    write("Big/Config.txt", "c");
    ageFolder("Big");
    std::string bytes;
    const std::uint64_t start = listings();
    for (int frame = 0; frame < 20; ++frame) {
        const std::string k = std::to_string(frame);
        ASSERT_TRUE(platform::writeFileInGameFolder("Big/New" + k + ".txt", k));
        ASSERT_TRUE(platform::appendFileInGameFolder("Big/Log.txt", k));
        for (int read = 0; read < 3; ++read) {
            EXPECT_TRUE(platform::readFileInGameFolder("Big/CONFIG.TXT", bytes));
            EXPECT_EQ(bytes, "c");
        }
        EXPECT_TRUE(platform::readFileInGameFolder("Big/NEW" + k + ".TXT", bytes));
        EXPECT_EQ(bytes, k);
        EXPECT_FALSE(platform::existsInGameFolder("Big/Missing.png"));
        if (frame % 5 == 4) {
            EXPECT_EQ(platform::renameNoReplace("Big/New" + k + ".txt", "Big/Moved" + k + ".txt"),
                      platform::RenameResult::Done);
            EXPECT_FALSE(platform::existsInGameFolder("Big/new" + k + ".TXT"));
            EXPECT_TRUE(platform::existsInGameFolder("Big/MOVED" + k + ".txt"));
            ASSERT_TRUE(platform::removeFileInGameFolder("Big/Moved" + k + ".txt"));
            EXPECT_FALSE(platform::existsInGameFolder("Big/MOVED" + k + ".txt"));
            ASSERT_TRUE(platform::makeDirectoryInGameFolder("Big/Sub" + k));
            EXPECT_TRUE(platform::directoryExists("Big/SUB" + k));
        }
    }
    EXPECT_TRUE(platform::fileExists("Big/LOG.TXT"));
    EXPECT_EQ(listings() - start, 1u);

    // A change from outside is still seen, also when one of the program's own comes after it.
    std::ofstream(root_ + "Big/Outside.txt") << "o";
    ASSERT_TRUE(platform::writeFileInGameFolder("Big/Own.txt", "w"));
    EXPECT_TRUE(platform::fileExists("Big/OUTSIDE.txt"));
    EXPECT_TRUE(platform::fileExists("Big/own.TXT"));
    // Listed again, and once more when the listing was made within the tick of the change.
    EXPECT_GE(listings() - start, 2u);
    EXPECT_LE(listings() - start, 3u);
}

// A folder whose names pass the bound keeps their hashes and positions: a name in another case, or a
// missing one, is found without listing the folder again until it changes.
TEST_F(FolderNames, AFolderPastTheBoundIsListedOncePerChange) {
    ScopedGameFolder game(root_);
    platform::setFolderNamesBoundForTests(4096);
    struct BoundBack {
        ~BoundBack() { platform::setFolderNamesBoundForTests(0); }
    } boundBack;
    const std::string tail(60, 'n');
    for (int i = 0; i < 300; ++i) write("Pics/Picture" + std::to_string(i) + tail + ".png", "p");
    write("Pics/dup.png", "lower");
    write("Pics/DUP.PNG", "upper");
    ageFolder("Pics");
    std::string bytes;
    const std::uint64_t start = listings();
    for (int k = 0; k < 3; ++k) {
        for (int i : {0, 7, 150, 299}) {
            const std::string asked = "Pics/PICTURE" + std::to_string(i) + tail + ".PNG";
            EXPECT_EQ(platform::resolvePathInGameFolder(asked),
                      root_ + "Pics/Picture" + std::to_string(i) + tail + ".png");
        }
        EXPECT_TRUE(platform::readFileInGameFolder("Pics/Dup.Png", bytes));
        EXPECT_EQ(bytes, "upper");  // the first in byte order
        EXPECT_FALSE(platform::existsInGameFolder("Pics/missing.png"));
    }
    EXPECT_EQ(listings() - start, 1u);

    // The program's own new file is kept by name; a removal lists the folder again, once.
    ASSERT_TRUE(platform::writeFileInGameFolder("Pics/Written.png", "w"));
    EXPECT_TRUE(platform::readFileInGameFolder("Pics/WRITTEN.PNG", bytes));
    EXPECT_EQ(bytes, "w");
    EXPECT_EQ(listings() - start, 1u);
    ASSERT_TRUE(platform::removeFileInGameFolder("Pics/DUP.PNG"));
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(platform::readFileInGameFolder("Pics/Dup.Png", bytes));
        EXPECT_EQ(bytes, "lower");
    }
    EXPECT_EQ(listings() - start, 2u);
}

// Changes made by the program itself are seen even when the folder's time does not move (two changes
// within one tick of the file system's clock): each is put back to the old time here to show it.
TEST_F(FolderNames, TheProgramsOwnChangesAreSeenAtOnce) {
    ScopedGameFolder game(root_);
    write("Data/one.txt", "1");
    ageFolder("Data");
    EXPECT_FALSE(platform::fileExists("data/NEW.txt"));

    ASSERT_TRUE(platform::writeFileInGameFolder("Data/New.txt", "n"));
    ageFolder("Data");
    EXPECT_TRUE(platform::fileExists("data/NEW.txt"));
    std::string bytes;
    EXPECT_TRUE(platform::readFileInGameFolder("DATA/new.TXT", bytes));
    EXPECT_EQ(bytes, "n");

    EXPECT_EQ(platform::renameNoReplace("Data/New.txt", "Data/Moved.txt"), platform::RenameResult::Done);
    ageFolder("Data");
    EXPECT_FALSE(platform::existsInGameFolder("data/new.TXT"));
    EXPECT_TRUE(platform::existsInGameFolder("data/MOVED.txt"));

    ASSERT_TRUE(platform::removeFileInGameFolder("Data/Moved.txt"));
    ageFolder("Data");
    EXPECT_FALSE(platform::existsInGameFolder("data/MOVED.txt"));

    ASSERT_TRUE(platform::makeDirectoryInGameFolder("Data/Sub"));
    ageFolder("Data");
    EXPECT_TRUE(platform::directoryExists("DATA/SUB"));
    ASSERT_TRUE(platform::appendFileInGameFolder("Data/Log.txt", "l"));
    ageFolder("Data");
    EXPECT_TRUE(platform::fileExists("data/LOG.TXT"));
}

}  // namespace
