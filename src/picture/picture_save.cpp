// The save form of one picture: packed little-endian rows in a fixed order, each row present from the
// save format version that introduced it. Doubles are stored as 32-bit integers (truncated).
#include <cstdint>
#include <string>

#include "base/escape_conversions.h"
#include "base/save_cursor.h"
#include "picture/picture.h"
#include "platform/graphics/graphics.h"
#include "state/game_system_state.h"

namespace {

// The first format version whose saves hold each optional group of rows.
constexpr int EffectsSince = 105;
constexpr int MapAnchorSince = 107;
constexpr int CornersSince = 114;
// Also gates the shownAt and movedAt rows, which stand after the pulse and animation rows, so this
// number is tested twice in readFromSave.
constexpr int BlinkSince = 115;
constexpr int PulseSince = 116;
constexpr int AnimationSince = 117;
constexpr int ShapeSince = 118;
constexpr int ExtraEffectsSince = 129;
constexpr int MovieSince = 135;
constexpr int FiltersSince = 137;
// Older saves keep string-picture texts in the older escape form.
constexpr int CurrentEscapesSince = 125;

// The fraction is dropped toward zero: 12.9 is saved as 12 and -12.9 as -12. The value must lie
// within the 32-bit range, since the cast has no defined result outside it.
int32_t truncated(double value) {
    return static_cast<int32_t>(value);
}

// Reads 32-bit values into the given fields; false at the first one that does not fit.
template <typename... Fields>
bool readAll(Fields&... fields) {
    // The fold runs left to right and stops at the first failure, so the argument order is the row
    // order and fields before the failing one are already overwritten.
    return (g_saveCursor.readI32(fields) && ...);
}

// Reads through a local, so the field keeps its old value when the read fails.
bool readDouble(double& field) {
    int32_t value = 0;
    if (!g_saveCursor.readI32(value)) return false;
    field = value;
    return true;
}

bool readFlag(bool& field) {
    uint8_t value = 0;
    if (!g_saveCursor.readU8(value)) return false;
    // Any byte other than 0 counts as set.
    field = value != 0;
    return true;
}

// Each argument takes four bytes whatever its own type, to match readAll. A row that is one or two
// bytes wide must go through writeU8 or writeI16 instead.
template <typename... Values>
void writeAll(Values... values) {
    (g_saveCursor.writeI32(static_cast<int32_t>(values)), ...);
}

}  // namespace

// Writes every group without a version test, so the result fits only a reader whose version is at
// least FiltersSince. A row added or moved here needs the same change in readFromSave, because
// nothing in the data marks where a group starts. Position and zoom are stored as targets only;
// tone is stored with its origin as well.
bool Picture::writeToSave() const {
    SaveBufferCursor& c = g_saveCursor;
    c.writeI32(number);
    c.writeU8(erasing ? 1 : 0);
    c.writeU8(erased ? 1 : 0);
    c.writeI16(anchorTarget);
    c.writeU8(isString ? 1 : 0);
    c.writeU8(isWindow ? 1 : 0);
    // One row serves both kinds of picture. isString is written before it so that the reader knows
    // whether to take it as text or as a file name.
    c.writeText16(isString ? textObject.text : fileName);
    writeAll(truncated(xTarget), truncated(yTarget));
    writeAll(divisionsX, divisionsY);
    writeAll(patternTarget, opacityTarget, blendTarget, remainingFrames, totalFrames);
    writeAll(truncated(zoomXTarget), truncated(zoomYTarget));
    writeAll(angleTarget);
    writeAll(toneTarget[0], toneTarget[1], toneTarget[2], toneOrigin[0], toneOrigin[1], toneOrigin[2]);
    writeAll(fxToneTarget, fxToneStart, fxToneRemaining, fxToneTotal);
    writeAll(fxShiftTargetX, fxShiftTargetY, fxShiftStartX, fxShiftStartY, fxShiftRemaining, fxShiftTotal);
    writeAll(fxFocusTargetX, fxFocusStartX, fxFocusTargetY, fxFocusStartY, fxFocusRemaining, fxFocusTotal,
             fxFocusZoomTarget, fxFocusZoomStart);
    c.writeU8(mapAnchored ? 1 : 0);
    c.writeU8(windowFlag ? 1 : 0);
    c.writeU8(fourCorner ? 1 : 0);
    // All four x values come before the four y values; they are not stored as pairs.
    for (double x : cornerXTarget) c.writeI32(truncated(x));
    for (double y : cornerYTarget) c.writeI32(truncated(y));
    writeAll(fxBlinkColor, fxBlinkPeriod, fxBlinkPhase, fxBlinkMode);
    writeAll(fxZoomPulseX, fxZoomPulseY, fxZoomPulseCounter, fxZoomPulsePeriod, fxZoomPulseHold);
    writeAll(fxAnimStart, fxAnimEnd, fxAnimTimer, fxAnimInterval, fxAnimMode, fxAnimCurrent);
    // Element 0 of both arrays is left out of the save.
    writeAll(shownAt[1], shownAt[2], shownAt[3], movedAt[1], movedAt[2], movedAt[3]);
    writeAll(shapeType, shapeParam, shapeFilled);
    writeAll(fxPivotTargetX, fxPivotStartX, fxPivotTargetY, fxPivotStartY, fxPivotTotal, fxPivotRemaining,
             fxZoomTargetX, fxZoomStartX, fxZoomTargetY, fxZoomStartY, fxZoomTotal, fxZoomRemaining, fxAngleTarget,
             fxAngleStart, fxAngleTotal, fxAngleRemaining);
    writeAll(nearestDraw);
    writeAll(fxOpacityTarget, fxOpacityStart, fxOpacityTotal, fxOpacityRemaining);
    writeAll(moviePositionMs, moviePlaying, movieLoop, movieVolume, movieSpeed);
    // The number of entries goes first, then each entry as its length and values, which lets the
    // reader size each vector before filling it.
    c.writeI32(static_cast<int32_t>(filters.size()));
    for (const std::vector<int32_t>& entry : filters) {
        c.writeI32(static_cast<int32_t>(entry.size()));
        for (int32_t value : entry) c.writeI32(value);
    }
    writeAll(drawModeFlag, sourceKind, cutActive, cutX, cutWidth, cutY, cutHeight);
    return true;
}

