#include "support/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/files/files.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Only a guard against a program that never ends.
constexpr std::chrono::seconds kExitGuard{60};

// Starts the program on the game folder, headless, with further environment entries ("NAME=value");
// SIGTERM reaches it with its default disposition. -1 when it could not be started.
pid_t startProgramHeadless(const std::string& program, const std::string& folder,
                           const std::vector<std::string>& extraEnvironment = {}) {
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
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string programPath = program;
    std::string folderPath = folder;
    std::vector<char*> argv = {programPath.data(), folderPath.data(), nullptr};

    const std::string out = folder + "/program-output.txt";
    const std::string err = folder + "/program-errors.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int failed =
        posix_spawn(&child, programPath.c_str(), &files, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return failed == 0 ? child : -1;
}

// Reaps the child; false (after killing it) when it has not ended within the guard.
bool waitForExit(pid_t child, int* status) {
    const auto deadline = Clock::now() + kExitGuard;
    while (Clock::now() < deadline) {
        if (waitpid(child, status, WNOHANG) == child) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return false;
}

// Waits until the file exists while the child runs. False when the child ended first, or when neither
// happened within the guard (then the child is killed); either way the child is reaped.
bool waitForFileWhileRunning(pid_t child, const std::string& path) {
    int status = 0;
    for (const auto deadline = Clock::now() + kExitGuard; Clock::now() < deadline;) {
        if (access(path.c_str(), F_OK) == 0) return true;
        if (waitpid(child, &status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

// Whether a descriptor the child holds on the file stands at an offset in [from, to).
bool readingWithin(pid_t child, const std::filesystem::path& file, long long from, long long to) {
    const std::string process = "/proc/" + std::to_string(child);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) != file || linkError) continue;
        std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
        std::string key;
        long long position = 0;
        while (info >> key) {
            if (key == "pos:") {
                if (info >> position && position >= from && position < to) return true;
                break;
            }
        }
    }
    return false;
}

// Waits until the child reads the file within [from, to). False when the child ended first, or when
// neither happened within the guard (then the child is killed); either way the child is reaped.
bool waitForReadWhileRunning(pid_t child, const std::filesystem::path& file, long long from, long long to) {
    int status = 0;
    for (const auto deadline = Clock::now() + kExitGuard; Clock::now() < deadline;) {
        if (readingWithin(child, file, from, to)) return true;
        if (waitpid(child, &status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

// The bytes the process has read so far, from every file and descriptor (rchar of /proc/<pid>/io); the
// entry stays until the process is reaped. -1 when the system does not tell.
long long bytesReadBy(pid_t child) {
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// Waits until the child has ended without reaping it. False when it has not ended within the guard.
bool waitForEndUnreaped(pid_t child) {
    for (const auto deadline = Clock::now() + kExitGuard; Clock::now() < deadline;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Sends SIGTERM and reaps the child: empty when it ended through its normal shutdown. With
// `readAfterSignal`, the child is stopped while its reads are counted, so that none falls between the
// count and the signal, and counted again once it has ended.
std::string terminateAndReap(pid_t child, const std::string& gameFolder, long long* readAfterSignal) {
    const std::string errors = gameFolder + "/program-errors.txt";
    int status = 0;
    long long before = -1;
    if (readAfterSignal != nullptr) {
        *readAfterSignal = -1;
        kill(child, SIGSTOP);
        if (waitpid(child, &status, WUNTRACED) != child) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "the program could not be stopped";
        }
        if (!WIFSTOPPED(status)) return "the program ended before the signal";
        before = bytesReadBy(child);
    }
    kill(child, SIGTERM);
    if (readAfterSignal != nullptr) {
        kill(child, SIGCONT);
        if (!waitForEndUnreaped(child)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "the program did not quit on SIGTERM";
        }
        const long long after = bytesReadBy(child);
        if (before >= 0 && after >= 0) *readAfterSignal = after - before;
    }
    const bool ended = waitForExit(child, &status);
    if (!ended) return "the program did not quit on SIGTERM";
    if (!WIFEXITED(status))
        return std::string("ended by signal ")
            .append(std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0));
    if (WEXITSTATUS(status) != 0)
        return std::string("exit status ")
            .append(std::to_string(WEXITSTATUS(status)))
            .append(": ")
            .append(programFileText(errors));
    // The normal end of a headless run, after the frame loop saw the request.
    if (programFileText(gameFolder + "/program-output.txt").find("frames headless") == std::string::npos)
        return "no closing line of a headless run";
    return std::string();
}

}  // namespace

std::string runUntilFileThenTerminate(const std::string& program, const std::string& gameFolder,
                                      const std::string& filePath) {
    const std::string errors = gameFolder + "/program-errors.txt";
    const pid_t child = startProgramHeadless(program, gameFolder);
    if (child < 0) return "the program could not be started";
    if (!waitForFileWhileRunning(child, filePath))
        return std::string("the game never wrote ")
            .append(filePath)
            .append(": ")
            .append(programFileText(errors));
    return terminateAndReap(child, gameFolder, nullptr);
}

std::string runUntilFileReadThenTerminate(const std::string& program, const std::string& gameFolder,
                                          const std::string& filePath, long long from, long long to,
                                          long long* readAfterSignal,
                                          const std::vector<std::string>& environment) {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(filePath, ec);
    if (ec) return "no file " + filePath;
    const pid_t child = startProgramHeadless(program, gameFolder, environment);
    if (child < 0) return "the program could not be started";
    if (!waitForReadWhileRunning(child, file, from, to))
        return std::string("the program never read ")
            .append(filePath)
            .append(": ")
            .append(programFileText(gameFolder + "/program-errors.txt"));
    return terminateAndReap(child, gameFolder, readAfterSignal);
}

std::string programFileText(const std::string& path) {
    std::string bytes;
    return platform::readFile(path, bytes) ? bytes : std::string();
}
