#pragma once
// The variable store's part of a save (Game_VariableStore::save and load, declared with the store).
#include <string>

// Saves older than this format version keep their texts' escapes in the old two-byte form; their texts
// are upgraded to the current form as they are read.
inline constexpr int kSaveVersionCurrentTextEscapes = 125;
// Saves older than this version store string lengths in 16 bits.
inline constexpr int kSaveVersionTextLength32 = 111;
