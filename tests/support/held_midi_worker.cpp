/*
 * Holds the worker from construction until release, while a watchdog thread waits up to 120
 * seconds for that release and otherwise frees the worker itself.
 */
#include "support/held_midi_worker.h"

#include <chrono>

#include "platform/audio/midi_synth.h"

HeldMidiWorker::HeldMidiWorker() {
    platform::holdMidiWorkerForTests(true);
    watchdog_ = std::thread([this] {
        std::unique_lock<std::mutex> guard(lock_);
        if (!changed_.wait_for(guard, std::chrono::seconds(120), [this] { return released_; })) {
            timedOut_ = true;
            platform::holdMidiWorkerForTests(false);
        }
    });
}

HeldMidiWorker::~HeldMidiWorker() {
    release();
}

bool HeldMidiWorker::release() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
    }
    changed_.notify_all();
    // Once joined, the watchdog can no longer change timedOut_; a second call skips this.
    if (watchdog_.joinable()) watchdog_.join();
    platform::holdMidiWorkerForTests(false);
    return !timedOut_;
}
