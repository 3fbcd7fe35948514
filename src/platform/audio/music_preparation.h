#pragma once
// The work that makes music ready to play on the sound-file worker (sound_file_worker.h), for a voice
// in preparation (mixer_voice.h): a file read whole there from its byte source (an Ogg stream up to its
// last page only), and the music opened over that image, or over an image read on the game's thread,
// with whatever walk its length takes: a music stream, or (a stream that cannot tell its length or
// seek) the sound decoded whole, as a load on the game's thread would have made it. The result goes to
// the voice under the mixer's lock; a voice deleted meanwhile has stopped the job. The job shares
// nothing else with the game's thread: the image or source it is given is its own.
// Not for use outside src/platform/audio.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/sound_file_worker.h"
#include "platform/byte_source.h"

namespace platform {

class MusicPreparation final : public SoundFileJob {
  public:
    explicit MusicPreparation(std::shared_ptr<const std::string> image) : image_(std::move(image)) {}
    // The file is read from `source` at most maxBytes (more is no sound file).
    MusicPreparation(std::unique_ptr<ByteSource> source, int64_t maxBytes)
        : source_(std::move(source)), maxBytes_(maxBytes) {}

    void run() override;

    int handle = -1;  // the voice's, set before the job is started

  private:
    // The file's bytes from source_ (up to an Ogg stream's end); null when it cannot be read or the job
    // stopped.
    std::shared_ptr<const std::string> readFile();

    std::shared_ptr<const std::string> image_;
    std::unique_ptr<ByteSource> source_;
    int64_t maxBytes_ = 0;
};

}  // namespace platform
