/*
 * Checks how key codes are turned into stored settings and shown names, and how held keys or pad
 * buttons are turned into codes. A keyboard slot stores the code itself, while a pad slot stores a
 * button bit, so a pad setting changes form on the way in and again on the way out. assignKey
 * fills a slot, and padMaskToButtonCode and keyDisplayName read it back, from an array, a
 * GameSystemState or the live global state. The scan tests pass the held keys in as plain data and
 * need no device. Tests that change globals save them first and put them back at the end.
 */
#include "base/key_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/main_globals.h"
#include "platform/key_scan_codes.h"
#include "state/game_system_state.h"
#include "state/key_configuration.h"
#include "uitext/ui_text.h"

using namespace platform;

// Codes 301 to 315 map to one bit each, 0x10 shifted left by code - 301: 307 gives 0x10 << 6 =
// 0x400. The codes above follow no such rule. 318 shares the bit of 307 and 319 that of 310, so
// the way back yields the lower code, and the bits of 316, 317 and 320 have no way back at all.
TEST(KeyCodes, PadCodesAndButtonBits) {
    struct Case {
        int code;
        uint32_t mask;
        int backToCode;  // padMaskToCode of the mask
    };
    const Case cases[] = {
        {301, 0x10, 301},   {302, 0x20, 302},    {303, 0x40, 303},  {307, 0x400, 307},  {311, 0x4000, 311},
        {312, 0x8000, 312}, {315, 0x40000, 315}, {316, 0x80000, 0}, {317, 0x100000, 0}, {318, 0x400, 307},
        {319, 0x2000, 310}, {320, 0x400000, 0},  {300, 0, 0},       {321, 0, 0},        {145, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(padCodeToMask(c.code), c.mask) << c.code;
        EXPECT_EQ(padMaskToCode(c.mask), c.backToCode) << c.code;
    }
    // Only single button bits name a button.
    EXPECT_EQ(padMaskToCode(0x30), 0);
    EXPECT_EQ(padMaskToCode(0x8), 0);
}

// A keyboard code is the scan index plus 100, so Z, X and C (scan 44 to 46) become 144 to 146. The
// default pad masks 0x10, 0x20 and 0x40 read back as 301 to 303.
TEST(KeyCodes, DefaultConfigurationIsZXCAndButtonsOneToThree) {
    // The parentheses around the array are needed: without them the preprocessor would split the
    // macro argument at the commas inside the braces.
    EXPECT_EQ(DefaultKeyboardKeyCodes, (std::array<int32_t, 3>{keyboardKeyCode(ScanZ), keyboardKeyCode(ScanX),
                                                               keyboardKeyCode(ScanC)}));
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(padMaskToButtonCode(slot, false, DefaultPadButtonMasks), 301 + slot);
        EXPECT_EQ(padMaskToButtonCode(slot, true, DefaultKeyboardKeyCodes), 144 + slot);
    }
    EXPECT_EQ(keyDisplayName(KeySlotDecide, true, DefaultKeyboardKeyCodes), "Z");
    EXPECT_EQ(keyDisplayName(KeySlotSub, false, DefaultPadButtonMasks), translateUiText(u"ボタン3"));
    // A stored keyboard code outside 100 .. 355 has no name.
    const std::array<int32_t, 3> odd = {INT32_MIN, 99, 356};
    // 99 and 356 sit just outside the two ends of the range. INT32_MIN - 100 would overflow a
    // 32-bit int, so a stored value cannot be turned into a scan index before its range is known.
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(keyDisplayName(slot, true, odd), "???");
}

