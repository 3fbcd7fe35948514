#pragma once
// Holds the MIDI player's worker (which checks and reads files played by name) for the life of a test
// step. A call that waited for the worker would hang: after a generous while the watchdog lets the
// worker go, and the test fails instead of hanging.
#include <condition_variable>
#include <mutex>
#include <thread>

class HeldMidiWorker {
  public:
    HeldMidiWorker();
    ~HeldMidiWorker();
    HeldMidiWorker(const HeldMidiWorker&) = delete;
    HeldMidiWorker& operator=(const HeldMidiWorker&) = delete;
    // Lets the worker go; false when the watchdog had to.
    bool release();

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    bool timedOut_ = false;
    std::thread watchdog_;
};
