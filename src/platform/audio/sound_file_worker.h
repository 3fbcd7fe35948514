#pragma once
// Threads for the work on sound files that grows with the file and that the game's thread must not wait
// for: a length that only a walk through the file tells (a FLAC without its count, an MP3 without a
// header that gives it, an Ogg stream whose end lies behind junk), music that must be read whole or
// walked before it can play, and sound effects too large, or too long, to be decoded in a frame.
//
// Jobs run on one of three lanes, each a thread of its own that runs its jobs one at a time in the order
// given: music, effects and walks. So music never waits behind a walk through a huge file, nor behind a
// long effect's decode, and effects never wait behind either. A lane's thread starts with its first job
// and runs at a lower priority than the program's other threads, so that a long walk takes no processor
// time from the frame. A job shares with whoever gave it only what it locks or sets once (see each job).
//
// stopSoundFileWorker (at the end of the audio, so at quit) tells every job to stop, drops those not
// started and waits for the running ones, which look at their stop often enough to end within a few
// milliseconds.
#include <atomic>
#include <memory>

namespace platform {

enum class SoundFileLane { Music, Effects, Walks };

class SoundFileJob {
  public:
    explicit SoundFileJob(SoundFileLane lane = SoundFileLane::Walks) : lane(lane) {}
    virtual ~SoundFileJob() = default;
    // Runs on the lane's thread, once (not at all when the job was stopped before its turn).
    virtual void run() = 0;

    const SoundFileLane lane;
    // Set when the job is no longer wanted (its sound deleted, its question dropped) or the worker stops.
    std::atomic<bool> stop{false};
};

void startSoundFileJob(std::shared_ptr<SoundFileJob> job);
void stopSoundFileWorker();
// Tests: returns once every job given so far has run or been dropped.
void waitForSoundFileWorkForTests();

}  // namespace platform
