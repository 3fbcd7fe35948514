#pragma once
// The one random-number generator of game logic. Its state can be read and set, so that a recorded
// run (see replay_recorder.h) replays with the same random numbers.
#include <cstdint>

// Modes of gameRandom.
inline constexpr int GameRandomNext = 0;
inline constexpr int GameRandomRead = 1;
inline constexpr int GameRandomSet = 2;

// Mode 0: advances the generator and returns its new state (1 .. 2,000,000,000).
// Mode 2: sets the state to value and returns it. Any other mode (1 is used): returns the state.
// The state is seeded from the millisecond tick count at the first call, and a state of 0 (which the
// generator could never leave) is replaced by the tick count before it is returned.
int gameRandom(int mode, uint32_t value = 0);
