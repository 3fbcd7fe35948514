#include "platform/video/movie.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/graphics/graphics.h"
#include "platform/video/movie_decoder.h"
#include "platform/video/movie_worker.h"

namespace platform {

namespace {

constexpr int64_t kLongestStepUs = 250000;
constexpr int kFullVolume = 10000;

// The game's side of a movie. The decoding happens on the movie worker; what the game reads (the
// clock, play state, length) is answered here from what the worker last handed over.
struct Movie {
    std::shared_ptr<video::MovieLink> link;
    bool playing = false;
    double speed = 1.0;
    int volume = kFullVolume;
    int64_t clockUs = 0;
    int audioStream = -1;
    int width = 0, height = 0;
    int64_t frameTimeUs = 0;
    int64_t frameCount = 0;
    uint64_t shownCount = 0;  // the last frame of the link written into the image
};

struct MovieTable {
    std::map<int, Movie> movies;
    int64_t lastNowUs = INT64_MIN;
};

MovieTable& table() {
    static MovieTable* t = new MovieTable;
    return *t;
}

void dropMovie(std::map<int, Movie>::iterator it) {
    Movie& m = it->second;
    {
        std::lock_guard<std::mutex> guard(m.link->lock);
        m.link->closed = true;
        m.link->audioStream = -1;
    }
    m.link->interrupt->cancelled = true;
    video::wakeMovieWorker();
    if (m.audioStream > 0) closeAudioStream(m.audioStream);
    table().movies.erase(it);
}

// The movie of a live image, or null; a movie whose image was deleted is dropped here.
Movie* find(int image) {
    auto it = table().movies.find(image);
    if (it == table().movies.end()) return nullptr;
    int pitch = 0;
    if (imagePixels(image, &pitch) == nullptr) {
        dropMovie(it);
        return nullptr;
    }
    return &it->second;
}

// Tells the worker what the movie wants now; `change` edits the link under its lock. Without `wake`
// (the clock of a playing movie, moved every frame) the worker finds the change at its next look.
template <typename Change>
void wish(Movie& m, Change change, bool wake = true) {
    {
        std::lock_guard<std::mutex> guard(m.link->lock);
        change(*m.link);
        ++m.link->wish;
    }
    if (wake) video::wakeMovieWorker();
}

void copyRows(uint32_t* to, int toPitch, const uint32_t* from, int fromPitch, int width, int height) {
    for (int y = 0; y < height; ++y) {
        std::memcpy(to + static_cast<size_t>(y) * toPitch, from + static_cast<size_t>(y) * fromPitch,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    }
}

// Puts the newest frame the worker handed over on the image, and ends a movie played to its end. The
// frame's pixels are exchanged with the image's (the old ones go back to the worker to be written
// over), so the game's thread copies nothing, and holds the link's lock for a swap. An image that is
// no longer the movie's size (reloaded) takes the frame as a copy, made after the lock.
void collect(int image, Movie& m) {
    bool ended = false;
    int64_t length = 0;
    std::vector<uint32_t> frame;  // to copy
    {
        std::lock_guard<std::mutex> guard(m.link->lock);
        video::MovieLink& link = *m.link;
        if (link.readyCount != m.shownCount && !exchangeOpaqueImagePixels(image, link.ready))
            frame.swap(link.ready);
        m.shownCount = link.readyCount;
        ended = link.ended;
        length = link.lengthUs;
    }
    if (!frame.empty()) {
        int pitch = 0, w = 0, h = 0;
        uint32_t* pixels = imagePixels(image, &pitch);
        imageSize(image, &w, &h);
        if (pixels != nullptr && frame.size() == static_cast<size_t>(m.width) * m.height) {
            copyRows(pixels, pitch, frame.data(), m.width, std::min(w, m.width), std::min(h, m.height));
            imagePixelsChanged(image);
        }
        // The buffer goes back to the worker to be written over.
        std::lock_guard<std::mutex> guard(m.link->lock);
        m.link->spare.swap(frame);
    }
    if (m.playing && ended && m.clockUs >= length) {
        m.clockUs = length;
        m.playing = false;
        wish(m, [&](video::MovieLink& link) {
            link.playing = false;
            link.clockUs = m.clockUs;
        });
    }
}

// `wake`: the worker is woken for the new clock (offline use, which waits for it next); otherwise it
// picks the clock up at its next look, as it looks at a playing movie every few milliseconds.
void advance(Movie& m, int64_t elapsedUs, bool wake) {
    if (!m.playing) return;
    m.clockUs += static_cast<int64_t>(static_cast<double>(elapsedUs) * m.speed);
    wish(m, [&](video::MovieLink& link) { link.clockUs = m.clockUs; }, wake);
}

int64_t lengthOf(Movie& m) {
    std::lock_guard<std::mutex> guard(m.link->lock);
    return m.link->lengthUs;
}

bool endedAtEnd(Movie& m) {
    std::lock_guard<std::mutex> guard(m.link->lock);
    return m.link->ended && m.clockUs >= m.link->lengthUs;
}

void seekTo(Movie& m, int64_t timeUs) {
    timeUs = std::clamp<int64_t>(timeUs, 0, std::max<int64_t>(lengthOf(m), 0));
    m.clockUs = timeUs;
    wish(m, [&](video::MovieLink& link) {
        link.seekUs = timeUs;
        link.clockUs = timeUs;
        link.ended = false;
    });
    if (m.audioStream > 0) clearAudioStream(m.audioStream);
}

std::vector<int> movieImages() {
    std::vector<int> images;
    for (const auto& entry : table().movies) images.push_back(entry.first);
    return images;
}

// Advances every playing movie; with `settle`, waits for the worker to catch up before the frames are
// taken (offline use: the frames are then exactly those due).
void advanceAll(int64_t elapsedUs, bool settle) {
    const std::vector<int> images = movieImages();
    for (int image : images) {
        if (Movie* m = find(image)) advance(*m, elapsedUs, settle);
    }
    if (settle) settleMovies();
    for (int image : images) {
        if (Movie* m = find(image)) collect(image, *m);
    }
}

}  // namespace

int openMovie(std::unique_ptr<MovieSource> source, bool* quitting) {
    if (quitting != nullptr) *quitting = false;
    if (!graphicsStarted()) return -1;
    video::watchQuitSignals();
    auto link = std::make_shared<video::MovieLink>();
    std::unique_ptr<video::MovieDecoder> decoder =
        video::MovieDecoder::open(std::move(source), link->interrupt, audioStarted());
    if (!decoder) {
        // Once a quit signal has arrived every read of an open is cut short, whatever the file.
        if (quitting != nullptr) *quitting = video::quitSignalled();
        return -1;
    }
    const int image = makeImage(decoder->width(), decoder->height(), false);
    if (image <= 0) return -1;
    Movie m;
    m.width = decoder->width();
    m.height = decoder->height();
    // The first frame's pixels become the image's, and the image's go to the decoder to be written
    // over: nothing is copied. The buffer the worker hands frames over in is made by the worker with
    // its first frame, so that the game's thread does not fill a large movie's third frame buffer.
    if (!exchangeOpaqueImagePixels(image, decoder->converted())) {
        int pitch = 0;
        uint32_t* pixels = imagePixels(image, &pitch);
        if (pixels == nullptr) return -1;
        copyRows(pixels, pitch, decoder->converted().data(), m.width, m.width, m.height);
        imagePixelsChanged(image);
    }
    m.link = link;
    m.frameTimeUs = decoder->frameTimeUs();
    m.frameCount = decoder->frameCount();
    link->ended = decoder->ended();
    link->lengthUs = decoder->lengthUs();
    if (decoder->hasAudio() && audioStarted()) m.audioStream = openAudioStream();
    link->audioStream = m.audioStream;
    video::startMovieWork(link, std::move(decoder));
    table().movies[image] = std::move(m);
    return image;
}

void watchQuitSignalsForMovies() { video::watchQuitSignals(); }

bool isMovie(int image) { return find(image) != nullptr; }

bool closeMovie(int image) {
    auto it = table().movies.find(image);
    if (it == table().movies.end()) return false;
    dropMovie(it);
    return true;
}

void closeAllMovies() {
    MovieTable& t = table();
    while (!t.movies.empty()) dropMovie(t.movies.begin());
    t.lastNowUs = INT64_MIN;
    video::stopMovieWorker();
}

bool playMovie(int image) {
    Movie* m = find(image);
    if (m == nullptr) return false;
    if (endedAtEnd(*m)) seekTo(*m, 0);
    m->playing = true;
    wish(*m, [&](video::MovieLink& link) { link.playing = true; });
    return true;
}

bool pauseMovie(int image) {
    Movie* m = find(image);
    if (m == nullptr) return false;
    m->playing = false;
    wish(*m, [&](video::MovieLink& link) { link.playing = false; });
    if (m->audioStream > 0) clearAudioStream(m->audioStream);
    return true;
}

int movieState(int image) {
    Movie* m = find(image);
    return m == nullptr ? -1 : (m->playing ? 1 : 0);
}

bool seekMovie(int image, int64_t milliseconds) {
    Movie* m = find(image);
    if (m == nullptr) return false;
    const int64_t ms = std::clamp<int64_t>(milliseconds, 0, INT64_MAX / 1000);
    seekTo(*m, ms * 1000);
    return true;
}

int64_t moviePositionMs(int image) {
    Movie* m = find(image);
    return m == nullptr ? -1 : m->clockUs / 1000;
}

bool setMovieSpeed(int image, double rate) {
    Movie* m = find(image);
    if (m == nullptr || !(rate > 0)) return false;
    m->speed = std::min(rate, 100.0);
    wish(*m, [&](video::MovieLink& link) { link.audioRate = m->speed; });
    return true;
}

bool setMovieVolume(int image, int volume) {
    Movie* m = find(image);
    if (m == nullptr) return false;
    m->volume = std::clamp(volume, 0, kFullVolume);
    if (m->audioStream > 0) setAudioStreamGain(m->audioStream, static_cast<float>(m->volume) / kFullVolume);
    return true;
}

int movieVolume(int image) {
    Movie* m = find(image);
    return m == nullptr ? -1 : m->volume;
}

int64_t movieFrameTimeUs(int image) {
    Movie* m = find(image);
    return m == nullptr ? -1 : m->frameTimeUs;
}

int64_t movieFrameCount(int image) {
    Movie* m = find(image);
    return m == nullptr ? -1 : m->frameCount;
}

int64_t movieLengthMs(int image) {
    Movie* m = find(image);
    return m == nullptr ? -1 : lengthOf(*m) / 1000;
}

void advanceMovies(int64_t nowUs) {
    MovieTable& t = table();
    const int64_t last = t.lastNowUs;
    t.lastNowUs = nowUs;
    const int64_t elapsed = last == INT64_MIN || nowUs <= last ? 0 : std::min(nowUs - last, kLongestStepUs);
    advanceAll(elapsed, false);
}

void advanceMoviesBy(int64_t elapsedUs) {
    advanceAll(std::max<int64_t>(elapsedUs, 0), true);
}

void settleMovies() {
    for (auto& entry : table().movies) video::waitForMovieWork(*entry.second.link);
    for (int image : movieImages()) {
        if (Movie* m = find(image)) collect(image, *m);
    }
}

int movieCount() {
    int live = 0;
    for (int image : movieImages()) live += find(image) != nullptr ? 1 : 0;
    return live;
}

}  // namespace platform
