#pragma once
// One movie file decoded with FFmpeg: the first video stream becomes frames in 32-bit ARGB (opaque),
// the first audio stream becomes 48 kHz stereo float samples. Times are microseconds from the start
// of the movie. Not for use outside src/platform/video.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/movie_source.h"

namespace platform::video {

class MovieDecoder {
  public:
    // Null when the bytes hold no movie with a decodable video stream of a usable size (each side at
    // most 8192 pixels, at most 4096 x 4096 pixels in all).
    static std::unique_ptr<MovieDecoder> open(std::unique_ptr<MovieSource> source);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    int width() const;
    int height() const;
    int64_t frameTimeUs() const;  // time of one frame, at least 1
    int64_t frameCount() const;   // frames of the video stream, as the file declares or estimates them
    int64_t lengthUs() const;     // the end of the last frame

    // Decodes on until the newest frame that starts at or before timeUs is held and writes it into
    // pixels (pitch in pixels); false when no newer frame than the one written before was due.
    bool advanceTo(int64_t timeUs, uint32_t* pixels, int pitch);
    // Jumps to timeUs and writes the frame showing then. False when the stream cannot seek.
    bool seek(int64_t timeUs, uint32_t* pixels, int pitch);
    // No frame is left after the ones already decoded.
    bool ended() const;

    bool hasAudio() const;
    // Samples are made for playback at `rate` times the normal speed (resampled, so the pitch follows).
    void setAudioRate(double rate);
    // Moves the decoded sound out (interleaved stereo at 48 kHz).
    void takeAudio(std::vector<float>& out);

  private:
    struct State;
    explicit MovieDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace platform::video
