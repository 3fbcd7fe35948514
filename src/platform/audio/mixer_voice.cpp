#include "platform/audio/mixer_voice.h"

#include <speex/speex_resampler.h>

#include <algorithm>

namespace platform {

namespace {
// libspeexdsp's qualities: 1 (a short windowed sinc) for an effect played at a changed frequency, which
// is heard as an effect, so that the mix of many voices stays a small share of one core; 3 for music
// kept at its own rate, which is converted all the time it plays.
constexpr int kEffectPitchQuality = 1;
constexpr int kMusicQuality = 3;
}  // namespace

MixerVoice::MixerVoice(std::shared_ptr<const DecodedSound> sound)
    : sound_(std::move(sound)), frequency_(sound_->fileRate) {
    setFrequency(-1);  // music kept at its own rate is converted from the start
}

MixerVoice::~MixerVoice() {
    if (resampler_ != nullptr) speex_resampler_destroy(resampler_);
}

void MixerVoice::play(bool loop, bool fromTop) {
    looping_ = loop;
    if (fromTop || finished_ || position_ >= sound_->frames) position_ = 0;
    finished_ = false;
    playing_ = true;
    if (resampler_ != nullptr) {
        speex_resampler_reset_mem(resampler_);
        speex_resampler_skip_zeros(resampler_);
    }
}

void MixerVoice::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, 255);
    gain_ = static_cast<float>(volume_) / 255.0f;
}

void MixerVoice::setFrequency(int hertz) {
    frequency_ = hertz <= 0 ? sound_->fileRate : std::min(hertz, sound_->fileRate * 64);
    // The file played at `frequency` takes frequency / file rate seconds of sound per second; in
    // frames of the samples (at `rate`) per frame of the mixer that is frequency x rate / file rate
    // against the mixer's rate: both sides are integers for either kind of stored rate.
    const auto in = static_cast<spx_uint32_t>(frequency_);
    const auto out = static_cast<spx_uint32_t>(int64_t{kMixerRate} * sound_->fileRate / sound_->rate);
    resampling_ = in != out;
    if (resampler_ != nullptr) {
        speex_resampler_set_rate(resampler_, in, out);
    } else if (resampling_) {
        int error = 0;
        const int quality = sound_->rate == kMixerRate ? kEffectPitchQuality : kMusicQuality;
        resampler_ = speex_resampler_init(2, in, out, quality, &error);
        if (resampler_ != nullptr) speex_resampler_skip_zeros(resampler_);
    }
}

void MixerVoice::setPosition(int64_t frames) {
    position_ = std::clamp<int64_t>(frames, 0, sound_->frames);
    finished_ = false;
    if (resampler_ != nullptr) speex_resampler_reset_mem(resampler_);
}

int64_t MixerVoice::endFrame() const {
    if (looping_ && loopEnd_ > 0 && loopEnd_ < sound_->frames) return loopEnd_;
    return sound_->frames;
}

int64_t MixerVoice::loopStartFrame(int64_t end) const {
    return std::clamp<int64_t>(loopStart_, 0, end > 0 ? end - 1 : 0);
}

int MixerVoice::render(float* scratch, int frames) {
    const float* samples = sound_->samples.data();
    const bool resampling = resampling_ && resampler_ != nullptr;
    int done = 0;
    while (done < frames && playing_) {
        const int64_t end = endFrame();
        if (position_ >= end) {
            if (looping_ && end > 0) {
                position_ = loopStartFrame(end);
                continue;
            }
            playing_ = false;
            finished_ = true;
            break;
        }
        if (!resampling) {
            const int take = static_cast<int>(std::min<int64_t>(frames - done, end - position_));
            std::copy(samples + position_ * 2, samples + (position_ + take) * 2, scratch + done * 2);
            position_ += take;
            done += take;
            continue;
        }
        auto inLength = static_cast<spx_uint32_t>(std::min<int64_t>(end - position_, 8192));
        auto outLength = static_cast<spx_uint32_t>(frames - done);
        speex_resampler_process_interleaved_float(resampler_, samples + position_ * 2, &inLength,
                                                  scratch + done * 2, &outLength);
        if (inLength == 0 && outLength == 0) break;
        position_ += inLength;
        done += static_cast<int>(outLength);
    }
    return done;
}

void MixerVoice::mixInto(float* out, int frames, float* scratch) {
    if (!playing_) return;
    const int produced = render(scratch, frames);
    const float gain = gain_;
    if (gain == 0.0f) return;
    for (int i = 0; i < produced * 2; ++i) out[i] += scratch[i] * gain;
}

}  // namespace platform
