/*
 * Keeps a character's position in two forms and converts them for drawing and saving. The logical
 * place is a cell of half a tile plus a pixel offset; the drawing position is in quarter pixels
 * and may lag behind it. restX and restY turn the first form into the second, and isMoving
 * compares the two. The screen methods subtract the scroll from the drawing position and choose
 * the copy to show on a looping map. save and load go through a shared cursor and depend on the
 * same field order.
 */
#include "map/game_character.h"

#include <algorithm>
#include <array>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/save_cursor.h"
#include "base/string_helpers.h"
#include "data/game_settings.h"
#include "map/map_state.h"
#include "map/map_units.h"
#include "uitext/ui_text.h"

namespace {

// Quarter pixels of one cell.
int32_t cellQuarters() {
    // A cell is half a tile and a pixel has four quarters, so a tile of 32 gives 64.
    return 2 * g_tileSize;
}

// ceil(v / 4) for any sign.
int64_t ceilQuarter(int64_t v) {
    return v >= 0 ? (v + 3) / 4 : -((-v) / 4);
}

std::array<int32_t, 7> s_intervals = {0, 6, 10, 16, 24, 60, 84};
bool s_intervalsAdjusted = false;


// Each value replaces the first "%d" still left, so the values must come in the order of the text.
std::string formatNumbers(const char* format, std::initializer_list<int64_t> values) {
    std::string text = format;
    for (int64_t v : values) text = replaceFirst(text, "%d", std::to_string(v));
    return text;
}

}  // namespace

// The table holds pairs after its first word: index 3 reads word 7 for the player table and word 8
// for the other. A table that is too short gives powers of two instead, here 8.
int32_t movementSpeed(bool playerTable, int32_t speedIndex) {
    const int32_t i = std::clamp(speedIndex, 0, 6);
    const std::size_t word = static_cast<std::size_t>(2 * i + (playerTable ? 1 : 2));
    const auto& words = g_gameSettings.settingWords;
    return word < words.size() ? words[word] : (1 << i);
}

int32_t animationInterval(int32_t animSpeed) {
    if (!s_intervalsAdjusted) {
        // The table is changed in place, so without this flag each call would shorten it again.
        // With five patterns the intervals become 0, 3, 5, 8, 12, 40 and 63.
        s_intervalsAdjusted = true;
        if (gameSettingByte(7) == 5) {
            for (int i = 1; i <= 4; ++i) s_intervals[static_cast<std::size_t>(i)] /= 2;
            s_intervals[5] = 2 * 60 / 3;
            s_intervals[6] = 3 * 84 / 4;
        }
    }
    return s_intervals[static_cast<std::size_t>(std::clamp(animSpeed, 0, 6))];
}

// Restores the table and the flag together, so the next animationInterval call reads the pattern
// setting afresh.
void resetAnimationIntervals() {
    s_intervals = {0, 6, 10, 16, 24, 60, 84};
    s_intervalsAdjusted = false;
}

Game_Character::Game_Character() {
    if (gameSettingByte(7) == 5) pattern = 2;
    eightDirChip = gameSettingByte(1) == 8 ? 1 : 0;
    setGraphic(std::string());
    extraGraphic.assign(1, 0);
    applyMovementSettings();
}

void Game_Character::refresh() {}

void Game_Character::applyMovementSettings() {
    tall = gameSettingByte(9) == 1 ? 1 : 0;
    // A step covers a whole tile (two cells) or half a tile (one cell).
    stepLength = gameSettingByte(8) == 1 ? 2 : 1;
    const int32_t patterns = gameSettingByte(7);
    // Pattern counts other than 3 and 5 leave the rest pattern and base as they are.
    if (patterns == 3) restPattern = patternBase = 1;
    if (patterns == 5) restPattern = patternBase = 2;
}

int32_t Game_Character::restX() const {
    // With tile 32, cell 5 and offset 3 this gives 64 * 5 + 4 * 3 = 332.
    return static_cast<int32_t>(int64_t{cellQuarters()} * cellX + 4 * int64_t{subOffsetX});
}
int32_t Game_Character::restY() const {
    return static_cast<int32_t>(int64_t{cellQuarters()} * cellY + 4 * int64_t{subOffsetY});
}

// Also stores the answer in moving, which updateFrame later copies into the motion history.
bool Game_Character::isMoving() {
    moving = (drawX != restX() || drawY != restY()) ? 1 : 0;
    return moving != 0;
}