TEST(KeyCodes, AssignKeySwapsWithTheSlotThatHeldTheKey) {
    struct Case {
        int code;
        int slot;
        bool keyboard;
        bool assigned;
        // Both arrays are expected in full after the call, so a write to the wrong device or to a
        // third slot shows up as well.
        std::array<int32_t, 3> keyboardCodes;
        std::array<int32_t, 3> padMasks;
    };
    const std::array<int32_t, 3> keysDefault = DefaultKeyboardKeyCodes;
    const std::array<int32_t, 3> padDefault = DefaultPadButtonMasks;
    // A key that another slot holds is swapped: button 302 (0x20) to sub moves sub's 0x40 to
    // cancel, giving {0x10, 0x40, 0x20}. A key that no slot holds just replaces the old one: Enter
    // (128) to sub drops 146. Giving a slot the key it already has succeeds and changes nothing.
    const Case cases[] = {
        // X to decide while cancel holds X: cancel takes decide's Z.
        {145, KeySlotDecide, true, true, {145, 144, 146}, padDefault},
        {146, KeySlotCancel, true, true, {144, 146, 145}, padDefault},
        {144, KeySlotDecide, true, true, keysDefault, padDefault},
        {keyboardKeyCode(ScanEnter), KeySlotSub, true, true, {144, 145, 128}, padDefault},
        {100, KeySlotDecide, true, true, {100, 145, 146}, padDefault},
        {355, KeySlotDecide, true, true, {355, 145, 146}, padDefault},
        {301, KeySlotDecide, true, true, {301, 145, 146}, padDefault},  // a keyboard code (scan 201)
        {302, KeySlotSub, false, true, keysDefault, {0x10, 0x40, 0x20}},
        {315, KeySlotDecide, false, true, keysDefault, {0x40000, 0x20, 0x40}},
        {316, KeySlotDecide, false, true, keysDefault, {0x80000, 0x20, 0x40}},
        {320, KeySlotCancel, false, true, keysDefault, {0x10, 0x400000, 0x40}},
        // Refused: out of range, or a slot that does not exist.
        {0, KeySlotDecide, true, false, keysDefault, padDefault},
        {99, KeySlotDecide, true, false, keysDefault, padDefault},
        {356, KeySlotDecide, true, false, keysDefault, padDefault},
        {300, KeySlotDecide, false, false, keysDefault, padDefault},
        {321, KeySlotDecide, false, false, keysDefault, padDefault},
        {145, KeySlotDecide, false, false, keysDefault, padDefault},
        {147, 3, true, false, keysDefault, padDefault},
        {302, -1, false, false, keysDefault, padDefault},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 3> keys = DefaultKeyboardKeyCodes, pad = DefaultPadButtonMasks;
        // The array and the keyboard flag must agree, because the code alone does not tell the
        // device: 301 is valid both as a keyboard code and as a pad code.
        EXPECT_EQ(assignKey(c.code, c.slot, c.keyboard, c.keyboard ? keys : pad, false), c.assigned)
            << c.code;
        EXPECT_EQ(keys, c.keyboardCodes) << c.code << " to slot " << c.slot;
        EXPECT_EQ(pad, c.padMasks) << c.code << " to slot " << c.slot;
    }
    // Test play reports a refused code; the entries stay as they were.
    std::array<int32_t, 3> pad = DefaultPadButtonMasks;
    EXPECT_FALSE(assignKey(321, KeySlotDecide, false, pad, true));
    EXPECT_EQ(pad, DefaultPadButtonMasks);
}

TEST(KeyCodes, ConfigurationOfAGameSystemState) {
    // A new state starts with the default keys and buttons; the swaps expected below build on
    // that.
    GameSystemState state;
    ASSERT_TRUE(assignKey(145, KeySlotDecide, true, &state));
    // The state holds built-in arrays, which cannot be compared by content with ==, so to_array
    // copies them into a std::array first.
    EXPECT_EQ(std::to_array(state.keyboardKeys), (std::array<int32_t, 3>{145, 144, 146}));
    ASSERT_TRUE(assignKey(303, KeySlotDecide, false, &state));
    EXPECT_EQ(std::to_array(state.padButtons), (std::array<int32_t, 3>{0x40, 0x20, 0x10}));
    EXPECT_EQ(padMaskToButtonCode(KeySlotDecide, true, &state), 145);
    // Button 303 (0x40) was held by sub, so sub received decide's old 0x10, which reads back as
    // 301.
    EXPECT_EQ(padMaskToButtonCode(KeySlotSub, false, &state), 301);

    // A null state is the live one; refused codes change nothing there either, test play or not.
    const GameSystemState saved = g_gameSystemState;
    const int savedTestPlay = g_isTestPlay;
    for (int testPlay : {0, 1}) {
        g_isTestPlay = testPlay;
        EXPECT_FALSE(assignKey(99, KeySlotDecide, true, nullptr));
        EXPECT_FALSE(assignKey(321, KeySlotDecide, false, nullptr));
    }
    // Compared with the defaults and not with the saved copy, so the live state must still hold
    // the default keys when this test starts.
    EXPECT_EQ(std::to_array(g_gameSystemState.keyboardKeys), DefaultKeyboardKeyCodes);
    ASSERT_TRUE(assignKey(keyboardKeyCode(ScanEnter), KeySlotCancel, true, nullptr));
    ASSERT_TRUE(assignKey(310, KeySlotCancel, false, nullptr));
    EXPECT_EQ(padMaskToButtonCode(KeySlotCancel, true, nullptr), 128);
    // Without a configuration argument the name is taken from the live state that was just
    // changed.
    EXPECT_EQ(keyDisplayName(KeySlotCancel, true), "Enter");
    EXPECT_EQ(keyDisplayName(KeySlotCancel, false), translateUiText(u"ボタン10"));
    g_isTestPlay = savedTestPlay;
    g_gameSystemState = saved;
}

