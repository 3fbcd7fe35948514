#include "picture/game_system_state.h"

// The screen-filter screen joins with the screen tone, filter and capture operations; until then a
// block with its filter on keeps drawing unfiltered.
void GameSystemState::ensureFilterScreen() {}
