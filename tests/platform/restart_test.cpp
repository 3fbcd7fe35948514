#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window.h"

namespace {

constexpr const char* MarkerVariable = "QUORVEL_RESTART_MARKER";

}  // namespace

TEST(PlatformRestart, FailsWithoutRememberedArguments) {
    platform::rememberProgramArguments(0, nullptr);
    EXPECT_EQ(platform::restartProgram(), -1);
}

// Runs only inside the restarted process of the test below: records the folder it started in.
TEST(PlatformRestart, RestartedProcessWritesMarker) {
    const char* marker = std::getenv(MarkerVariable);
    if (!marker) GTEST_SKIP() << "only runs when restarted by ReExecutesWithArgumentsFromTheStartFolder";
    char folder[PATH_MAX];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    std::ofstream(marker) << folder;
}

TEST(PlatformRestart, ReExecutesWithArgumentsFromTheStartFolder) {
    char pattern[] = "/tmp/quorvel-restart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = std::filesystem::canonical(pattern).string();
    const std::string marker = root + "/marker";
    const std::string gameFolder = root + "/game";
    ASSERT_EQ(mkdir(gameFolder.c_str(), 0755), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program is started from `root`, enters its game folder, then restarts itself; the
        // arguments select the marker test in the new process.
        setenv(MarkerVariable, marker.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (chdir(root.c_str()) != 0) _exit(90);
        std::string program = "test_platform";
        std::string filter = "--gtest_filter=PlatformRestart.RestartedProcessWritesMarker";
        char* argv[] = {program.data(), filter.data(), nullptr};
        platform::rememberProgramArguments(2, argv);
        if (chdir(gameFolder.c_str()) != 0) _exit(91);
        if (platform::startUp() != 0) _exit(92);
        platform::restartProgram();
        _exit(93);  // only reached when the restart failed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string startedIn;
    std::ifstream(marker) >> startedIn;
    EXPECT_EQ(startedIn, root);
    std::filesystem::remove_all(root);
}
