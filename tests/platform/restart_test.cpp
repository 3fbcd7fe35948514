#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "platform/window.h"

namespace {

constexpr const char* MarkerVariable = "QUORVEL_RESTART_MARKER";

}  // namespace

TEST(PlatformRestart, FailsWithoutRememberedArguments) {
    platform::rememberProgramArguments(0, nullptr, 1);
    EXPECT_EQ(platform::restartProgram(), -1);
}

// Runs only inside the restarted process of the test below: records its current folder, the game
// folder it keeps from the folder handed over and the path it was told, and its arguments, one a line.
TEST(PlatformRestart, RestartedProcessWritesMarker) {
    const char* marker = std::getenv(MarkerVariable);
    if (!marker) GTEST_SKIP() << "only runs when restarted by StartsWithTheKeptGameFolderAndItsTokens";
    std::string commandLine;
    ASSERT_TRUE(platform::readFile("/proc/self/cmdline", commandLine));
    const std::string handOver = commandLine.substr(commandLine.find('\0') + 1);
    std::string path;
    const bool kept = platform::setGameFolderHandedOver(handOver.c_str(), path) == platform::HandOver::Kept;
    std::replace(commandLine.begin(), commandLine.end(), '\0', '\n');
    std::ofstream(marker) << platform::currentFolder() << '\n'
                          << (kept ? platform::gameFolder() : "not kept") << '\n'
                          << path << '\n'
                          << commandLine;
}

// The program is started from one folder with its game folder as argument, plays, and restarts after
// the game folder was renamed away and another folder put at its path: the new process starts in "/",
// handed the game folder where it now lies by its descriptor, with the path as the run knew it and the
// same tokens; the folder at the old path and the folder started from are never its game folder, nor
// its current folder.
TEST(PlatformRestart, StartsWithTheKeptGameFolderAndItsTokens) {
    char pattern[] = "/tmp/quorvel-restart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = std::filesystem::canonical(pattern).string();
    const std::string marker = root + "/marker";
    ASSERT_EQ(mkdir((root + "/game").c_str(), 0755), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The arguments select the marker test in the new process.
        setenv(MarkerVariable, marker.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (chdir(root.c_str()) != 0) _exit(90);
        std::string program = "test_platform";
        std::string folder = "game";
        std::string filter = "--gtest_filter=PlatformRestart.RestartedProcessWritesMarker";
        char* argv[] = {program.data(), folder.data(), filter.data(), nullptr};
        if (!platform::setGameFolder(folder)) _exit(91);
        platform::rememberProgramArguments(3, argv, 2);
        if (platform::startUp() != 0) _exit(92);
        if (rename((root + "/game").c_str(), (root + "/moved").c_str()) != 0) _exit(93);
        if (mkdir((root + "/game").c_str(), 0755) != 0) _exit(94);
        platform::restartProgram();
        _exit(95);  // only reached when the restart failed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string startedIn, gameFolder, path, program, handOver, filter;
    std::ifstream lines(marker);
    std::getline(lines, startedIn);
    std::getline(lines, gameFolder);
    std::getline(lines, path);
    std::getline(lines, program);
    std::getline(lines, handOver);
    std::getline(lines, filter);
    EXPECT_EQ(startedIn, "/");
    EXPECT_EQ(gameFolder, root + "/moved/");
    EXPECT_EQ(path, root + "/game");
    EXPECT_EQ(program, "test_platform");
    EXPECT_TRUE(platform::isGameFolderHandOverArgument(handOver)) << handOver;
    EXPECT_EQ(filter, "--gtest_filter=PlatformRestart.RestartedProcessWritesMarker");
    std::filesystem::remove_all(root);
}
