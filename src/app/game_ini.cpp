/*
 * Turns the text of "Game.ini" into settings and the settings back into text. On reading, a
 * bounded piece of the file is loaded, stripped of spaces and searched once per key; readGameIni
 * then passes five values to its caller and stores the others in globals. On writing, the whole
 * file is produced anew from one template, so lines the template lacks do not survive. The writer
 * takes the soft mode, window mode and sound values from globals that readGameIni does not set by
 * itself, so the caller must have put them there before writeGameIni runs.
 */
#include "app/game_ini.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/shared_globals.h"
#include "base/main_globals.h"
#include "data/file_layer.h"
#include "platform/files/files.h"
#include "platform/message_box.h"
#include "uitext/ui_text.h"

// These start values equal the defaults in GameIniValues, so a setting is the same before the file
// is read and after reading a file without its key. Change both together.
int g_screenShotFlag = 1;
int g_f12ResetFlag = 1;
int g_displayNumber = 0;
int g_oldDirectXUse = 0;
int g_clipboardUse = 1;
int g_mainTextToClipboard = 0;
int g_selectedTextToClipboardF2 = 0;
int g_softModeFlag = 0;
int g_soundSwitch = 3;

namespace {

// The file is read into a buffer of this size, zero-terminated, so at most one byte less is used.
constexpr size_t GameIniBufferSize = 5000;

// The decimal integer the text begins with (optional sign, digits); 0 when it begins with anything
// else. Values beyond the int range are clamped.
int leadingInteger(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at one above the int maximum keeps long digit runs from overflowing and still
        // leaves room for the int minimum: "-99999999999" stops at 2147483648 and becomes
        // -2147483648, while the same digits without a sign end as 2147483647.
        if (value > std::numeric_limits<int>::max())
            value = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Where the value of "key=" starts, or npos when the key is absent (the first occurrence counts).
size_t valueStart(std::string_view text, std::string_view key) {
    std::string pattern(key);
    // The "=" belongs to the search, so "Proxy" does not stop at "ProxyPort=".
    pattern += '=';
    const size_t at = text.find(pattern);
    return at == std::string_view::npos ? at : at + pattern.size();
}

void readNumber(std::string_view text, std::string_view key, size_t characters, int& out) {
    // An absent key leaves out untouched, which is how the defaults survive; a key with a
    // non-numeric value sets 0.
    const size_t at = valueStart(text, key);
    if (at == std::string_view::npos) return;
    std::string_view value = text.substr(at);
    // A count of 0 means no limit. The cut comes before the parsing and counts the sign: with 1
    // character "12" gives 1 and "-1" gives 0, with 2 characters "-1" stays -1.
    if (characters > 0) value = value.substr(0, characters);
    out = leadingInteger(value);
}

// The rest of the line after "key=". The line end written by writeGameIni is CR LF; the CR is not
// part of the value (a file with LF-only line ends keeps its last character).
void readText(std::string_view text, std::string_view key, std::string& out) {
    const size_t at = valueStart(text, key);
    if (at == std::string_view::npos) return;
    size_t end = text.find('\n', at);
    // The last line may lack a line end; its value then runs to the end of the text.
    if (end == std::string_view::npos) end = text.size();
    std::string_view value = text.substr(at, end - at);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    out.assign(value);
}

// The start of the file, as much of it as the reader uses; empty when it is missing or unreadable.
std::string readGameIniBytes(const std::string& path) {
    std::string bytes;
    const std::int64_t size = getDataFileSize(path.c_str());
    if (size <= 0) return bytes;
    const int handle = openDataFile(path.c_str());
    if (handle == 0) return bytes;
    // At most 4999 bytes are requested, however large the file is.
    bytes.resize(static_cast<size_t>(std::min<std::int64_t>(size, GameIniBufferSize - 1)));
    const std::int64_t got = readDataFile(bytes.data(), static_cast<std::int64_t>(bytes.size()), handle);
    closeDataFile(handle);
    // A short read keeps just the bytes that arrived; a failed one gives an empty string, which
    // parses to the defaults.
    bytes.resize(got > 0 ? std::min(static_cast<size_t>(got), bytes.size()) : 0);
    return bytes;
}

}  // namespace

GameIniValues parseGameIniText(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    // The limit counts raw bytes, before spaces are dropped. Without spaces "Start = 1" is found
    // as "Start=1", but text values such as the proxy lose their inner spaces too.
    for (char c : raw.substr(0, GameIniBufferSize - 1)) {
        if (c == '\0') break;
        if (c != ' ') text += c;
    }
    GameIniValues v;
    readNumber(text, "Start", 0, v.start);
    readNumber(text, "SoftModeFlag", 1, v.softModeFlag);
    readNumber(text, "WindowModeFlag", 2, v.windowModeFlag);
    readNumber(text, "SEandBGM", 1, v.soundSwitch);
    readNumber(text, "FrameSkip", 1, v.frameSkip);
    readText(text, "Proxy", v.proxy);
    readText(text, "ProxyPort", v.proxyPort);
    readNumber(text, "ScreenShotFlag", 1, v.screenShotFlag);
    readNumber(text, "F12_Reset", 1, v.f12Reset);
    readNumber(text, "Display_Number", 1, v.displayNumber);
    readNumber(text, "Old_DirectX_Use", 1, v.oldDirectXUse);
    readNumber(text, "ClipBoard_Use", 1, v.clipboardUse);
    readNumber(text, "MainText_to_ClipBoard", 1, v.mainTextToClipboard);
    readNumber(text, "SelectedText_to_ClipBoard_F2", 1, v.selectedTextToClipboardF2);
    return v;
}

void readGameIni(int* startFlag, int* softModeFlag, int* windowModeFlag, int* soundSwitch, int* frameSkip) {
    const GameIniValues v = parseGameIniText(readGameIniBytes(g_exeFolder + "Game.ini"));
    // A null output is skipped, so a caller can leave out values it does not need.
    if (startFlag) *startFlag = v.start;
    if (softModeFlag) *softModeFlag = v.softModeFlag;
    if (windowModeFlag) *windowModeFlag = v.windowModeFlag;
    if (soundSwitch) *soundSwitch = v.soundSwitch;
    if (frameSkip) *frameSkip = v.frameSkip;
    // These globals are overwritten on every call, with the defaults if the file could not be
    // read.
    g_proxyHost = v.proxy;
    g_proxyPort = v.proxyPort;
    g_screenShotFlag = v.screenShotFlag;
    g_f12ResetFlag = v.f12Reset;
    g_displayNumber = v.displayNumber;
    g_oldDirectXUse = v.oldDirectXUse;
    g_clipboardUse = v.clipboardUse;
    g_mainTextToClipboard = v.mainTextToClipboard;
    g_selectedTextToClipboardF2 = v.selectedTextToClipboardF2;
}

std::string formatGameIniText(int startFlag, int frameSkip) {
    // A translation has to keep all 14 conversions in this order and type, with %s for the sixth
    // and seventh, because the arguments below are fixed. The key names must also stay as
    // parseGameIniText searches for them.
    const char* format = translateUiText(
        u"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ "
        u"3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_"
        u"Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_"
        u"ClipBoard_F2=%d\n");
    auto format14 = [&](char* out, size_t size) {
        return std::snprintf(out, size, format, startFlag, g_softModeFlag, g_isWindowed, g_soundSwitch,
                             frameSkip, g_proxyHost.c_str(), g_proxyPort.c_str(), g_screenShotFlag,
                             g_f12ResetFlag, g_displayNumber, g_oldDirectXUse, g_clipboardUse,
                             g_mainTextToClipboard, g_selectedTextToClipboardF2);
    };
    // With no buffer, snprintf just reports the length, without the terminating zero. A length of
    // 300 gives a buffer of 301, which is trimmed back to 300 after the second pass.
    const int length = format14(nullptr, 0);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    format14(text.data(), text.size());
    text.resize(static_cast<size_t>(length));
    return text;
}

bool writeGameIni(int startFlag, int frameSkip) {
    // The file name is appended directly, so g_exeFolder has to bring its own trailing separator.
    const std::string path = g_exeFolder + "Game.ini";
    if (platform::writeTextFileCrLf(path, formatGameIniText(startFlag, frameSkip), true)) return true;
    const std::string caption = translateUiText(u"書き込みエラー");
    const std::string text =
        translateUiText(u"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
    platform::showMessageBox(caption, text);
    return false;
}
