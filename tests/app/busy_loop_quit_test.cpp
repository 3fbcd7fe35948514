// A game caught in an endless loop of costly commands still quits: the program itself runs headless on
// a game whose opening event loops forever, gets SIGTERM once the loop runs, and leaves through its
// normal shutdown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../data/scratch_folder.h"
#include "platform/files.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Only a guard against a program that never ends; the test never measures how fast it quits.
constexpr auto kDeadlockGuard = std::chrono::seconds(60);

std::string fileText(const std::string& path) {
    std::string bytes;
    return platform::readFile(path, bytes) ? bytes : std::string();
}

// Starts the program on the game folder, headless, with no frame limit of its own; its output goes to
// files in the folder. -1 when it could not be started.
pid_t startProgram(const ScratchFolder& game) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("SDL_VIDEODRIVER=", 0) == 0 || text.rfind("SDL_AUDIODRIVER=", 0) == 0 ||
            text.rfind("QUORVEL_FRAMES=", 0) == 0)
            continue;
        environment.push_back(text);
    }
    environment.insert(environment.end(),
                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "QUORVEL_FRAMES=2000000000"});
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = QUORVEL_PROGRAM;
    std::string folder = game.path();
    std::vector<char*> argv = {program.data(), folder.data(), nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string out = game / "program-output.txt";
    const std::string err = game / "program-errors.txt";
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // SIGTERM reaches the program with its default disposition, whatever this process does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int failed = posix_spawn(&child, program.c_str(), &files, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return failed == 0 ? child : -1;
}

// Reaps the child; false (after killing it) when it has not ended within the guard.
bool waitForExit(pid_t child, int* status) {
    const auto deadline = Clock::now() + kDeadlockGuard;
    while (Clock::now() < deadline) {
        if (waitpid(child, status, WNOHANG) == child) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return false;
}

// Each pass copies a file in the game folder (the sign that the loop runs) and captures the screen
// for a transition; neither reports, so nothing but the frame loop looks at the window's messages.
TEST(BusyLoopQuit, AGameLoopingOverACostlyCommandQuitsOnSigterm) {
    ScratchFolder game;
    game.write("marker.txt", "looping");
    EventListBuilder opening;
    opening.add(170).in();
    opening.add(10001, {18}, {"marker.txt>>looping.txt"});
    opening.add(161).out();
    opening.add(498);
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));

    const pid_t child = startProgram(game);
    ASSERT_GT(child, 0);
    const std::string marker = game / "looping.txt";
    int status = 0;
    bool ended = false;
    for (const auto deadline = Clock::now() + kDeadlockGuard; Clock::now() < deadline;) {
        if (access(marker.c_str(), F_OK) == 0) break;
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(ended) << "the program ended before looping: " << fileText(game / "program-errors.txt");
    if (access(marker.c_str(), F_OK) != 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the loop never began";
    }

    kill(child, SIGTERM);
    ASSERT_TRUE(waitForExit(child, &status)) << "the program did not quit on SIGTERM";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << fileText(game / "program-errors.txt");
    // The normal end of a headless run, after the frame loop saw the request.
    EXPECT_NE(fileText(game / "program-output.txt").find("frames headless"), std::string::npos);
    EXPECT_EQ(fileText(game / "Game_ErrorLog.txt"), "");
}

}  // namespace
