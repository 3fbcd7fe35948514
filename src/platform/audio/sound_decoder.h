#pragma once
// Turns a sound file into PCM for the mixer, whole, through the decoders of stream_decoder.h: Ogg Vorbis,
// Ogg Opus, MP3 and the containers of libsndfile. The result is stereo float, either at the file's own
// rate (music that cannot be streamed: the mixer resamples while playing) or converted here to the
// mixer's rate as it is decoded (effects: many play at once, each copied sample for sample at its own
// frequency).
//
// Every decode has a cap on the bytes of samples it makes, checked against the length the file's header
// tells before anything is allocated, and again as the samples come: a low rate, a header that lies or a
// long file never makes it ask for more.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class StreamDecoder;

inline constexpr int kMixerRate = 48000;

// The most bytes of samples an effect decoded whole may hold: 64 MiB, about three minutes of stereo at
// the mixer's rate. An effect that the header says is longer is played from its file image as music is
// (audio.h); one whose length is not known and turns out longer is refused.
inline constexpr int64_t kMostEffectSampleBytes = int64_t{64} << 20;
// The same for music decoded whole because no decoder can seek in it (a stream cut short): 256 MiB, some
// twelve minutes at 44.1 kHz.
inline constexpr int64_t kMostMusicSampleBytes = int64_t{256} << 20;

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

// Bytes of samples `fileFrames` frames of a file at `fileRate` take at the chosen rate; INT64_MAX when
// the rate is not known.
int64_t decodedSampleBytes(int64_t fileFrames, int fileRate, SampleRateChoice rate);

// How a decode ended.
enum class DecodeEnd {
    Decoded,
    NoSound,  // no decoder reads the bytes, or they hold no samples
    TooLong,  // the samples would pass the cap
    Stopped,  // `stop` was set before the decode was done
};

// The whole sound `decoder` reads from where it stands, at most maxBytes of samples; null unless `end`
// (when given) says Decoded.
std::unique_ptr<DecodedSound> decodeSound(StreamDecoder& decoder, SampleRateChoice rate, int64_t maxBytes,
                                          const std::atomic<bool>* stop = nullptr, DecodeEnd* end = nullptr);
// The same for a file image (opened as a whole open does), within kMostEffectSampleBytes for the mixer's
// rate and kMostMusicSampleBytes for the file's own.
std::unique_ptr<DecodedSound> decodeSound(const void* data, std::size_t size,
                                          SampleRateChoice rate = SampleRateChoice::MixerRate,
                                          const std::atomic<bool>* stop = nullptr, DecodeEnd* end = nullptr);

}  // namespace platform
