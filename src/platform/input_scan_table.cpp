// The table from SDL scancodes (USB usage positions) to the keyboard scan indexes of the game.
#include <SDL.h>

#include <array>

#include "platform/input.h"
#include "platform/key_scan_codes.h"

namespace platform {
namespace {

// One row of the key list: an SDL scancode and the scan index reported for it. Rows are read only
// while the lookup table is built, so their order costs nothing at lookup time.
struct ScanPair {
    // Used directly as an array subscript when the table is filled, with no range check there, so
    // it must be a real scancode below SDL_NUM_SCANCODES.
    SDL_Scancode sdl;
    // Stored in one byte, so it must lie in 0..255, the range of the keyboard state; 256 would
    // wrap to 0. Since 0 is also the answer for a key without an index, a row holding 0 would act
    // as if it were absent.
    int scan;
};

// Several scancodes may share one scan index: the two backslash positions, the three kana keys,
// the two mute keys, and Print Screen with SysRq. The result of a lookup then no longer tells
// which of them was pressed, and the mapping cannot be turned round to give a single scancode. A
// scancode itself should appear once, because a second row for it would silently replace the
// first. A key left out of the list is reported as 0.
constexpr ScanPair ScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, ScanEscape},
    {SDL_SCANCODE_1, Scan1},
    {SDL_SCANCODE_2, Scan2},
    {SDL_SCANCODE_3, Scan3},
    {SDL_SCANCODE_4, Scan4},
    {SDL_SCANCODE_5, Scan5},
    {SDL_SCANCODE_6, Scan6},
    {SDL_SCANCODE_7, Scan7},
    {SDL_SCANCODE_8, Scan8},
    {SDL_SCANCODE_9, Scan9},
    {SDL_SCANCODE_0, Scan0},
    {SDL_SCANCODE_MINUS, ScanMinus},
    {SDL_SCANCODE_EQUALS, ScanEquals},  // Japanese layout: ^ on this key
    {SDL_SCANCODE_BACKSPACE, ScanBackspace},
    {SDL_SCANCODE_TAB, ScanTab},
    {SDL_SCANCODE_Q, ScanQ},
    {SDL_SCANCODE_W, ScanW},
    {SDL_SCANCODE_E, ScanE},
    {SDL_SCANCODE_R, ScanR},
    {SDL_SCANCODE_T, ScanT},
    {SDL_SCANCODE_Y, ScanY},
    {SDL_SCANCODE_U, ScanU},
    {SDL_SCANCODE_I, ScanI},
    {SDL_SCANCODE_O, ScanO},
    {SDL_SCANCODE_P, ScanP},
    {SDL_SCANCODE_LEFTBRACKET, ScanLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, ScanRightBracket},
    {SDL_SCANCODE_RETURN, ScanEnter},
    {SDL_SCANCODE_LCTRL, ScanLeftControl},
    {SDL_SCANCODE_A, ScanA},
    {SDL_SCANCODE_S, ScanS},
    {SDL_SCANCODE_D, ScanD},
    {SDL_SCANCODE_F, ScanF},
    {SDL_SCANCODE_G, ScanG},
    {SDL_SCANCODE_H, ScanH},
    {SDL_SCANCODE_J, ScanJ},
    {SDL_SCANCODE_K, ScanK},
    {SDL_SCANCODE_L, ScanL},
    {SDL_SCANCODE_SEMICOLON, ScanSemicolon},
    {SDL_SCANCODE_APOSTROPHE, ScanApostrophe},
    {SDL_SCANCODE_GRAVE, ScanGrave},  // Japanese layout: Hankaku/Zenkaku
    {SDL_SCANCODE_LSHIFT, ScanLeftShift},
    {SDL_SCANCODE_BACKSLASH, ScanBackslash},
    {SDL_SCANCODE_NONUSHASH, ScanBackslash},  // the same position on ISO keyboards
    {SDL_SCANCODE_Z, ScanZ},
    {SDL_SCANCODE_X, ScanX},
    {SDL_SCANCODE_C, ScanC},
    {SDL_SCANCODE_V, ScanV},
    {SDL_SCANCODE_B, ScanB},
    {SDL_SCANCODE_N, ScanN},
    {SDL_SCANCODE_M, ScanM},
    {SDL_SCANCODE_COMMA, ScanComma},
    {SDL_SCANCODE_PERIOD, ScanPeriod},
    {SDL_SCANCODE_SLASH, ScanSlash},
    {SDL_SCANCODE_RSHIFT, ScanRightShift},
    {SDL_SCANCODE_KP_MULTIPLY, ScanKeypadMultiply},
    {SDL_SCANCODE_LALT, ScanLeftAlt},
    {SDL_SCANCODE_SPACE, ScanSpace},
    {SDL_SCANCODE_CAPSLOCK, ScanCapsLock},
    {SDL_SCANCODE_F1, ScanF1},
    {SDL_SCANCODE_F2, ScanF2},
    {SDL_SCANCODE_F3, ScanF3},
    {SDL_SCANCODE_F4, ScanF4},
    {SDL_SCANCODE_F5, ScanF5},
    {SDL_SCANCODE_F6, ScanF6},
    {SDL_SCANCODE_F7, ScanF7},
    {SDL_SCANCODE_F8, ScanF8},
    {SDL_SCANCODE_F9, ScanF9},
    {SDL_SCANCODE_F10, ScanF10},
    {SDL_SCANCODE_NUMLOCKCLEAR, ScanNumLock},
    {SDL_SCANCODE_SCROLLLOCK, ScanScrollLock},
    {SDL_SCANCODE_KP_7, ScanKeypad7},
    {SDL_SCANCODE_KP_8, ScanKeypad8},
    {SDL_SCANCODE_KP_9, ScanKeypad9},
    {SDL_SCANCODE_KP_MINUS, ScanKeypadMinus},
    {SDL_SCANCODE_KP_4, ScanKeypad4},
    {SDL_SCANCODE_KP_5, ScanKeypad5},
    {SDL_SCANCODE_KP_6, ScanKeypad6},
    {SDL_SCANCODE_KP_PLUS, ScanKeypadPlus},
    {SDL_SCANCODE_KP_1, ScanKeypad1},
    {SDL_SCANCODE_KP_2, ScanKeypad2},
    {SDL_SCANCODE_KP_3, ScanKeypad3},
    {SDL_SCANCODE_KP_0, ScanKeypad0},
    {SDL_SCANCODE_KP_PERIOD, ScanKeypadPeriod},
    {SDL_SCANCODE_NONUSBACKSLASH, ScanNonUsBackslash},
    {SDL_SCANCODE_F11, ScanF11},
    {SDL_SCANCODE_F12, ScanF12},
    {SDL_SCANCODE_F13, ScanF13},
    {SDL_SCANCODE_F14, ScanF14},
    {SDL_SCANCODE_F15, ScanF15},
    // Japanese keys.
    {SDL_SCANCODE_INTERNATIONAL2, ScanKana},       // Katakana/Hiragana
    {SDL_SCANCODE_LANG3, ScanKana},                // Katakana
    {SDL_SCANCODE_LANG4, ScanKana},                // Hiragana
    {SDL_SCANCODE_INTERNATIONAL1, ScanAbntC1},     // Ro
    {SDL_SCANCODE_INTERNATIONAL4, ScanConvert},    // Henkan
    {SDL_SCANCODE_INTERNATIONAL5, ScanNoConvert},  // Muhenkan
    {SDL_SCANCODE_INTERNATIONAL3, ScanYen},
    {SDL_SCANCODE_LANG5, ScanKanji},  // Zenkaku/Hankaku when reported apart from the grave key
    {SDL_SCANCODE_KP_EQUALS, ScanKeypadEquals},
    {SDL_SCANCODE_AUDIOPREV, ScanPreviousTrack},
    {SDL_SCANCODE_STOP, ScanStop},
    {SDL_SCANCODE_AUDIONEXT, ScanNextTrack},
    {SDL_SCANCODE_KP_ENTER, ScanKeypadEnter},
    {SDL_SCANCODE_RCTRL, ScanRightControl},
    {SDL_SCANCODE_MUTE, ScanMute},
    {SDL_SCANCODE_AUDIOMUTE, ScanMute},
    {SDL_SCANCODE_CALCULATOR, ScanCalculator},
    {SDL_SCANCODE_AUDIOPLAY, ScanPlayPause},
    {SDL_SCANCODE_AUDIOSTOP, ScanMediaStop},
    {SDL_SCANCODE_VOLUMEDOWN, ScanVolumeDown},
    {SDL_SCANCODE_VOLUMEUP, ScanVolumeUp},
    {SDL_SCANCODE_AC_HOME, ScanWebHome},
    {SDL_SCANCODE_KP_COMMA, ScanKeypadComma},
    {SDL_SCANCODE_KP_DIVIDE, ScanKeypadDivide},
    {SDL_SCANCODE_PRINTSCREEN, ScanPrintScreen},
    {SDL_SCANCODE_SYSREQ, ScanPrintScreen},
    {SDL_SCANCODE_RALT, ScanRightAlt},
    {SDL_SCANCODE_PAUSE, ScanPause},
    {SDL_SCANCODE_HOME, ScanHome},
    {SDL_SCANCODE_UP, ScanUp},
    {SDL_SCANCODE_PAGEUP, ScanPageUp},
    {SDL_SCANCODE_LEFT, ScanLeft},
    {SDL_SCANCODE_RIGHT, ScanRight},
    {SDL_SCANCODE_END, ScanEnd},
    {SDL_SCANCODE_DOWN, ScanDown},
    {SDL_SCANCODE_PAGEDOWN, ScanPageDown},
    {SDL_SCANCODE_INSERT, ScanInsert},
    {SDL_SCANCODE_DELETE, ScanDelete},
    {SDL_SCANCODE_LGUI, ScanLeftGui},
    {SDL_SCANCODE_RGUI, ScanRightGui},
    {SDL_SCANCODE_APPLICATION, ScanApplication},
    {SDL_SCANCODE_POWER, ScanPower},
    {SDL_SCANCODE_SLEEP, ScanSleep},
    {SDL_SCANCODE_AC_SEARCH, ScanWebSearch},
    {SDL_SCANCODE_AC_BOOKMARKS, ScanWebFavorites},
    {SDL_SCANCODE_AC_REFRESH, ScanWebRefresh},
    {SDL_SCANCODE_AC_STOP, ScanWebStop},
    {SDL_SCANCODE_AC_FORWARD, ScanWebForward},
    {SDL_SCANCODE_AC_BACK, ScanWebBack},
    {SDL_SCANCODE_COMPUTER, ScanMyComputer},
    {SDL_SCANCODE_MAIL, ScanMail},
    {SDL_SCANCODE_MEDIASELECT, ScanMediaSelect},
};