// assignKey accepts 316 and stores its bit 0x80000, but no button code belongs to that bit, so the
// slot reads as 0 and its name is empty. Code 319 stores 0x2000, which reads back as 310.
TEST(KeyCodes, PadSlotHoldingAnExtraBitHasNoButtonCodeAndNoName) {
    std::array<int32_t, 3> pad = DefaultPadButtonMasks;
    ASSERT_TRUE(assignKey(316, KeySlotCancel, false, pad, false));
    EXPECT_EQ(padMaskToButtonCode(KeySlotCancel, false, pad), 0);
    EXPECT_EQ(keyDisplayName(KeySlotCancel, false, pad), "");
    ASSERT_TRUE(assignKey(319, KeySlotCancel, false, pad, false));  // the bit of button 10
    EXPECT_EQ(padMaskToButtonCode(KeySlotCancel, false, pad), 310);
    EXPECT_EQ(keyDisplayName(KeySlotCancel, false, pad), translateUiText(u"ボタン10"));
    EXPECT_EQ(padMaskToButtonCode(3, false, pad), 0);
    EXPECT_EQ(padMaskToButtonCode(-1, true, DefaultKeyboardKeyCodes), 0);
    EXPECT_EQ(keyDisplayName(3, true, DefaultKeyboardKeyCodes), "");
}

TEST(KeyCodes, EveryKeyboardCodeRoundTripsThroughTheConfiguration) {
    for (int scan = 0; scan < KeyStateCount; ++scan) {
        std::array<int32_t, 3> keys = DefaultKeyboardKeyCodes;
        ASSERT_TRUE(assignKey(keyboardKeyCode(scan), KeySlotCancel, true, keys, false));
        EXPECT_EQ(padMaskToButtonCode(KeySlotCancel, true, keys), keyboardKeyCode(scan));
        EXPECT_EQ(keyDisplayName(KeySlotCancel, true, keys), readKeyName(scan));
    }
    // Reading back the same code works only while the range stays within 301 to 315: 316 would
    // come back as 0 and 318 as 307.
    for (int code = KeyCodePadFirst; code <= KeyCodePadLast; ++code) {
        std::array<int32_t, 3> pad = DefaultPadButtonMasks;
        ASSERT_TRUE(assignKey(code, KeySlotSub, false, pad, false));
        EXPECT_EQ(padMaskToButtonCode(KeySlotSub, false, pad), code);
    }
}

TEST(KeyCodes, KeyNames) {
    struct Case {
        int scan;
        std::string name;
    };
    // Names are not unique, as ScanBackslash and ScanYen share one, so a name cannot be mapped
    // back to a key. The translated entries are looked up at run time and so match whichever UI
    // language is set.
    const Case cases[] = {
        {ScanEscape, "ESC"},
        {Scan1, "1"},
        {Scan9, "9"},
        {Scan0, "0"},
        {ScanMinus, "-"},
        {ScanBackspace, "BS"},
        {ScanTab, "TAB"},
        {ScanQ, "Q"},
        {ScanP, "P"},
        {ScanLeftBracket, "["},
        {ScanEnter, "Enter"},
        {ScanA, "A"},
        {ScanL, "L"},
        {ScanBackslash, "\\"},
        {ScanZ, "Z"},
        {ScanM, "M"},
        {ScanPeriod, "."},
        {ScanSlash, "/"},
        {ScanKeypadMultiply, "Num *"},
        {ScanSpace, "SPACE"},
        {ScanCapsLock, "Caps"},
        {ScanF1, "F1"},
        {ScanF10, "F10"},
        {ScanF11, "F11"},
        {ScanF12, "F12"},
        {ScanNumLock, "NumLock"},
        {ScanScrollLock, "Scroll"},
        {ScanKeypad7, "Num 7"},
        {ScanKeypadMinus, "Num -"},
        {ScanKeypad0, "Num 0"},
        {ScanKeypadPeriod, "Num ."},
        {ScanYen, "\\"},
        {ScanCircumflex, "^"},
        {ScanAt, "@"},
        {ScanKeypadEnter, "Num Enter"},
        {ScanKeypadDivide, "Num /"},
        {ScanPause, "Pause"},
        {ScanHome, "HOME"},
        {ScanPageUp, "PageUp"},
        {ScanEnd, "END"},
        {ScanPageDown, "PageDown"},
        {ScanDelete, "DEL"},
        {ScanLeftControl, translateUiText(u"左Ctrl")},
        {ScanSemicolon, translateUiText(u";")},
        {ScanLeftShift, translateUiText(u"左Shift")},
        {ScanComma, translateUiText(u",")},
        {ScanRightShift, translateUiText(u"右Shift")},
        {ScanLeftAlt, translateUiText(u"左Alt")},
        {ScanColon, translateUiText(u":")},
        {ScanRightControl, translateUiText(u"右Ctrl")},
        {ScanRightAlt, translateUiText(u"右Alt")},
        {ScanUp, translateUiText(u"↑")},
        {ScanLeft, translateUiText(u"←")},
        {ScanRight, translateUiText(u"→")},
        {ScanDown, translateUiText(u"↓")},
        // Keys without a name.
        {0, "???"},
        {ScanEquals, "???"},
        {ScanApostrophe, "???"},
        {ScanInsert, "???"},
        {255, "???"},
        {-1, "???"},
        {256, "???"},
    };
    for (const Case& c : cases) EXPECT_EQ(readKeyName(c.scan), c.name) << "scan index " << c.scan;
}

