/*
 * Converts between key codes, keyboard scan indexes and pad bits, and uses these conversions to
 * assign, name and scan keys. A keyboard slot stores the code itself but a pad slot stores a bit,
 * so pad codes pass through padCodeToMask going in and padMaskToCode coming out, and the way back
 * covers only buttons 1 to 15. No state is kept here: slot entries, key states and the last
 * reported key belong to the caller. Codes 301 to 320 are valid for both devices, so the keyboard
 * flag or the function called decides which is meant.
 */
#include "base/key_codes.h"

#include <bit>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "uitext/ui_text.h"

uint32_t padCodeToMask(int code) {
    // One shift covers 301 to 317: 301 gives 0x10, 307 gives 0x10 << 6 = 0x400 and 317 gives
    // 0x100000. The three codes after that do not continue the sequence and are listed singly.
    if (code >= KeyCodePadFirst && code <= 317) return 0x10u << (code - KeyCodePadFirst);
    switch (code) {
        case 318:
            return 0x400;  // the bit of button 7
        case 319:
            return 0x2000;  // the bit of button 10
        case 320:
            return 0x400000;
        default:
            return 0;
    }
}

int padMaskToCode(uint32_t mask) {
    // Zero, combined buttons and bits beyond button 15 have no code. The single-bit test must come
    // first, because counting trailing zeros of 0x30 would quietly report button 1.
    if (mask < 0x10 || mask > 0x40000 || !std::has_single_bit(mask)) return 0;
    // Bit 4 is button 1, hence the 4 taken off: 0x40 has six trailing zeros, giving 301 + 6 - 4 =
    // 303. A slot assigned code 318 holds 0x400 and therefore reads back as 307.
    return KeyCodePadFirst + std::countr_zero(mask) - 4;
}

namespace {

bool validSlot(int slot) {
    return slot >= 0 && slot < 3;
}

}  // namespace

bool assignKey(int code, int slot, bool keyboard, KeySlots entries, bool testPlay) {
    int32_t value;
    if (keyboard) {
        // The range is tested before the slot, so a bad code is reported in test play even when
        // the slot is invalid too.
        if (code < KeyCodeKeyboardFirst || code > KeyCodeKeyboardLast) {
            if (testPlay) {
                showErrorReport(
                    false, translateUiText(u"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"),
                    std::string(), std::string());
            }
            return false;
        }
        value = code;
    } else {
        if (code < KeyCodePadFirst || code > KeyCodePadAssignLast) {
            if (testPlay) {
                showErrorReport(
                    false, translateUiText(u"ERROR:キー設定(パッド)で範囲外(301～308外)の値を与えました"),
                    std::string(), std::string());
            }
            return false;
        }
        // From here on pad entries are compared and stored as bits, so codes 307 and 318 count as
        // the same key in the duplicate search below.
        value = static_cast<int32_t>(padCodeToMask(code));
    }
    if (!validSlot(slot)) return false;

    // The old entry of the slot must move out before it is overwritten. With {144, 145, 146},
    // assigning 145 to slot 0 puts 144 in slot 1 and then 145 in slot 0, giving {145, 144, 146}.
    // Stopping at the first match is enough while the slots are distinct, and assigning a slot its
    // present key changes nothing.
    for (int other = 0; other < 3; ++other) {
        if (other != slot && entries[other] == value) {
            entries[other] = entries[slot];
            break;
        }
    }
    entries[slot] = value;
    return true;
}

int padMaskToButtonCode(int slot, bool keyboard, ConstKeySlots entries) {
    if (!validSlot(slot)) return 0;
    // The keyboard entry is returned as stored, with no range check, unlike in keyDisplayName.
    if (keyboard) return entries[slot];
    return padMaskToCode(static_cast<uint32_t>(entries[slot]));
}

