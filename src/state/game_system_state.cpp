/*
 * Gives a game-state block its defaults and moves it to and from save data through the shared
 * g_saveCursor. The put and get overloads pick the stored width from a field's type, and putAll
 * and getAll run them in argument order. writeToSave emits the newest layout in full; readFromSave
 * walks the same order and returns early where an older version's layout ended. The two must stay
 * mirror images, because the data has no field names and one misplaced field shifts everything
 * after it.
 */
#include "state/game_system_state.h"

#include <algorithm>

#include "base/escape_conversions.h"
#include "base/main_globals.h"
#include "base/save_cursor.h"
#include "state/game_state_links.h"
#include "uitext/ui_text.h"


namespace {

// Text fields of the save form: the width of the length field goes with the text.
struct Text16 {
    // A reference, so a temporary Text16 passed by value to get still fills the caller's string.
    std::string& text;
};
struct Text32 {
    std::string& text;
};
struct ConstText16 {
    const std::string& text;
};
struct ConstText32 {
    const std::string& text;
};

// Overload resolution makes a member's declared type part of the save format: changing an int16_t
// member to int32_t would silently write four bytes instead of two.
void put(uint8_t v) {
    g_saveCursor.writeU8(v);
}
void put(int16_t v) {
    g_saveCursor.writeI16(v);
}
void put(int32_t v) {
    g_saveCursor.writeI32(v);
}
void put(float v) {
    g_saveCursor.writeF32(v);
}
void put(ConstText16 t) {
    g_saveCursor.writeText16(t.text);
}
void put(ConstText32 t) {
    g_saveCursor.writeText32(t.text);
}

// The comma fold runs strictly left to right, so the argument order is the byte order in the save.
template <class... Fields>
void putAll(const Fields&... fields) {
    (put(fields), ...);
}

// These take non-const references, so a field binds only to the overload of its exact type and
// cannot be read at another width.
bool get(uint8_t& v) {
    return g_saveCursor.readU8(v);
}
bool get(int16_t& v) {
    return g_saveCursor.readI16(v);
}
bool get(int32_t& v) {
    return g_saveCursor.readI32(v);
}
bool get(Text16 t) {
    return g_saveCursor.readText16(t.text);
}
bool get(Text32 t) {
    return g_saveCursor.readText32(t.text);
}

// Reads fields in order and stops at the first that does not fit.
template <class... Fields>
bool getAll(Fields&&... fields) {
    // Fields before the failing one have already been overwritten by then; nothing is rolled back.
    return (get(fields) && ...);
}

// The BGM or BGS row as saved: rows among the last ten of the list (added by play-by-name) are saved
// as -3; their file name goes with the block.
int32_t savedSoundRow(int32_t row, int listType) {
    const int rows = systemDbDataCount(listType);
    // With 50 rows in the list, rows 0 to 39 are saved as they are and 40 to 49 become -3; the -1
    // for no sound also passes through.
    return row < rows - 10 ? row : -3;
}

void putStrings32(const std::vector<std::string>& texts) {
    // The element count goes first because getStrings32 needs it to size the vector.
    put(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts) put(ConstText32{text});
}

void putNumbers(const std::vector<int32_t>& numbers) {
    put(static_cast<int32_t>(numbers.size()));
    for (int32_t number : numbers) put(number);
}

// A stored list replaces the first n elements, enlarging the vector when it is shorter; elements at
// n and beyond keep their values. The count is checked against the bytes left before the vector grows.
bool getStrings32(std::vector<std::string>& texts) {
    int32_t count = 0;
    // The 4 is the least an element can take: the length field of an empty text.
    if (!g_saveCursor.readCount(count, 4)) return false;
    if (texts.size() < size_t(count)) texts.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        if (!get(Text32{texts[size_t(i)]})) return false;
    }
    return true;
}

bool getNumbers(std::vector<int32_t>& numbers) {
    int32_t count = 0;
    if (!g_saveCursor.readCount(count, 4)) return false;
    // For example, a stored list of 3 read into the default five party numbers replaces elements 0
    // to 2 and leaves 3 and 4 alone.
    if (numbers.size() < size_t(count)) numbers.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        if (!get(numbers[size_t(i)])) return false;
    }
    return true;
}

}  // namespace

float frameSkipFactorForMode(int32_t mode) {
    switch (mode) {
        case 1:
            return 0.5f;
        case 2:
            return 0.25f;
        // Mode 0 lands here, as does any value outside 1 and 2, so an unexpected mode draws at the
        // full factor.
        default:
            return 1.0f;
    }
}

