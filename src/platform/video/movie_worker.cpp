#include "platform/video/movie_worker.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <thread>

#include "platform/audio/audio.h"

namespace platform::video {

namespace {

struct Work {
    std::shared_ptr<MovieLink> link;
    std::unique_ptr<MovieDecoder> decoder;
};

struct Worker {
    std::mutex lock;
    std::condition_variable wake;
    bool woken = false;
    bool sleeping = false;  // the worker waits for a wake
    bool stopping = false;
    std::vector<Work> arriving;
    std::thread thread;
};

Worker& worker() {
    static Worker* w = new Worker;
    return *w;
}

// While a movie plays the worker looks at it this often, without being woken: the clock the game's
// thread moves every frame is picked up here, so that the game's frames make no call that wakes a
// thread (a call the system may take the game's processor away at, on a busy machine). The same look
// keeps the mixer fed with the movie's sound.
constexpr auto kPlayingPoll = std::chrono::milliseconds(4);

void settle(MovieLink& link, uint64_t wish) {
    if (link.wish == wish && link.settled != wish) {
        link.settled = wish;
        link.settledChanged.notify_all();
    }
}

// One bounded piece of work on one movie; false when it had nothing to do. `playing` is set when the
// movie plays (the worker must come back to it even when nothing is asked of it). The link's lock
// is held only to read the wish and to hand over what is ready (a swap of frame buffers, a few
// values): the decoding, the converting and the queueing of sound to the mixer (which may wait for
// the audio thread) happen outside it, so the game's thread never waits for them.
bool workOn(Work& work, bool& playing) {
    MovieLink& link = *work.link;
    MovieDecoder& decoder = *work.decoder;
    MovieDecoder::Want want;
    int64_t seekUs = -1;
    uint64_t wish = 0;
    int stream = -1;
    double audioRate = 1.0;
    {
        std::lock_guard<std::mutex> guard(link.lock);
        want.clockUs = link.clockUs;
        seekUs = link.seekUs;
        link.seekUs = -1;
        wish = link.wish;
        playing = playing || link.playing;
        if (link.playing && link.audioStream > 0) stream = link.audioStream;
        audioRate = link.audioRate;
    }
    decoder.setAudioRate(audioRate);
    if (seekUs >= 0) {
        decoder.seek(seekUs);
        return true;
    }
    // The stream's clear count, read before the wish is checked again below: the sound made now is
    // queued only if no pause or seek has cleared the stream since (the game clears it after it has
    // changed the wish, so a clear the check below did not see is caught by the count).
    uint64_t clears = 0;
    if (stream > 0) {
        const int64_t queued = audioStreamQueuedFrames(stream, &clears);
        want.soundRoomFrames = queued < 0 ? 0 : std::max<int64_t>(0, kSoundAheadFrames - queued);
    }
    const MovieDecoder::Step step = decoder.step(want);
    const bool ended = decoder.ended();
    const int64_t lengthUs = decoder.lengthUs();
    bool queueSound = false;
    {
        std::lock_guard<std::mutex> guard(link.lock);
        link.ended = ended;
        link.lengthUs = lengthUs;
        switch (step) {
            case MovieDecoder::Step::FrameReady:
                link.ready.swap(decoder.converted());
                ++link.readyCount;
                // The game took the frame before: a buffer it gave back is written over next.
                if (decoder.converted().empty()) decoder.converted().swap(link.spare);
                return true;
            case MovieDecoder::Step::SoundReady:
                // Sound made before a pause or a seek the game asked for meanwhile is not played.
                queueSound =
                    link.playing && link.seekUs < 0 && link.audioStream > 0 && link.audioStream == stream;
                break;
            case MovieDecoder::Step::Worked:
                return true;
            case MovieDecoder::Step::Idle:
                settle(link, wish);
                return false;
        }
    }
    if (queueSound) {
        const std::vector<float>& sound = decoder.sound();
        queueAudioStreamUnlessCleared(stream, sound.data(), static_cast<int>(sound.size() / 2), clears);
    }
    return true;
}

void drop(Work& work) {
    {
        std::lock_guard<std::mutex> guard(work.link->lock);
        work.link->dropped = true;
        work.link->settledChanged.notify_all();
    }
    work.decoder.reset();
}

void run() {
    // The worker decodes in the background: on a busy machine, a wake the game's thread gives it must
    // not take the game thread's processor away for the length of a decode step (a batch thread never
    // preempts the thread that woke it; otherwise it is scheduled as before).
    sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    Worker& w = worker();
    std::vector<Work> movies;
    for (;;) {
        bool stopping = false;
        {
            std::lock_guard<std::mutex> guard(w.lock);
            for (Work& work : w.arriving) movies.push_back(std::move(work));
            w.arriving.clear();
            stopping = w.stopping;
            w.woken = false;
        }
        bool busy = false;
        bool playing = false;
        for (size_t i = 0; i < movies.size();) {
            bool closed = false;
            {
                std::lock_guard<std::mutex> guard(movies[i].link->lock);
                closed = movies[i].link->closed || stopping;
            }
            if (closed) {
                drop(movies[i]);
                movies.erase(movies.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            busy = workOn(movies[i], playing) || busy;
            ++i;
        }
        if (stopping) return;
        if (busy) continue;
        std::unique_lock<std::mutex> guard(w.lock);
        w.sleeping = true;
        if (playing) {
            w.wake.wait_for(guard, kPlayingPoll, [&] { return w.woken; });
        } else {
            w.wake.wait(guard, [&] { return w.woken; });
        }
        w.sleeping = false;
    }
}

}  // namespace

void startMovieWork(std::shared_ptr<MovieLink> link, std::unique_ptr<MovieDecoder> decoder) {
    Worker& w = worker();
    std::lock_guard<std::mutex> guard(w.lock);
    w.arriving.push_back(Work{std::move(link), std::move(decoder)});
    if (!w.thread.joinable()) {
        w.stopping = false;
        w.thread = std::thread(run);
    }
    w.woken = true;
    w.wake.notify_one();
}

void wakeMovieWorker() {
    Worker& w = worker();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        if (w.woken || !w.sleeping) {
            w.woken = true;  // the worker looks at every movie before it next sleeps: no call needed
            return;
        }
        w.woken = true;
    }
    // Outside the lock: the worker, woken, does not wait for the game's thread to let go of it.
    w.wake.notify_one();
}

void waitForMovieWork(MovieLink& link) {
    std::unique_lock<std::mutex> guard(link.lock);
    link.settledChanged.wait(guard, [&] { return link.settled == link.wish || link.dropped; });
}

void stopMovieWorker() {
    Worker& w = worker();
    std::thread ending;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        if (!w.thread.joinable()) return;
        w.stopping = true;
        w.woken = true;
        w.wake.notify_one();
        ending = std::move(w.thread);
    }
    ending.join();
    std::lock_guard<std::mutex> guard(w.lock);
    w.stopping = false;
    // Movies handed over after the stop was asked for are dropped too.
    for (Work& work : w.arriving) drop(work);
    w.arriving.clear();
}

}  // namespace platform::video