std::string keyDisplayName(int slot, bool keyboard, ConstKeySlots entries) {
    if (!validSlot(slot)) return std::string();
    if (keyboard) {
        int32_t code = entries[slot];  // from a save: any value
        if (code < KeyCodeKeyboardFirst || code > KeyCodeKeyboardLast) return readKeyName(-1);
        return readKeyName(code - KeyCodeKeyboardFirst);
    }
    // Going through padMaskToCode sends a zero entry, several bits at once and the bits of codes
    // 316, 317 and 320 to the default branch, which gives an empty name.
    switch (padMaskToCode(static_cast<uint32_t>(entries[slot]))) {
        case 301:
            return translateUiText(u"ボタン1");
        case 302:
            return translateUiText(u"ボタン2");
        case 303:
            return translateUiText(u"ボタン3");
        case 304:
            return translateUiText(u"ボタン4");
        case 305:
            return translateUiText(u"ボタン5");
        case 306:
            return translateUiText(u"ボタン6");
        case 307:
            return translateUiText(u"ボタン7");
        case 308:
            return translateUiText(u"ボタン8");
        case 309:
            return translateUiText(u"ボタン9");
        case 310:
            return translateUiText(u"ボタン10");
        case 311:
            return translateUiText(u"ボタン11");
        case 312:
            return translateUiText(u"ボタン12");
        case 313:
            return translateUiText(u"ボタン13");
        case 314:
            return translateUiText(u"ボタン14");
        case 315:
            return translateUiText(u"ボタン15");
        default:
            return std::string();
    }
}

namespace {

// Names shown as they stand.
const char* plainKeyName(int scanIndex) {
    // Each array follows the scan order of one unbroken run of keys, so a name is found by
    // subtracting the first index of the run. Scan index 11 gives digits[9], which is "0". The
    // order of the entries and the bounds tested below must change together.
    static const char* const digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    static const char* const topRow[] = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"};
    static const char* const homeRow[] = {"A", "S", "D", "F", "G", "H", "J", "K", "L"};
    static const char* const bottomRow[] = {"Z", "X", "C", "V", "B", "N", "M"};
    static const char* const functionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    if (scanIndex >= 2 && scanIndex <= 11) return digits[scanIndex - 2];
    if (scanIndex >= 16 && scanIndex <= 25) return topRow[scanIndex - 16];
    if (scanIndex >= 30 && scanIndex <= 38) return homeRow[scanIndex - 30];
    if (scanIndex >= 44 && scanIndex <= 50) return bottomRow[scanIndex - 44];
    if (scanIndex >= 59 && scanIndex <= 68) return functionKeys[scanIndex - 59];
    // Keys outside the runs. Names are not unique: 43 and 125 both give a backslash, so a name
    // cannot be turned back into a scan index.
    switch (scanIndex) {
        case 1:
            return "ESC";
        case 12:
            return "-";
        case 14:
            return "BS";
        case 15:
            return "TAB";
        case 26:
            return "[";
        case 27:
            return "]";
        case 28:
            return "Enter";
        case 43:
            return "\\";
        case 52:
            return ".";
        case 53:
            return "/";
        case 55:
            return "Num *";
        case 57:
            return "SPACE";
        case 58:
            return "Caps";
        case 69:
            return "NumLock";
        case 70:
            return "Scroll";
        case 71:
            return "Num 7";
        case 72:
            return "Num 8";
        case 73:
            return "Num 9";
        case 74:
            return "Num -";
        case 75:
            return "Num 4";
        case 76:
            return "Num 5";
        case 77:
            return "Num 6";
        case 78:
            return "Num +";
        case 79:
            return "Num 1";
        case 80:
            return "Num 2";
        case 81:
            return "Num 3";
        case 82:
            return "Num 0";
        case 83:
            return "Num .";
        case 87:
            return "F11";
        case 88:
            return "F12";
        case 125:
            return "\\";
        case 144:
            return "^";
        case 145:
            return "@";
        case 156:
            return "Num Enter";
        case 181:
            return "Num /";
        case 197:
            return "Pause";
        case 199:
            return "HOME";
        case 201:
            return "PageUp";
        case 207:
            return "END";
        case 209:
            return "PageDown";
        case 211:
            return "DEL";
        default:
            return nullptr;
    }
}

// Names that go through the UI text lookup.
const char* translatedKeyName(int scanIndex) {
    switch (scanIndex) {
        case 29:
            return translateUiText(u"左Ctrl");
        case 39:
            return translateUiText(u";");
        case 42:
            return translateUiText(u"左Shift");
        case 51:
            return translateUiText(u",");
        case 54:
            return translateUiText(u"右Shift");
        case 56:
            return translateUiText(u"左Alt");
        case 146:
            return translateUiText(u":");
        case 157:
            return translateUiText(u"右Ctrl");
        case 184:
            return translateUiText(u"右Alt");
        case 200:
            return translateUiText(u"↑");
        case 203:
            return translateUiText(u"←");
        case 205:
            return translateUiText(u"→");
        case 208:
            return translateUiText(u"↓");
        // A null result tells readKeyName that this lookup has no name either.
        default:
            return nullptr;
    }
}

}  // namespace

