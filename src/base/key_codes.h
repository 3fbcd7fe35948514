#pragma once
// Key codes of game data, the configurable decide, cancel and sub buttons, the scans for the first
// pressed key or pad button, and the display names of keys and pad buttons.
//
// Codes: 100 + i is the keyboard key with scan index i (0 .. 255, numbered as in
// platform/key_scan_codes.h); 301 .. 315 are pad buttons 1 .. 15, button n being the bit 0x10 << (n - 1)
// of the pad button bits. Key configuration also accepts 316 .. 320, which name further pad bits.
#include <array>
#include <cstdint>
#include <span>
#include <string>

inline constexpr int KeyCodeKeyboardFirst = 100;
inline constexpr int KeyCodeKeyboardLast = 355;
inline constexpr int KeyCodePadFirst = 301;
inline constexpr int KeyCodePadLast = 315;
// The last code key configuration accepts for the pad.
inline constexpr int KeyCodePadAssignLast = 320;

// Slots of the configurable buttons.
inline constexpr int KeySlotDecide = 0;
inline constexpr int KeySlotCancel = 1;
inline constexpr int KeySlotSub = 2;

constexpr int keyboardKeyCode(int scanIndex) {
    return KeyCodeKeyboardFirst + scanIndex;
}

// The pad bit of a code 301 .. 320; 0 for any other code.
uint32_t padCodeToMask(int code);
// The code 301 .. 315 of a single button bit 0x10 .. 0x40000; 0 for any other mask.
int padMaskToCode(uint32_t mask);

// The configurable buttons are kept with the game-system state and carried by saves: the keyboard codes
// of decide, cancel and sub, and their pad button bits. Each operation below takes the three entries
// (decide, cancel, sub) of the kind it handles: the keyboard codes when keyboard is set, else the pad
// bits.
inline constexpr std::array<int32_t, 3> DefaultKeyboardKeyCodes = {144, 145, 146};   // Z, X, C
inline constexpr std::array<int32_t, 3> DefaultPadButtonMasks = {0x10, 0x20, 0x40};  // buttons 1, 2, 3
using KeySlots = std::span<int32_t, 3>;
using ConstKeySlots = std::span<const int32_t, 3>;

// Assigns a keyboard code (100 .. 355) or a pad code (301 .. 320, stored as its bit) to a slot. When
// the new entry already sits in another slot, that slot takes the slot's old entry, so distinct slots
// stay distinct. An out-of-range code changes nothing and, in test play, shows an error report; a slot
// outside 0 .. 2 changes nothing. Returns true when the key was assigned.
bool assignKey(int code, int slot, bool keyboard, KeySlots entries, bool testPlay);

// The keyboard code of a slot, or the pad code 301 .. 315 of its button bit; 0 for a pad bit outside
// buttons 1 .. 15 or a slot outside 0 .. 2.
int padMaskToButtonCode(int slot, bool keyboard, ConstKeySlots entries);

// Display name of a slot's key: the key name for the keyboard; "ボタン1" .. "ボタン15" for pad buttons 1
// .. 15; empty for any other pad bit or slot.
std::string keyDisplayName(int slot, bool keyboard, ConstKeySlots entries);

// Display name of a scan index; "???" for keys without a name.
std::string readKeyName(int scanIndex);

// The held keys of the last poll and of the poll before it, by scan index (0 or 1).
using KeyStates = std::span<const uint8_t, 256>;

// Keyboard scan. A code 100 .. 355 tests that one key and returns the code when it is held, else 0.
// Any other code returns the code of the first held key of scan indexes 2 .. 146, leaving out Esc,
// Backspace, Enter, the Shift keys, Space, Caps Lock and Kana. With remember or newOnly set, a key
// counts only when it was not held in the previous poll and is not lastKey; lastKey becomes the found
// key's scan index when remember is set, else 0 (remember also clears lastKey before the scan). No key
// found: lastKey := 0, result 0.
int readKeyboardCode(bool remember, bool newOnly, int& lastKey, int code, KeyStates keys, KeyStates prevKeys);

// Pad scan. A code 301 .. 315 tests that button; any other code outside 300 .. 320 takes the first held
// button of 1 .. 15. A held button whose code equals lastCode gives 0; otherwise lastCode becomes the
// code when remember is set, else 0, and the code is returned. Without a held button (and for 300, 316
// .. 320) lastCode := 0 and the result is 0. With neither flag set lastCode is cleared first.
int readPadCode(bool remember, bool newOnly, int& lastCode, int code, uint32_t padButtons);
