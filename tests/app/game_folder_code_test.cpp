// Nothing in the game folder is ever loaded or run as code. A game folder holds shared objects named
// like libraries that the dynamic loader, SDL, the graphics stack and the sound libraries look up by
// name, and programs named like those the desktop libraries start ("dbus-launch", "xdg-open"); each
// writes a marker when it is loaded or run. The program plays it from another folder with an empty
// entry in LD_LIBRARY_PATH and in PATH, headless and in a window under a virtual X server; the game
// draws a text, plays sounds and restarts itself. No marker is ever written, and the program's current
// folder is "/", before the restart and after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/event_builder.h"
#include "support/midi_fixtures.h"
#include "support/runtime_harness.h"
#include "support/sound_fixtures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int32_t kDone = 2000000;
constexpr int32_t kString = 3000000;
constexpr int32_t StringOperation(int operation) {
    return operation << 8;  // the source is the command's own text
}

// Libraries looked up by name: by SDL (udev, X11, GL, sound servers), the graphics stack and the
// dynamic loader itself when it starts the program again (the program's own libraries).
const char* const kLibraries[] = {
    "libudev.so.1",     "libGL.so.1",    "libGLX.so.0",      "libEGL.so.1",
    "libX11.so.6",      "libXext.so.6",  "libxcb.so.1",      "libdbus-1.so.3",
    "libasound.so.2",   "libpulse.so.0", "libSDL2-2.0.so.0", "libfluidsynth.so.3",
    "libfreetype.so.6", "libdrm.so.2",   "libgbm.so.1",      "libvulkan.so.1"};
const char* const kPrograms[] = {"dbus-launch", "xdg-open"};

// The game. Each run draws a text picture (fonts are made), plays a sound effect and a MIDI tune, and
// reads "restarted.txt": missing, it writes "first.txt", waits for the test's "go.txt", writes
// "restarted.txt" and restarts itself; there, it writes "running.txt".
GameFolderPlan restartingGame() {
    EventListBuilder e;
    e.add(150, {0x20, 1, 0, 1, 1, 1, 255, 16, 12, 100, 0, 0, 0x646464}, {"quorvel"});
    e.add(140, {2 << 4, 0});  // SE row 0
    e.add(140, {0, 0});       // BGM row 0
    e.add(180, {2});          // the picture is drawn
    e.add(122, {kString + 1, StringOperation(5), 0}, {"restarted.txt"});
    e.add(112, {1, static_cast<int32_t>(kString + 1)}, {"<NoFile>"});
    e.add(401, {1}).in();
    e.add(122, {kString + 2, StringOperation(0), 0}, {"first"});
    e.add(122, {kString + 2, StringOperation(6), 0}, {"first.txt"});
    e.add(170).in();
    e.add(122, {kString + 3, StringOperation(5), 0}, {"go.txt"});
    e.add(112, {1, static_cast<int32_t>(kString + 3)}, {"<NoFile>"});
    e.add(401, {1}).in().add(180, {1}).out();
    e.add(420, {0}).in().add(171).out();
    e.add(499).out();
    e.add(498);
    e.add(122, {kString + 2, StringOperation(6), 0}, {"restarted.txt"});
    e.add(10001, {14}, {""});  // the system command's restart
    e.out();
    e.add(420, {0}).in();
    e.add(122, {kString + 2, StringOperation(0), 0}, {"second"});
    e.add(122, {kString + 2, StringOperation(6), 0}, {"running.txt"});
    e.out();
    e.add(499);
    e.add(121, {kDone, 1, 0, 0});
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(e.build()));
    plan.soundLists[0] = {"BGM/tune.mid"};
    plan.soundLists[2] = {"SE/beep.wav"};
    return plan;
}

