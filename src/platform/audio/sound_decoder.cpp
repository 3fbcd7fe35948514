#include "platform/audio/sound_decoder.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <climits>

#include "platform/audio/stream_decoder.h"
#include "platform/page_block.h"

namespace platform {

namespace {

// Frames asked of the decoder at a time, and made by the rate conversion at a time.
constexpr int kDecodeChunk = 4096;
constexpr int kConvertChunk = 16384;
// libspeexdsp's quality for an effect converted once at load.
constexpr int kEffectConversionQuality = 5;

constexpr size_t kEmptiedBeforeFreeBytes = size_t{1} << 20;

// The samples of a decode, within a cap. A buffer outgrown has its pages emptied before it is freed: a
// stream decoded whole on the sound-file worker may take hundreds of megabytes, and unmapping them
// written would stall the other threads' page faults.
class Samples {
  public:
    // Room for `expectedFrames` frames (as far as the cap allows) is taken at once.
    Samples(std::vector<float>& samples, int64_t maxBytes, int64_t expectedFrames)
        : samples_(samples), mostFloats_(static_cast<size_t>(std::max<int64_t>(0, maxBytes) / 4)) {
        if (expectedFrames > 0)
            samples_.reserve(std::min(
                static_cast<size_t>(std::min<int64_t>(expectedFrames, INT64_MAX / 4)) * 2, mostFloats_));
    }

    // False (and nothing added) when the samples would pass the cap.
    bool append(const float* from, size_t count) {
        if (samples_.size() + count > mostFloats_) return false;
        if (samples_.size() + count > samples_.capacity()) {
            std::vector<float> larger;
            larger.reserve(std::min(std::max(samples_.capacity() * 2, samples_.size() + count), mostFloats_));
            larger.insert(larger.end(), samples_.begin(), samples_.end());
            release();
            samples_.swap(larger);
        }
        samples_.insert(samples_.end(), from, from + count);
        return true;
    }
    void truncate(size_t floats) {
        if (floats < samples_.size()) samples_.resize(floats);
    }
    // Empties the pages of a large buffer, before it is freed.
    void release() {
        if (samples_.capacity() * sizeof(float) >= kEmptiedBeforeFreeBytes)
            emptyPagesBeforeFree(samples_.data(), samples_.capacity() * sizeof(float));
    }

  private:
    std::vector<float>& samples_;
    size_t mostFloats_;
};

// Converts interleaved stereo from the file's rate to another as the frames come (libspeexdsp), into
// `out`. The result is the first inFrames x toRate / fromRate frames of the conversion of the input
// followed by silence that pushes the filter's tail out.
class RateConversion {
  public:
    RateConversion(int fromRate, int toRate) : fromRate_(fromRate), toRate_(toRate) {
        int error = 0;
        state_ = speex_resampler_init(2, static_cast<spx_uint32_t>(fromRate),
                                      static_cast<spx_uint32_t>(toRate), kEffectConversionQuality, &error);
        if (state_ != nullptr) speex_resampler_skip_zeros(state_);
    }
    ~RateConversion() {
        if (state_ != nullptr) speex_resampler_destroy(state_);
    }
    RateConversion(const RateConversion&) = delete;
    RateConversion& operator=(const RateConversion&) = delete;

    bool usable() const { return state_ != nullptr; }

    // False when the output would pass the cap, or the stop was set.
    bool push(const float* in, int64_t frames, Samples& out, const std::atomic<bool>* stop) {
        inFrames_ += frames;
        return convert(in, frames, out, stop, INT64_MAX);
    }
    bool finish(Samples& out, const std::atomic<bool>* stop) {
        const int64_t expected = inFrames_ * toRate_ / fromRate_;
        const std::vector<float> tail(static_cast<size_t>(speex_resampler_get_input_latency(state_) + 16) * 2,
                                      0.0f);
        if (produced_ < expected &&
            !convert(tail.data(), static_cast<int64_t>(tail.size() / 2), out, stop, expected))
            return false;
        out.truncate(static_cast<size_t>(std::min(produced_, expected)) * 2);
        return true;
    }

