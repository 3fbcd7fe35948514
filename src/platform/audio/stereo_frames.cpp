/*
 * Both conversions write two floats per frame; one steps through packed frames, the other indexes
 * separate planes.
 */
#include "platform/audio/stereo_frames.h"

#include <cstring>

namespace platform {

void interleavedToStereo(const float* in, int channels, int64_t frames, float* out) {
    if (channels == 2) {
        std::memcpy(out, in, static_cast<size_t>(frames) * 2 * sizeof(float));
        return;
    }
    // Mono picks index 0, so both sides get one sample; with six channels, samples 0 and 1 are
    // copied and four skipped.
    const int right = channels >= 2 ? 1 : 0;
    for (int64_t f = 0; f < frames; ++f, in += channels, out += 2) {
        out[0] = in[0];
        out[1] = in[right];
    }
}

void planesToStereo(const float* const* planes, int channels, int64_t frames, float* out) {
    const float* left = planes[0];
    const float* right = channels >= 2 ? planes[1] : planes[0];
    for (int64_t f = 0; f < frames; ++f) {
        out[f * 2] = left[f];
        out[f * 2 + 1] = right[f];
    }
}

}  // namespace platform
