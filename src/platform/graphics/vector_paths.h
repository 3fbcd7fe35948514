#pragma once
// The switch between the vector (SSE2 / AVX2) loops of the blits and filters and their plain C++
// twins, which give the same pixels. Vector loops exist only where the compiler targets SSE2; the
// plain loops run everywhere. Each outer routine reads the switch once per call.
namespace platform {

// On by default; off runs the plain loops even where vector loops exist (the tests compare both).
void setVectorPathsEnabled(bool enabled);
// True when vector loops are compiled in and switched on.
bool vectorPathsEnabled();

}  // namespace platform