  private:
    bool convert(const float* in, int64_t frames, Samples& out, const std::atomic<bool>* stop,
                 int64_t until) {
        int64_t used = 0;
        while (used < frames && produced_ < until) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
            auto inLength = static_cast<spx_uint32_t>(std::min<int64_t>(frames - used, 1 << 16));
            auto outLength = static_cast<spx_uint32_t>(std::min<int64_t>(kConvertChunk, until - produced_));
            speex_resampler_process_interleaved_float(state_, in + used * 2, &inLength, scratch_.data(),
                                                      &outLength);
            if (inLength == 0 && outLength == 0) break;
            if (!out.append(scratch_.data(), static_cast<size_t>(outLength) * 2)) return false;
            used += inLength;
            produced_ += outLength;
        }
        return true;
    }

    SpeexResamplerState* state_ = nullptr;
    int fromRate_;
    int toRate_;
    int64_t inFrames_ = 0;
    int64_t produced_ = 0;
    std::vector<float> scratch_ = std::vector<float>(static_cast<size_t>(kConvertChunk) * 2);
};

bool stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

}  // namespace

int64_t decodedSampleBytes(int64_t fileFrames, int fileRate, SampleRateChoice rate) {
    if (fileRate <= 0 || fileFrames < 0) return INT64_MAX;
    // Lengths stay below 2^36 frames (kLongestStreamFrames): the products fit in 64 bits.
    const int64_t frames =
        rate == SampleRateChoice::MixerRate ? fileFrames * kMixerRate / fileRate : fileFrames;
    return frames > INT64_MAX / 8 ? INT64_MAX : frames * 8;
}

std::unique_ptr<DecodedSound> decodeSound(StreamDecoder& decoder, SampleRateChoice rate, int64_t maxBytes,
                                          const std::atomic<bool>* stop, DecodeEnd* end) {
    DecodeEnd ended = DecodeEnd::NoSound;
    if (end == nullptr) end = &ended;
    *end = DecodeEnd::NoSound;
    const int fileRate = decoder.rate();
    if (fileRate <= 0) return nullptr;
    const bool convert = rate == SampleRateChoice::MixerRate && fileRate != kMixerRate;
    const SampleRateChoice stored = convert ? SampleRateChoice::MixerRate : SampleRateChoice::KeepFileRate;
    // The length the header tells decides before anything is taken.
    if (decoder.frames() > 0 && decodedSampleBytes(decoder.frames(), fileRate, stored) > maxBytes) {
        *end = DecodeEnd::TooLong;
        return nullptr;
    }
    auto sound = std::make_unique<DecodedSound>();
    sound->fileRate = fileRate;
    sound->rate = convert ? kMixerRate : fileRate;
    Samples samples(sound->samples, maxBytes,
                    decoder.frames() > 0 ? sound->fromFileFrames(decoder.frames()) + 64 : 0);
    RateConversion conversion(fileRate, kMixerRate);
    if (convert && !conversion.usable()) return nullptr;
    // Everything that can be read: a damaged stretch is skipped, a stream cut short keeps its start.
    std::vector<float> buffer(static_cast<size_t>(kDecodeChunk) * 2);
    int64_t fileFrames = 0;
    bool fits = true;
    for (;;) {
        if (stopped(stop)) break;
        const int frames = decoder.read(buffer.data(), kDecodeChunk);
        if (frames == StreamDecoder::kHole) continue;
        if (frames <= 0) break;
        fileFrames += frames;
        fits = convert ? conversion.push(buffer.data(), frames, samples, stop)
                       : samples.append(buffer.data(), static_cast<size_t>(frames) * 2);
        if (!fits) break;
    }
    if (fits && fileFrames > 0 && convert && !stopped(stop)) fits = conversion.finish(samples, stop);
    if (stopped(stop) || !fits || fileFrames == 0 || sound->samples.empty()) {
        *end = stopped(stop) ? DecodeEnd::Stopped : !fits ? DecodeEnd::TooLong : DecodeEnd::NoSound;
        samples.release();
        return nullptr;
    }
    sound->fileFrames = fileFrames;
    sound->frames = static_cast<int64_t>(sound->samples.size() / 2);
    *end = DecodeEnd::Decoded;
    return sound;
}

std::unique_ptr<DecodedSound> decodeSound(const void* data, std::size_t size, SampleRateChoice rate,
                                          const std::atomic<bool>* stop, DecodeEnd* end) {
    if (end != nullptr) *end = DecodeEnd::NoSound;
    std::unique_ptr<StreamDecoder> decoder = openStreamDecoder(data, size, OpenWork::Whole, stop).decoder;
    if (!decoder) return nullptr;
    return decodeSound(*decoder, rate,
                       rate == SampleRateChoice::MixerRate ? kMostEffectSampleBytes : kMostMusicSampleBytes,
                       stop, end);
}

}  // namespace platform
