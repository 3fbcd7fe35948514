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
// Frames the resampler may take beyond a block's share of the input.
constexpr int64_t kResamplerMargin = 64;
}  // namespace

MixerVoice::MixerVoice(std::shared_ptr<const DecodedSound> sound)
    : sound_(std::move(sound)), frequency_(sound_->fileRate) {
    setFrequency(-1);  // music kept at its own rate is converted from the start
}

MixerVoice::MixerVoice(std::unique_ptr<MusicStream> stream) : stream_(std::move(stream)) {
    frequency_ = stream_->rate();
    setFrequency(-1);
    routeStream();
}

MixerVoice::MixerVoice(int fileRate, std::shared_ptr<SoundPreparation> job)
    : frequency_(fileRate), preparation_(std::move(job)), preparedRate_(fileRate) {}

MixerVoice::~MixerVoice() {
    if (resampler_ != nullptr) speex_resampler_destroy(resampler_);
}

void MixerVoice::finishPreparation(std::unique_ptr<MusicStream> stream,
                                   std::shared_ptr<const DecodedSound> sound) {
    preparation_.reset();
    if (!stream && !sound) {
        // Nothing to play after all: silent for good (the mixer tells it as damage).
        unplayable_ = true;
        playing_ = false;
        return;
    }
    const int64_t position = position_;
    position_ = 0;
    stream_ = std::move(stream);
    sound_ = std::move(sound);
    setFrequency(askedFrequency_);
    if (stream_) routeStream();
    // The position asked for meanwhile, as setPosition and play would have taken it.
    setPosition(position);
    if (playing_ && this->position() >= frames()) setPosition(0);
    resetResampler();
}

std::shared_ptr<const std::string> MixerVoice::streamImage() const {
    return stream_ ? stream_->image() : nullptr;
}

int MixerVoice::rate() const {
    return stream_ ? stream_->rate() : sound_ ? sound_->rate : preparedRate_;
}

int64_t MixerVoice::frames() const {
    return stream_ ? stream_->frames() : sound_ ? sound_->frames : 0;
}

int MixerVoice::fileRate() const {
    return stream_ ? stream_->rate() : sound_ ? sound_->fileRate : preparedRate_;
}

int64_t MixerVoice::fileFrames() const {
    return stream_ ? stream_->frames() : sound_ ? sound_->fileFrames : 0;
}

int64_t MixerVoice::fromFileFrames(int64_t frames) const {
    return sound_ ? sound_->fromFileFrames(frames) : frames;
}

int64_t MixerVoice::position() const {
    return stream_ ? stream_->position() : position_;
}

void MixerVoice::resetResampler() {
    if (resampler_ != nullptr) {
        speex_resampler_reset_mem(resampler_);
        speex_resampler_skip_zeros(resampler_);
    }
}

void MixerVoice::play(bool loop, bool fromTop) {
    looping_ = loop;
    if (!stream_ && !sound_) {
        // In preparation: it plays from the position asked for once it is ready.
        if (fromTop || finished_) position_ = 0;
        finished_ = false;
        playing_ = !unplayable_;
        return;
    }
    if (fromTop || finished_ || position() >= frames()) {
        if (stream_) {
            stream_->restart(0);
        } else {
            position_ = 0;
        }
    }
    finished_ = false;
    playing_ = true;
    if (stream_) routeStream();
    resetResampler();
}

void MixerVoice::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, 255);
    gain_ = static_cast<float>(volume_) / 255.0f;
}

void MixerVoice::setFrequency(int hertz) {
    if (!stream_ && !sound_) {
        askedFrequency_ = hertz;
        frequency_ = hertz <= 0          ? preparedRate_
                     : preparedRate_ > 0 ? std::min(hertz, preparedRate_ * 64)
                                         : hertz;
        return;
    }
    frequency_ = hertz <= 0 ? fileRate() : std::min(hertz, fileRate() * 64);
    // The file played at `frequency` takes frequency / file rate seconds of sound per second; in
    // frames of the samples (at `rate`) per frame of the mixer that is frequency x rate / file rate
    // against the mixer's rate: both sides are integers for either kind of stored rate.
    const auto in = static_cast<spx_uint32_t>(frequency_);
    const auto out = static_cast<spx_uint32_t>(int64_t{kMixerRate} * fileRate() / rate());
    resampling_ = in != out;
    if (resampler_ != nullptr) {
        speex_resampler_set_rate(resampler_, in, out);
    } else if (resampling_) {
        int error = 0;
        const int quality = rate() == kMixerRate ? kEffectPitchQuality : kMusicQuality;
        resampler_ = speex_resampler_init(2, in, out, quality, &error);
        if (resampler_ != nullptr) speex_resampler_skip_zeros(resampler_);
    }
}