void Game_Character::moveTo(int32_t x, int32_t y, int32_t unit) {
    unit = unit == 0 ? 0 : 1;
    const int64_t w = g_mapState.width(), h = g_mapState.height();
    if (x / (unit + 1) >= w || y / (unit + 1) >= h) {
        std::string first = formatNumbers(
            translateUiText(u"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"),
            {id, x, y, g_mapState.mapId});
        std::string second = formatNumbers(
            translateUiText(u"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"), {w - 1, h - 1});
        showErrorReport(true, first, second, currentEventLocationText());
        x = static_cast<int32_t>(std::min<int64_t>(x, w - 1));
        y = static_cast<int32_t>(std::min<int64_t>(y, h - 1));
    }
    // The remainder keeps the dividend's sign; an empty map leaves the position at 0.
    const int64_t spanX = 2 * w, spanY = 2 * h;
    // Unit 0 means tiles and doubles the value, so tile 5 becomes cell 10; other units are cells
    // already.
    cellX = spanX > 0 ? static_cast<int32_t>((x % spanX) * (2 - unit)) : 0;
    cellY = spanY > 0 ? static_cast<int32_t>((y % spanY) * (2 - unit)) : 0;
    subOffsetX = subOffsetY = 0;
    directionBeforeTurn = 0;
    // Set after the cells and offsets, which restX and restY read. With both positions equal the
    // character appears at the new place without walking there.
    drawX = restX();
    drawY = restY();
}

int Game_Character::screenX(bool wrapLeft) const {
    const int32_t t = g_tileSize;
    int64_t sx = ceilQuarter(int64_t{drawX} - g_mapState.scrollX) + t / 2;
    if (g_mapState.loopX) {
        const int64_t strip = int64_t{g_mapState.width()} * t;
        const int64_t sw = gameScreenWidth();
        if (strip > 0) {
            // Adding the strip while negative, without a loop: a far position cannot make it spin.
            if (wrapLeft && sx < 0) sx += ((-sx + strip - 1) / strip) * strip;
            // Past the right edge by more than half of the map's hidden width, the copy on the
            // left is nearer. With strip 960 and screen 640 the limit is 800, so 820 becomes -140.
            if (sx > sw + std::max<int64_t>(0, (strip - sw) / 2)) sx -= strip;
        }
    }
    return static_cast<int>(sx + displayOffsetX);
}

int Game_Character::screenY(bool wrapUp) const {
    const int32_t t = g_tileSize;
    const int64_t gap = std::abs(int64_t{jumpTime} - jumpPeak);
    const int64_t divisor = t > 0 && 160 / t > 0 ? 160 / t : 1;
    // The arc is 0 at the start and end of a jump and highest halfway: peak 8 with tile 32 gives
    // -64 * 3 / 5 = -38 pixels. Without a jump, jumpTime is 0 and the peak cancels out.
    const int64_t arc = (gap * gap - int64_t{jumpPeak} * jumpPeak) * 3 / divisor;
    int64_t sy = arc + ceilQuarter(int64_t{drawY} - g_mapState.scrollY) - height + t;
    if (g_mapState.loopY) {
        const int64_t strip = int64_t{g_mapState.height()} * t;
        if (strip > 0) {
            if (wrapUp && sy < 0) sy += ((-sy + strip - 1) / strip) * strip;
            if (sy > strip) sy -= strip;
            if (sy <= 0) sy += strip;
        }
    }
    // A very high jump lies farther above the screen than an int reaches: it stays at the top end.
    return clampToInt32(sy + displayOffsetY);
}

// Leaves out the jump arc and the height, so the result stays at ground level during a jump.
int Game_Character::screenBaseY() const {
    const int32_t t = g_tileSize;
    int64_t sy = ceilQuarter(int64_t{drawY} - g_mapState.scrollY) + t;
    if (g_mapState.loopY) {
        const int64_t strip = int64_t{g_mapState.height()} * t;
        if (strip > 0) {
            if (sy < 0) sy += ((-sy + strip - 1) / strip) * strip;
            if (sy > strip - g_mapState.scrollY / 4) sy -= strip;
            if (sy <= 0) sy += strip;
            if (sy > strip) sy -= strip;
        }
    }
    return static_cast<int>(sy + displayOffsetY);
}