GameSystemState::GameSystemState() {
    // Runs after the in-class initialisers and supplies the values that depend on globals. Since
    // reset also writes to g_gameSystemState, constructing any block, even a temporary one,
    // updates the live block's frame-skip fields.
    reset();
}

// Only the fields named here are touched. Others, such as bgmId, partyGraphics or the tone, keep
// what they hold, so resetting a used block does not make it equal to a new one.
void GameSystemState::reset() {
    // At least 1, because the scale is a divisor here and for the choice margin below.
    const int scale = std::max(1, g_screenScale);
    const int gameWidth = g_screenWidth / scale;
    // A 1280 pixel screen at scale 2 counts as 640 wide and gets font size 22, and 10 for
    // sysValue23; a width of 320 gets 12 and 5.
    defaultFontSize = gameWidth >= 800 ? 28 : gameWidth >= 640 ? 22 : 12;
    sysValue23 = gameWidth >= 640 ? 10 : 5;

    sysValue28 = 0;
    for (int32_t& percent : volumePercents) percent = 100;
    sysValue49 = 0;
    // Must come before the live block's factor is set below: when this block is the live one, that
    // later assignment has to win.
    frameSkipFactor = 1.0f;

    sysValue5 = static_cast<int16_t>(g_tileSize * 10);
    // The products are cut to whole pixels, not rounded: a tile size of 32 gives 320, 137, 150 and
    // 400 for the four values.
    sysValue6 = static_cast<int16_t>(static_cast<int>(g_tileSize * 4.3));
    sysValue40 = static_cast<int16_t>(static_cast<int>(g_tileSize * 4.7));
    sysValue41 = static_cast<int16_t>(static_cast<int>(g_tileSize * 12.5));

    // This block keeps the setting as given; the setting itself and the live block get it clamped.
    frameSkipMode = g_frameSkipSetting;
    // With a setting of 5, a separate block has just kept 5, while the setting and the live block
    // become 2 and the live factor 0.25. When this block is the live one, the next line replaces
    // its 5 as well.
    g_frameSkipSetting = std::clamp(g_frameSkipSetting, 0, 2);
    g_gameSystemState.frameSkipMode = g_frameSkipSetting;
    g_gameSystemState.frameSkipFactor = frameSkipFactorForMode(g_frameSkipSetting);

    sysValue123 = 0;
    sysValue125 = 5;
    sysValue122 = 0;
    sysValue129 = 100;
    sysValue130 = 100;

    // filterScreen is left alone, so a screen created earlier stays known to the block and is not
    // created a second time.
    filterOn = 0;
    mapFilter = ScreenFilterSet{};
    screenFilter = ScreenFilterSet{};
    mapHueType = 0;
    screenHueType = 0;

    // The margin shrinks with the screen scale in whole pixels: 14 at scale 1, 7 at scale 2, 4 at
    // scale 3. Data versions below 230 get -999 instead.
    const int32_t choiceMargin = gameDataVersion() >= 230 ? 14 / scale : -999;
    sysValue26 = choiceMargin;
    sysValue27 = choiceMargin;

    uiLanguageOverride = -1;
    extraText.clear();
    fontFaceList.assign(5, std::string());
    fontFlags.assign(5, 0);
}

