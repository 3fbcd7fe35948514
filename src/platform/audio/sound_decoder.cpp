#include "platform/audio/sound_decoder.h"

#include <speex/speex_resampler.h>

#include <algorithm>

#include "platform/audio/stream_decoder.h"
#include "platform/page_block.h"

namespace platform {

namespace {

// Frames asked of the decoder at a time.
constexpr int kDecodeChunk = 4096;

constexpr size_t kEmptiedBeforeFreeBytes = size_t{1} << 20;

// Appends `count` samples to `samples`, doubling its room when they do not fit. The buffer outgrown has
// its pages emptied before it is freed: a stream decoded whole on the sound-file worker may take
// hundreds of megabytes, and unmapping them written would stall the other threads' page faults.
void appendSamples(std::vector<float>& samples, const float* from, size_t count) {
    if (samples.size() + count > samples.capacity()) {
        std::vector<float> larger;
        larger.reserve(std::max(samples.capacity() * 2, samples.size() + count));
        larger.insert(larger.end(), samples.begin(), samples.end());
        if (samples.capacity() * sizeof(float) >= kEmptiedBeforeFreeBytes)
            emptyPagesBeforeFree(samples.data(), samples.capacity() * sizeof(float));
        samples.swap(larger);
    }
    samples.insert(samples.end(), from, from + count);
}

}  // namespace

std::vector<float> resampleStereo(const std::vector<float>& in, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0 || fromRate == toRate || in.empty()) return in;
    int error = 0;
    SpeexResamplerState* state = speex_resampler_init(2, static_cast<spx_uint32_t>(fromRate),
                                                      static_cast<spx_uint32_t>(toRate), 5, &error);
    if (state == nullptr) return in;
    speex_resampler_skip_zeros(state);
    const int64_t inFrames = static_cast<int64_t>(in.size() / 2);
    const int64_t expected = inFrames * toRate / fromRate;
    std::vector<float> out(static_cast<size_t>(expected + 64) * 2);
    int64_t consumed = 0, produced = 0;
    // The input, then silence to push the filter's tail out.
    const int latency = speex_resampler_get_input_latency(state);
    std::vector<float> tail(static_cast<size_t>(latency + 16) * 2, 0.0f);
    auto run = [&](const float* source, int64_t frames) {
        int64_t used = 0;
        while (used < frames && produced < expected) {
            spx_uint32_t inLength = static_cast<spx_uint32_t>(std::min<int64_t>(frames - used, 1 << 16));
            spx_uint32_t outLength =
                static_cast<spx_uint32_t>(std::min<int64_t>(expected - produced, 1 << 16));
            speex_resampler_process_interleaved_float(state, source + used * 2, &inLength,
                                                      out.data() + produced * 2, &outLength);
            if (inLength == 0 && outLength == 0) break;
            used += inLength;
            produced += outLength;
        }
        return used;
    };
    consumed = run(in.data(), inFrames);
    (void)consumed;
    run(tail.data(), static_cast<int64_t>(tail.size() / 2));
    speex_resampler_destroy(state);
    out.resize(static_cast<size_t>(produced) * 2);
    return out;
}

std::unique_ptr<DecodedSound> decodeSound(const void* data, std::size_t size, SampleRateChoice rate,
                                          const std::atomic<bool>* stop) {
    std::unique_ptr<StreamDecoder> decoder = openStreamDecoder(data, size, OpenWork::Whole, stop).decoder;
    if (!decoder) return nullptr;
    auto sound = std::make_unique<DecodedSound>();
    sound->fileRate = decoder->rate();
    // Room for the length the stream tells, up to about six minutes: a damaged file may claim any
    // length, and the vector grows by itself beyond it.
    if (decoder->frames() > 0)
        sound->samples.reserve(static_cast<size_t>(std::min<int64_t>(decoder->frames(), int64_t{1} << 24)) *
                               2);
    // Everything that can be read: a damaged stretch is skipped, a stream cut short keeps its start.
    std::vector<float> buffer(static_cast<size_t>(kDecodeChunk) * 2);
    for (;;) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            emptyPagesBeforeFree(sound->samples.data(), sound->samples.capacity() * sizeof(float));
            return nullptr;
        }
        const int frames = decoder->read(buffer.data(), kDecodeChunk);
        if (frames == StreamDecoder::kHole) continue;
        if (frames <= 0) break;
        appendSamples(sound->samples, buffer.data(), static_cast<size_t>(frames) * 2);
    }
    if (sound->samples.empty() || sound->fileRate <= 0) return nullptr;
    sound->fileFrames = static_cast<int64_t>(sound->samples.size() / 2);
    sound->rate = sound->fileRate;
    if (rate == SampleRateChoice::MixerRate && sound->fileRate != kMixerRate) {
        sound->samples = resampleStereo(sound->samples, sound->fileRate, kMixerRate);
        sound->rate = kMixerRate;
    }
    sound->frames = static_cast<int64_t>(sound->samples.size() / 2);
    if (sound->frames == 0) return nullptr;
    return sound;
}

}  // namespace platform