// Loads the stored image again for the live list.
void Picture::reloadStoredImage() {
    if (isString) {
        imageReleased = false;
        // Set before measuring, in the same order as showString does it.
        textObject.typingSpeed = g_gameSystemState.sysValue11;
        int width = 0, height = 0;
        textObject.measure(&width, &height);
        widthTarget = widthOrigin = width;
        heightTarget = heightOrigin = height;
        return;
    }
    if (fileName.empty()) return;
    if (isWindow) {
        // A name starting with '<' is a shape such as "<SQUARE>", so there is no image to wait
        // for.
        if (fileName[0] == '<') {
            imageReleased = false;  // a shape window needs no file
        } else if (loadOwnImage() && drawHandle != 0) {
            imageReleased = false;
        }
        return;
    }
    loadOwnImage();
    // Without a handle the sizes and imageReleased stay as they were.
    if (drawHandle == 0) return;
    imageReleased = false;
    int width = 0, height = 0;
    platform::imageSize(drawHandle, &width, &height);
    // The size of one cell, not of the whole image: 320 pixels in 4 divisions give 80. Divisions
    // come straight from the save, so 0 or less is taken as 1 to keep the division valid.
    widthOrigin = width / std::max(1, divisionsX);
    heightOrigin = height / std::max(1, divisionsY);
}

