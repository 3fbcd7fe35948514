// The guard of the command fuzz target: it reports what this process does outside the game folder and
// nothing that other processes on the machine do there, and the folders of ended runs are removed while
// those in use stay.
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

// A folder is removed when its lock can be taken, whatever process ID its name carries: a folder of a
// live process stays although its name names no live process here (as one of a process in another pid
// namespace would), and goes once that process has ended; a folder named after a live process here
// whose lock is free (left by an ended process of another namespace) goes.
TEST(GuardedGameFolder, RemovesOnlyTheFoldersWhoseProcessHasEnded) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Claims a folder, says where, and ends when told, leaving the folder behind as a killed run does.
        ::close(toParent[0]);
        ::close(toChild[1]);
        const auto* claimed = new ClaimedTempFolder("quorvel_guarded_0_");
        const std::string path = claimed->path() + "\n";
        if (::write(toParent[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(1);
        char end = 0;
        while (::read(toChild[0], &end, 1) > 0) {
        }
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::close(toParent[1]);
    ::close(toChild[0]);
    std::string line;
    for (char c = 0; line.find('\n') == std::string::npos && ::read(toParent[0], &c, 1) == 1;) line += c;
    ::close(toParent[0]);
    const fs::path inUse = line.substr(0, line.find('\n'));
    ASSERT_TRUE(fs::is_directory(inUse)) << line;

    const fs::path temp = fs::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const fs::path stale = temp / ("quorvel_guarded_" + std::to_string(::getppid()) + "_test" + tag);
    const fs::path unlocked = temp / ("quorvel_guarded_1_nolock" + tag);
    const fs::path unnamed = temp / ("quorvel_guarde_1_test" + tag);
    const fs::path target = temp / ("quorvel_guard_target_test" + tag);
    const fs::path link = temp / ("quorvel_guarded_1_link" + tag);
    for (const fs::path& folder : {stale / "outside", unlocked, unnamed, target}) fs::create_directories(folder);
    for (const fs::path& folder : {stale, unnamed, target}) std::ofstream(folder / kClaimLockName) << "";
    std::ofstream(stale / "outside" / "bait.txt") << "bait";
    fs::create_directory_symlink(target, link);

    EXPECT_GE(removeStaleGuardedFolders(), 1);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(inUse));
    // One whose lock file is not there yet is being claimed.
    EXPECT_TRUE(fs::exists(unlocked));
    EXPECT_TRUE(fs::exists(unnamed));
    // A link named like a guarded folder is not followed, nor removed with what it names.
    EXPECT_TRUE(fs::exists(target));

    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(removeStaleGuardedFolders(), 1);
    EXPECT_FALSE(fs::exists(inUse));

    std::error_code ignored;
    for (const fs::path& path : {stale, unlocked, unnamed, target, link, inUse}) fs::remove_all(path, ignored);
}

}  // namespace