std::string readKeyName(int scanIndex) {
    // The two lookups share no scan index, so their order affects only the cost: plain names are
    // found without a text lookup. Key code 144 is scan index 44 and gives "Z".
    if (const char* name = plainKeyName(scanIndex)) return name;
    if (const char* name = translatedKeyName(scanIndex)) return name;
    return "???";
}

namespace {

// Keys the any-key scan passes over: Esc, Backspace, Enter, both Shift keys, Space, Caps Lock, Kana.
bool skippedByKeyScan(int scanIndex) {
    switch (scanIndex) {
        // Index 1 lies below the start of the scan at 2, so the scan does not depend on this
        // entry.
        case 1:
        case 14:
        case 28:
        case 42:
        case 54:
        case 57:
        case 58:
        case 112:
            return true;
        default:
            return false;
    }
}

}  // namespace

int readKeyboardCode(bool remember, bool newOnly, int& lastKey, int code, KeyStates keys,
                     KeyStates prevKeys) {
    // With remember set the old lastKey plays no part in this call, and prevKeys alone decides
    // whether a key is new. This also happens when a single key is tested.
    if (remember) lastKey = 0;
    if (code >= KeyCodeKeyboardFirst && code <= KeyCodeKeyboardLast) {
        // Asking for one key bypasses both the skip list and the previous poll: code 128, Enter,
        // is returned for as long as it is held.
        return keys[code - KeyCodeKeyboardFirst] == 1 ? code : 0;
    }
    for (int index = 2; index <= 146; ++index) {
        if (skippedByKeyScan(index) || keys[index] != 1) continue;
        // Without flags the lowest held index wins at once, and lastKey is left as it was.
        if (!remember && !newOnly) return keyboardKeyCode(index);
        // A key still held from the previous poll does not end the scan, so a newly pressed key
        // with a higher index is still found. If 30 stays down and 44 is new, the result is 144.
        if (index != lastKey && prevKeys[index] == 0) {
            lastKey = remember ? index : 0;
            return keyboardKeyCode(index);
        }
    }
    lastKey = 0;
    return 0;
}

int readPadCode(bool remember, bool newOnly, int& lastCode, int code, uint32_t padButtons) {
    // With lastCode at 0 no candidate can match it below, so a held button is returned on every
    // call.
    if (!remember && !newOnly) lastCode = 0;
    int candidate = 0;
    if (code >= 300 && code <= KeyCodePadAssignLast) {
        // Codes 300 and 316 to 320 enter the outer branch but fail this test. They end as no
        // button instead of falling into the any-button search.
        if (code >= KeyCodePadFirst && code <= KeyCodePadLast && (padButtons & padCodeToMask(code))) {
            candidate = code;
        }
    } else {
        // The lowest button wins when several are held: padButtons 0x60 gives 302.
        for (int button = KeyCodePadFirst; button <= KeyCodePadLast; ++button) {
            if (padButtons & padCodeToMask(button)) {
                candidate = button;
                break;
            }
        }
    }
    // Letting go of the button clears lastCode, so the next press of the same button is reported
    // again.
    if (candidate == 0) {
        lastCode = 0;
        return 0;
    }
    // lastCode stays set here, so a remembered button gives 0 until it is released or another
    // candidate replaces it.
    if (lastCode == candidate) return 0;
    // With newOnly alone nothing is remembered, so the following call can return the same held
    // button again.
    lastCode = remember ? candidate : 0;
    return candidate;
}
