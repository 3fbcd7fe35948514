/*
 * Translates numbered system values and strings into the fields and subsystem calls behind them,
 * for reading and for writing. The value functions work on the state block that the store names,
 * but a number of values go to the live state, the globals or the scene control whichever block is
 * given; the string functions take no store and work on live data. Writes are clamped or converted
 * number by number, and some act at once, such as resizing the window or reloading a layer. The
 * two directions cover different sets of numbers, so a readable value may ignore writes.
 */
#include "state/system_values.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "base/error_report.h"
#include "base/game_random.h"
#include "base/key_codes.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/game_settings.h"
#include "state/character_property_seam.h"
#include "state/game_state_links.h"
#include "state/game_system_state.h"
#include "state/key_configuration.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/system_value_links.h"
#include "state/window_values.h"

namespace {

// The screen scale as a divisor: 0 or less counts as 1, so dividing by it cannot fail.
int scale() {
    return std::max(1, g_screenScale);
}

// Date and time parts (system values 77..82) of the clock moved by the offset of system value 83, in UTC
// when system value 75 is 1, else in local time. The daylight-saving flag (76) is always local time's.
int datePart(int n) {
    // The offset is added before the time is split into parts, so a carry reaches the date as
    // well: in UTC, 3600 turns 23:30 into 00:30 of the next day.
    const std::time_t now = std::time(nullptr) + g_sceneControl.clockOffset;
    std::tm parts{};
    if (g_sceneControl.dateMode == 1 && n != 76) {
        gmtime_r(&now, &parts);
    } else {
        localtime_r(&now, &parts);
    }
    switch (n) {
        case 76:
            // The C library reports a negative flag when it does not know; that reads as 0 too.
            return parts.tm_isdst > 0 ? 1 : 0;
        case 77:
            // tm_year counts from 1900 and, in the next case, tm_mon from 0, hence the two
            // corrections.
            return parts.tm_year + 1900;
        case 78:
            return parts.tm_mon + 1;
        case 79:
            return parts.tm_mday;
        case 80:
            return parts.tm_hour;
        case 81:
            return parts.tm_min;
        default:
            return parts.tm_sec;
    }
}

// The screen-size code of the game's screen size settings: 0 320 x 240, 1 640 x 480, 2 800 x 600, -1
// other.
int screenSizeCode() {
    const auto& words = g_gameSettings.settingWords;
    // A settings list too short for an entry falls back to 640 or 480, so a list that has neither
    // gives code 1.
    const int width = words.size() > 16 ? words[16] : 640;
    const int height = words.size() > 17 ? words[17] : 480;
    if (width == 320 && height == 240) return 0;
    if (width == 640 && height == 480) return 1;
    if (width == 800 && height == 600) return 2;
    return -1;
}

// Scroll position in pixels as game data sees it: the quarter-pixel scroll brought into one turn of a
// looping map, shifted so that the visible part of the last screen reads as negative.
int getScroll(int32_t quarterPixels, int mapTiles, double screenTiles) {
    const int64_t span = int64_t(mapTiles) * g_tileSize;
    // A map without tiles has to leave here: the remainder below would divide by 0.
    if (span <= 0) return 0;
    // Example for a looping map 20 tiles wide with 32-pixel tiles and screenTiles 10: the span is
    // 640 and the limit 320, so a scroll of 2000 quarter pixels is 500 pixels, passes the limit
    // and reads as -140. A negative scroll keeps its sign, because the remainder takes the sign of
    // the dividend.
    int64_t r = (quarterPixels / 4) % span;
    while (double(r) > (mapTiles - screenTiles) * g_tileSize) r -= span;
    return static_cast<int>(r);
}

// Takes pixels and stores quarter pixels, limited to the range the map allows. With 32-pixel tiles
// and a map 30 tiles wide the range is 0..320, or -319..640 when the map loops. On a map narrower
// than 20 tiles that does not loop, high falls below low; the upper bound is then raised to low,
// as clamp needs ordered bounds, and the scroll becomes 0.
void setScrollX(const MapScrollAccess& map, int value) {
    const int64_t tile = g_tileSize;
    int64_t low = 0, high = int64_t(map.widthTiles - 20) * tile;
    if (map.loopsHorizontally) {
        low = 1 - 10 * tile;
        high = int64_t(map.widthTiles - 10) * tile;
    }
    *map.scrollX = static_cast<int32_t>(4 * std::clamp<int64_t>(value, low, std::max(low, high)));
}

// Works as setScrollX does, with 15 tiles in place of 20 and one pixel more at the ends. With
// 32-pixel tiles and a map 20 tiles high the range is 0..161, or -241..401 when the map loops. The
// caller must have checked that the scroll pointer is not null.
void setScrollY(const MapScrollAccess& map, int value) {
    const int64_t tile = g_tileSize;
    int64_t low = 0, high = int64_t(map.heightTiles - 15) * tile + 1;
    if (map.loopsVertically) {
        low = -static_cast<int64_t>(7.5 * tile) - 1;
        high = static_cast<int64_t>((map.heightTiles - 7.5) * tile + 1.0);
    }
    *map.scrollY = static_cast<int32_t>(4 * std::clamp<int64_t>(value, low, std::max(low, high)));
}

// The player's or a follower's graphic name as game data writes it: 0x01 0x02 0x01 stands for "/",
// and doubled separators collapse.
std::string graphicNameFromText(std::string text) {
    // One pass, so a long text costs its length (replacing in place would cost its square).
    const std::string marker("\x01\x02\x01", 3);
    std::string name;
    name.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        // Both spellings of the separator are tested at each position, so a marker followed by "/"
        // also collapses into one "/".
        const bool slash = text.compare(at, marker.size(), marker) == 0 || text[at] == '/';
        if (slash) {
            // A separator at the very start is kept, since name is still empty there.
            if (name.empty() || name.back() != '/') name += '/';
            // The step depends on which spelling matched: one character for "/", three for the
            // marker.
            at += text[at] == '/' ? 1 : marker.size();
        } else {
            name += text[at++];
        }
    }
    return name;
}

