#include "platform/video/movie.h"

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/graphics/graphics.h"
#include "platform/video/movie_decoder.h"

namespace platform {

namespace {

constexpr int64_t kLongestStepUs = 250000;
constexpr int kFullVolume = 10000;

struct Movie {
    std::unique_ptr<video::MovieDecoder> decoder;
    bool playing = false;
    double speed = 1.0;
    int volume = kFullVolume;
    int64_t clockUs = 0;
    int audioStream = -1;
};

struct MovieTable {
    std::map<int, Movie> movies;
    int64_t lastNowUs = INT64_MIN;
    std::vector<float> sound;
};

MovieTable& table() {
    static MovieTable* t = new MovieTable;
    return *t;
}

void dropMovie(std::map<int, Movie>::iterator it) {
    if (it->second.audioStream > 0) closeAudioStream(it->second.audioStream);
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

// Hands the sound decoded so far to the mixer while the movie plays (or drops it when the movie has
// no stream). A movie that does not play keeps it for its start: a file may hold its first sound
// ahead of the first frame.
void passSound(Movie& m) {
    if (!m.playing) return;
    MovieTable& t = table();
    t.sound.clear();
    m.decoder->takeAudio(t.sound);
    if (m.audioStream > 0 && !t.sound.empty()) {
        queueAudioStream(m.audioStream, t.sound.data(), static_cast<int>(t.sound.size() / 2));
    }
}

void showDue(int image, Movie& m) {
    int pitch = 0;
    uint32_t* pixels = imagePixels(image, &pitch);
    if (pixels == nullptr) return;
    if (m.decoder->advanceTo(m.clockUs, pixels, pitch)) imagePixelsChanged(image);
    passSound(m);
}

void advance(int image, Movie& m, int64_t elapsedUs) {
    if (!m.playing) return;
    m.clockUs += static_cast<int64_t>(static_cast<double>(elapsedUs) * m.speed);
    showDue(image, m);
    const int64_t length = m.decoder->lengthUs();
    if (m.decoder->ended() && m.clockUs >= length) {
        m.clockUs = length;
        m.playing = false;
    }
}

void seekTo(int image, Movie& m, int64_t timeUs) {
    int pitch = 0;
    uint32_t* pixels = imagePixels(image, &pitch);
    const int64_t length = m.decoder->lengthUs();
    timeUs = std::clamp<int64_t>(timeUs, 0, std::max<int64_t>(length, 0));
    if (!m.decoder->seek(timeUs, pixels, pitch)) return;
    imagePixelsChanged(image);
    m.clockUs = timeUs;
    if (m.audioStream > 0) clearAudioStream(m.audioStream);
    passSound(m);
}

void advanceAll(int64_t elapsedUs) {
    std::vector<int> images;
    for (const auto& entry : table().movies) images.push_back(entry.first);
    for (int image : images) {
        if (Movie* m = find(image)) advance(image, *m, elapsedUs);
    }
}

}  // namespace

int openMovie(std::unique_ptr<MovieSource> source) {
    if (!graphicsStarted()) return -1;
    std::unique_ptr<video::MovieDecoder> decoder = video::MovieDecoder::open(std::move(source));
    if (!decoder) return -1;
    const int image = makeImage(decoder->width(), decoder->height(), false);
    if (image <= 0) return -1;
    Movie m;
    m.decoder = std::move(decoder);
    if (m.decoder->hasAudio() && audioStarted()) m.audioStream = openAudioStream();
    showDue(image, m);
    table().movies[image] = std::move(m);
    return image;
}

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
}

bool playMovie(int image) {
    Movie* m = find(image);
    if (m == nullptr) return false;
    if (m->decoder->ended() && m->clockUs >= m->decoder->lengthUs()) seekTo(image, *m, 0);
    m->playing = true;
    return true;
}

bool pauseMovie(int image) {
    Movie* m = find(image);
    if (m == nullptr) return false;
    m->playing = false;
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
    seekTo(image, *m, ms * 1000);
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
    m->decoder->setAudioRate(m->speed);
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
    return m == nullptr ? -1 : m->decoder->frameTimeUs();
}

int64_t movieFrameCount(int image) {
    Movie* m = find(image);
    return m == nullptr ? -1 : m->decoder->frameCount();
}

int64_t movieLengthMs(int image) {
    Movie* m = find(image);
    return m == nullptr ? -1 : m->decoder->lengthUs() / 1000;
}

void advanceMovies(int64_t nowUs) {
    MovieTable& t = table();
    const int64_t last = t.lastNowUs;
    t.lastNowUs = nowUs;
    if (last == INT64_MIN || nowUs <= last) return;
    advanceAll(std::min(nowUs - last, kLongestStepUs));
}

void advanceMoviesBy(int64_t elapsedUs) {
    if (elapsedUs > 0) advanceAll(elapsedUs);
}

int movieCount() {
    int live = 0;
    std::vector<int> images;
    for (const auto& entry : table().movies) images.push_back(entry.first);
    for (int image : images) live += find(image) != nullptr ? 1 : 0;
    return live;
}

}  // namespace platform
