/*
 * Turns one snapshot of the input state into the single number that a key-input command stores.
 * The command word picks the device in bits 8 to 11 and the detail in its low four bits, and the
 * dispatcher at the end hands the snapshot to the matching reader. An immediate read reports what
 * is held now, while a waiting read of buttons looks for new presses and repeat frames.
 * EventRunner::updateInputWait calls it again while a wait lasts and takes any value other than 0
 * as the end of that wait. Touches are asked from the platform layer instead of the snapshot.
 */
#include "interp/key_input_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/input_state.h"
#include "base/key_codes.h"
#include "base/main_globals.h"
#include "platform/input.h"
#include "runner/variable_operation.h"

namespace {

// The squares are summed as doubles because the 32-bit products could overflow, and the root is
// capped before the cast, since converting an out-of-range double is undefined. The fraction is
// dropped: (1000, 1000) gives 1414.
int32_t stickLength(int32_t x, int32_t y) {
    const double squared = static_cast<double>(x) * x + static_cast<double>(y) * y;
    return static_cast<int32_t>(std::min(std::sqrt(squared), 2147483647.0));
}

// Buttons are tested left, right, middle, and the first one that is both asked for in the word and
// pressed wins. Waiting changes only this button test; position and wheel read the same either
// way.
int32_t mouseValue(const InputState& s, int32_t word, int subKind, bool waiting) {
    switch (subKind) {
        case 0: {
            const bool* pressed = waiting ? s.mouseClicked : s.mouseDown;
            if ((word & KeyInputDecideBit) && pressed[MouseIndexLeft]) return 20;
            if ((word & KeyInputCancelBit) && pressed[MouseIndexRight]) return 21;
            if ((word & KeyInputSubBit) && pressed[MouseIndexMiddle]) return 22;
            return 0;
        }
        case 1:
            return s.mouseX;
        case 2:
            return s.mouseY;
        case 3:
            return s.wheel;
        default:
            return 0;
    }
}

int32_t stickValue(const InputState& s, int subKind) {
    switch (subKind) {
        case 1:
            return s.stickY;
        case 2:
            return s.stickX;
        case 3:
            return stickAngle(s.stickX, s.stickY);
        case 4:
            return stickLength(s.stickX, s.stickY);
        case 5:
            return s.stickRy;
        case 6:
            return s.stickRx;
        case 7:
            return stickAngle(s.stickRx, s.stickRy);
        case 8:
            return stickLength(s.stickRx, s.stickRy);
        case 9:
            // Scales 0 to 255 onto 0 to 1000, rounding down: 128 gives 501. The multiplication is
            // done in 64 bits so that it cannot overflow.
            return static_cast<int32_t>(int64_t{s.leftTrigger} * 1000 / 255);
        case 10:
            return static_cast<int32_t>(int64_t{s.rightTrigger} * 1000 / 255);
        case 11:
            return s.stickZ;
        default:
            return 0;
    }
}

// The raw angle is in hundredths of a degree, clockwise from up, with -1 for a centred hat. The
// range ends are inclusive, so a diagonal counts for both neighbours: 4500 is up and right at
// once. Up needs two tests joined by "or" because its range crosses 0.
int32_t hatValue(const InputState& s, int subKind) {
    const int r = s.povRaw;
    if (r == -1) return 0;
    const bool up = r <= 4500 || r >= 31500;
    const bool down = r >= 13500 && r <= 22500;
    const bool left = r >= 22500 && r <= 31500;
    const bool right = r >= 4500 && r <= 13500;
    switch (subKind) {
        case 1:
            switch (s.povDirection) {
                case 0:
                    return 8;
                case 9000:
                    return 6;
                case 18000:
                    return 2;
                case 27000:
                    return 4;
                default:
                    return 0;
            }
        case 2:
            // Only the eight exact angles match here. A raw angle of 3000 gives 0, though sub-kind
            // 3 still reports it as up.
            switch (r) {
                case 0:
                    return 8;
                case 4500:
                    return 9;
                case 9000:
                    return 6;
                case 13500:
                    return 3;
                case 18000:
                    return 2;
                case 22500:
                    return 1;
                case 27000:
                    return 4;
                case 31500:
                    return 7;
                default:
                    return 0;
            }
        case 3:
            return up ? 8 : 0;
        case 4:
            return down ? 2 : 0;
        case 5:
            return left ? 4 : 0;
        case 6:
            return right ? 6 : 0;
        case 7:
            return down ? 2 : up ? 8 : 0;
        case 8:
            return left ? 4 : right ? 6 : 0;
        default:
            return 0;
    }
}

// A touch position in game pixels, limited to the game screen.
int32_t touchCoordinate(int windowPixels, int screenPixels) {
    // A scale below 1 is raised to 1 to avoid dividing by zero, and the upper limit is kept at 0
    // or more because clamp needs ordered bounds. With scale 2 and a 640-pixel screen, 700 becomes
    // 350 and is limited to 320.
    const int scale = std::max(1, g_screenScale);
    return std::clamp(windowPixels / scale, 0, std::max(0, screenPixels / scale));
}

// Failure is -1 rather than 0, because 0 is a valid coordinate. The point lookup is checked as
// well as the count, so a touch that cannot be fetched also gives -1.
int32_t touchValue(int subKind, int32_t touchNumber) {
    if (touchNumber < 0 || platform::touchCount() <= touchNumber) return -1;
    platform::TouchPoint point;
    if (!platform::touchPoint(touchNumber, point)) return -1;
    switch (subKind) {
        case 1:
            return touchCoordinate(point.x, g_screenWidth);
        case 2:
            return touchCoordinate(point.y, g_screenHeight);
        // A negative ID is negated after the cast to unsigned, which is defined even for the
        // lowest 64-bit value; -5 reads as 5.
        case 3: {
            // Finger IDs are 64-bit here; one beyond the 32-bit range reads as the largest value.
            const uint64_t id = point.id < 0 ? 0 - static_cast<uint64_t>(point.id) : static_cast<uint64_t>(point.id);
            return static_cast<int32_t>(std::min<uint64_t>(id, std::numeric_limits<int32_t>::max()));
        }
        default:
            return -1;
    }
}

// One direction of sub-kinds 3-6: held for an immediate read; a new press, or a held direction on a
// repeat frame while no repeating button blocks it, for a waiting read.
int32_t directionValue(const InputState& s, bool held, bool pressed, int32_t value, bool waiting, bool open) {
    if (!waiting) return held ? value : 0;
    // A new press counts even when repeats are blocked. dir4Repeat is only tested for being
    // nonzero, so it serves as the repeat tick for whichever direction was asked for.
    if (pressed || (held && s.dir4Repeat != 0 && open)) return value;
    return 0;
}

// Priority is decide, cancel, sub, then the direction, and the first hit is returned, so
// simultaneous inputs give one value. Only buttons whose bit is set in the word are looked at.
int32_t buttonValue(const InputState& s, int32_t word, bool waiting, int32_t decideSetting,
                    int32_t cancelSetting) {
    bool open = true;  // no repeating decide or cancel button holds the direction repeats back
    if (word & KeyInputDecideBit) {
        if (waiting) {
            if (s.buttonsPressed[ButtonDecide] || (decideSetting == 1 && s.decideRepeat != 0)) return 10;
        } else if (s.buttons[ButtonDecide]) {
            return 10;
        }
        // Reached in a waiting read when decide is held but gives no result this frame. With an
        // odd setting it then blocks the cancel repeat and the direction repeats below. An
        // immediate read has already returned if decide is held.
        if ((decideSetting & 1) && s.buttons[ButtonDecide]) open = false;
    }
    if (word & KeyInputCancelBit) {
        if (waiting) {
            // A fresh cancel press always counts, but its repeat gives way to a held decide button
            // that closed "open" above.
            if (s.buttonsPressed[ButtonCancel] || (cancelSetting == 1 && open && s.cancelRepeat != 0))
                return 11;
        } else if (s.buttons[ButtonCancel]) {
            return 11;
        }
        if ((cancelSetting & 1) && s.buttons[ButtonCancel]) open = false;
    }
    if ((word & KeyInputSubBit) && (waiting ? s.buttonsPressed[ButtonSub] : s.buttons[ButtonSub])) return 12;
    // For sub-kinds 1, 2, 7 and 8 a waiting read returns the repeat value itself, so a blocked
    // repeat gives 0 and the wait goes on.
    switch (word & 0x0F) {
        case 1:
            return !waiting ? s.dir4 : open ? s.dir4Repeat : 0;
        case 2:
            return !waiting ? s.dir8 : open ? s.dir8Repeat : 0;
        case 3:
            return directionValue(s, s.up, s.upPressed, 8, waiting, open);
        case 4:
            return directionValue(s, s.down, s.downPressed, 2, waiting, open);
        case 5:
            return directionValue(s, s.left, s.leftPressed, 4, waiting, open);
        case 6:
            return directionValue(s, s.right, s.rightPressed, 6, waiting, open);
        case 7:
            return !waiting ? s.vertical : open ? s.verticalRepeat : 0;
        case 8:
            return !waiting ? s.horizontal : open ? s.horizontalRepeat : 0;
        default:
            return 0;
    }
}

}  // namespace

