#pragma once
// Game pads, read in the layout the input poll expects: axes scaled to -1000..1000, the direction pad
// as a point-of-view hat in hundredths of a degree clockwise from up (-1 centred), triggers 0..255,
// and numbered buttons. A pad that SDL has a game controller mapping for is read through SDL's game
// controller API; any other (many plain USB pads) through its joystick API: buttons by index, the
// first hat and the first two axes. Tests can add virtual pads and drive them.
#include <cstdint>

namespace platform {

// Raw controller axes and buttons, numbered as SDL's game controller API numbers them.
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
enum class PadButton {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

// Button bits of padButtonBits: directions, then button n = 0x10 << (n - 1). Buttons 1..10 are A, B,
// X, Y, left shoulder, right shoulder, back, start, left stick, right stick.
constexpr uint32_t PadBitDown = 0x1;
constexpr uint32_t PadBitLeft = 0x2;
constexpr uint32_t PadBitRight = 0x4;
constexpr uint32_t PadBitUp = 0x8;

struct PadState {
    // Stick and trigger axes, -1000..1000 (Y positive downward); Z is left minus right trigger.
    int x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
    int sliders[2] = {0, 0};
    int pov[4] = {-1, -1, -1, -1};  // hundredths of a degree clockwise from up, -1 centred
    uint8_t buttons[32] = {};       // 128 held, 0 not; index n - 1 for button n
    // The same pad in the controller layout: buttons by the order up, down, left, right, start, back,
    // left stick, right stick, left shoulder, right shoulder, guide, (unused), A, B, X, Y (1 held).
    uint8_t controllerButtons[16] = {};
    uint8_t leftTrigger = 0;  // 0..255
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;  // raw, Y positive upward
    // False for a pad read through the joystick API: the controller-layout fields and the triggers
    // above are then not the pad's (all zero).
    bool controllerLayout = true;
};

// Number of pads connected (real and injected), in connection order.
int padCount();

// Reads pad `pad` (0 = the first). Returns false and a neutral state (hats -1) when there is no such
// pad or before start-up.
bool readPad(int pad, PadState& state);

// Directions and buttons of pad `pad` as bits (see above); 0 when absent.
uint32_t padButtonBits(int pad);

// Stick values whose magnitude is below zone x 1000 read 0 (zone 0..1, default 0.15). Returns 0, or -1
// for a missing pad or a zone out of range.
int setPadDeadZone(int pad, double zone);

// Test hooks. injectPad adds a virtual pad and returns its index (-1 before start-up); the others set
// its raw axis (-32768..32767) or button. removeInjectedPads drops all virtual pads.
int injectPad();
void injectPadAxis(int pad, PadAxis axis, int rawValue);
void injectPadButton(int pad, PadButton button, bool down);
void removeInjectedPads();

}  // namespace platform
