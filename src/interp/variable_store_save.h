#pragma once
// The variable store's part of a save (Game_VariableStore::save and load, declared with the store).
#include <string>

// Saves older than this format version keep their texts' escapes in the old two-byte form; the text
// subsystem installs the converter to the current form. Until then such texts load unchanged.
inline constexpr int kSaveVersionCurrentTextEscapes = 125;
// Saves older than this version store string lengths in 16 bits.
inline constexpr int kSaveVersionTextLength32 = 111;

using TextEscapeUpgrader = std::string (*)(const std::string& text);
// Installs the converter of old text escapes (null: texts stay as they are); returns the one before.
TextEscapeUpgrader setTextEscapeUpgrader(TextEscapeUpgrader upgrader);
