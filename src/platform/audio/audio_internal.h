#pragma once
// The mixer's lock, shared with the MIDI synthesiser whose player the mixer drives.
#include <mutex>

namespace platform {

std::recursive_mutex& audioLock();

}  // namespace platform
