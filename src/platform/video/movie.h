#pragma once
// Movies that play on images, as the game kit offers them: opening a movie makes an opaque image of
// the movie's size that shows its current frame, and the movie is then addressed by that image's
// handle. A movie's clock runs while it plays, at its speed, by the time advanceMovies is given (the
// program's frame clock). The frames are decoded off the game's thread, by the movie worker: each
// advance writes into the image the newest frame the worker has finished (an older one while the one
// due is still decoding). Its sound goes through the mixer, at the movie's volume, decoded as it
// plays a short way ahead of the mixer.
//
// Calls on an image that is no movie (or whose image was deleted) fail quietly: false, -1 or 0.
#include <cstdint>
#include <memory>

#include "platform/video/movie_source.h"

namespace platform {

// Opens a movie and shows its first frame on a new image; the image handle, or -1 when the bytes are
// no movie that can be played (no video stream, an unknown codec, a damaged file, no graphics), when
// what the movie would hold passes the image budget, or when the open takes longer than a few
// seconds or is cut short by a quit signal.
// The movie starts paused at 0. `quitting`, when given, is set when the open failed because the
// program was asked to quit (SIGINT or SIGTERM): the file was not found wanting, so nothing is reported.
int openMovie(std::unique_ptr<MovieSource> source, bool* quitting = nullptr);
// Starts noting quit signals (SIGINT, SIGTERM) for the movies, in front of the window system's own
// handlers, so that an open sees a quit asked for before it began. Called once the window system has
// started; opening a movie calls it again.
void watchQuitSignalsForMovies();
bool isMovie(int image);
// Drops the movie of an image (the image stays, showing the last frame). Deleting the image drops
// its movie too.
bool closeMovie(int image);
// Drops every movie and ends the movie worker.
void closeAllMovies();

// Starts or resumes playing from the current position (from 0 when the movie had played to its end).
bool playMovie(int image);
bool pauseMovie(int image);
// 1 playing, 0 paused or played to its end, -1 no movie.
int movieState(int image);

// Moves to a time (clamped to the movie); the frame on show then follows once decoded.
bool seekMovie(int image, int64_t milliseconds);
int64_t moviePositionMs(int image);
// Playing speed as a rate: 1 normal, 2 twice as fast. Rates of 0 or less are refused.
bool setMovieSpeed(int image, double rate);
// Volume on the kit's scale 0..10000 (clamped), linear gain volume / 10000.
bool setMovieVolume(int image, int volume);
int movieVolume(int image);

int64_t movieFrameTimeUs(int image);  // the time of one frame, microseconds
int64_t movieFrameCount(int image);
int64_t movieLengthMs(int image);

// Advances every playing movie to the frame clock time nowUs (microseconds; the first call only sets
// the clock) and decodes the frames due into their images. A jump of the clock of more than a
// quarter of a second (a stall, a breakpoint) counts as a quarter of a second.
void advanceMovies(int64_t nowUs);
// Advances every playing movie by elapsedUs of movie time at normal speed and waits for the worker to
// show the frames due and queue the sound (tests and offline use).
void advanceMoviesBy(int64_t elapsedUs);
// Waits until the worker has done what every movie asked of it (the frames due shown, a seek made,
// the sound queued), then writes the frames into the images (tests and offline use).
void settleMovies();

int movieCount();

}  // namespace platform