// A drawing-area length in window pixels; huge values stay within int.
int windowPixels(int gamePixels) {
    // The product is formed in 64 bits and clamped before it is narrowed; 640 at scale 2 gives
    // 1280.
    const int64_t pixels = int64_t(gamePixels) * g_screenScale;
    return static_cast<int>(std::clamp<int64_t>(pixels, INT32_MIN, INT32_MAX));
}

// Gives write access to entry k, which must be 0..4. A list too short for k is first brought to
// five entries, the new ones holding -1, the value that getSystemValue reports for a missing
// entry. Use the pointer at once, because a later resize may move the list.
int32_t* partyNumber(GameSystemState& state, int k) {
    if (state.partyNumbers.size() <= size_t(k)) state.partyNumbers.resize(5, -1);
    return &state.partyNumbers[size_t(k)];
}

}  // namespace

int getSystemValue(const SystemValueStore& store, int n) {
    // Without a block each number reads as 0, even those that are kept elsewhere.
    if (store.systemState == nullptr) return 0;
    const GameSystemState& s = *store.systemState;
    // The values 21 to 23, 95 and 97 are read from here, so they show the running game even when
    // the store names another block.
    const GameSystemState& live = g_gameSystemState;
    switch (n) {
        case 0:
            return s.sysValue0;
        case 1:
            return s.sysValue1;
        case 2:
            return s.sysValue2;
        case 3:
            return s.sysValue3;
        case 4:
            return s.sysValue4;
        case 5:
            return s.sysValue5;
        case 6:
            return s.sysValue6;
        case 7:
            return s.sysValue7;
        case 8:
            return s.defaultFontSize;
        case 9:
            return s.sysValue9;
        case 10:
            return s.sysValue10;
        case 11:
            return s.sysValue11;
        case 12:
            return g_sceneControl.sysValue12;
        case 13:
            return mainRunnerHasCommands() ? 1 : 0;
        case 14:
            // Read back as a signed byte: writing 200 gives -56 here, and writing -1 gives -1.
            return static_cast<int8_t>(s.sysValue14);
        case 15:
            return s.inputTiming[0];
        case 16:
            return s.inputTiming[1];
        case 17:
        case 18:
        case 19:
            return s.choiceSounds[n - 17];
        case 20:
            return g_sceneControl.sysValue20;
        case 21:
            return live.sysValue21;
        case 22:
            return live.sysValue22;
        case 23:
            return live.sysValue23;
        case 24:
            return s.sysValue24;
        case 25:
            return s.sysValue25;
        case 26:
            return s.sysValue26;
        case 27:
            return s.sysValue27;
        case 28:
            return s.sysValue28;
        case 29:
            return s.playTimeSeconds;
        case 30:
            return msSinceFrameSecond();
        case 31:
            return s.measuredFps;
        case 32:
            return s.sysValue32;
        case 33:
            return s.frameSkipMode;
        case 35:
            return playerBetweenCells();
        case 36:
            return s.sysValue36;
        case 37:
            return s.sysValue37;
        case 39:
            return s.sysValue39;
        case 40:
            return s.sysValue40;
        case 41:
            return s.sysValue41;
        case 42:
            return s.sysValue42;
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 51:
            return downloadValue(n);
        case 49:
            return s.sysValue49;
        case 50:
            return s.sysValue50;
        case 52:
        case 53:
        case 54:
            // Keyboard slots are returned as stored, while the pad slots of the next group are
            // converted to a button code first.
            return s.keyboardKeys[n - 52];
        case 55:
        case 56:
        case 57:
            return padMaskToButtonCode(n - 55, false, ConstKeySlots(s.padButtons));
        case 59:
        case 60:
            return s.inputWaitValues[n - 59];
        case 61:
        case 62:
        case 63:
        case 64:
        case 65:
            return s.fogSettings[n - 61];
        case 66:
        case 67:
        case 68:
            return s.panoramaSettings[n - 66];
        case 69:
        case 70:
            // A fixed 0, which keeps these numbers apart from the -1 of numbers this switch does
            // not know.
            return 0;
        case 71:
            return g_drawAreaWidth;
        case 72:
            return g_drawAreaHeight;
        case 73:
            return s.sysValue73;
        case 74:
            return s.mouseCursorVisible != 0 ? 1 : 0;
        case 75:
            return g_sceneControl.dateMode;
        case 76:
        case 77:
        case 78:
        case 79:
        case 80:
        case 81:
        case 82:
            return datePart(n);
        case 83:
            return g_sceneControl.clockOffset;
        case 84:
            return screenSizeCode();
        case 85:
            return g_softModeFlag == 1 ? 1 : 0;  // "SoftModeFlag" chose software drawing
        case 87:
        case 88:
        case 89:
        case 90:
        case 91: {
            const size_t k = size_t(n - 87);
            // Reading does not grow the list, unlike partyNumber; an entry that is not there yet
            // reads as -1.
            return k < s.partyNumbers.size() ? s.partyNumbers[k] : -1;
        }
        case 95:
            return live.bgmValues[0];
        case 96:
            return soundSystemValue(96);
        case 97:
            return live.bgsValues[0];
        case 98:
            return soundSystemValue(98);
        case 100:
        case 101:
        case 102:
            return s.volumePercents[n - 100];
        case 104:
        case 105: {
            const MapScrollAccess map = liveMapScroll();
            if (map.scrollX == nullptr) return 0;
            // The last argument is half of the 20 by 15 tiles that the setters use for a map
            // without looping. On a looping map 15 tiles high with 32-pixel tiles the limit is
            // 240, so 250 pixels read as -230.
            return n == 104 ? getScroll(*map.scrollX, map.widthTiles, 10.0)
                            : getScroll(*map.scrollY, map.heightTiles, 7.5);
        }
        case 108:
            return g_commandsThisFrame;
        case 110:
            return gameRandom(GameRandomRead);
        case 111:
            return windowIsActive() ? 1 : 0;
        case 112:
            return g_isTestPlay;
        case 113:
        case 114:
            return 0;
        case 115:
            return kRuntimeVersionTimes100;
        case 116:
            // The screen size is reported without the scale: 1280 at scale 2 reads as 640.
            return g_screenWidth / scale();
        case 117:
            return g_screenHeight / scale();
        case 118:
            // The byte is taken as signed, so 128 and above read as negative numbers.
            return static_cast<int8_t>(gameSettingsTileSizeByte());
        case 119:
            return g_screenScale;
        case 120:
            return g_resetCause;
        case 121:
            return s.sysValue121;
        case 122:
            return s.sysValue122;
        case 123:
            return s.sysValue123;
        case 125:
            return s.sysValue125;
        case 127:
            return s.sysValue127;
        case 129:
            return s.sysValue129;
        case 130:
            return s.sysValue130;
        case 131:
        case 132:
            return s.cameraOffset[n - 131];
        case 134:
        case 135:
            return s.inputSwitches[n - 134];
        case 137:
            return windowMagnificationPercent();
        case 138:
            return screenMode();
        case 143:
            return 0;
        default:
            return -1;
    }
}

