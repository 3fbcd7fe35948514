#pragma once
// Turns a sound file held in memory into PCM for the mixer, whole, through the decoders of
// stream_decoder.h: Ogg Vorbis, Ogg Opus, MP3 and the containers of libsndfile. The result is stereo
// float, either at the file's own rate (music that cannot be streamed: the mixer resamples while
// playing) or converted once here to the mixer's rate (effects: many play at once, each copied sample
// for sample at its own frequency).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

inline constexpr int kMixerRate = 48000;

struct DecodedSound {
    std::vector<float> samples;  // interleaved left, right at `rate`
    int64_t frames = 0;          // samples.size() / 2
    int rate = 0;                // the rate of `samples`: kMixerRate, or fileRate when kept
    int fileRate = 0;            // the file's own sample rate: the sound's base frequency
    int64_t fileFrames = 0;      // length in the file's own frames

    // A frame position of the file in frames of `samples`.
    int64_t fromFileFrames(int64_t frames) const { return fileRate > 0 ? frames * rate / fileRate : frames; }
};

enum class SampleRateChoice { KeepFileRate, MixerRate };

// Null when the bytes are no sound file any decoder reads, or hold no samples, or when `stop` was set
// before the decode was done.
std::unique_ptr<DecodedSound> decodeSound(const void* data, std::size_t size,
                                          SampleRateChoice rate = SampleRateChoice::MixerRate,
                                          const std::atomic<bool>* stop = nullptr);

// Resamples interleaved stereo from one rate to another at high quality (libspeexdsp).
std::vector<float> resampleStereo(const std::vector<float>& in, int fromRate, int toRate);

}  // namespace platform
