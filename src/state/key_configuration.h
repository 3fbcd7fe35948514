#pragma once
// The configurable decide, cancel and sub buttons as the game-system state keeps them: the key-code
// operations of base/key_codes.h applied to a state's key configuration.
#include <string>

#include "base/key_codes.h"

// The same on the key configuration of a game-system state; a null state means g_gameSystemState.
// Refused codes are reported in test play (g_isTestPlay).
class GameSystemState;
bool assignKey(int code, int slot, bool keyboard, GameSystemState* state);
int padMaskToButtonCode(int slot, bool keyboard, const GameSystemState* state);
// The display name of a slot's key in g_gameSystemState.
std::string keyDisplayName(int slot, bool keyboard);
