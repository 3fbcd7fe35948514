#pragma once
// The sounds of the demo game, synthesised and encoded as Ogg Vorbis at write time.
#include <cstdint>
#include <vector>

// Eight bars of a soft arpeggio at 44.1 kHz whose loop tag skips the two-bar opening on repeats.
std::vector<uint8_t> demoThemeOgg();
// A short bright chime (two bell-like notes, about 0.7 seconds) for a sound effect.
std::vector<uint8_t> demoChimeOgg();
