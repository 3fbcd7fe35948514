// The guard of the command fuzz target: it reports what this process does outside the game folder and
// nothing that other processes on the machine do there, and the folders of ended runs are removed.
#include "support/guarded_game_folder.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Lists a folder (and reads nothing else) in this process.
void listFolder(const std::string& path) {
    if (DIR* dir = ::opendir(path.c_str())) {
        while (::readdir(dir) != nullptr) {
        }
        ::closedir(dir);
    }
}

TEST(GuardedGameFolder, ReportsOwnAccessesOutsideAndNotThoseOfOtherProcesses) {
    GuardedGameFolder folder{GameFolderPlan()};
    ASSERT_TRUE(folder.ok());
    folder.arm();
    if (!folder.seesOnlyOwnAccesses()) GTEST_SKIP() << "fanotify is not available here";
    const std::string outside = folder.root() + "/outside";
    // Another process lists the folder and reads the bait, as a file indexer or a cleaner might.
    const std::string other = "ls -la '" + outside + "' '" + folder.root() + "' > /dev/null && cat '" + outside +
                              "/bait.txt' > /dev/null";
    ASSERT_EQ(std::system(other.c_str()), 0);
    EXPECT_EQ(folder.outsideTouches(), "");

    // This process's own listing of the folder that holds the game is the runtime's archive lookup.
    listFolder(folder.root());
    EXPECT_EQ(folder.outsideTouches(), "");

    listFolder(outside);
    const std::string listed = folder.outsideTouches();
    EXPECT_NE(listed.find(outside), std::string::npos) << listed;

    std::string bait;
    std::ifstream(outside + "/bait.txt") >> bait;
    const std::string read = folder.outsideTouches();
    EXPECT_NE(read.find(outside + "/bait.txt"), std::string::npos) << read;
}

TEST(GuardedGameFolder, RemovesOnlyTheFoldersOfEndedProcesses) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const fs::path temp = fs::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const fs::path stale = temp / ("quorvel_guarded_" + std::to_string(child) + "_test" + tag);
    const fs::path live = temp / ("quorvel_guarded_" + std::to_string(::getppid()) + "_test" + tag);
    const fs::path unnamed = temp / ("quorvel_guarded_x_test" + tag);
    const fs::path target = temp / ("quorvel_guard_target_test" + tag);
    const fs::path link = temp / ("quorvel_guarded_" + std::to_string(child) + "_link" + tag);
    for (const fs::path& folder : {stale / "outside", live, unnamed, target}) fs::create_directories(folder);
    std::ofstream(stale / "outside" / "bait.txt") << "bait";
    fs::create_directory_symlink(target, link);

    EXPECT_GE(removeStaleGuardedFolders(), 1);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(unnamed));
    // A link named like a stale folder is not followed, nor removed with what it names.
    EXPECT_TRUE(fs::exists(target));

    std::error_code ignored;
    for (const fs::path& path : {stale, live, unnamed, target, link}) fs::remove_all(path, ignored);
}

}  // namespace
