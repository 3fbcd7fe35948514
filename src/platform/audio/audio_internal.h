#pragma once
// The mixer's lock.
#include <mutex>

namespace platform {

std::recursive_mutex& audioLock();

}  // namespace platform
