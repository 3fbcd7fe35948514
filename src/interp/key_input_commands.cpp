// The key-input commands: reading a key, button, pad or mouse value into a variable (at once or by
// waiting for it), simulating input for the next poll, and switching keys, buttons, the mouse and the
// pad on or off.
#include <algorithm>
#include <cstdint>

#include "base/input_state.h"
#include "base/key_codes.h"
#include "interp/key_input_reading.h"
#include "runner/event_runner.h"
#include "state/runner_globals.h"
#include "state/system_values.h"

namespace {

// The basic buttons of the simulate and switch words: bit -> index of forcedButtons / buttonEnabled.
struct ButtonBit {
    int32_t bit;
    int index;
};
constexpr ButtonBit kButtonBits[] = {
    {0x01, InputDecide}, {0x02, InputCancel}, {0x04, InputSub}, {0x10, InputDown},
    {0x20, InputLeft},   {0x40, InputRight},  {0x80, InputUp},
};

// The scan index of a key code 100 .. 355, codes outside limited to the nearest key.
int scanIndexOfCode(int32_t code) {
    return static_cast<int>(std::clamp<int64_t>(int64_t{code} - KeyCodeKeyboardFirst, 0, 255));
}

unsigned wordKind(int32_t word) {
    return static_cast<uint32_t>(word) >> 28;
}

}  // namespace

bool EventRunner::cmdKeyInput() {
    const int32_t word = arg(2);
    requestedKeyCode =
        (word & KeyInputCodeBit) != 0 && currentCommand && currentCommand->args.size() >= 4 ? getNumber(arg(3)) : 0;
    if ((word & KeyInputWaitBit) == 0) {
        updateInputWait();
        return true;
    }
    inputWaiting = true;
    // Remember what is held now, so that a key or button already down does not end the wait at once.
    switch ((word >> 8) & 0x0F) {
        case KeyInputKeyboard:
            readKeyboardCode(true, false, lastKeyCode, -1, g_inputState.keys, g_inputState.prevKeys);
            break;
        case KeyInputPadButtons:
            lastPadCode = lowestHeldPadCode(g_inputState.padButtons);
            break;
        default:
            break;
    }
    return true;
}

void EventRunner::updateInputWait() {
    if (g_stopRunners || g_textInputState == 1) return;
    const std::vector<EventCommand>* list = commandList();
    const int32_t at = inputWaiting ? commandIndex - 1 : commandIndex;
    if (!list || at < 0 || static_cast<size_t>(at) >= list->size() || (*list)[static_cast<size_t>(at)].args.empty() ||
        (*list)[static_cast<size_t>(at)].args[0] != 123) {
        // The command is gone (its list was replaced): nothing is left to wait for.
        inputWaiting = false;
        return;
    }
    const EventCommand& command = (*list)[static_cast<size_t>(at)];
    KeyInputRead read;
    read.word = command.arg(2);
    read.waiting = inputWaiting;
    read.requestedKeyCode = requestedKeyCode;
    const int kind = (read.word >> 8) & 0x0F;
    if (kind == KeyInputTouch) read.touchNumber = getNumber(command.arg(3));
    if (kind == KeyInputButtons) {
        read.decideRepeatSetting = getNumber(kSystemValueIdBase + 59);
        read.cancelRepeatSetting = getNumber(kSystemValueIdBase + 60);
    }
    const int32_t value = readKeyInputValue(g_inputState, read, lastKeyCode, lastPadCode);
    if (!inputWaiting) {
        setNumber(command.arg(1), value);
    } else if (value != 0) {
        setNumber(command.arg(1), value);
        inputWaiting = false;
    }
}

void EventRunner::cmdSimulateKeyInput() {
    const int32_t word = arg(1);
    InputState& s = g_inputState;
    switch (wordKind(word)) {
        case 0:
            for (const ButtonBit& b : kButtonBits)
                if (word & b.bit) s.forcedButtons[b.index] = true;
            break;
        case 1:
            s.forcedKeys[scanIndexOfCode(getNumber(arg(2)))] = 1;
            break;
        case 2:
            if (word & 0x01) s.forcedMouse[ForcedMouseLeft] = true;
            if (word & 0x02) s.forcedMouse[ForcedMouseRight] = true;
            if (word & 0x04) s.forcedMouse[ForcedMouseMiddle] = true;
            if (word & 0x08) {
                s.forcedMouseX = getNumber(arg(2));
                s.forcedMouseY = getNumber(arg(3));
            }
            if (word & 0x10) {
                s.forcedWheelSet = true;
                s.forcedWheel = getNumber(arg(2));
            }
            break;
        default:
            break;
    }
}

void EventRunner::cmdKeyInputControl() {
    const int32_t word = arg(1);
    InputState& s = g_inputState;
    switch (wordKind(word)) {
        case 0: {
            // Bit 8 takes a button from the player's own actions only; bit 9 from everything.
            const bool enabled = (word & 0x200) == 0;
            const bool playerEnabled = (word & 0x300) == 0;
            for (const ButtonBit& b : kButtonBits) {
                if ((word & b.bit) == 0) continue;
                s.buttonEnabled[b.index] = enabled;
                s.playerEnabled[b.index] = playerEnabled;
            }
            break;
        }
        case 1: {
            const bool enabled = (word & 0x100) == 0;
            const uint8_t keyValue = enabled ? 1 : 0;
            switch (word & 0x0F) {
                case 0:
                    // The stored -1 means every key; a variable holding -1 names scan index 0.
                    if (arg(2) == -1)
                        std::fill(std::begin(s.keyEnabled), std::end(s.keyEnabled), keyValue);
                    else
                        s.keyEnabled[scanIndexOfCode(getNumber(arg(2)))] = keyValue;
                    break;
                case 1:
                    s.mouseEnabled = enabled;
                    break;
                case 2:
                    s.padEnabled = enabled;
                    break;
                case 3:
                    std::fill(std::begin(s.keyEnabled), std::end(s.keyEnabled), keyValue);
                    s.mouseEnabled = enabled;
                    s.padEnabled = enabled;
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}
