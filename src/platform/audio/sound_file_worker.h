#pragma once
// One thread for the work on sound files that grows with the file and that the game's thread must not
// wait for: a length that only a walk through the file tells (a FLAC without its count, an MP3 without a
// header that gives it, an Ogg stream whose end lies behind junk), and music that must be read whole or
// walked before it can play. Jobs run one at a time, in the order given; the thread starts with the first
// job, and runs at a lower priority than the program's other threads, so that a long walk takes no
// processor time from the frame. A job shares with whoever gave it only what it locks or sets once (see
// each job).
//
// stopSoundFileWorker (at the end of the audio, so at quit) tells every job to stop, drops those not
// started and waits for the running one, which looks at its stop often enough to end within a few
// milliseconds.
#include <atomic>
#include <memory>

namespace platform {

class SoundFileJob {
  public:
    virtual ~SoundFileJob() = default;
    // Runs on the worker, once (not at all when the job was stopped before its turn).
    virtual void run() = 0;

    // Set when the job is no longer wanted (its sound deleted, its question dropped) or the worker stops.
    std::atomic<bool> stop{false};
};

void startSoundFileJob(std::shared_ptr<SoundFileJob> job);
void stopSoundFileWorker();
// Tests: returns once every job given so far has run or been dropped.
void waitForSoundFileWorkForTests();

}  // namespace platform