// Writes one fixed layout with no version tests, so a change in the order here needs the same
// change in load. The drawing position is not written; load works it out from the cells.
void Game_Character::save() const {
    SaveBufferCursor& c = g_saveCursor;
    c.writeI32(id);
    c.writeI32(cellX);
    c.writeI32(cellY);
    c.writeI32(height);
    c.writeU8(erased);
    c.writeI32(tileGraphic);
    c.writeText16(graphicName);
    for (int16_t v : {opacity, blendMode, direction, pattern}) c.writeI16(v);
    c.writeU8(routeForced);
    c.writeU8(passThrough);
    route.writeToSave();
    savedRoute.writeToSave();
    for (int16_t v : {moveType, moveSpeed, moveFrequency, animSpeed}) c.writeI16(v);
    // Sixteen bits unsigned in the save form: a route holds at most 65,536 commands.
    c.writeU16(static_cast<uint16_t>(std::clamp(routeIndex, 0, 65535)));
    c.writeU16(static_cast<uint16_t>(std::clamp(savedRouteIndex, 0, 65535)));
    c.writeU8(directionFix);
    c.writeU8(onTop);
    c.writeU8(turnedToPlayer);
    c.writeI32(static_cast<int32_t>(keptNumbers.size()));
    for (int32_t v : keptNumbers) c.writeI32(v);
    c.writeU8(walkAnim);
    c.writeU8(stepAnim);
    for (int32_t v : {blinkColor, blinkPeriod, blinkPhase, blinkMode}) c.writeI32(v);
    c.writeI32(stepLength);
    for (int32_t v : {fadeTarget, fadeFrames, fadeRemaining}) c.writeI32(v);
    // The count and the loop share the limit of five, or a reader would lose its place.
    c.writeI16(static_cast<int16_t>(std::min<std::size_t>(overlayNames.size(), 5)));
    for (std::size_t i = 0; i < overlayNames.size() && i < 5; ++i) c.writeText16(overlayNames[i]);
    c.writeI32(fixedCell);
    c.writeU8(maskMode);
    c.writeI32(subOffsetX);
    c.writeI32(subOffsetY);
    c.writeI32(alwaysAnimate);
    c.writeI16(restPattern);
    c.writeI16(pageDirection);
}

// Reads in the order of save. Fields that an older version lacks keep their present values. On a
// failed read it returns false at once, with the earlier fields already overwritten.
bool Game_Character::load() {
    SaveBufferCursor& c = g_saveCursor;
    const int16_t v = c.version;
    if (!c.readI32(id) || !c.readI32(cellX) || !c.readI32(cellY)) return false;
    // Computed without offsets, which versions before 138 do not hold; newer ones set it again
    // once the offsets are read.
    drawX = static_cast<int32_t>(int64_t{cellQuarters()} * cellX);
    drawY = static_cast<int32_t>(int64_t{cellQuarters()} * cellY);
    if (!c.readI32(height) || !c.readU8(erased) || !c.readI32(tileGraphic)) return false;
    std::string name;
    if (!c.readText16(name)) return false;  // the cursor converts legacy texts to UTF-8
    // Goes through setGraphic because chipKind is not saved and has to be derived from the name.
    setGraphic(name);
    for (int16_t* f : {&opacity, &blendMode, &direction, &pattern})
        if (!c.readI16(*f)) return false;
    if (!c.readU8(routeForced) || !c.readU8(passThrough)) return false;
    if (!route.serialize(true) || !savedRoute.serialize(true)) return c.fail();
    for (int16_t* f : {&moveType, &moveSpeed, &moveFrequency, &animSpeed})
        if (!c.readI16(*f)) return false;
    uint16_t index = 0, savedIndex = 0;
    if (!c.readU16(index) || !c.readU16(savedIndex)) return false;
    routeIndex = index;
    savedRouteIndex = savedIndex;
    if (!c.readU8(directionFix) || !c.readU8(onTop) || !c.readU8(turnedToPlayer)) return false;
    int32_t count = 0;
    if (!c.readCount(count, 4)) return false;
    keptNumbers.assign(static_cast<std::size_t>(count), 0);
    for (int32_t& n : keptNumbers)
        if (!c.readI32(n)) return false;
    if (v >= 112 && (!c.readU8(walkAnim) || !c.readU8(stepAnim))) return false;
    if (v >= 115)
        for (int32_t* f : {&blinkColor, &blinkPeriod, &blinkPhase, &blinkMode})
            if (!c.readI32(*f)) return false;
    if (v >= 120 && !c.readI32(stepLength)) return false;
    if (v >= 133)
        for (int32_t* f : {&fadeTarget, &fadeFrames, &fadeRemaining})
            if (!c.readI32(*f)) return false;
    if (v >= 138) {
        int16_t overlays = 0;
        if (!c.readI16(overlays)) return false;
        // Counts at least two bytes for each text, so a number the remaining data cannot hold
        // fails before the loop.
        if (overlays < 0 || int64_t{overlays} * 2 > c.remaining()) return c.fail();
        overlayNames.clear();
        for (int16_t i = 0; i < overlays; ++i) {
            std::string overlay;
            if (!c.readText16(overlay)) return false;
            // The setter may drop an empty name at the end, but a later layer grows the list
            // again, so the layer numbers hold.
            setOverlayGraphic(overlay, i + 1);
        }
        if (!c.readI32(fixedCell) || !c.readU8(maskMode)) return false;
        if (!c.readI32(subOffsetX) || !c.readI32(subOffsetY)) return false;
        drawX = restX();
        drawY = restY();
    }
    if (v >= 139 && !c.readI32(alwaysAnimate)) return false;
    if (v >= 140 && (!c.readI16(restPattern) || !c.readI16(pageDirection))) return false;
    return true;
}