// There are no version checks on this side. A new field belongs at the end, with a matching
// version test in readFromSave; put anywhere else, it would make existing saves unreadable.
bool GameSystemState::writeToSave() const {
    // The last two fields, a float and an int32_t, make up the 8 bytes that readFromSave skips.
    putAll(reservedFlags[0], reservedFlags[1], playTimeSeconds, spareCounter, savedSoundRow(bgmId, 1),
           savedSoundRow(bgsId, 2), frameSkipFactor, frameSkipMode);
    putAll(sysValue0, sysValue1, sysValue2, sysValue3, sysValue4, choiceSounds[0], choiceSounds[1],
           choiceSounds[2], sysValue7);
    for (const int16_t* tone : {toneCurrent, toneTarget, toneOrigin}) putAll(tone[0], tone[1], tone[2]);
    putAll(toneRemaining, toneDuration, flashColor[0], flashColor[1], flashColor[2], flashRemaining,
           flashDuration);
    put(defaultFontSize);
    for (int32_t v : panoramaSettings) put(v);
    for (int32_t v : fogSettings) put(v);
    putAll(movementDuringEvents, sysValue36, inputTiming[0], inputTiming[1], sysValue5, sysValue6, sysValue40,
           sysValue41, sysValue9, sysValue11, sysValue10, sysValue14, scrollSwitch);
    putAll(sysValue21, sysValue73);                          // since 98
    putAll(transitionId, transitionFrames, transitionFlag);  // since 100
    putStrings32(partyGraphics);
    putNumbers(partyNumbers);
    putAll(sysValue22, panoramaParallax, fogParallax, inputWaitValues[0], inputWaitValues[1]);
    // Keys and buttons alternate slot by slot: key 0, button 0, key 1, button 1, and so on.
    for (int i = 0; i < 3; ++i) putAll(keyboardKeys[i], padButtons[i]);     // since 101
    put(sysValue37);                                                        // since 102
    putAll(ConstText16{sysString26}, ConstText16{sysString27});             // since 103
    put(sysValue28);                                                        // since 104
    putAll(volumePercents[0], volumePercents[1], volumePercents[2]);        // since 106
    putAll(ConstText16{bgmName}, bgmValues[0], bgmValues[1], bgmValues[2],  // since 108
           ConstText16{bgsName}, bgsValues[0], bgsValues[1], bgsValues[2]);
    putAll(ConstText16{panoramaFile}, ConstText16{fogFile}, mouseCursorVisible);                 // since 109
    put(followerSwitch);                                                                         // since 110
    // The third text is stored before the second; readFromSave uses the same 0, 2, 1 order.
    putAll(ConstText16{spareTexts[0]}, ConstText16{spareTexts[2]}, ConstText16{spareTexts[1]});  // 119
    putAll(sysValue49, sysValue42, sysValue50, sysValue23, sysValue121, sysValue123, sysValue125, sysValue122,
           sysValue127, sysValue129, sysValue130, cameraOffset[0], cameraOffset[1]);
    putAll(inputSwitches[0], inputSwitches[1]);            // since 134 and 136
    putAll(mapFlag, filterOn, mapHueType, screenHueType);  // since 137
    // Targets and remaining frames of both sets come first, and the starts and durations of both
    // follow in a second pass. Merging the two loops would change the layout.
    for (const ScreenFilterSet* set : {&mapFilter, &screenFilter}) {
        putAll(set->hsbTarget[0], set->hsbTarget[1], set->hsbTarget[2], set->blurTarget, set->hsbRemaining,
               set->blurRemaining);
    }
    for (const ScreenFilterSet* set : {&mapFilter, &screenFilter}) {
        putAll(set->hsbStart[0], set->hsbStart[1], set->hsbStart[2], set->blurStart, set->hsbDuration,
               set->blurDuration);
    }
    putAll(tileOverlaySwitch, sysValue26, sysValue27, uiLanguageOverride, ConstText32{extraText});  // 138
    putStrings32(fontFaceList);
    return true;
}

