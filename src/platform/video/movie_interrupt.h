#pragma once
// What cuts a blocking FFmpeg call short: the program being asked to quit (SIGINT or SIGTERM, seen
// the moment the signal arrives, before the window system's queue is read), the movie being closed,
// or a time limit on the call. FFmpeg polls the check while it reads. Not for use outside
// src/platform/video.
#include <atomic>
#include <chrono>

namespace platform::video {

// Chains a handler in front of the ones installed for SIGINT and SIGTERM (again when another was
// installed over it since), so that a quit signal is seen here as well as by the window system.
void watchQuitSignals();
// A quit signal arrived since the program started.
bool quitSignalled();

// QUORVEL_NO_MOVIE_TIME_LIMIT is set in the environment: no movie of this run has a time limit (tests
// of the program itself that must not depend on how fast a busy machine reads a movie).
bool timeLimitsLiftedForTheRun();

// The interrupt check of one movie: FFmpeg calls `check` with a pointer to it.
struct MovieInterrupt {
    // Set from another thread when the movie is dropped.
    std::atomic<bool> cancelled{false};
    // The end of the time allowed for the blocking call under way (set before each call).
    std::atomic<std::chrono::steady_clock::rep> deadline{0};
    // The last interruption was the time limit.
    std::atomic<bool> timedOut{false};
    // The calls have no time limit (tests whose outcome must not depend on the machine's speed).
    bool noTimeLimit = timeLimitsLiftedForTheRun();

    void allow(std::chrono::steady_clock::duration limit);
    static int check(void* self);
};

}  // namespace platform::video
