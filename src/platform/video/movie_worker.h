#pragma once
// The movie worker: one thread that decodes every open movie, a bounded piece of work at a time, so
// that the game's thread never waits for FFmpeg. The game's thread tells a movie what it wants through
// its link (the clock, play or pause, a seek, the speed) and takes from it the newest converted frame
// and whether the movie has ended; the worker feeds the movie's sound to the mixer itself, a short
// way ahead of what plays. Either side holds the link's lock only to exchange what is ready: nothing
// that may wait (decoding, converting, queueing sound to the mixer, copying a frame) is done under it.
// Not for use outside src/platform/video.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/video/movie_decoder.h"
#include "platform/video/movie_interrupt.h"

namespace platform::video {

// How far the worker keeps a playing movie's sound queued ahead of the mixer (a bit over a quarter
// second, well within the second the mixer keeps).
inline constexpr int64_t kSoundAheadFrames = 14400;

struct MovieLink {
    std::mutex lock;
    std::condition_variable settledChanged;
    std::shared_ptr<MovieInterrupt> interrupt = std::make_shared<MovieInterrupt>();

    // Written by the game's thread. Every change counts up `wish`.
    int64_t clockUs = 0;
    bool playing = false;
    double audioRate = 1.0;
    int64_t seekUs = -1;  // a seek to make, -1 none
    int audioStream = -1;
    bool closed = false;
    uint64_t wish = 0;

    // Written by the worker (`spare` by the game: a frame buffer given back, for the worker to write
    // over when the game took `ready` itself).
    std::vector<uint32_t> ready;  // the newest converted frame, width x height pixels (empty before the first)
    std::vector<uint32_t> spare;
    uint64_t readyCount = 0;  // counts every frame handed over
    bool ended = false;
    int64_t lengthUs = 0;
    uint64_t settled = 0;  // the last wish the worker had nothing more to do for
    bool dropped = false;  // the worker let go of the movie
};

// Hands a movie opened on the game's thread to the worker (started on first use).
void startMovieWork(std::shared_ptr<MovieLink> link, std::unique_ptr<MovieDecoder> decoder);
// Tells the worker that a wish changed. A change of the clock alone need not: while a movie plays the
// worker looks at it every few milliseconds by itself.
void wakeMovieWorker();
// Waits until the worker has done all it can for the link's current wish (tests and offline use).
void waitForMovieWork(MovieLink& link);
// Drops every movie and ends the worker thread (the next movie starts it again).
void stopMovieWorker();

}  // namespace platform::video