// Works in two stages. The first switch handles numbers that have a home outside the store's block
// and returns for each of them, so they also work when the store has no block. The second switch
// writes into the block and is skipped without one. A new number that needs the block belongs in
// the second switch, or needs its own null check as 33 and 74 have.
void setSystemValue(const SystemValueStore& store, int n, int value) {
    GameSystemState& live = g_gameSystemState;
    // Values that do not live in the store's block.
    switch (n) {
        case 21:
            live.sysValue21 = value;
            return;
        case 22:
            live.sysValue22 = std::clamp(value, 0, 3);
            return;
        case 23:
            live.sysValue23 = std::max(0, value);
            return;
        case 48:
            // Other values than -1 are ignored.
            if (value == -1) abortDownload();
            return;
        case 52:
        case 53:
        case 54:
            // The slot is 0 to 2 in both groups; the flag tells the keyboard (true) from the pad
            // (false).
            assignKey(value, n - 52, true, store.systemState);
            return;
        case 55:
        case 56:
        case 57:
            assignKey(value, n - 55, false, store.systemState);
            return;
        case 33: {
            // The given block first takes the raw value, then the live state takes the clamped
            // one. Writing 5 to another block leaves 5 there and 2 in the live state; when the
            // block is the live state itself, the second write wins and 2 remains. The order
            // therefore matters.
            if (store.systemState != nullptr) store.systemState->frameSkipMode = value;
            const int level = std::clamp(value, 0, 2);
            live.frameSkipMode = level;
            g_frameSkipSetting = level;
            live.frameSkipFactor = frameSkipFactorForMode(level);
            return;
        }
        case 71:
            g_drawAreaWidth = value;
            // The request needs both lengths, so the one that is not being written comes from its
            // global.
            requestWindowClientSize(windowPixels(value), windowPixels(g_drawAreaHeight));
            return;
        case 72:
            g_drawAreaHeight = value;
            requestWindowClientSize(windowPixels(g_drawAreaWidth), windowPixels(value));
            return;
        case 74:
            if (store.systemState != nullptr) store.systemState->mouseCursorVisible = value != 0 ? 1 : 0;
            // The pointer follows the live flag, so a write to another block stores its value
            // there without changing what the player sees.
            applyMousePointerSetting(live.mouseCursorVisible != 0);
            return;
        case 75:
            g_sceneControl.dateMode = value;
            return;
        case 83:
            g_sceneControl.clockOffset = value;
            return;
        case 95:
        case 97:
            (n == 95 ? live.bgmValues : live.bgsValues)[0] = value;
            // The live state keeps the value for later reads, and the sound manager is told as
            // well. The values 96 and 98 have no copy here and go to the sound manager alone, for
            // reading and writing.
            setSoundSystemValue(n, value);
            return;
        case 96:
        case 98:
            setSoundSystemValue(n, value);
            return;
        case 104:
        case 105: {
            // Scrolling belongs to the running map, so a store that is not live, or a game without
            // a map, ignores the write.
            if (!store.isLive) return;
            const MapScrollAccess map = liveMapScroll();
            if (map.scrollX == nullptr) return;
            if (n == 104) {
                setScrollX(map, value);
            } else {
                setScrollY(map, value);
            }
            return;
        }
        case 110:
            // A negative number wraps to unsigned: -1 is passed as 4294967295.
            gameRandom(GameRandomSet, static_cast<uint32_t>(value));
            return;
        case 120:
            g_resetCause = std::clamp(value, 0, 2);
            return;
        case 137:
            setWindowMagnificationPercent(value);
            return;
        case 138:
            setScreenMode(value, live.mouseCursorVisible != 0);
            return;
        default:
            break;
    }
    // From here on the values live in the block itself.
    if (store.systemState == nullptr) return;
    GameSystemState& s = *store.systemState;
    switch (n) {
        case 0:
            s.sysValue0 = value;
            break;
        case 1:
            // In the values 1 to 4, -1 asks for a default worked out now and stored as a plain
            // number, so a read gives the result and not -1. With 32-pixel tiles the values 1, 2
            // and 3 become 16, 304 and 320.
            s.sysValue1 = value == -1 ? g_tileSize / 2 : value;
            break;
        case 2:
            s.sysValue2 = value == -1 ? static_cast<int>(g_tileSize * 9.5) : value;
            break;
        case 3:
            s.sysValue3 = value == -1 ? g_tileSize * 10 : value;
            break;
        case 4:
            s.sysValue4 = value == -1 ? 170 / scale() : value;
            // This default shrinks with the screen scale: 170 at scale 1, 85 at scale 2.
            break;
        case 5:
            // Cut to a signed 16-bit number, as are 6, 36, 37, 40 and 41: 40000 turns into -25536.
            s.sysValue5 = static_cast<int16_t>(value);
            break;
        case 6:
            s.sysValue6 = static_cast<int16_t>(value);
            break;
        case 7:
            s.sysValue7 = value;
            break;
        case 8:
            s.defaultFontSize = value;
            break;
        case 9:
            s.sysValue9 = value;
            break;
        case 10:
            s.sysValue10 = value;
            break;
        case 11:
            s.sysValue11 = value;
            break;
        case 14:
            s.sysValue14 = static_cast<uint8_t>(value);
            break;
        case 15:
        case 16:
            s.inputTiming[n - 15] = std::max(1, value);
            break;
        case 17:
        case 18:
        case 19:
            s.choiceSounds[n - 17] = value;
            break;
        case 25:
            s.sysValue25 = value;
            break;
        case 26:
        case 27:
            // With game data older than version 230 the write is dropped and the old value stays.
            if (gameDataVersion() >= 230) (n == 26 ? s.sysValue26 : s.sysValue27) = value;
            break;
        case 28:
            s.sysValue28 = value;
            break;
        case 29:
            s.playTimeSeconds = value;
            break;
        case 30:
            s.msSinceSecond = value;
            break;
        case 36:
            s.sysValue36 = static_cast<int16_t>(value);
            break;
        case 37:
            s.sysValue37 = static_cast<int16_t>(value);
            break;
        case 40:
            s.sysValue40 = static_cast<int16_t>(value);
            break;
        case 41:
            s.sysValue41 = static_cast<int16_t>(value);
            break;
        case 42:
            s.sysValue42 = std::clamp(value, 0, 3);
            break;
        case 59:
        case 60:
            s.inputWaitValues[n - 59] = value;
            break;
        case 61:
            // The new setting is stored before the reload, which is asked for only while a fog
            // layer exists. The other fog settings, 62 to 65, are stored without a reload.
            s.fogSettings[0] = value;
            if (g_sceneControl.fogLayer != nullptr) reloadFogLayer();
            break;
        case 62:
        case 63:
        case 64:
        case 65:
            s.fogSettings[n - 61] = value;
            break;
        case 66:
            s.panoramaSettings[0] = value;
            // Same order as for the fog: store first, then reload if there is a layer.
            if (g_sceneControl.panoramaLayer != nullptr) reloadPanoramaLayer();
            break;
        case 67:
        case 68:
            s.panoramaSettings[n - 66] = value;
            break;
        case 73:
            s.sysValue73 = value;
            break;
        case 87:
        case 88:
        case 89:
        case 90:
        case 91:
            *partyNumber(s, n - 87) = value;
            break;
        case 100:
        case 101:
            // The sound manager is called before the stored percentage changes and gets the raw
            // value, whereas the field is kept at 0 or above. Another block only stores the
            // number, so the sound being played is left alone.
            if (store.isLive) setSoundSystemValue(n, value);
            s.volumePercents[n - 100] = std::max(0, value);
            break;
        case 102:
            // Unlike 100 and 101, this one is stored without a lower limit and without a call to
            // the sound manager.
            s.volumePercents[2] = value;
            break;
        case 122:
            s.sysValue122 = std::clamp(value, 0, 1);
            break;
        case 123:
            s.sysValue123 = std::clamp(value, 0, 1);
            break;
        case 125:
            // The comparison must come before the store, since afterwards a value from 1 to 10
            // would match itself and the cache would stay full. It uses the raw value: writing 20
            // over a stored 10 empties the cache although 10 remains.
            if (value != s.sysValue125) clearFontCache();
            s.sysValue125 = std::clamp(value, 1, 10);
            break;
        case 127:
            s.sysValue127 = std::clamp(value, 0, 1);
            break;
        case 129:
            s.sysValue129 = std::clamp(value, 0, 10000);
            break;
        case 130:
            s.sysValue130 = std::clamp(value, 0, 10000);
            break;
        case 131:
        case 132:
            s.cameraOffset[n - 131] = std::clamp(value, -99999, 99999);
            break;
        case 134:
        case 135:
            // Negative numbers switch off here, whereas value 74 takes any number but 0 as on.
            s.inputSwitches[n - 134] = value >= 1 ? 1 : 0;
            break;
        default:
            break;  // read-only values and numbers that name none
    }
}