// Reads the rows in the order writeToSave puts them, skipping groups newer than the save's
// version; the members of a skipped group keep the values they had. A false return leaves the
// picture partly filled, since fields are assigned as they are read. With `reload` the image is
// loaded and its filters applied along the way; without it only the fields are filled.
bool Picture::readFromSave(bool reload) {
    SaveBufferCursor& c = g_saveCursor;
    const int version = c.version;
    int16_t anchor = 0;
    std::string text;
    if (!c.readI32(number) || !readFlag(erasing) || !readFlag(erased) || !c.readI16(anchor)) return false;
    anchorTarget = anchor;
    if (!readFlag(isString) || !readFlag(isWindow) || !c.readText16(text)) return false;
    if (isString) {
        textObject.text = version < CurrentEscapesSince ? upgradeTextEscapes(text) : text;
    } else {
        fileName = text;
    }
    if (!readDouble(xTarget) || !readDouble(yTarget) || !readAll(divisionsX, divisionsY)) return false;
    // Needs the kind flags, the name or text and the divisions, all read by now. It must also come
    // before the filter and cut rows, which work on the loaded handle and its size.
    if (reload) reloadStoredImage();
    if (!readAll(patternTarget, opacityTarget, blendTarget, remainingFrames, totalFrames)) return false;
    if (!readDouble(zoomXTarget) || !readDouble(zoomYTarget) || !readAll(angleTarget)) return false;
    if (!readAll(toneTarget[0], toneTarget[1], toneTarget[2], toneOrigin[0], toneOrigin[1], toneOrigin[2])) return false;
    if (version >= EffectsSince) {
        if (!readAll(fxToneTarget, fxToneStart, fxToneRemaining, fxToneTotal) ||
            !readAll(fxShiftTargetX, fxShiftTargetY, fxShiftStartX, fxShiftStartY, fxShiftRemaining, fxShiftTotal) ||
            !readAll(fxFocusTargetX, fxFocusStartX, fxFocusTargetY, fxFocusStartY, fxFocusRemaining, fxFocusTotal,
                     fxFocusZoomTarget, fxFocusZoomStart)) {
            return false;
        }
    }
    if (version >= MapAnchorSince && !readFlag(mapAnchored)) return false;
    if (version >= CornersSince) {
        if (!readFlag(windowFlag) || !readFlag(fourCorner)) return false;
        for (double& x : cornerXTarget)
            if (!readDouble(x)) return false;
        for (double& y : cornerYTarget)
            if (!readDouble(y)) return false;
    }
    if (version >= BlinkSince && !readAll(fxBlinkColor, fxBlinkPeriod, fxBlinkPhase, fxBlinkMode)) return false;
    if (version >= PulseSince &&
        !readAll(fxZoomPulseX, fxZoomPulseY, fxZoomPulseCounter, fxZoomPulsePeriod, fxZoomPulseHold)) {
        return false;
    }
    if (version >= AnimationSince &&
        !readAll(fxAnimStart, fxAnimEnd, fxAnimTimer, fxAnimInterval, fxAnimMode, fxAnimCurrent)) {
        return false;
    }
    // Tested against the blink version although it follows two newer groups: a version 115 save
    // has these rows directly after the blink rows, with no pulse or animation rows between.
    if (version >= BlinkSince && !readAll(shownAt[1], shownAt[2], shownAt[3], movedAt[1], movedAt[2], movedAt[3])) {
        return false;
    }
    if (version >= ShapeSince && !readAll(shapeType, shapeParam, shapeFilled)) return false;
    if (version >= ExtraEffectsSince) {
        if (!readAll(fxPivotTargetX, fxPivotStartX, fxPivotTargetY, fxPivotStartY, fxPivotTotal, fxPivotRemaining,
                     fxZoomTargetX, fxZoomStartX, fxZoomTargetY, fxZoomStartY, fxZoomTotal, fxZoomRemaining,
                     fxAngleTarget, fxAngleStart, fxAngleTotal, fxAngleRemaining) ||
            !readAll(nearestDraw) || !readAll(fxOpacityTarget, fxOpacityStart, fxOpacityTotal, fxOpacityRemaining)) {
            return false;
        }
    }
    if (version >= MovieSince) {
        if (!readAll(moviePositionMs, moviePlaying, movieLoop, movieVolume, movieSpeed)) return false;
        // Set for every save that has the movie rows, whether or not this picture shows a movie.
        movieRestorePending = 1;
    }
    if (version >= FiltersSince) {
        // Every filter entry holds at least its length: a count the rest cannot hold is damage.
        int32_t count = 0;
        if (!c.readCount(count, 4)) return false;
        filters.resize(static_cast<size_t>(count));
        for (std::vector<int32_t>& entry : filters) {
            int32_t length = 0;
            // Each value takes four bytes, so a length larger than the remaining data could hold
            // is refused before the vector is resized.
            if (!c.readCount(length, 4)) return false;
            entry.resize(static_cast<size_t>(length));
            for (int32_t& value : entry)
                if (!c.readI32(value)) return false;
            // Entries are applied one by one in stored order, and only when this call loaded the
            // image.
            if (reload && drawHandle != 0) applyFilters(entry);
        }
        if (!readAll(drawModeFlag, sourceKind, cutActive, cutX, cutWidth, cutY, cutHeight)) return false;
        // A cut picture takes the size of its region, never more than the size it already has: a
        // cut width of 40 on a width of 100 gives 40, and 150 gives 100.
        if (cutActive) {
            widthTarget = widthOrigin = std::min(cutWidth, widthTarget);
            heightTarget = heightOrigin = std::min(cutHeight, heightTarget);
        }
        anchorOrigin = anchorTarget;
    }
    // Releasing waits until all rows are read, so the cursor stands behind this picture's data
    // whatever becomes of the picture.
    if (!isString && fileName.empty()) release();
    // A screen capture is never restored from a save. Saves from before the source kind was stored
    // tell it by the name its show took.
    const bool capture = version >= FiltersSince ? sourceKind >= 1
                                                 : !isString && fileName.rfind("<SCREENSHOT>", 0) == 0;
    // The shows set sourceKind to 2 for a "<SCREENSHOT>" name and to -1 otherwise, so 1 and above
    // separates captures from files, windows and strings.
    if (capture) release();
    return true;
}
