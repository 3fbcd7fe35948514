#pragma once
// The mixer's lock, and what the mixer's own workers hand back to it.
#include <memory>
#include <mutex>

#include "platform/audio/audio.h"
#include "platform/audio/music_stream.h"
#include "platform/audio/sound_decoder.h"

namespace platform {

class SoundPreparation;

std::recursive_mutex& audioLock();

// What a preparation made: a stream or decoded samples, or neither (and then why).
struct PreparedSound {
    std::unique_ptr<MusicStream> stream;
    std::shared_ptr<const DecodedSound> sound;
    PreparedEnd end = PreparedEnd::NoSound;
};

// Gives the voices that wait for `job` what it made: the samples to each, the stream to the first and a
// stream of its own over the same image to each further one (opened outside the mixer's lock); nothing,
// and each is silent for good. Taken under the mixer's lock; what no voice takes is freed by the caller.
void installPreparedSound(SoundPreparation& job, PreparedSound& made);

}  // namespace platform
