#pragma once
// Generation-checked handles to event runners, for whoever must reach a runner later without holding
// its address (the download job clears the download wait of the runner that started it). A runner
// that goes away invalidates its handle; a runner that moves takes its handle along; a copy of a
// runner gets none. Main thread only.
#include <cstdint>

class EventRunner;

struct RunnerHandle {
    uint32_t slot = 0;        // index + 1 into the handle table; 0 names no runner
    uint32_t generation = 0;  // the slot's generation when the handle was made
    bool empty() const { return slot == 0; }
};

// The runner's handle, made on first use.
RunnerHandle runnerHandleOf(EventRunner& runner);
// The runner the handle names, or null when it went away (or the handle is empty or stale).
EventRunner* findRunner(RunnerHandle handle);
// Called by the runner's destructor: every handle to it goes stale.
void releaseRunnerHandle(EventRunner& runner);
// Called by the runner's move: the handle of `from` now names `to` (whose own handle goes stale).
void moveRunnerHandle(EventRunner& from, EventRunner& to);
