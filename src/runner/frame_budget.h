#pragma once
// The time budget of one frame's event commands. A frame whose commands have run longer than the
// budget, far beyond any frame a working game needs, ends early: every runner stops before its next
// command and goes on from exactly there in the next frame, so a game caught in a loop of a costly
// command still draws its frames and sees the window closing. The per-frame command limit counts on
// across such a split, so it is hit at the same command as in one long frame.
//
// Only a frame being timed (between beginFrameBudget and endFrameBudget, which the frame loop calls
// around each frame step) is ever split; runners run outside a frame never are. Main thread only.
#include <cstdint>

inline constexpr int64_t kFrameBudgetMicroseconds = 1000000;
// Cheap commands between two looks at the clock; a costly command looks after itself.
inline constexpr int kCommandsPerClockCheck = 1024;

// Set once the budget of the frame being timed is spent.
extern bool g_frameBudgetSpent;
// Cheap commands left before the next look at the clock.
extern int g_commandsUntilClockCheck;

// Starts timing a frame: the budget counts from now and is not spent.
void beginFrameBudget();
// Ends the timing of the frame; the next frame's command count starts from this frame's when the
// budget split it, else from 0.
void endFrameBudget();

// Times one frame step.
struct FrameBudgetScope {
    FrameBudgetScope() { beginFrameBudget(); }
    ~FrameBudgetScope() { endFrameBudget(); }
    FrameBudgetScope(const FrameBudgetScope&) = delete;
    FrameBudgetScope& operator=(const FrameBudgetScope&) = delete;
};

// The budget counts from now again: after the frame waited for the player (an error report), whose
// time is not the commands' own.
void restartFrameBudget();

// What g_commandsThisFrame starts at in this frame: the count a split frame ended with, else 0 (and
// 0 outside a timed frame).
int frameCommandCountAtStart();

// Looks at the clock (after a costly command): true when the budget of the frame is spent.
bool checkFrameBudget();

// Looks at the clock once the cheap commands counted since the last look reach kCommandsPerClockCheck.
bool checkFrameBudgetAfterCheapCommands();

// Counts cheap commands and looks at the clock every kCommandsPerClockCheck of them: true when the
// budget is spent.
inline bool countTowardFrameBudget(int commands) {
    if ((g_commandsUntilClockCheck -= commands) > 0) return g_frameBudgetSpent;
    return checkFrameBudgetAfterCheapCommands();
}

// The commands counted toward the budget in this process (inside timed frames and outside them), as
// known at the last look at the clock: the costly ones, each followed by a look, and the cheap ones,
// counted in batches. A clock that derives its time from the commands run (the command fuzz target's,
// which must end a frame at the same command in every process) reads them.
struct FrameBudgetWork {
    int64_t costlyCommands = 0;
    int64_t cheapCommands = 0;
};
FrameBudgetWork frameBudgetWork();

// Sets the budget of each frame (kFrameBudgetMicroseconds unless set; 0 or less puts that back) and
// returns the one set before. The command fuzz target runs a dozen frames within a few seconds of
// processor time, so it sets a shorter one: a busy input then ends its frames early as a game would,
// instead of counting as stalled.
int64_t setFrameBudgetMicroseconds(int64_t budget);

// The clock the budget is measured on, in microseconds; tests put in their own. Null puts back the
// platform's coarse clock. Returns the clock used before.
using FrameBudgetClock = int64_t (*)();
FrameBudgetClock setFrameBudgetClock(FrameBudgetClock clock);
