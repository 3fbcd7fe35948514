// The once-a-frame input poll of g_inputState.
#include <algorithm>
#include <cstring>

#include "base/input_state.h"
#include "base/key_codes.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/window.h"
#include "state/game_system_state.h"

// Turns the keyboard, pad and mouse into one record of held, newly pressed and repeating input per
// frame. updateInput reads the raw devices first and merges the key masks and simulated keys. It
// then takes directions and buttons either from the live devices, which also records them for a
// replay, or from the replay being played. Both branches meet in deriveDirections, which compares
// the held flags with g_memory to find presses, directions and repeats. g_memory must therefore
// still hold the previous poll until each comparison is done, and simulated input is cleared only
// after its readers have run.
InputState g_inputState;

namespace {

// What the poll remembers of the previous frames; no reset of the record touches it.
struct PollMemory {
    bool buttons[4] = {};
    // Kept apart from buttons because during a replay the physical buttons and the played ones
    // differ.
    bool liveButtons[4] = {};
    bool up = false, down = false, left = false, right = false;
    bool ctrl = false, shift = false, screenshot = false, esc = false, winKey = false;
    bool fKeys[13] = {};
    int dir8 = 0;
    // Polls the same nonzero dir8 has lasted, counted from 0 on the poll where it appears.
    int dirHoldCounter = 0;
    bool activeBefore[2] = {false, false};  // window active in the previous poll and the one before
    bool firstPollDone = false;
};
PollMemory g_memory;

constexpr int StickThreshold = 50;
constexpr int TriggerButtonThreshold = 10;
constexpr uint32_t PadBitButton11 = 0x4000;
constexpr uint32_t PadBitButton12 = 0x8000;
// The same bit as PadBitButton11, so in live play a left trigger at 10 or more also holds
// ButtonFourth.
constexpr uint32_t PadBitFourth = 0x4000;

bool keyHeld(const InputState& s, int scan) {
    // The range check lets callers pass any computed code: one outside 0 to 255 counts as not held
    // instead of reading past the array.
    return scan >= 0 && scan < 256 && s.keys[scan] != 0;
}
// The configured keyboard code of a slot, tested against the held keys.
bool configuredKeyHeld(const InputState& s, int code) {
    return keyHeld(s, code - KeyCodeKeyboardFirst);
}

// The hat's straight direction for a diagonal, turned away from the straight direction it came from.
int resolveDiagonal(int diagonal, int lastCardinal) {
    switch (diagonal) {
        case 4500:
            // From 0 to 4500 the result is 9000; from 9000 to 4500 it is 0. With no straight
            // direction known (-1) it is also 0.
            return lastCardinal == 0 ? 9000 : 0;
        case 13500:
            return lastCardinal == 18000 ? 9000 : 18000;
        case 22500:
            return lastCardinal == 18000 ? 27000 : 18000;
        case 31500:
            return lastCardinal == 0 ? 27000 : 0;
        default:
            return lastCardinal;
    }
}

bool hatInRange(int pov, unsigned low, unsigned high) {
    // A centred hat is -1, which becomes the largest unsigned value and so falls outside every
    // range, even one that starts at 0.
    const unsigned p = static_cast<unsigned>(pov);
    return p >= low && p <= high;
}

// Axis flags: the later pressed direction of a pair holds the axis; the second wins a tie.
void updateAxis(bool& firstFlag, bool& secondFlag, bool first, bool firstWasHeld, bool second,
                bool secondWasHeld) {
    // With the first direction held, pressing the second moves the axis to the second; releasing
    // the second while the first is still held gives it back. When both are newly pressed in one
    // poll, the second block runs later and overrides the first.
    if (first && !firstWasHeld) {
        firstFlag = true;
        secondFlag = false;
    } else if (!first) {
        firstFlag = false;
        if (second) secondFlag = true;
    }
    if (second && !secondWasHeld) {
        secondFlag = true;
        firstFlag = false;
    } else if (!second) {
        secondFlag = false;
        if (first) firstFlag = true;
    }
}

void readPadAndKeys(InputState& s, bool active) {
    s.padButtons = 0;
    s.padStateRead = false;
    if (active && s.padEnabled) {
        s.padButtons = platform::padButtonBits(0);
        // The controller layout stands for the pad that answers the XInput read; a plain pad does not.
        s.padStateRead = platform::readPad(0, s.padState) && s.padState.controllerLayout;
        if (s.padStateRead) {
            // Triggers become button bits here, so the configured pad masks can match them like
            // ordinary buttons.
            if (s.padState.leftTrigger >= TriggerButtonThreshold) s.padButtons |= PadBitButton11;
            if (s.padState.rightTrigger >= TriggerButtonThreshold) s.padButtons |= PadBitButton12;
        }
        // beginFrameLoop withdraws the trust when the hat is already pushed as the loop starts;
        // readDirections then ignores the hat until it has once been seen centred.
        if (s.padState.pov[0] == -1) s.povTrusted = true;
    } else {
        s.padState = platform::PadState{};
        // readDirections does not test the window state for the hat, so this centred value is what
        // keeps the hat silent while the window is inactive or the pad disabled.
        s.padState.pov[0] = -1;
    }

    // Copied before the clear. At this point s.keys still holds the previous poll's final values,
    // after masking and simulated keys.
    std::memcpy(s.prevKeys, s.keys, sizeof s.keys);
    std::memset(s.keys, 0, sizeof s.keys);
    // Read whatever the focus, because readModifiers needs the Windows keys even while another
    // window is active.
    platform::readKeyboardState(s.keysAnyFocus);
    if (active) std::memcpy(s.keys, s.keysAnyFocus, sizeof s.keys);
    if (active && s.padEnabled) {
        s.stickX = s.padState.x;
        s.stickY = s.padState.y;
        s.stickRx = s.padState.rx;
        s.stickRy = s.padState.ry;
        s.stickZ = s.padState.z;
        // -1 means that there is no trigger reading, as distinct from a trigger at rest.
        s.leftTrigger = s.padStateRead ? s.padState.leftTrigger : -1;
        s.rightTrigger = s.padStateRead ? s.padState.rightTrigger : -1;
    } else {
        s.stickX = s.stickY = s.stickRx = s.stickRy = s.stickZ = 0;
        s.leftTrigger = s.rightTrigger = -1;
    }

    if (active && s.padEnabled) {
        const int p = s.padState.pov[0];
        s.povRaw = p;
        if (p >= 0 && p % 9000 == 0) {
            s.povLastCardinal = s.povDirection = p;
        } else if (p >= 0 && p % 9000 == 4500) {
            // povLastCardinal is left alone here, so holding the diagonal gives the same answer on
            // every poll. A centred hat enters neither branch: povRaw becomes -1 while the last
            // direction is kept.
            s.povDirection = resolveDiagonal(p, s.povLastCardinal);
        }
    } else {
        s.povRaw = s.povLastCardinal = s.povDirection = -1;
        s.padState.pov[0] = -1;
    }
}

void readDirections(InputState& s, bool active) {
    const GameSystemState& system = g_gameSystemState;
    const bool hatOn = system.inputSwitches[0] != 0;
    const bool stickOn = system.inputSwitches[1] != 0;
    const int p = s.padState.pov[0];
    struct Rule {
        bool& flag;
        int forced;
        int keyA, keyB;
        bool stick;
        bool hat;
    };
    // Each rule writes straight into the record through its reference. The hat ranges share their
    // end points, so 4500 sets both up and right and yields a diagonal. Up needs two ranges
    // because the angle wraps around at 36000.
    const Rule rules[4] = {
        {s.up, InputUp, 200, 72, s.stickY <= -StickThreshold,
         hatInRange(p, 0, 4500) || hatInRange(p, 31500, 36000)},
        {s.down, InputDown, 208, 80, s.stickY >= StickThreshold, hatInRange(p, 13500, 22500)},
        {s.left, InputLeft, 203, 75, s.stickX <= -StickThreshold, hatInRange(p, 22500, 31500)},
        {s.right, InputRight, 205, 77, s.stickX >= StickThreshold, hatInRange(p, 4500, 13500)},
    };
    for (const Rule& r : rules) {
        r.flag = s.forcedButtons[r.forced] ||
                 (active && s.buttonEnabled[r.forced] &&
                  ((stickOn && r.stick) || keyHeld(s, r.keyA) || keyHeld(s, r.keyB))) ||
                 (s.povTrusted && hatOn && r.hat);
    }
}

void readMouse(InputState& s, bool active) {
    for (int b = 0; b < 3; ++b) s.mouseDown[b] = s.mouseClicked[b] = false;
    // A pointer that is not read keeps the position of the previous poll before its scaling, so
    // that a double-size game does not see it halved again every frame.
    if (active && s.mouseEnabled) {
        platform::getMousePosition(s.mouseX, s.mouseY);
    } else {
        s.mouseX = s.rawMouseX;
        s.mouseY = s.rawMouseY;
    }
    // Simulated positions are in unscaled screen pixels: with a scale of 2, a forced x of 200 ends
    // up as 100. Either coordinate can be forced alone.
    if (s.forcedMouseX != ForcedNone) s.mouseX = s.forcedMouseX;
    if (s.forcedMouseY != ForcedNone) s.mouseY = s.forcedMouseY;
    // Tested before the clamp below, which would make every position count as inside.
    const bool inside =
        s.mouseX >= 0 && s.mouseX <= g_screenWidth && s.mouseY >= 0 && s.mouseY <= g_screenHeight;
    const int kitButtons = (active && s.mouseEnabled) ? platform::mouseButtons() : 0;
    // Poll order left, right, middle; forcedMouse is ordered left, middle, right.
    const int bits[3] = {platform::MouseLeft, platform::MouseRight, platform::MouseMiddle};
    const int forced[3] = {ForcedMouseLeft, ForcedMouseRight, ForcedMouseMiddle};
    for (int b = 0; b < 3; ++b) {
        // A button must go down over the screen to count, but once held it stays held when the
        // pointer leaves, so drags survive. A button pressed outside and carried in counts as a
        // click on the poll where it enters.
        const bool down =
            s.forcedMouse[forced[b]] || ((kitButtons & bits[b]) != 0 && (inside || s.mouseHeld[b]));
        if (down) {
            s.mouseDown[b] = true;
            if (!s.mouseHeld[b]) s.mouseClicked[b] = true;
        }
    }
    for (int b = 0; b < 3; ++b) s.mouseHeld[b] = s.mouseDown[b];
    if (s.forcedWheelSet) {
        s.wheel = s.forcedWheel;
    } else if (active && s.mouseEnabled) {
        const int steps = platform::takeMouseWheel();
        // Steps count only if the window was also active in both polls before this one, so wheel
        // turns from around a focus change are dropped. updateInput shifts activeBefore after this
        // runs.
        s.wheel = (g_memory.activeBefore[0] && g_memory.activeBefore[1]) ? steps : 0;
    }
    s.rawMouseX = s.mouseX;
    s.rawMouseY = s.mouseY;

    // Uses the unclamped y, since clamping would turn the negative values that show the cursor
    // into 0. At exactly -1 the cursor stays as it is, which avoids flicker at the edge.
    if (g_gameSystemState.mouseCursorVisible == 0) {
        if (!active) {
            platform::setCursorVisible(true);
        } else if (!platform::isCursorVisible() && s.mouseY < -1) {
            platform::setCursorVisible(true);
        } else if (platform::isCursorVisible() && s.mouseY >= 0) {
            platform::setCursorVisible(false);
        }
    }

    // std::clamp requires that the upper bound is not below the lower one, hence the inner max.
    s.mouseX = std::clamp(s.mouseX, 0, std::max(0, g_screenWidth));
    s.mouseY = std::clamp(s.mouseY, 0, std::max(0, g_screenHeight));
    if (g_screenScale >= 2) {
        s.mouseX /= g_screenScale;
        s.mouseY /= g_screenScale;
    }
    // Taken after the scaling, so the movement is in game pixels like the position.
    s.mouseDX = s.mouseX - s.prevMouseX;
    s.mouseDY = s.mouseY - s.prevMouseY;
    s.prevMouseX = s.mouseX;
    s.prevMouseY = s.mouseY;
}

void readModifiers(InputState& s) {
    s.ctrlHeld = keyHeld(s, 29) || keyHeld(s, 157);
    s.shiftHeld = keyHeld(s, 42) || keyHeld(s, 54);
    s.screenshotKeysHeld = keyHeld(s, 183) || keyHeld(s, 70) || keyHeld(s, 197);
    s.ctrlPressed = s.ctrlHeld && !g_memory.ctrl;
    s.shiftPressed = s.shiftHeld && !g_memory.shift;
    s.screenshotKeysPressed = s.screenshotKeysHeld && !g_memory.screenshot;
    g_memory.ctrl = s.ctrlHeld;
    g_memory.shift = s.shiftHeld;
    g_memory.screenshot = s.screenshotKeysHeld;
    s.altHeld = keyHeld(s, 56) || keyHeld(s, 184);
    // Read from the unfiltered keys: neither keyEnabled nor simulated keys affect it, and it works
    // without focus.
    s.winKeyHeld = s.keysAnyFocus[219] != 0 || s.keysAnyFocus[220] != 0;
    s.winKeyPressed = s.winKeyHeld && !g_memory.winKey;
    g_memory.winKey = s.winKeyHeld;
    s.escHeld = keyHeld(s, 1);
    s.escPressed = s.escHeld && !g_memory.esc;
    g_memory.esc = s.escHeld;
}

void setLivePresses(InputState& s) {
    for (int i = 0; i < 4; ++i) {
        s.livePressed[i] = s.liveButtons[i] && !g_memory.liveButtons[i];
        g_memory.liveButtons[i] = s.liveButtons[i];
    }
}

void readButtonsNormal(InputState& s, bool active) {
    const GameSystemState& system = g_gameSystemState;
    const uint32_t pad = s.padButtons;
    // No test of the window state is needed here: an inactive window leaves the pad bits at 0 and
    // only simulated keys in s.keys.
    s.liveButtons[ButtonDecide] =
        s.forcedButtons[InputDecide] ||
        (s.buttonEnabled[InputDecide] && ((pad & static_cast<uint32_t>(system.padButtons[0])) != 0 ||
                                          configuredKeyHeld(s, system.keyboardKeys[0]) || keyHeld(s, 28) ||
                                          keyHeld(s, 57) || keyHeld(s, 156)));
    s.liveButtons[ButtonCancel] =
        s.forcedButtons[InputCancel] ||
        (s.buttonEnabled[InputCancel] && ((pad & static_cast<uint32_t>(system.padButtons[1])) != 0 ||
                                          configuredKeyHeld(s, system.keyboardKeys[1]) || keyHeld(s, 82) ||
                                          keyHeld(s, 210) || keyHeld(s, 1) || keyHeld(s, 14)));
    s.liveButtons[ButtonSub] = s.forcedButtons[InputSub] ||
                               (s.buttonEnabled[InputSub] &&
                                ((pad & static_cast<uint32_t>(system.padButtons[2])) != 0 || keyHeld(s, 42) ||
                                 keyHeld(s, 54) || configuredKeyHeld(s, system.keyboardKeys[2])));
    s.liveButtons[ButtonFourth] = active && (pad & PadBitFourth) != 0;
    setLivePresses(s);
    for (int i = 0; i < 4; ++i) s.buttons[i] = s.liveButtons[i];
    // Held states alone are recorded, since deriveDirections works the presses out again on
    // playback. readDirections must have filled the direction flags earlier in this poll.
    g_replayRecorder.recordFrame(makeReplayKeyByte(s.up, s.down, s.left, s.right, s.buttons[0], s.buttons[1],
                                                   s.buttons[2], s.buttons[3]));
}

void readButtonsReplay(InputState& s) {
    const GameSystemState& system = g_gameSystemState;
    const uint32_t pad = s.padButtons;
    // The physical buttons fill only liveButtons, with which runFrameAfterPacing speeds up or
    // stops the replay. What the game sees comes from playFrame below.
    s.liveButtons[ButtonDecide] = (pad & static_cast<uint32_t>(system.padButtons[0])) != 0 ||
                                  configuredKeyHeld(s, system.keyboardKeys[0]) || keyHeld(s, 28) ||
                                  keyHeld(s, 57);
    s.liveButtons[ButtonCancel] = (pad & static_cast<uint32_t>(system.padButtons[1])) != 0 ||
                                  configuredKeyHeld(s, system.keyboardKeys[1]) || keyHeld(s, 82) ||
                                  keyHeld(s, 210) || keyHeld(s, 148) || keyHeld(s, 1) || keyHeld(s, 14);
    s.liveButtons[ButtonSub] = (pad & static_cast<uint32_t>(system.padButtons[2])) != 0 || keyHeld(s, 42) ||
                               keyHeld(s, 54) || configuredKeyHeld(s, system.keyboardKeys[2]);
    s.liveButtons[ButtonFourth] = false;
    setLivePresses(s);
    g_replayRecorder.playFrame(s.up, s.down, s.left, s.right, s.buttons[0], s.buttons[1], s.buttons[2],
                               s.buttons[3]);
}

// The sole-direction flags: the last pressed direction holds; releasing it hands over to the first
// held one of its list.
void updateSoleDirections(InputState& s) {
    bool* flags[4] = {&s.soleUp, &s.soleDown, &s.soleLeft, &s.soleRight};
    const bool held[4] = {s.up, s.down, s.left, s.right};
    const bool wasHeld[4] = {g_memory.up, g_memory.down, g_memory.left, g_memory.right};
    // Hold up, then press right: right is the sole direction and dir4 is 6. Release right: its
    // list tries left, then up, finds up held, and dir4 becomes 8. If several are pressed in one
    // poll, the later index wins.
    static constexpr int handOver[4][3] = {{1, 2, 3}, {0, 2, 3}, {3, 0, 1}, {2, 0, 1}};
    for (int d = 0; d < 4; ++d) {
        if (held[d] && !wasHeld[d]) {
            for (int o = 0; o < 4; ++o) *flags[o] = o == d;
        } else if (!held[d]) {
            *flags[d] = false;
            if (!(*flags[0] || *flags[1] || *flags[2] || *flags[3])) {
                for (int o : handOver[d]) {
                    if (held[o]) {
                        *flags[o] = true;
                        break;
                    }
                }
            }
        }
    }
    s.dir4 = s.soleUp ? 8 : s.soleDown ? 2 : s.soleLeft ? 4 : s.soleRight ? 6 : 0;
}

void deriveDirections(InputState& s) {
    for (int i = 0; i < 4; ++i) {
        s.buttonsPressed[i] = s.buttons[i] && !g_memory.buttons[i];
        g_memory.buttons[i] = s.buttons[i];
    }
    // Counts from 1 on the poll of the press, unlike dirHoldCounter, which starts at 0.
    s.decideHeldFrames = s.buttons[ButtonDecide] ? s.decideHeldFrames + 1 : 0;
    s.cancelHeldFrames = s.buttons[ButtonCancel] ? s.cancelHeldFrames + 1 : 0;

    updateAxis(s.axisUp, s.axisDown, s.up, g_memory.up, s.down, g_memory.down);
    updateAxis(s.axisLeft, s.axisRight, s.left, g_memory.left, s.right, g_memory.right);
    const int vertical = s.axisUp ? 8 : s.axisDown ? 2 : 0;
    const int horizontal = s.axisLeft ? 4 : s.axisRight ? 6 : 0;
    if (vertical == 8) {
        s.dir8 = horizontal == 4 ? 7 : horizontal == 6 ? 9 : 8;
    } else if (vertical == 2) {
        s.dir8 = horizontal == 4 ? 1 : horizontal == 6 ? 3 : 2;
    } else {
        s.dir8 = horizontal;
    }
    s.vertical = vertical;
    s.horizontal = horizontal;

    g_memory.dirHoldCounter = (s.dir8 != 0 && s.dir8 == g_memory.dir8) ? g_memory.dirHoldCounter + 1 : 0;

    updateSoleDirections(s);

    s.upPressed = s.up && !g_memory.up;
    s.downPressed = s.down && !g_memory.down;
    s.leftPressed = s.left && !g_memory.left;
    s.rightPressed = s.right && !g_memory.right;
    // The order right, left, down, up matches updateSoleDirections, where the last index wins
    // among simultaneous presses.
    s.dir4Pressed = s.rightPressed ? 6 : s.leftPressed ? 4 : s.downPressed ? 2 : s.upPressed ? 8 : 0;
    // Letting go of all directions also gives 0, so a release is not reported as a change.
    s.dir8Changed = s.dir8 != g_memory.dir8 ? s.dir8 : 0;
    s.verticalPressed =
        (s.vertical == 8 && s.upPressed) || (s.vertical == 2 && s.downPressed) ? s.vertical : 0;
    s.horizontalPressed =
        (s.horizontal == 4 && s.leftPressed) || (s.horizontal == 6 && s.rightPressed) ? s.horizontal : 0;
    // The repeat values start as the press values, so they fire at once on a press and later again
    // through the hold counter.
    s.dir4Repeat = s.dir4Pressed;
    s.dir8Repeat = s.dir8Changed;
    s.verticalRepeat = s.verticalPressed;
    s.horizontalRepeat = s.horizontalPressed;

    // The timings are divided by the frame step to keep their real length: a setting of 20 with a
    // step of 2 gives 10 polls. The lower limit of 1 prevents a division by zero.
    const int step = std::max(1, g_frameStep);
    const int delay = std::max(1, g_gameSystemState.inputTiming[0] / step);
    const int interval = std::max(1, g_gameSystemState.inputTiming[1] / step);
    s.decideRepeat = isRepeatFrame(s.decideHeldFrames, delay, interval) ? 1 : 0;
    s.cancelRepeat = isRepeatFrame(s.cancelHeldFrames, delay, interval) ? 1 : 0;
    if (isRepeatFrame(g_memory.dirHoldCounter, delay, interval)) {
        s.dir4Repeat = s.dir4;
        s.dir8Repeat = s.dir8;
        s.verticalRepeat = s.vertical;
        s.horizontalRepeat = s.horizontal;
    }

    // Must stay last: the press tests, the axis flags and the sole directions above all compare
    // with the previous poll's values.
    g_memory.up = s.up;
    g_memory.down = s.down;
    g_memory.left = s.left;
    g_memory.right = s.right;
    g_memory.dir8 = s.dir8;
}

// F-keys count only while the window is active, simulated ones included.
void readFunctionKeys(InputState& s, bool active) {
    // Indexed by F-key number; entries 0 and 1 are placeholders that the loop skips.
    static constexpr int scans[13] = {0, 0, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};
    for (int f = 2; f <= 12; ++f) {
        s.fKeyHeld[f] = active && s.keys[scans[f]] == 1;
        s.fKeyPressed[f] = s.fKeyHeld[f] && !g_memory.fKeys[f];
        g_memory.fKeys[f] = s.fKeyHeld[f];
    }
}

// Simulated input lasts for one poll, so a caller that wants a key kept down must set it again for
// every frame.
void clearSimulatedInput(InputState& s) {
    std::fill(std::begin(s.forcedButtons), std::end(s.forcedButtons), false);
    std::memset(s.forcedKeys, 0, sizeof s.forcedKeys);
    std::fill(std::begin(s.forcedMouse), std::end(s.forcedMouse), false);
    s.forcedWheelSet = false;
    s.forcedMouseX = s.forcedMouseY = s.forcedWheel = ForcedNone;
}

}  // namespace

