#pragma once
// One playing handle of the mixer: its frames (decoded samples shared with its duplicates, or music
// decoded while it plays, see music_stream.h), a position, loop points, a gain and a playback rate.
// mixInto adds the voice's next frames to a buffer, wrapping at the loop end without a gap and
// resampling (libspeexdsp) while the rate differs from the file's own.
//
// A sound whose file must first be read, walked through or decoded on the sound-file worker
// (sound_preparation.h) is a voice in preparation until the worker hands it its frames: it takes every
// request (play, stop, position, loop points, volume, frequency) as a ready voice does and applies them
// then; meanwhile it plays nothing, does not move on and has no length. Its rate is the file's when the
// open on the game's thread could tell it. A duplicate made of it waits for the same preparation.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/music_stream.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_preparation.h"

struct SpeexResamplerState_;

namespace platform {

class MixerVoice {
  public:
    explicit MixerVoice(std::shared_ptr<const DecodedSound> sound);
    explicit MixerVoice(std::unique_ptr<MusicStream> stream);
    // A voice in preparation by `job` (a file of `fileRate` Hz; 0 when not known). The mixer counts the
    // voices that wait for a job, and stops it when none is left.
    MixerVoice(int fileRate, std::shared_ptr<SoundPreparation> job);
    ~MixerVoice();
    MixerVoice(const MixerVoice&) = delete;
    MixerVoice& operator=(const MixerVoice&) = delete;

    // The decoded samples (null for streamed music) or the streamed file's image (null otherwise):
    // what a duplicate is made from.
    const std::shared_ptr<const DecodedSound>& sound() const { return sound_; }
    std::shared_ptr<const std::string> streamImage() const;

    int rate() const;        // the rate of the frames the voice reads
    int64_t frames() const;  // the sound's length in those frames
    int fileRate() const;    // the file's own rate: the sound's base frequency
    int64_t fileFrames() const;
    // A frame position of the file in frames the voice reads.
    int64_t fromFileFrames(int64_t frames) const;

    // In preparation: the job that prepares it (null once it is ready, or when it never was in
    // preparation). The job's frames: streamed or decoded whole; neither when the file turned out no
    // sound that plays, and then the voice stays silent (the mixer tells it as damaged music once).
    SoundPreparation* preparation() const { return preparation_.get(); }
    const std::shared_ptr<SoundPreparation>& preparationJob() const { return preparation_; }
    // Taken out of the mixer: the voice no longer waits for the job.
    void letGoOfPreparation() { preparation_.reset(); }
    void finishPreparation(std::unique_ptr<MusicStream> stream, std::shared_ptr<const DecodedSound> sound);

    void play(bool loop, bool fromTop);
    void stop() { playing_ = false; }
    bool playing() const { return playing_; }

    void setVolume(int volume);
    int volume() const { return volume_; }
    void setFrequency(int hertz);  // -1: the file's own
    int frequency() const { return frequency_; }

    // In frames the voice reads.
    void setLoopStart(int64_t frames);
    void setLoopEnd(int64_t frames);
    void setPosition(int64_t frames);
    int64_t position() const;

    // Adds the next `frames` frames (interleaved stereo) to out; scratch holds at least 2 x frames.
    void mixInto(float* out, int frames, float* scratch);
    // True once after streamed music stopped because its data turned out damaged.
    bool takeDamage();

  private:
    // The frame at which the voice wraps (looping) or ends.
    int64_t endFrame() const;
    int64_t loopStartFrame(int64_t end) const;
    // Hands the loop to the stream, which makes the seams ahead of the voice.
    void routeStream();
    // Fills scratch with up to `frames` frames at the current rate; the number produced.
    int render(float* scratch, int frames);
    int renderStream(float* scratch, int frames);
    void resetResampler();

    std::shared_ptr<const DecodedSound> sound_;
    std::unique_ptr<MusicStream> stream_;
    bool playing_ = false;
    bool looping_ = false;
    bool finished_ = false;  // played to its end: the next play starts from the top
    bool damageToTell_ = false;
    int64_t position_ = 0;  // decoded samples, and a voice in preparation: streams keep their own
    int64_t loopStart_ = 0;
    int64_t loopEnd_ = 0;  // 0: the end of the sound
    int volume_ = 255;
    float gain_ = 1.0f;
    int frequency_ = 0;
    bool resampling_ = false;  // the samples pass the resampler (a changed frequency, or music)
    // In preparation: the job, the file's rate and the frequency asked for (applied once ready); and
    // a preparation that found nothing to play.
    std::shared_ptr<SoundPreparation> preparation_;
    int preparedRate_ = 0;
    int askedFrequency_ = -1;
    bool unplayable_ = false;
    SpeexResamplerState_* resampler_ = nullptr;
};

}  // namespace platform
