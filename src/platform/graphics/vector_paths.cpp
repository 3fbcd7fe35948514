/*
 * Keeps one process-wide atomic switch; a build without SSE2 stores it too but answers false
 * whatever was set.
 */
#include "platform/graphics/vector_paths.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> enabledFlag{true};
}

void setVectorPathsEnabled(bool enabled) {
    enabledFlag.store(enabled, std::memory_order_relaxed);
}

bool vectorPathsEnabled() {
#if defined(__SSE2__)
    return enabledFlag.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

}  // namespace platform
