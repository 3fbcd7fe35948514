/*
 * Makes the pipes, then runs at most one watchdog thread, which waits for disarm() or the end of
 * its guard. The two meet at disarmed_ under mutex_. Because disarm() joins the thread, the
 * destructor reads opened_ without a lock.
 */
#include "support/named_pipe_trap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

NamedPipeTrap::NamedPipeTrap(std::vector<std::string> paths) : paths_(std::move(paths)) {
    // mkfifo stands first, so one failure, such as a path already taken, does not skip the later
    // pipes.
    for (const std::string& path : paths_) made_ = ::mkfifo(path.c_str(), 0644) == 0 && made_;
}

NamedPipeTrap::~NamedPipeTrap() {
    disarm();
    for (int fd : opened_) ::close(fd);
}

bool NamedPipeTrap::stillPipes() const {
    for (const std::string& path : paths_) {
        struct stat info;
        // lstat does not follow links, so a link to a pipe counts as replaced.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
    }
    return true;
}

void NamedPipeTrap::arm(int guardMilliseconds) {
    disarm();
    disarmed_ = false;
    watchdog_ = std::thread([this, guardMilliseconds] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::milliseconds(guardMilliseconds),
                              [this] { return disarmed_; }))
            return;
        steppedIn_ = true;
        // Opening a pipe for reading and writing never blocks, and lets an open() of either side go on.
        for (const std::string& path : paths_) {
            const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) opened_.push_back(fd);
        }
    });
}

void NamedPipeTrap::disarm() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disarmed_ = true;
    }
    changed_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
}