void MixerVoice::setLoopStart(int64_t frames) {
    loopStart_ = std::max<int64_t>(0, frames);
    if (stream_) routeStream();
}

void MixerVoice::setLoopEnd(int64_t frames) {
    loopEnd_ = frames;
    if (stream_) routeStream();
}

void MixerVoice::setPosition(int64_t frames) {
    if (!stream_ && !sound_) {
        position_ = std::max<int64_t>(0, frames);
        finished_ = false;
        return;
    }
    const int64_t position = std::clamp<int64_t>(frames, 0, this->frames());
    if (stream_) {
        stream_->restart(position);
    } else {
        position_ = position;
    }
    finished_ = false;
    if (resampler_ != nullptr) speex_resampler_reset_mem(resampler_);
}

int64_t MixerVoice::endFrame() const {
    if (looping_ && loopEnd_ > 0 && loopEnd_ < frames()) return loopEnd_;
    return frames();
}

int64_t MixerVoice::loopStartFrame(int64_t end) const {
    return std::clamp<int64_t>(loopStart_, 0, end > 0 ? end - 1 : 0);
}

void MixerVoice::routeStream() {
    const int64_t end = endFrame();
    stream_->setRoute(looping_, loopStartFrame(end), end);
}

int MixerVoice::render(float* scratch, int frames) {
    if (stream_) return renderStream(scratch, frames);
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

int MixerVoice::renderStream(float* scratch, int frames) {
    MusicStream& stream = *stream_;
    const bool resampling = resampling_ && resampler_ != nullptr;
    // The frames that `out` frames of the mix read: at the playback frequency, with the resampler's
    // margin.
    auto inputFor = [&](int out) {
        return resampling ? int64_t{out} * frequency_ / kMixerRate + kResamplerMargin : int64_t{out};
    };
    stream.topUp(inputFor(frames));
    int done = 0;
    // Steps this block may take: one a device block's worth of frames, and one more for a loop seam
    // that the first did not reach.
    int stepsLeft = 1 + frames / 1024;
    while (done < frames && playing_) {
        const int64_t available = stream.available();
        if (available == 0) {
            if (stream.finished()) {
                damageToTell_ = damageToTell_ || stream.damaged();
                playing_ = false;
                finished_ = true;
                break;
            }
            // Out of steps (a loop of a few frames): the rest of the block stays silent.
            if (stepsLeft-- == 0) break;
            stream.topUp(inputFor(frames - done));
            continue;
        }
        if (!resampling) {
            const int take = static_cast<int>(std::min<int64_t>(frames - done, available));
            std::copy(stream.head(), stream.head() + take * 2, scratch + done * 2);
            stream.consume(take);
            done += take;
            continue;
        }
        auto inLength = static_cast<spx_uint32_t>(std::min<int64_t>(available, 8192));
        auto outLength = static_cast<spx_uint32_t>(frames - done);
        speex_resampler_process_interleaved_float(resampler_, stream.head(), &inLength, scratch + done * 2,
                                                  &outLength);
        if (inLength == 0 && outLength == 0) break;
        stream.consume(inLength);
        done += static_cast<int>(outLength);
    }
    return done;
}

void MixerVoice::mixInto(float* out, int frames, float* scratch) {
    if (!playing_ || (!stream_ && !sound_)) return;
    const int produced = render(scratch, frames);
    const float gain = gain_;
    if (gain == 0.0f) return;
    for (int i = 0; i < produced * 2; ++i) out[i] += scratch[i] * gain;
}

bool MixerVoice::takeDamage() {
    const bool damage = damageToTell_;
    damageToTell_ = false;
    return damage;
}

}  // namespace platform