namespace {

// One poll of the keyboard and the poll before it, indexed by scan index, with a nonzero byte for
// a held key. Both start zeroed, so a test sets only the keys it needs. lastKey is passed by
// reference because a scan can both read and change it.
struct Keyboard {
    std::array<uint8_t, 256> keys{};
    std::array<uint8_t, 256> prevKeys{};
    int read(bool remember, bool newOnly, int& lastKey, int code) const {
        return readKeyboardCode(remember, newOnly, lastKey, code, keys, prevKeys);
    }
};

}  // namespace

TEST(KeyCodes, KeyboardScanForOneKey) {
    Keyboard kb;
    kb.keys[ScanZ] = 1;
    kb.keys[255] = 1;
    // Starts nonzero so that an unwanted clear would show: asking for one key with neither flag
    // leaves it alone.
    int last = 7;
    EXPECT_EQ(kb.read(false, false, last, keyboardKeyCode(ScanZ)), 144);
    EXPECT_EQ(kb.read(false, false, last, keyboardKeyCode(ScanX)), 0);
    EXPECT_EQ(kb.read(false, false, last, 355), 355);  // code 355 tests scan index 255
    EXPECT_EQ(last, 7);
    // Code 100 is scan index 0, which is not held, so the cleared value is not replaced by a found
    // key.
    EXPECT_EQ(kb.read(true, false, last, 100), 0);
    EXPECT_EQ(last, 0);  // remember clears the last key first
}

TEST(KeyCodes, KeyboardScanForAnyKey) {
    Keyboard kb;
    // Skipped keys, and keys above scan index 146, are never found.
    for (int scan : {ScanEscape, ScanBackspace, ScanEnter, ScanLeftShift, ScanRightShift, ScanSpace,
                     ScanCapsLock, ScanKana, ScanKeypadEnter, ScanUp}) {
        kb.keys[scan] = 1;
    }
    // Codes outside 100 to 355 name no single key and ask for any held key instead. In this mode
    // the last key is cleared even without a flag and even when nothing is found, here from 5 to
    // 0.
    for (int code : {99, 356, -1, 0}) {
        int last = 5;
        EXPECT_EQ(kb.read(false, false, last, code), 0) << code;
        EXPECT_EQ(last, 0);
    }

    kb.keys[ScanA] = 1;
    kb.keys[Scan5] = 1;
    int last = 0;
    EXPECT_EQ(kb.read(false, false, last, 99), keyboardKeyCode(Scan5));  // lowest scan index first

    // New-only: a key held in the previous poll, or the last key, does not count.
    kb.prevKeys[Scan5] = 1;
    // Scan5 is filtered by the previous poll and ScanA by the last key, so the first call finds
    // nothing. That call also clears the last key, which is why the second call, with the same
    // keys held, does find ScanA.
    last = ScanA;
    EXPECT_EQ(kb.read(false, true, last, -1), 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(kb.read(false, true, last, -1), keyboardKeyCode(ScanA));
    EXPECT_EQ(last, 0);  // not remembered without remember

    // Remember: the found key's scan index is kept; the previous poll still filters.
    EXPECT_EQ(kb.read(true, false, last, -1), keyboardKeyCode(ScanA));
    // The keyboard scan remembers the scan index, not the code, whereas the pad scan below
    // remembers the code.
    EXPECT_EQ(last, ScanA);
    kb.prevKeys[ScanA] = 1;
    EXPECT_EQ(kb.read(true, false, last, -1), 0);
    EXPECT_EQ(last, 0);
}

TEST(KeyCodes, PadScanInRememberModeReturnsAButtonOnce) {
    const uint32_t button1 = padCodeToMask(301), button2 = padCodeToMask(302);
    struct Step {
        uint32_t held;
        int result;
        int lastAfter;
    };
    // Only a change of the deciding button is reported, and the lowest held button decides. When
    // button 1 is let go, 302 differs from the remembered 301 and is returned again, although
    // button 2 was held all along.
    const Step steps[] = {
        {button2, 302, 302}, {button2, 0, 302},
        {button2, 0, 302},   {button2 | button1, 301, 301},  // a lower button now decides
        {button2, 302, 302}, {0, 0, 0},                      // nothing held clears the remembered code
        {button2, 302, 302},
    };
    // Carried from step to step, so the steps depend on their order.
    int last = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(readPadCode(true, false, last, -1, steps[i].held), steps[i].result) << "step " << i;
        EXPECT_EQ(last, steps[i].lastAfter) << "step " << i;
    }
}

