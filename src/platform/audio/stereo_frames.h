#pragma once
// The decoders' samples made into the interleaved stereo the mixer takes: a mono file's one channel on
// both sides, a file of more than two channels its first two. One copy per frame of every sound decoded,
// kept in one place (the fuzz builds leave it out of their coverage, fuzz/coverage_ignorelist.txt: a
// comparison counted per sample made a long stream's decode many times slower there and told the fuzzer
// nothing).
#include <cstdint>

namespace platform {

// `frames` frames of `channels` interleaved channels (1 or more) into `out` (2 x frames).
void interleavedToStereo(const float* in, int channels, int64_t frames, float* out);
// The same from one plane of samples per channel.
void planesToStereo(const float* const* planes, int channels, int64_t frames, float* out);

}  // namespace platform