// Reads straight into the members, so a false result leaves the block partly overwritten. When an
// older version ends early the result is true, and the fields it lacks keep what the block held
// before the call.
bool GameSystemState::readFromSave() {
    const int version = g_saveCursor.version;
    // A row saved as -3 is stored as -3 here; no lookup by file name happens in this method.
    if (!getAll(reservedFlags[0], reservedFlags[1], playTimeSeconds, spareCounter, bgmId, bgsId))
        return false;
    // The frame-skip factor and mode of a save are never applied: the running values stay.
    if (!g_saveCursor.skip(8)) return false;
    if (!getAll(sysValue0, sysValue1, sysValue2, sysValue3, sysValue4, choiceSounds[0], choiceSounds[1],
                choiceSounds[2], sysValue7)) {
        return false;
    }
    for (int16_t* tone : {toneCurrent, toneTarget, toneOrigin}) {
        if (!getAll(tone[0], tone[1], tone[2])) return false;
    }
    if (!getAll(toneRemaining, toneDuration, flashColor[0], flashColor[1], flashColor[2], flashRemaining,
                flashDuration, defaultFontSize)) {
        return false;
    }
    for (int32_t& v : panoramaSettings) {
        if (!get(v)) return false;
    }
    for (int32_t& v : fogSettings) {
        if (!get(v)) return false;
    }
    if (!getAll(movementDuringEvents, sysValue36, inputTiming[0], inputTiming[1], sysValue5, sysValue6,
                sysValue40, sysValue41, sysValue9, sysValue11, sysValue10, sysValue14)) {
        return false;
    }
    // Versions up to 96 hold four more bytes at this point that no member takes; they are passed
    // over so that scrollSwitch is read from the right place.
    if (version <= 96 && !g_saveCursor.skip(4)) return false;
    if (!get(scrollSwitch)) return false;
    // Each test of this kind marks the end of an older layout. Version 99, for instance, reads the
    // next two values and stops at the test for 100.
    if (version < 98) return true;
    if (!getAll(sysValue21, sysValue73)) return false;
    if (version < 100) return true;
    if (!getAll(transitionId, transitionFrames, transitionFlag)) return false;
    if (!getStrings32(partyGraphics) || !getNumbers(partyNumbers)) return false;
    if (!getAll(sysValue22, panoramaParallax, fogParallax, inputWaitValues[0], inputWaitValues[1])) {
        return false;
    }
    if (version < 101) return true;
    for (int i = 0; i < 3; ++i) {
        if (!getAll(keyboardKeys[i], padButtons[i])) return false;
    }
    if (version < 102) return true;
    if (!get(sysValue37)) return false;
    if (version < 103) return true;
    if (!getAll(Text16{sysString26}, Text16{sysString27})) return false;
    if (version < 104) return true;
    if (!get(sysValue28)) return false;
    if (version < 106) return true;
    if (!getAll(volumePercents[0], volumePercents[1], volumePercents[2])) return false;
    if (version < 108) return true;
    if (!getAll(Text16{bgmName}, bgmValues[0], bgmValues[1], bgmValues[2], Text16{bgsName}, bgsValues[0],
                bgsValues[1], bgsValues[2])) {
        return false;
    }
    // Texts from versions below 125 go through upgradeTextEscapes after reading: the two file
    // names for versions 109 to 124, the spare texts for 119 to 124.
    const bool oldEscapes = version < 125;
    if (version < 109) return true;
    if (!getAll(Text16{panoramaFile}, Text16{fogFile}, mouseCursorVisible)) return false;
    if (oldEscapes) {
        panoramaFile = upgradeTextEscapes(std::move(panoramaFile));
        fogFile = upgradeTextEscapes(std::move(fogFile));
    }
    // The window does not follow the member by itself. It is updated here and not at the end
    // because the returns below would skip it for older versions.
    setKitMouseCursorVisible(mouseCursorVisible != 0);
    if (version < 110) return true;
    if (!get(followerSwitch)) return false;
    if (version < 119) return true;
    if (!getAll(Text16{spareTexts[0]}, Text16{spareTexts[2]}, Text16{spareTexts[1]})) return false;
    if (oldEscapes) {
        for (std::string& text : spareTexts) text = upgradeTextEscapes(std::move(text));
    }
    // Single fields by the version that brought them.
    struct Since {
        int version;
        int32_t* field;
    };
    // Entries must stay in the order writeToSave uses and with rising versions, since the loop
    // stops at the first one that is too new. Version 125 reads sysValue49, sysValue42 and
    // sysValue50, then stops at sysValue23.
    const Since singles[] = {{121, &sysValue49},     {122, &sysValue42},  {124, &sysValue50},
                             {126, &sysValue23},     {128, &sysValue121}, {129, &sysValue123},
                             {129, &sysValue125},    {130, &sysValue122}, {131, &sysValue127},
                             {132, &sysValue129},    {132, &sysValue130}, {132, &cameraOffset[0]},
                             {132, &cameraOffset[1]}};
    for (const Since& since : singles) {
        if (version < since.version) return true;
        if (!get(*since.field)) return false;
    }
    if (version < 134) return true;
    if (!get(inputSwitches[0])) return false;
    if (version < 136) return true;
    if (!get(inputSwitches[1])) return false;
    if (version < 137) return true;
    if (!getAll(mapFlag, filterOn, mapHueType, screenHueType)) return false;
    for (ScreenFilterSet* set : {&mapFilter, &screenFilter}) {
        if (!getAll(set->hsbTarget[0], set->hsbTarget[1], set->hsbTarget[2], set->blurTarget,
                    set->hsbRemaining, set->blurRemaining)) {
            return false;
        }
    }
    for (ScreenFilterSet* set : {&mapFilter, &screenFilter}) {
        if (!getAll(set->hsbStart[0], set->hsbStart[1], set->hsbStart[2], set->blurStart, set->hsbDuration,
                    set->blurDuration)) {
            return false;
        }
    }
    // The screen handle is not part of the save, so a save with the filter on may arrive in a
    // block that has no screen yet; -1 marks that case.
    if (filterOn != 0 && filterScreen == -1) ensureFilterScreen();
    if (version < 138) return true;
    if (!getAll(tileOverlaySwitch, sysValue26, sysValue27, uiLanguageOverride)) return false;
    // An override of -1 leaves the current language alone; 1 or more selects 1, and 0 or another
    // negative value selects 0.
    if (uiLanguageOverride != -1) g_uiLanguage = uiLanguageOverride > 0 ? 1 : 0;
    if (!get(Text32{extraText})) return false;
    // A list shorter than the vector leaves the remaining font names as they were.
    return getStrings32(fontFaceList);
}