bool isRepeatFrame(int count, int delay, int interval) {
    delay = std::max(1, delay);
    interval = std::max(1, interval);
    // With a delay of 20 and an interval of 5 this is true at 20, 25, 30 and so on. A count of 0
    // never repeats, as the delay is at least 1.
    return count == delay || (count > delay && (count - delay) % interval == 0);
}

void resetInputState(InputState& state) {
    // g_memory survives, so a button held across the reset is not a new press, though
    // decideHeldFrames and cancelHeldFrames start over.
    state = InputState{};  // every field zero, the pad state at its own defaults
    // Left at zero, these masks would block all keys and the masked buttons.
    std::memset(state.keyEnabled, 1, sizeof state.keyEnabled);
    std::fill(std::begin(state.buttonEnabled), std::end(state.buttonEnabled), true);
    std::fill(std::begin(state.playerEnabled), std::end(state.playerEnabled), true);
    state.mouseEnabled = state.padEnabled = true;
    state.forcedMouseX = state.forcedMouseY = state.forcedWheel = ForcedNone;
    state.povRaw = state.povDirection = -1;
    state.leftTrigger = state.rightTrigger = -1;
}

void resetInputPollMemory() {
    // Whatever is held at the next poll then counts as newly pressed, the dead zone is set again,
    // and unforced wheel steps are ignored until two active polls have passed.
    g_memory = PollMemory{};
}

