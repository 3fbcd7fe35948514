#include "platform/audio/sound_file_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

struct Lane {
    std::deque<std::shared_ptr<SoundFileJob>> queue;
    std::shared_ptr<SoundFileJob> running;
    bool quitting = false;
    std::thread thread;
};

// One lock for the three lanes: it is held only to move jobs in and out of their queues.
struct Worker {
    std::mutex lock;
    std::condition_variable changed;
    std::array<Lane, 3> lanes;
};

// Never destroyed: jobs may still be given while the program's globals are destroyed.
Worker& worker() {
    static Worker* w = new Worker;
    return *w;
}

// The lanes' niceness: a walk through a file of hundreds of megabytes keeps a core busy for seconds,
// and on a machine with no core to spare it would take that time from the threads that draw the frame.
constexpr int kWorkerNiceness = 10;

void work(Lane& lane) {
    // Linux gives each thread its own niceness: this one alone yields to the others.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);
    Worker& w = worker();
    std::unique_lock<std::mutex> guard(w.lock);
    for (;;) {
        w.changed.wait(guard, [&] { return lane.quitting || !lane.queue.empty(); });
        if (lane.quitting) return;
        lane.running = std::move(lane.queue.front());
        lane.queue.pop_front();
        std::shared_ptr<SoundFileJob> job = lane.running;
        guard.unlock();
        if (!job->stop.load()) job->run();
        job.reset();  // what the job still holds goes here, off the game's thread
        guard.lock();
        lane.running.reset();
        w.changed.notify_all();
    }
}

}  // namespace

void startSoundFileJob(std::shared_ptr<SoundFileJob> job) {
    if (!job) return;
    Worker& w = worker();
    std::lock_guard<std::mutex> guard(w.lock);
    Lane& lane = w.lanes[static_cast<size_t>(job->lane)];
    if (!lane.thread.joinable()) {
        lane.quitting = false;
        try {
            lane.thread = std::thread(work, std::ref(lane));
        } catch (const std::system_error&) {
            job->stop = true;  // no thread: the job never runs, and whoever waits for it sees it stopped
            return;
        }
    }
    lane.queue.push_back(std::move(job));
    w.changed.notify_all();
}

void stopSoundFileWorker() {
    Worker& w = worker();
    std::array<std::thread, 3> threads;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        for (size_t i = 0; i < w.lanes.size(); ++i) {
            Lane& lane = w.lanes[i];
            for (const std::shared_ptr<SoundFileJob>& job : lane.queue) job->stop = true;
            lane.queue.clear();
            if (lane.running) lane.running->stop = true;
            lane.quitting = true;
            threads[i] = std::move(lane.thread);
        }
        w.changed.notify_all();
    }
    for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
}

void waitForSoundFileWorkForTests() {
    Worker& w = worker();
    std::unique_lock<std::mutex> guard(w.lock);
    w.changed.wait(guard, [&] {
        for (const Lane& lane : w.lanes)
            if ((!lane.queue.empty() || lane.running) && lane.thread.joinable()) return false;
        return true;
    });
}

}  // namespace platform
