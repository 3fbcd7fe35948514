#pragma once
// Named pipes that a test puts where the program will open a file, with a watchdog for the case the
// test exists to catch: a program that blocks in open() on one of them. Once the guard has run out,
// the watchdog opens every pipe itself (for reading and writing, which ends an open() blocked on
// either side), so that the stuck program goes on and the test can fail instead of hanging; the test
// then sees that the watchdog had to step in.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NamedPipeTrap {
  public:
    // Makes a named pipe at each path.
    explicit NamedPipeTrap(std::vector<std::string> paths);
    ~NamedPipeTrap();
    NamedPipeTrap(const NamedPipeTrap&) = delete;
    NamedPipeTrap& operator=(const NamedPipeTrap&) = delete;

    // Every pipe was made.
    bool made() const { return made_; }
    // Every path still holds a named pipe.
    bool stillPipes() const;
    // Starts the watchdog with the guard (milliseconds); disarm() stops it.
    void arm(int guardMilliseconds);
    void disarm();
    // The guard ran out and the watchdog opened the pipes.
    bool hadToStepIn() const { return steppedIn_.load(); }

  private:
    std::vector<std::string> paths_;
    bool made_ = true;
    std::vector<int> opened_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool disarmed_ = false;
    std::atomic<bool> steppedIn_{false};
    std::thread watchdog_;
};