void updateInput(InputState& s) {
    // The record stays frozen at its last poll; runFrameAfterPacing ends the replay straight after
    // this call.
    if (g_replayPlaying && g_replayStopped) return;

    s.up = s.down = s.left = s.right = false;
    // The replay branch does not call readModifiers, so these stay false throughout playback.
    s.ctrlHeld = s.shiftHeld = s.escHeld = false;
    const bool active = platform::isWindowActive();
    if (!g_memory.firstPollDone) {
        platform::setPadDeadZone(0, 0.15);
        g_memory.firstPollDone = true;
    }

    readPadAndKeys(s, active);

    // The mask applies to physical keys only: a simulated key gets through even when disabled or
    // while the window is inactive. Values are reduced to 0 or 1, which readFunctionKeys relies
    // on.
    for (int i = 0; i < 256; ++i)
        s.keys[i] = ((s.keys[i] != 0 && s.keyEnabled[i] != 0) || s.forcedKeys[i] != 0) ? 1 : 0;
    s.enterSimulated = s.forcedKeys[28] != 0;
    s.dir8 = s.dir4 = 0;

    if (!g_replayPlaying) {
        readDirections(s, active);
        readMouse(s, active);
        readModifiers(s);
        readButtonsNormal(s, active);
    } else {
        readButtonsReplay(s);
    }

    deriveDirections(s);
    readFunctionKeys(s, active);
    clearSimulatedInput(s);

    // The older entry is shifted first; the other order would put the current state in both.
    g_memory.activeBefore[1] = g_memory.activeBefore[0];
    g_memory.activeBefore[0] = active;
}
