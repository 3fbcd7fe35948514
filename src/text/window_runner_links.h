#pragma once
// What the message and choice windows do to the event runner that waits for them. The runner stands
// above the windows, so it answers these in runner/event_runner.cpp.
#include <cstdint>

class EventRunner;

// Lets the runner go on past the message or choice it waits for.
void releaseRunnerWaitingForWindow(EventRunner& runner);
// Writes a choice's result into the runner's branch state at the given level.
void setWaitingRunnerBranch(EventRunner& runner, int level, int32_t value);
