#pragma once
// Runs the program itself on a game folder with too little address space for a careless read: any
// allocation past the limit fails, so what the program ends with shows whether it stayed within it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

struct ProgramOutcome {
    int status = -1;  // the wait status
    std::string output;
};

// Runs the program on the folder, headless for 30 frames, with the address-space limit, in Japanese
// (the language messages are checked in until the game's settings choose another); its output goes to
// outputPath and is returned with the wait status.
inline ProgramOutcome runProgramWithLimit(const std::string& folder, const std::string& outputPath,
                                          rlim_t addressSpaceLimit) {
    ProgramOutcome outcome;
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{addressSpaceLimit, addressSpaceLimit};
        FILE* out = std::fopen(outputPath.c_str(), "w");
        if (out == nullptr || setrlimit(RLIMIT_AS, &limit) != 0) _exit(99);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(out), STDERR_FILENO);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QUORVEL_FRAMES", "30", 1);
        setenv("LC_ALL", "ja_JP.UTF-8", 1);
        execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, folder.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    if (child < 0 || waitpid(child, &outcome.status, 0) != child) return outcome;
    std::ifstream in(outputPath);
    outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return outcome;
}
