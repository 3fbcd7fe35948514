// The case-insensitive lookup keeps each folder's names: a name missing from a folder costs no listing
// once the folder has been listed, and the names are listed again when the folder changes, by another
// program (its modification time) or by this one (within the same clock tick too). The folders here
// are given an old time, as a folder that nobody has touched for a while has.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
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

    // Another program adds a name: the folder's time moves and the names are listed again, at each
    // lookup while the folder may still be changing within the same clock tick, and kept once it has
    // been still for a while.
    std::ofstream(big + "Added.png") << "a";
    EXPECT_EQ(platform::resolvePath(big + "added.PNG"), big + "Added.png");
    EXPECT_EQ(platform::resolvePath(big + "missing.png"), big + "missing.png");
    EXPECT_EQ(listings() - start, 3u);
    ageFolder("Big");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(platform::resolvePath(big + "ADDED.png"), big + "Added.png");
    EXPECT_EQ(listings() - start, 4u);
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
