#pragma once
// The work that makes a sound ready to play on the sound-file worker (sound_file_worker.h), for the
// voices in preparation that wait for it (mixer_voice.h): the voice it was made for, and the duplicates
// made of that voice meanwhile.
//
// Music: the file read whole there from its byte source (an Ogg stream up to its last page only), or an
// image read on the game's thread, opened with whatever walk its length takes: a music stream, or (a
// stream that cannot tell its length or seek) the sound decoded whole at its own rate, within
// kMostMusicSampleBytes.
// An effect: decoded whole at the mixer's rate, within kMostEffectSampleBytes, from its byte source
// piece by piece or from its image; one whose header tells a length past that cap is read whole and
// played as music is, and one whose length is not told and turns out past it is refused.
//
// The result goes to the voices under the mixer's lock; when no voice waits any more the job has been
// stopped. The job shares nothing else with the game's thread: the image or source it is given is its
// own, and the count of the voices that wait for it is changed only under the mixer's lock.
// Not for use outside src/platform/audio.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/byte_source.h"

namespace platform {

class SoundPreparation final : public SoundFileJob {
  public:
    SoundPreparation(SoundUse use, std::shared_ptr<const std::string> image)
        : SoundFileJob(laneOf(use)), use_(use), image_(std::move(image)) {}
    // The file is read from `source`, at most maxBytes (more is no sound file).
    SoundPreparation(SoundUse use, std::unique_ptr<ByteSource> source, int64_t maxBytes)
        : SoundFileJob(laneOf(use)), use_(use), source_(std::move(source)), maxBytes_(maxBytes) {}

    void run() override;

    SoundUse use() const { return use_; }
    // The voices that wait for the job (under the mixer's lock).
    int waitingVoices = 0;

  private:
    static SoundFileLane laneOf(SoundUse use) {
        return use == SoundUse::Effect ? SoundFileLane::Effects : SoundFileLane::Music;
    }
    // The file's bytes from source_ (up to an Ogg stream's end); null when it cannot be read or the job
    // stopped.
    std::shared_ptr<const std::string> readFile();
    void prepareMusic();
    void prepareEffect();

    SoundUse use_;
    std::shared_ptr<const std::string> image_;
    std::unique_ptr<ByteSource> source_;
    int64_t maxBytes_ = 0;
};

}  // namespace platform
