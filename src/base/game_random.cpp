#include "base/game_random.h"

#include <chrono>

namespace {

uint32_t g_randomState = 0;
bool g_randomSeeded = false;

// Milliseconds of the monotonic clock, which counts from system start; wraps like a 32-bit tick count.
uint32_t tickCountMs() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Park-Miller minimal standard step: state * 16807 mod (2^31 - 1), in 64 bits.
uint32_t parkMillerStep(uint32_t state) {
    return static_cast<uint32_t>(static_cast<uint64_t>(state) * 16807u % 2147483647u);
}

}  // namespace

int gameRandom(int mode, uint32_t value) {
    if (!g_randomSeeded) {
        g_randomState = tickCountMs();
        g_randomSeeded = true;
    }
    if (mode == GameRandomNext) {
        // Values above 2,000,000,000 are passed over. The loop ends: from any non-zero state the step
        // runs through every value below 2^31 - 1, and 0 maps to 0.
        do {
            g_randomState = parkMillerStep(g_randomState);
        } while (g_randomState > 2000000000u);
    } else if (mode == GameRandomSet) {
        g_randomState = value;
    }
    if (g_randomState == 0) g_randomState = tickCountMs();
    return static_cast<int>(g_randomState);
}
