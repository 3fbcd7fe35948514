#pragma once
// Runs the program itself on a game folder and tells how it ended and the most memory it held. Run with
// too little address space for a careless read, any allocation past the limit fails, so what the
// program ends with shows whether it stayed within it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

struct ProgramOutcome {
    int status = -1;          // the wait status
    long long peakBytes = 0;  // the peak resident size of the process
    std::string output;
};

struct ProgramOptions {
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    rlim_t fileSizeLimit = RLIM_INFINITY;  // the largest file the program may write (RLIMIT_FSIZE)
    int frames = 30;                       // headless frames before the program stops by itself
    const char* language = "ja_JP.UTF-8";  // LC_ALL; null leaves the environment's
    unsigned guardSeconds = 0;             // SIGALRM ends a program still running then (0: no guard)
};

// Runs the program on the folder headless, with the options; its output goes to outputPath and is
// returned with the wait status and the peak resident size.
inline ProgramOutcome runProgram(const std::string& folder, const std::string& outputPath,
                                 const ProgramOptions& options) {
    ProgramOutcome outcome;
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
        const rlimit fileSize{options.fileSizeLimit, options.fileSizeLimit};
        FILE* out = std::fopen(outputPath.c_str(), "w");
        if (out == nullptr || setrlimit(RLIMIT_AS, &limit) != 0) _exit(99);
        if (options.fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(99);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(out), STDERR_FILENO);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QUORVEL_FRAMES", std::to_string(options.frames).c_str(), 1);
        if (options.language != nullptr) setenv("LC_ALL", options.language, 1);
        // A movie's open is cut short past its time limit; on a busy machine that would refuse a movie
        // these tests expect shown, so what they check never depends on the machine's speed.
        setenv("QUORVEL_NO_MOVIE_TIME_LIMIT", "1", 1);
        if (options.guardSeconds != 0) alarm(options.guardSeconds);
        execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, folder.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    rusage usage{};
    if (child < 0 || wait4(child, &outcome.status, 0, &usage) != child) return outcome;
    outcome.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    std::ifstream in(outputPath);
    outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return outcome;
}

// Runs the program on the folder for 30 frames with the address-space limit, in Japanese (the language
// messages are checked in until the game's settings choose another).
inline ProgramOutcome runProgramWithLimit(const std::string& folder, const std::string& outputPath,
                                          rlim_t addressSpaceLimit) {
    ProgramOptions options;
    options.addressSpaceLimit = addressSpaceLimit;
    return runProgram(folder, outputPath, options);
}
