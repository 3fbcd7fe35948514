// A display that is named but cannot be used is the same as no display: the program itself, with
// DISPLAY naming an X display that no server serves, says once that it runs headless and ends by itself
// after its headless frames.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "data/scratch_folder.h"
#include "support/runtime_harness.h"

namespace {

// Whether an X server listens for the display number (a socket file, or the abstract socket that
// servers also open).
bool displayServed(int number) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (access(socket.c_str(), F_OK) == 0) return true;
    if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) return true;
    std::ifstream sockets("/proc/net/unix");
    const std::string listing((std::istreambuf_iterator<char>(sockets)), std::istreambuf_iterator<char>());
    return listing.find("@" + socket + "\n") != std::string::npos;
}

TEST(UnusableDisplay, ADisplayWithoutAServerRunsHeadlessAndEndsByItself) {
    int number = 500;
    while (number < 600 && displayServed(number)) ++number;
    ASSERT_LT(number, 600);
    ScratchFolder game;
    ASSERT_TRUE(writeGameFolder(game.path(), GameFolderPlan{}));
    const std::string outputPath = game / "program-output.txt";

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) _exit(99);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QUORVEL_FRAMES", "3", 1);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        // What the system libraries keep while SDL looks for a display is not the program's to free.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        alarm(120);  // a guard against a program that never ends, not a measure
        execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, game.path().c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(outputPath);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    const size_t said = output.find("running headless");
    EXPECT_NE(said, std::string::npos) << output;
    EXPECT_EQ(output.find("running headless", said + 1), std::string::npos) << output;
    EXPECT_NE(output.find("ran 3 frames headless"), std::string::npos) << output;
}

}  // namespace