std::string getSystemString(int n) {
    const GameSystemState& live = g_gameSystemState;
    switch (n) {
        case 1:
        case 2:
        case 3:
            return keyDisplayName(n - 1, true);
        case 4:
        case 5:
        case 6:
            return keyDisplayName(n - 4, false);
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            // The numbers 10 to 15 select the indexes 0 to 5, in setSystemString as well.
            return characterPropertySeam().graphic(CharacterSelector{true, n - 10});
        case 20:
        case 21:
            return downloadProxySetting(n);
        case 25:
            return g_sceneControl.texts[2];
        case 26:
            return live.sysString26;
        case 27:
            return live.sysString27;
        case 30:
            return live.panoramaFile;
        case 31:
            return live.fogFile;
        case 33:
            return live.bgmName;
        case 34:
            return live.bgsName;
        case 52:
            return DataFolderPrefix;
        case 54:
            return g_lastErrorText;
        case 55:
            return runningEventCallPath();
        default:
            // Number 43 gives item 3; the range check keeps the index within the ten items. Any
            // other unknown number gives an empty string.
            if (n >= 40 && n <= 49) return g_sceneControl.choiceItems[n - 40];
            return std::string();
    }
}

// Covers fewer numbers than getSystemString; a write to any other number is dropped silently.
void setSystemString(int n, const std::string& value) {
    GameSystemState& live = g_gameSystemState;
    switch (n) {
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            // The name is normalized before it is handed on, so a later read need not return the
            // text exactly as written.
            characterPropertySeam().setGraphic(CharacterSelector{true, n - 10}, graphicNameFromText(value));
            break;
        case 20:
        case 21:
            setDownloadProxySetting(n, value);
            break;
        case 26:
            live.sysString26 = value;
            break;
        case 27:
            live.sysString27 = value;
            break;
        case 30:
            live.panoramaFile = value;
            // Writing the name just raises a flag for a later reload, while writing value 66
            // reloads an existing layer at once. The flag is raised even when the name is
            // unchanged.
            g_sceneControl.panoramaReload = 1;
            break;
        case 31:
            live.fogFile = value;
            g_sceneControl.fogReload = 1;
            break;
        default:
            break;
    }
}