TEST(KeyCodes, PadScanForOneButton) {
    // Bit 0x1 lies below the button bits and 316 has no code on the way back, so 305 is the one
    // button that a scan can find here.
    const uint32_t held = padCodeToMask(305) | padCodeToMask(316) | 0x1;
    struct Case {
        bool remember, newOnly;
        int lastBefore, code, result, lastAfter;
    };
    // With newOnly a button equal to the last code gives 0 and the last code stays; a different
    // one is returned but not stored. With remember the last code becomes the result, so a miss
    // turns 9 into 0. Code 300 counts as a request for one button and finds none, while 42 asks
    // for any.
    const Case cases[] = {
        {false, false, 305, 305, 305, 0},  // neither flag: the last code is cleared first
        {false, true, 305, 305, 0, 305},
        {false, true, 0, 305, 305, 0},
        {true, false, 0, 305, 305, 305},
        {true, false, 9, 306, 0, 0},  // not held
        {true, false, 9, 316, 0, 0},  // codes 316 .. 320 never match
        {true, false, 9, 300, 0, 0},
        {true, false, 0, 42, 305, 305},  // any other code: the first held
                                         // button
        {false, false, 0, 0, 305, 0},
    };
    for (const Case& c : cases) {
        int last = c.lastBefore;
        EXPECT_EQ(readPadCode(c.remember, c.newOnly, last, c.code, held), c.result) << c.code;
        EXPECT_EQ(last, c.lastAfter) << c.code;
    }
}

TEST(KeyCodes, NamesComeFromTheUiTextDictionaryInEitherLanguage) {
    // The checks up to the restore are all EXPECT, which go on after a failure; a failed ASSERT
    // would leave the test at once and keep the changed language for later tests.
    const int savedLanguage = g_uiLanguage;
    g_uiLanguage = 0;
    EXPECT_EQ(readKeyName(ScanLeftControl), "左Ctrl");
    EXPECT_EQ(readKeyName(ScanRightAlt), "右Alt");
    EXPECT_EQ(keyDisplayName(KeySlotDecide, false, DefaultPadButtonMasks), "ボタン1");
    g_uiLanguage = 1;
    EXPECT_EQ(readKeyName(ScanLeftControl), "Left Ctrl");
    EXPECT_EQ(readKeyName(ScanUp), "↑");
    for (int language : {0, 1}) {
        g_uiLanguage = language;
        for (int scan = 0; scan < KeyStateCount; ++scan) {
            EXPECT_NE(readKeyName(scan), "<ERROR STRING>") << "scan index " << scan;
        }
        // Shifts through the 15 button bits, from 0x10 for button 1 to 0x40000 for button 15. It
        // stops before 0x80000, whose name would be empty.
        for (uint32_t mask = 0x10; mask <= 0x40000; mask <<= 1) {
            const std::array<int32_t, 3> pad = {static_cast<int32_t>(mask), 0, 0};
            EXPECT_NE(keyDisplayName(0, false, pad), "<ERROR STRING>") << mask;
        }
    }
    g_uiLanguage = savedLanguage;
}
