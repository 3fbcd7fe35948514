#pragma once
// One playing handle of the mixer: shared decoded samples, a position, loop points, a gain and a
// playback rate. mixInto adds the voice's next frames to a buffer, wrapping at the loop end without
// a gap and resampling (libspeexdsp) while the rate differs from the file's own.
#include <cstdint>
#include <memory>

#include "platform/audio/sound_decoder.h"

struct SpeexResamplerState_;

namespace platform {

class MixerVoice {
  public:
    explicit MixerVoice(std::shared_ptr<const DecodedSound> sound);
    ~MixerVoice();
    MixerVoice(const MixerVoice&) = delete;
    MixerVoice& operator=(const MixerVoice&) = delete;

    const std::shared_ptr<const DecodedSound>& sound() const { return sound_; }

    void play(bool loop, bool fromTop);
    void stop() { playing_ = false; }
    bool playing() const { return playing_; }

    void setVolume(int volume);
    int volume() const { return volume_; }
    void setFrequency(int hertz);  // -1: the file's own
    int frequency() const { return frequency_; }

    // In frames of the sound's samples.
    void setLoopStart(int64_t frames) { loopStart_ = frames < 0 ? 0 : frames; }
    void setLoopEnd(int64_t frames) { loopEnd_ = frames; }
    void setPosition(int64_t frames);
    int64_t position() const { return position_; }

    // Adds the next `frames` frames (interleaved stereo) to out; scratch holds at least 2 x frames.
    void mixInto(float* out, int frames, float* scratch);

  private:
    // The frame at which the voice wraps (looping) or ends.
    int64_t endFrame() const;
    int64_t loopStartFrame(int64_t end) const;
    // Fills scratch with up to `frames` frames at the current rate; the number produced.
    int render(float* scratch, int frames);

    std::shared_ptr<const DecodedSound> sound_;
    bool playing_ = false;
    bool looping_ = false;
    bool finished_ = false;  // played to its end: the next play starts from the top
    int64_t position_ = 0;
    int64_t loopStart_ = 0;
    int64_t loopEnd_ = 0;  // 0: the end of the sound
    int volume_ = 255;
    float gain_ = 1.0f;
    int frequency_ = 0;
    bool resampling_ = false;  // the samples pass the resampler (a changed frequency, or music)
    SpeexResamplerState_* resampler_ = nullptr;
};

}  // namespace platform
