#pragma once
// One movie file decoded with FFmpeg: the first video stream becomes frames in 32-bit ARGB (opaque),
// the first audio stream becomes 48 kHz stereo float samples; every other stream is discarded as it
// is read. Times are microseconds from the start of the movie. After the open, the decoder is worked
// in small steps by one thread at a time (the movie worker), each step bounded: reading one packet,
// decoding one frame, converting one frame or one slice of sound. What it holds is bounded too (a
// frame ahead, a short queue of packets, a slice of sound) and taken from the image budget at the open.
// Not for use outside src/platform/video.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/movie_interrupt.h"
#include "platform/video/movie_source.h"

namespace platform::video {

// How long one blocking read may take (the open as a whole, and each read while playing).
inline constexpr std::chrono::seconds kOpenTimeLimit{5};
inline constexpr std::chrono::seconds kReadTimeLimit{5};

class MovieDecoder {
  public:
    // Null when the bytes hold no movie with a decodable video stream of a usable size (each side at
    // most 8192 pixels, at most 4096 x 4096 pixels in all), when what it would hold (with the image it
    // is to be shown on) passes the image budget, or when the open is interrupted (the program quits,
    // `interrupt` is cancelled, or the open takes longer than kOpenTimeLimit). `withSound` false leaves
    // the sound unread. The first frame is decoded and converted: converted() holds it.
    static std::unique_ptr<MovieDecoder> open(std::unique_ptr<MovieSource> source,
                                              std::shared_ptr<MovieInterrupt> interrupt = nullptr,
                                              bool withSound = true);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    int width() const;
    int height() const;
    int64_t frameTimeUs() const;  // time of one frame, at least 1
    int64_t frameCount() const;   // frames of the video stream, as the file declares or estimates them
    int64_t lengthUs() const;     // the end of the last frame (grows once the end is seen)
    bool hasAudio() const;
    // Bytes of the image budget this decoder holds (not counting the image it is shown on).
    uint64_t budgetBytes() const;

    // What the owner wants: the movie clock, and room for this many frames of sound (0 while the
    // sound is not wanted).
    struct Want {
        int64_t clockUs = 0;
        int64_t soundRoomFrames = 0;
    };
    enum class Step {
        Idle,         // nothing to do until the wish changes
        Worked,       // did a bounded piece of work
        FrameReady,   // converted() holds a new frame
        SoundReady,   // sound() holds a slice of sound
    };
    Step step(const Want& want);

    // The newest converted frame: `height` rows of `width` opaque ARGB pixels. The owner may swap it
    // for a buffer of the same size, or for an empty one that the next conversion makes.
    std::vector<uint32_t>& converted();
    int64_t convertedTimeUs() const;
    // The slice of sound made by the last SoundReady step (interleaved stereo at 48 kHz).
    const std::vector<float>& sound() const;

    // Jumps to timeUs: the next steps decode the frame on show then (the newest starting at or before
    // it) and report it as FrameReady, and the sound from then on. False when the stream cannot seek.
    bool seek(int64_t timeUs);
    // No frame is left after the ones already decoded.
    bool ended() const;
    // Samples are made for playback at `rate` times the normal speed (resampled, so the pitch follows).
    void setAudioRate(double rate);

    struct State;

  private:
    explicit MovieDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace platform::video
