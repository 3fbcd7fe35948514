#pragma once
// The mixer's lock, and what the mixer's own workers hand back to it.
#include <memory>
#include <mutex>

#include "platform/audio/music_stream.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_file_worker.h"

namespace platform {

std::recursive_mutex& audioLock();

// Gives the voice `handle`, in preparation by `job`, what the job made: `stream` or `sound` (both null:
// nothing plays). Taken under the mixer's lock; when the voice is gone, or no longer prepared by this
// job, the two stay with the caller.
void installPreparedMusic(int handle, const SoundFileJob* job, std::unique_ptr<MusicStream>& stream,
                          std::shared_ptr<const DecodedSound>& sound);

}  // namespace platform