bool waitForFile(const std::string& path, pid_t program) {
    // A guard of two minutes against a program that never gets there, not a measure of its pace.
    for (int wait = 0; wait < 2400; ++wait) {
        if (fs::exists(path)) return true;
        siginfo_t ended{};
        // Told without reaping it: the caller reaps it.
        if (waitid(P_PID, static_cast<id_t>(program), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A virtual X server of its own, on the display number it chose itself (-displayfd); none (display
// empty) when Xvfb is missing or does not start.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

class GameFolderCode : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-code-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = fs::canonical(pattern).string() + "/";
        game_ = root_ + "game/";
        markers_ = root_ + "markers/";
        for (const char* folder : {"start", "markers", "bin"}) fs::create_directory(root_ + folder);
        ASSERT_TRUE(writeGameFolder(game_, restartingGame()));
        fs::create_directories(game_ + "Data/BGM");
        fs::create_directories(game_ + "Data/SE");
        std::ofstream(game_ + "Data/BGM/tune.mid", std::ios::binary) << buildMidiFile({{0, 480 * 64, 69}});
        std::ofstream(game_ + "Data/SE/beep.wav", std::ios::binary)
            << encodeFloatWav(std::vector<float>(9600, 0.1f), 48000);
        // A shared object whose constructor leaves a marker, built here with the system's compiler.
        std::ofstream(root_ + "marker.c") << "#include <stdio.h>\n"
                                             "__attribute__((constructor)) static void loaded(void) {\n"
                                             "    FILE* f = fopen(\""
                                          << markers_ << "library-loaded\", \"a\");\n"
                                          << "    if (f) { fputs(\"loaded\\n\", f); fclose(f); }\n}\n";
        const std::string build =
            "cc -shared -fPIC -o '" + root_ + "marker.so' '" + root_ + "marker.c' 2>/dev/null";
        if (std::system(build.c_str()) != 0) GTEST_SKIP() << "no C compiler to build the marker library";
        for (const char* library : kLibraries) fs::copy_file(root_ + "marker.so", game_ + library);
        for (const char* program : kPrograms) {
            std::ofstream(game_ + program)
                << "#!/bin/sh\necho \"$0 $*\" >> '" << markers_ << "program-ran'\n";
            ASSERT_EQ(chmod((game_ + program).c_str(), 0755), 0);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Plays the game from the folder "start" beside it, by a relative path, with an empty entry first in
    // LD_LIBRARY_PATH and in PATH (whose only other folder is empty, so that no program of the system
    // is started either), without a session bus (so that the desktop libraries would start one), and
    // with the display given ("" headless). The game restarts itself; what went wrong is added to the
    // test's failures.
    void play(const std::string& display) {
        std::vector<std::string> variables = {"LD_LIBRARY_PATH=:/nonexistent", "PATH=:" + root_ + "bin",
                                              "SDL_AUDIODRIVER=dummy", "QUORVEL_FRAMES=100000000",
                                              "LC_ALL=C.UTF-8"};
        variables.push_back(display.empty() ? "SDL_VIDEODRIVER=dummy" : "DISPLAY=" + display);
        // The leak check of a sanitizer build cannot stop the graphics driver's threads at the end.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        if (!display.empty())
            variables.push_back(std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") +
                                ":detect_leaks=0");
        for (char** at = environ; *at != nullptr; ++at) {
            const std::string variable(*at);
            const std::string name = variable.substr(0, variable.find('='));
            if (name != "LD_LIBRARY_PATH" && name != "PATH" && name != "SDL_AUDIODRIVER" &&
                name != "SDL_VIDEODRIVER" && name != "QUORVEL_FRAMES" && name != "LC_ALL" &&
                name != "DISPLAY" && name != "DBUS_SESSION_BUS_ADDRESS" && name != "LD_PRELOAD" &&
                (name != "ASAN_OPTIONS" || display.empty())) {
                variables.push_back(variable);
            }
        }
        std::vector<char*> environment;
        for (std::string& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);
        const std::string output = root_ + "program-output.txt";
        const pid_t program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || chdir((root_ + "start").c_str()) != 0) _exit(99);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            char* argv[] = {const_cast<char*>(QUORVEL_PROGRAM), const_cast<char*>("../game"), nullptr};
            execve(QUORVEL_PROGRAM, argv, environment.data());
            _exit(98);
        }
        const std::string procFolder = "/proc/" + std::to_string(program) + "/";
        const auto currentFolder = [&] {
            std::error_code ignored;
            return fs::read_symlink(procFolder + "cwd", ignored).string();
        };
        bool ran = waitForFile(game_ + "first.txt", program);
        EXPECT_TRUE(ran) << "the game did not start\n" << fileText(output);
        if (ran) {
            EXPECT_EQ(currentFolder(), "/");
            std::ofstream(game_ + "go.txt") << "go";
            ran = waitForFile(game_ + "running.txt", program);
            EXPECT_TRUE(ran) << "the game did not start again\n" << fileText(output);
        }
        if (ran) {
            EXPECT_EQ(currentFolder(), "/");
            EXPECT_NE(fileText(procFolder + "cmdline").find("--quorvel-kept-game-folder="),
                      std::string::npos);
            if (!display.empty()) {
                // The window is X11's: SDL's X11 video was started, after the restart too.
                EXPECT_NE(fileText(procFolder + "maps").find("libX11.so"), std::string::npos)
                    << fileText(output);
            }
        }
        kill(program, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(program, &status, 0), program);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << fileText(output);
        std::vector<std::string> markers;
        for (const auto& entry : fs::directory_iterator(markers_))
            markers.push_back(entry.path().filename().string() + ": " +
                              fileText(entry.path().string()).substr(0, 200));
        EXPECT_TRUE(markers.empty()) << ::testing::PrintToString(markers);
    }

    std::string root_, game_, markers_;
};

TEST_F(GameFolderCode, NothingOfTheGameFolderRunsHeadless) {
    play("");
}

TEST_F(GameFolderCode, NothingOfTheGameFolderRunsInAWindow) {
    const VirtualDisplay display;
    if (display.display().empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    play(display.display());
}

}  // namespace