// The angle is in tenths of a degree, starting at positive x and growing towards positive y: (0,
// -1000) gives 2700 and (0, 1000) about 900. A centred stick returns 0, the same as one pushed
// along positive x; only the length tells them apart.
int32_t stickAngle(int32_t x, int32_t y) {
    if (x == 0 && y == 0) return 0;
    const double turned = std::atan2(static_cast<double>(x), -static_cast<double>(y)) / -kVariablePi * 1800.0;
    const int32_t value = 2700 - static_cast<int32_t>(std::trunc(turned));
    // Brings the angle into 0 to 3599, so a full turn of 3600 becomes 0.
    return ((value % 3600) + 3600) % 3600;
}

// Scans upwards, so with several buttons held the lowest code wins; 0 means none.
// EventRunner::cmdKeyInput stores the result as the last pad code when a wait begins.
int32_t lowestHeldPadCode(uint32_t padButtons) {
    for (int code = KeyCodePadFirst; code <= KeyCodePadLast; ++code)
        if (padButtons & padCodeToMask(code)) return code;
    return 0;
}

// The last key and pad codes are passed by reference and belong to the caller, which must keep
// them between the calls of one wait. Only the keyboard and pad-button kinds use them. An unknown
// kind gives 0, which a waiting caller treats as no input yet.
int32_t readKeyInputValue(const InputState& input, const KeyInputRead& read, int32_t& lastKeyCode,
                          int32_t& lastPadCode) {
    const int subKind = read.word & 0x0F;
    switch ((read.word >> 8) & 0x0F) {
        case KeyInputButtons:
            return buttonValue(input, read.word, read.waiting, read.decideRepeatSetting,
                               read.cancelRepeatSetting);
        case KeyInputKeyboard:
            return readKeyboardCode(false, read.waiting, lastKeyCode, read.requestedKeyCode, input.keys,
                                    input.prevKeys);
        case KeyInputPadButtons:
            return readPadCode(false, read.waiting, lastPadCode, read.requestedKeyCode, input.padButtons);
        case KeyInputMouse:
            return mouseValue(input, read.word, subKind, read.waiting);
        case KeyInputSticks:
            return stickValue(input, subKind);
        case KeyInputHat:
            return hatValue(input, subKind);
        case KeyInputTouch:
            return touchValue(subKind, read.touchNumber);
        default:
            return 0;
    }
}
