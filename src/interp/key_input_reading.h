#pragma once
// The value that a key-input command reads from the player's input: a key, a pad button, a mouse value,
// a stick, the hat, a touch or the basic buttons and directions, chosen by the command's input word.
// Reads only the polled input record (and the platform's touch points); it never polls devices.
#include <cstdint>

struct InputState;

// Bits of the key-input command's input word.
inline constexpr int32_t KeyInputDecideBit = 0x10;
inline constexpr int32_t KeyInputCancelBit = 0x20;
inline constexpr int32_t KeyInputSubBit = 0x40;
inline constexpr int32_t KeyInputWaitBit = 0x80;
inline constexpr int32_t KeyInputCodeBit = 0x1000;  // args[3] names the one key or button to read

// Input kinds (bits 8-11 of the word).
inline constexpr int KeyInputButtons = 0;
inline constexpr int KeyInputKeyboard = 1;
inline constexpr int KeyInputPadButtons = 2;
inline constexpr int KeyInputMouse = 3;
inline constexpr int KeyInputSticks = 4;
inline constexpr int KeyInputHat = 5;
inline constexpr int KeyInputTouch = 6;

struct KeyInputRead {
    int32_t word = 0;
    bool waiting = false;            // a waiting read takes new presses and repeat frames only
    int32_t requestedKeyCode = 0;    // the one key or pad button asked for, 0 for any
    int32_t touchNumber = 0;         // kind 6: which of the current touches
    int32_t decideRepeatSetting = 0; // system value 59
    int32_t cancelRepeatSetting = 0; // system value 60
};

// The value of one read; 0 when the input gives none (a touch read without that touch gives -1).
// lastKeyCode and lastPadCode are the codes remembered when a wait began.
int32_t readKeyInputValue(const InputState& input, const KeyInputRead& read, int32_t& lastKeyCode,
                          int32_t& lastPadCode);

// Angle of a stick in tenths of a degree clockwise from the right-hand direction (0 right, 900 down,
// 1800 left, 2700 up); 0 for a centred stick.
int32_t stickAngle(int32_t x, int32_t y);

// Pad code 301 .. 315 of the lowest held pad button, 0 when none is held.
int32_t lowestHeldPadCode(uint32_t padButtons);