// Turns the list of pairs into an array indexed by scancode, so that a lookup is one read instead
// of a search through the rows. For example, SDL_SCANCODE_BACKSLASH is 49 and
// SDL_SCANCODE_NONUSHASH is 50, so elements 49 and 50 both receive ScanBackslash.
std::array<unsigned char, SDL_NUM_SCANCODES> buildTable() {
    // The empty braces set every element to 0, which is what gives scancodes without a row their
    // "no index" answer. Without them the gaps would hold indeterminate values.
    std::array<unsigned char, SDL_NUM_SCANCODES> table{};
    // The cast only makes the narrowing to a byte explicit; it does not check that the value fits.
    for (const ScanPair& pair : ScanPairs) table[pair.sdl] = static_cast<unsigned char>(pair.scan);
    return table;
}

}  // namespace

// Takes a plain int, so callers need not include SDL's header, and accepts any value: numbers
// outside SDL's range and keys without a row both give 0. Callers must therefore treat 0 as no
// key, not as a key to record.
int scanIndexFromSdlScancode(int sdlScancode) {
    // Built on the first call and kept until the program ends. The language makes this
    // initialisation happen once even if several threads call together, and the const table can
    // then be read without a lock.
    static const std::array<unsigned char, SDL_NUM_SCANCODES> table = buildTable();
    // The array's subscript operator checks nothing, so both ends are tested here. A negative
    // number would otherwise convert to a huge unsigned index, and SDL_NUM_SCANCODES itself is
    // already one past the last element.
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    // The elements are unsigned, so indexes of 128 and above come back positive; a signed byte
    // would turn 200 into -56.
    return table[sdlScancode];
}

}  // namespace platform
