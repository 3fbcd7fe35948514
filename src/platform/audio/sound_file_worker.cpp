#include "platform/audio/sound_file_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct Worker {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::shared_ptr<SoundFileJob>> queue;
    std::shared_ptr<SoundFileJob> running;
    bool quitting = false;
    std::thread thread;
};

// Never destroyed: jobs may still be given while the program's globals are destroyed.
Worker& worker() {
    static Worker* w = new Worker;
    return *w;
}

// The worker's niceness: a walk through a file of hundreds of megabytes keeps a core busy for seconds,
// and on a machine with no core to spare it would take that time from the threads that draw the frame.
constexpr int kWorkerNiceness = 10;

void work() {
    // Linux gives each thread its own niceness: this one alone yields to the others.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);
    Worker& w = worker();
    std::unique_lock<std::mutex> guard(w.lock);
    for (;;) {
        w.changed.wait(guard, [&] { return w.quitting || !w.queue.empty(); });
        if (w.quitting) return;
        w.running = std::move(w.queue.front());
        w.queue.pop_front();
        std::shared_ptr<SoundFileJob> job = w.running;
        guard.unlock();
        if (!job->stop.load()) job->run();
        job.reset();  // what the job still holds goes here, off the game's thread
        guard.lock();
        w.running.reset();
        w.changed.notify_all();
    }
}

}  // namespace

void startSoundFileJob(std::shared_ptr<SoundFileJob> job) {
    if (!job) return;
    Worker& w = worker();
    std::lock_guard<std::mutex> guard(w.lock);
    if (!w.thread.joinable()) {
        w.quitting = false;
        try {
            w.thread = std::thread(work);
        } catch (const std::system_error&) {
            job->stop = true;  // no thread: the job never runs, and whoever waits for it sees it stopped
            return;
        }
    }
    w.queue.push_back(std::move(job));
    w.changed.notify_all();
}

void stopSoundFileWorker() {
    Worker& w = worker();
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        for (const std::shared_ptr<SoundFileJob>& job : w.queue) job->stop = true;
        w.queue.clear();
        if (w.running) w.running->stop = true;
        w.quitting = true;
        w.changed.notify_all();
        thread = std::move(w.thread);
    }
    if (thread.joinable()) thread.join();
}

void waitForSoundFileWorkForTests() {
    Worker& w = worker();
    std::unique_lock<std::mutex> guard(w.lock);
    w.changed.wait(guard, [&] { return (w.queue.empty() && !w.running) || !w.thread.joinable(); });
}

}  // namespace platform
