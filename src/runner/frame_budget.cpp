#include "runner/frame_budget.h"

#include "platform/clock.h"
#include "state/runner_globals.h"

bool g_frameBudgetSpent = false;
int g_commandsUntilClockCheck = kCommandsPerClockCheck;

namespace {

FrameBudgetClock s_clock = platform::coarseMicroseconds;
int64_t s_budget = kFrameBudgetMicroseconds;
bool s_timing = false;
int64_t s_frameStart = 0;
int s_countAtStart = 0;    // the command count this frame starts from
int s_carriedCount = 0;    // the count the last split frame ended with
FrameBudgetWork s_work;

bool lookAtTheClock() {
    g_commandsUntilClockCheck = kCommandsPerClockCheck;
    if (s_timing && !g_frameBudgetSpent && s_clock() - s_frameStart > s_budget) g_frameBudgetSpent = true;
    return g_frameBudgetSpent;
}

}  // namespace

void beginFrameBudget() {
    // The cheap commands counted since the last look, which the new frame's count starts over from.
    s_work.cheapCommands += kCommandsPerClockCheck - g_commandsUntilClockCheck;
    s_timing = true;
    g_frameBudgetSpent = false;
    g_commandsUntilClockCheck = kCommandsPerClockCheck;
    s_countAtStart = s_carriedCount;
    s_carriedCount = 0;
    s_frameStart = s_clock();
}

void endFrameBudget() {
    s_carriedCount = g_frameBudgetSpent ? g_commandsThisFrame : 0;
    s_timing = false;
    g_frameBudgetSpent = false;
    s_countAtStart = 0;
}

void restartFrameBudget() {
    if (s_timing) s_frameStart = s_clock();
}

int frameCommandCountAtStart() {
    return s_countAtStart;
}

bool checkFrameBudget() {
    // The cheap commands counted since the last look, and the costly one that looks now.
    s_work.cheapCommands += kCommandsPerClockCheck - g_commandsUntilClockCheck;
    ++s_work.costlyCommands;
    return lookAtTheClock();
}

bool checkFrameBudgetAfterCheapCommands() {
    s_work.cheapCommands += kCommandsPerClockCheck - g_commandsUntilClockCheck;
    return lookAtTheClock();
}

FrameBudgetWork frameBudgetWork() {
    return s_work;
}

FrameBudgetClock setFrameBudgetClock(FrameBudgetClock clock) {
    const FrameBudgetClock previous = s_clock;
    s_clock = clock ? clock : platform::coarseMicroseconds;
    return previous;
}

int64_t setFrameBudgetMicroseconds(int64_t budget) {
    const int64_t previous = s_budget;
    s_budget = budget > 0 ? budget : kFrameBudgetMicroseconds;
    return previous;
}
