#pragma once
// Turns a sound file held in memory into PCM for the mixer: Ogg Vorbis (libvorbisfile), Ogg Opus
// (opusfile), MP3 (libmpg123) and WAV, AIFF, FLAC and the other containers of libsndfile. The result
// is stereo float at the mixer's rate; a file of another rate is resampled once here (libspeexdsp),
// so that a sound played at its own frequency is copied sample for sample.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

inline constexpr int kMixerRate = 48000;

struct DecodedSound {
    std::vector<float> samples;  // interleaved left, right at kMixerRate
    int64_t frames = 0;          // samples.size() / 2
    int fileRate = 0;            // the file's own sample rate: the sound's base frequency
    int64_t fileFrames = 0;      // length in the file's own frames
};

// Null when the bytes are no sound file any decoder reads, or hold no samples.
std::unique_ptr<DecodedSound> decodeSound(const void* data, std::size_t size);

// Resamples interleaved stereo from one rate to another at high quality (libspeexdsp).
std::vector<float> resampleStereo(const std::vector<float>& in, int fromRate, int toRate);

// Frame positions of a file's own rate and the mixer's rate, in 64 bits.
inline int64_t fileFramesToMixer(int64_t frames, int fileRate) {
    return fileRate > 0 ? frames * kMixerRate / fileRate : frames;
}

}  // namespace platform
