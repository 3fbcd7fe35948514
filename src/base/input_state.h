#pragma once
// The input record that the frame loop polls once a frame (keyboard, mouse and the first pad), with
// the game's basic buttons (decide, cancel, sub and a fourth pad button), directions, key repeat, the
// simulated input of event commands and the enable switches. Every reader of input reads this record.
#include <cstdint>

#include "platform/gamepad.h"

// Indexes of the basic buttons.
inline constexpr int ButtonDecide = 0;
inline constexpr int ButtonCancel = 1;
inline constexpr int ButtonSub = 2;
inline constexpr int ButtonFourth = 3;
// Indexes of forcedButtons, buttonEnabled and playerEnabled.
inline constexpr int InputDecide = 0;
inline constexpr int InputCancel = 1;
inline constexpr int InputSub = 2;
inline constexpr int InputUp = 3;
inline constexpr int InputDown = 4;
inline constexpr int InputLeft = 5;
inline constexpr int InputRight = 6;
// Indexes of the mouse button arrays of the poll (left, right, middle) and of forcedMouse (left,
// middle, right).
inline constexpr int MouseIndexLeft = 0;
inline constexpr int MouseIndexRight = 1;
inline constexpr int MouseIndexMiddle = 2;
inline constexpr int ForcedMouseLeft = 0;
inline constexpr int ForcedMouseMiddle = 1;
inline constexpr int ForcedMouseRight = 2;
// "No simulated position or wheel value".
inline constexpr int ForcedNone = -1000;

struct InputState {
    bool mouseHeld[3];  // left, right, middle held in the previous poll (updated by the mouse step)
    bool up, down, left, right;
    bool ctrlHeld, shiftHeld;
    bool ctrlPressed, shiftPressed;
    bool altHeld;
    bool upPressed, downPressed, leftPressed, rightPressed;
    bool axisUp, axisDown, axisLeft, axisRight;  // per axis the direction that holds it
    bool soleUp, soleDown, soleLeft, soleRight;  // the one direction that holds (last pressed wins)
    bool mouseDown[3];
    bool mouseClicked[3];
    int mouseX, mouseY;  // game-screen pixels, clamped to the screen
    int dir8;            // keypad notation: 8 up, 2 down, 4 left, 6 right, 7 9 1 3 diagonals, 0 none
    int dir4;
    int dir4Pressed;
    int dir4Repeat;
    int dir8Changed;
    int dir8Repeat;
    int wheel;
    int mouseDX, mouseDY;
    int vertical, verticalPressed, verticalRepeat;
    int horizontal, horizontalPressed, horizontalRepeat;
    bool liveButtons[4];  // decide, cancel, sub, fourth from the physical inputs (also during a replay)
    bool livePressed[4];
    bool buttons[4];  // as the game sees them (from the replay while one plays)
    bool buttonsPressed[4];
    bool fKeyHeld[13];  // indexed by the F-key number 2 .. 12 (0 and 1 unused)
    bool fKeyPressed[13];
    bool screenshotKeysHeld, screenshotKeysPressed;
    int prevMouseX, prevMouseY;
    int rawMouseX, rawMouseY;
    uint8_t keys[256];          // held this frame by scan index (0 or 1)
    uint8_t keysAnyFocus[256];  // held, read also while the window is inactive
    uint8_t prevKeys[256];
    int decideRepeat, cancelRepeat;
    int decideHeldFrames, cancelHeldFrames;
    uint32_t padButtons;    // pad button bits: directions 1 2 4 8, button n = 0x10 << (n - 1)
    bool forcedButtons[7];  // decide, cancel, sub, up, down, left, right for the next poll
    uint8_t forcedKeys[256];
    bool forcedMouse[3];  // left, middle, right
    bool forcedWheelSet;
    int forcedMouseX, forcedMouseY, forcedWheel;
    uint8_t keyEnabled[256];
    bool buttonEnabled[7];
    bool playerEnabled[7];
    bool mouseEnabled, padEnabled;
    bool escHeld, escPressed;
    bool povTrusted;  // the hat has been seen centred, so its directions count
    bool winKeyHeld, winKeyPressed;
    platform::PadState padState;  // pad 1 as last read
    bool padStateRead;            // pad 1 was last read in the controller layout (triggers are valid)
    bool enterSimulated;
    int povRaw;
    int povLastCardinal;
    int povDirection;
    int stickX, stickY;
    int stickRx, stickRy;
    int leftTrigger, rightTrigger;
    int stickZ;
};

extern InputState g_inputState;

// The start state: everything clear, every key, button, the mouse and the pad enabled, no simulated
// position or wheel. The restart puts g_inputState into it.
void resetInputState(InputState& state);

// The poll: reads the devices through the platform layer, merges simulated input and the enable
// switches, records (or plays) the replay and derives directions and key repeat.
void updateInput(InputState& state);

// Forgets the poll's own memory of the previous frames (for tests, which start runs anew).
void resetInputPollMemory();

// The repeat rule of held buttons and directions: a count n repeats when n = delay, or n > delay and
// (n - delay) is a multiple of interval; delay and interval are in frames, at least 1.
bool isRepeatFrame(int count, int delay, int interval);
