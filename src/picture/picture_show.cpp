// Showing a picture: an image cut into cells, a window picture (an image cut 3 x 3 or a shape), a cut
// region of an image, a screenshot, or a string. A show over a picture that is moving folds the move
// into the origins and travels on to the new values; a show on an empty picture places it at once
// and fades it in from opacity 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/string_helpers.h"
#include "data/game_settings.h"
#include "map/map_state.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "platform/graphics/graphics.h"
#include "state/game_system_state.h"
#include "uitext/ui_text.h"

namespace {

// Cells of one picture, and kit images in all, beyond which a show is refused.
constexpr int64_t CellLimit = 10000;
constexpr int64_t ImageLimit = 32000;

void report(const std::string& part1, const std::string& part2, const std::string& part3) {
    showErrorReport(true, part1, part2, part3);
}

// Reads a decimal number (optional sign, then digits) at `at`, saturating at the 32-bit limits.
int32_t readNumber(const std::string& text, size_t at) {
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = std::min<int64_t>(value * 10 + (text[at++] - '0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -value : value);
}

// The number between `from` (after the mark found from `at`) and the following mark; moves `at`.
int32_t numberAfter(const std::string& name, size_t& at, const char* mark) {
    const size_t found = name.find(mark, at);
    if (found == std::string::npos) {
        at = name.size();
        return 0;
    }
    at = found + std::char_traits<char>::length(mark);
    return readNumber(name, at);
}

// The map's scroll in pixels, truncated toward zero.
void mapScrollPixels(double* x, double* y) {
    *x = g_mapState.scrollX / 4;
    *y = g_mapState.scrollY / 4;
}

// Position rules shared by both shows: map anchoring moves between screen and map coordinates.
void anchorPosition(Picture& p, bool mapOption, bool relative, double& x, double& y) {
    double sx = 0, sy = 0;
    mapScrollPixels(&sx, &sy);
    if (mapOption) {
        if (!(relative && p.mapAnchored)) x += sx, y += sy;
        p.mapAnchored = true;
    } else if (p.mapAnchored) {
        p.mapAnchored = false;
        if (relative) x -= sx, y -= sy;
    }
}

int32_t lerpInt(int32_t target, int32_t origin, int32_t r, int32_t t) {
    return static_cast<int32_t>(target + (int64_t(origin) - target) * r / std::max(1, t));
}
double lerpTrunc(double target, double origin, int32_t r, int32_t t) {
    return std::trunc(target + (origin - target) * r / std::max(1, t));
}
double lerpReal(double target, double origin, int32_t r, int32_t t) {
    return target + (origin - target) * r / std::max(1, t);
}

// Shape names of window pictures; false for a name that names no shape (reported by the caller).
bool readShapeName(Picture& p, const std::string& name) {
    const bool frame = name.find("FRAME") != std::string::npos;
    auto startsWith = [&name](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (startsWith("<SQUARE>")) {
        p.shapeType = 0;
        p.shapeFilled = frame ? 0 : 1;
    } else if (startsWith("<LINE>")) {
        p.shapeType = 1;
    } else if (startsWith("<CIRCLE>")) {
        p.shapeType = 2;
        p.shapeFilled = frame ? 0 : 1;
    } else if (startsWith("<TRI-")) {
        p.shapeType = 3;
        p.shapeFilled = frame ? 0 : 1;
        static const char* const Directions[] = {"DOWN>", "LEFT>", "RIGHT>", "UP>"};
        bool known = false;
        for (int i = 0; i < 4; ++i) {
            if (name.compare(5, std::char_traits<char>::length(Directions[i]), Directions[i]) == 0) {
                p.shapeParam = i + 1;
                known = true;
            }
        }
        if (!known) {
            report(translateUiText(u"[ピクチャ表示] <TRI-??" u"?>で入力可能な???は DOWN,LEFT,RIGHT,UP のみです"), name,
                   currentEventLocationText());
        }
    } else if ((startsWith("<GRADX-") || startsWith("<GRADY-")) && name.size() == 15) {
        p.shapeType = name[5] == 'X' ? 4 : 5;
        // Positions 8 to 10 and 12 to 14 (from 1), read together as one number up to a non-digit;
        // only digits count, so a sign ends the number like any other character.
        int32_t digits = 0;
        for (char c : name.substr(7, 3) + name.substr(11, 3)) {
            if (c < '0' || c > '9') break;
            digits = digits * 10 + (c - '0');
        }
        p.shapeParam = digits;
    } else {
        return false;
    }
    return true;
}

// Division checks of the image shows: divisions below 1 are taken as 1 (reported in test play); too
// many cells, for the picture or for the kit, erase the picture (reported) and give false.
bool divisionsAccepted(Picture& p, int32_t& divX, int32_t& divY) {
    // A range show meets the same error at each of its pictures; the report is shown once per command
    // (repeats of a kind are dropped), so it is built only at the first.
    static char lowSite, cellSite, imageSite;
    if (divX < 1 || divY < 1) {
        if (g_isTestPlay && !reportRaisedBefore(&lowSite)) {
            report(formatText(translateUiText(u"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"), p.number,
                              divX, divY),
                   translateUiText(u"ディレイを使用していた場合は↓と位置が変わることがあります"),
                   currentEventLocationText());
        }
        divX = std::max(1, divX);
        divY = std::max(1, divY);
    }
    const int64_t cells = int64_t(divX) * divY;
    if (cells >= CellLimit) {
        if (!reportRaisedBefore(&cellSite)) {
            report(formatText(translateUiText(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"), p.number,
                              divX, divY),
                   translateUiText(u"このピクチャは表示されません。分割数は1万個以内にしてください！"),
                   currentEventLocationText());
        }
        p.erased = true;
        return false;
    }
    if (cells + platform::imageCount() >= ImageLimit) {
        if (!reportRaisedBefore(&imageSite)) {
            report(translateUiText(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                   currentEventLocationText(), std::string());
        }
        p.erased = true;
        return false;
    }
    return true;
}

// The pattern check of the shows and moves: true (reported) when the picture has cells and fewer
// of them than its target pattern.
bool patternTooLarge(const Picture& p) {
    if (p.cellHandles.empty() || p.cellHandles.size() >= static_cast<size_t>(std::max(0, p.patternTarget))) return false;
    static char site;
    if (reportRaisedBefore(&site)) return true;
    report(formatText(translateUiText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"), p.number,
                      p.patternTarget, static_cast<int>(p.cellHandles.size())),
           translateUiText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"), currentEventLocationText());
    return true;
}

// Reads a "<CUT/X" prefix: sets the cut region and returns the file name behind it.
std::string readCutName(Picture& p, const std::string& name) {
    size_t at = 0;
    const int32_t x1 = numberAfter(name, at, "<CUT/X");
    const int32_t x2 = numberAfter(name, at, "-");
    const int32_t y1 = numberAfter(name, at, "/Y");
    const int32_t y2 = numberAfter(name, at, "-");
    p.cutX = x1;
    p.cutWidth = static_cast<int32_t>(std::clamp<int64_t>(int64_t(x2) - x1, INT32_MIN, INT32_MAX));
    p.cutY = y1;
    p.cutHeight = static_cast<int32_t>(std::clamp<int64_t>(int64_t(y2) - y1, INT32_MIN, INT32_MAX));
    p.cutActive = 1;
    const size_t close = name.find('>');
    return close != std::string::npos ? name.substr(close + 1) : name;
}

// After a cut image is loaded: the region stays inside the cell and keeps at least one pixel, and the
// picture's size is the region's.
void limitToCut(Picture& p) {
    p.cutX = std::clamp(p.cutX, 0, std::max(0, p.widthTarget - 1));
    p.cutY = std::clamp(p.cutY, 0, std::max(0, p.heightTarget - 1));
    p.cutWidth = std::clamp(p.cutWidth, 1, std::max(1, p.widthTarget - p.cutX));
    p.cutHeight = std::clamp(p.cutHeight, 1, std::max(1, p.heightTarget - p.cutY));
    p.widthTarget = std::min(p.cutWidth, p.widthTarget);
    p.heightTarget = std::min(p.cutHeight, p.heightTarget);
}

// A show that took an image under a new name reports the name it held as released; the new name is
// held and in use again.
void holdImageName(Picture& p, const std::string& name) {
    if (p.fileName != name && !p.heldImageName.empty()) {
        g_releasedImageNames[p.heldImageName] = 1;
        g_releasedImageOwners[p.heldImageName] = p.number;
    }
    p.fileName = name;
    p.heldImageName = name;
    g_releasedImageNames.erase(name);
}

// A show that changes the anchor code of a picture with an image moves its origin by the difference
// of the two anchor offsets (at the origin zoom), so that it starts where it stood.
void keepPlaceForAnchor(Picture& p, int32_t anchor) {
    int oldX, oldY, newX, newY;
    pictureAnchorOffset(p.anchorTarget, p.widthTarget, p.heightTarget, &oldX, &oldY);
    pictureAnchorOffset(anchor, p.widthTarget, p.heightTarget, &newX, &newY);
    p.xOrigin -= std::trunc(static_cast<float>(oldX - newX) * static_cast<float>(p.zoomXOrigin) / 100.0f);
    p.yOrigin -= std::trunc(static_cast<float>(oldY - newY) * static_cast<float>(p.zoomYOrigin) / 100.0f);
}

}  // namespace

std::array<int32_t, 3> decodePictureTone(int32_t tone) {
    return {static_cast<int32_t>((tone / 65536 - 100) * 2.55), static_cast<int32_t>(((tone % 65536) / 256 - 100) * 2.55),
            static_cast<int32_t>((tone % 256 - 100) * 2.55)};
}

bool Picture::setShowTargets(int32_t pattern, int32_t opacity, int32_t zoomX, int32_t zoomY, int32_t angle,
                             int32_t blend, int32_t anchor, int32_t tone) {
    if (pattern != KeepPictureValue) patternTarget = pattern;
    if (opacity != KeepPictureValue) opacityTarget = opacity;
    if (zoomX != KeepPictureValue) zoomXTarget = zoomX;
    if (zoomY != KeepPictureValue) zoomYTarget = zoomY;
    if (angle != KeepPictureValue) angleTarget = angle;
    if (blend != KeepPictureBlend) blendTarget = blend;
    anchorTarget = static_cast<int16_t>(anchor);
    const bool keepTone = (tone & KeepPictureTone) != 0;
    if (!keepTone) toneTarget = decodePictureTone(tone);
    return keepTone;
}

void Picture::show(int32_t divX, int32_t divY, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t option,
                   int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tone,
                   int32_t delay, bool relative, int32_t kind, const std::string& givenName) {
    if (delay >= 1) {
        fileDelayed(delay, kind, {divX, divY, x, y, pattern, opacity, option, frames, zoomX, zoomY, angle, anchor, tone,
                                  relative ? 1 : 0},
                    givenName, 0);
        return;
    }
    std::string name = givenName;
    erased = imageReleased = erasing = isString = false;
    isWindow = kind == 4;
    shapeFilled = 1;
    sourceKind = -1;
    cutActive = 0;
    releaseImages();
    nearestDraw = g_gameSystemState.sysValue123;
    if (kind == 0) {
        if (!divisionsAccepted(*this, divX, divY)) return;
    }
    double px = x, py = y;
    anchorPosition(*this, (option & 0x100) != 0, relative, px, py);
    const int32_t blend = option & 15;
    windowFlag = ((option >> 9) & 1) != 0;
    previousHandle = drawHandle;

    if (kind == 4) {
        fourCorner = false;
        if (!name.empty() && name[0] == '<') {
            if (!readShapeName(*this, name)) {
                report(translateUiText(u"[ピクチャ表示]対応する図形モードがありません　＞　") + std::string("FileName"),
                       translateUiText(u"選択例一覧=>[<SQUARE><LINE><TRI-??" u">(??" u"=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                       currentEventLocationText());
                erased = true;
                return;
            }
        } else if (!loadImage(3, 3, name)) {
            erased = true;
            return;
        }
    } else {
        if (name.rfind("<CUT/X", 0) == 0 && name.size() >= 14) name = readCutName(*this, name);
        if (name.rfind("<SCREENSHOT>", 0) == 0) {
            sourceKind = 2;
            g_gameSystemState.captureRefreshRequests[1] = 1;
            if (g_gameSystemState.captureScreen(2) == 1) reloadPicturesByFile(name);
            loadImage(divX, divY, name);
        } else if (!loadImage(divX, divY, name)) {
            erased = true;
            return;
        }
        if (cutActive) limitToCut(*this);
    }
    divisionsX = divX;
    divisionsY = divY;
    // Showing a movie always plays it from its beginning.
    restartMovie();

    if (fileName != name) {
        if (!heldImageName.empty()) {
            g_releasedImageNames[heldImageName] = 1;
            g_releasedImageOwners[heldImageName] = number;
        }
        if (fourCorner) {
            fourCorner = false;
            const int32_t q = remainingFrames, t = totalFrames;
            double meanX = 0, meanY = 0;
            for (int i = 0; i < 4; ++i) {
                cornerXOrigin[i] = q > 0 ? lerpTrunc(cornerXTarget[i], cornerXOrigin[i], q, t) : cornerXTarget[i];
                cornerYOrigin[i] = q > 0 ? lerpTrunc(cornerYTarget[i], cornerYOrigin[i], q, t) : cornerYTarget[i];
                meanX += cornerXOrigin[i], meanY += cornerYOrigin[i];
            }
            xTarget = xOrigin = meanX / 4;
            yTarget = yOrigin = meanY / 4;
        }
    }
    fileName = name;
    heldImageName = name;
    g_releasedImageNames.erase(name);

    const int32_t r = std::max(remainingFrames - g_frameStep, -1);
    remainingFrames = r;
    const int32_t t = totalFrames;
    if (r > 0) {
        if (fourCorner) {
            for (int i = 0; i < 4; ++i) {
                cornerXOrigin[i] = lerpTrunc(cornerXTarget[i], cornerXOrigin[i], r, t);
                cornerYOrigin[i] = lerpTrunc(cornerYTarget[i], cornerYOrigin[i], r, t);
            }
        } else {
            xOrigin = lerpTrunc(xTarget, xOrigin, r, t);
            yOrigin = lerpTrunc(yTarget, yOrigin, r, t);
        }
        zoomXOrigin = lerpReal(zoomXTarget, zoomXOrigin, r, t);
        zoomYOrigin = lerpReal(zoomYTarget, zoomYOrigin, r, t);
        angleOrigin = angleTarget + static_cast<int32_t>(std::trunc((angleOrigin - angleTarget) * double(r) / std::max(1, t)));
        for (int ch = 0; ch < 3; ++ch) toneOrigin[ch] = lerpInt(toneTarget[ch], toneOrigin[ch], r, t);
    } else {
        patternOrigin = patternTarget, opacityOrigin = opacityTarget, blendOrigin = blendTarget;
        if (fourCorner) {
            cornerXOrigin = cornerXTarget, cornerYOrigin = cornerYTarget;
        } else {
            xOrigin = xTarget, yOrigin = yTarget;
        }
        zoomXOrigin = zoomXTarget, zoomYOrigin = zoomYTarget, angleOrigin = angleTarget;
        toneOrigin = toneTarget;
    }
    anchorOrigin = anchorTarget;

    if (!fourCorner) {
        xTarget = px + (relative ? xOrigin : 0);
        yTarget = py + (relative ? yOrigin : 0);
        if (previousHandle != 0) keepPlaceForAnchor(*this, anchor);
    } else if (relative) {
        for (int i = 0; i < 4; ++i) cornerXTarget[i] = px + cornerXOrigin[i], cornerYTarget[i] = py + cornerYOrigin[i];
    } else {
        double meanX = 0, meanY = 0;
        for (int i = 0; i < 4; ++i) meanX += cornerXOrigin[i], meanY += cornerYOrigin[i];
        const double ex = px - std::trunc(meanX / 4), ey = py - std::trunc(meanY / 4);
        for (int i = 0; i < 4; ++i) cornerXTarget[i] = cornerXOrigin[i] + ex, cornerYTarget[i] = cornerYOrigin[i] + ey;
    }

    const bool keepTone = setShowTargets(pattern, opacity, zoomX, zoomY, angle, blend, anchor, tone);

    if (previousHandle == 0) {
        patternOrigin = patternTarget, blendOrigin = blendTarget, opacityOrigin = 0;
        xOrigin = px, yOrigin = py;
        zoomXOrigin = zoomXTarget, zoomYOrigin = zoomYTarget, angleOrigin = angleTarget;
        cornerXOrigin = cornerXTarget, cornerYOrigin = cornerYTarget;
        if (!keepTone) toneOrigin = toneTarget;
    }
    anchorOrigin = static_cast<int16_t>(anchor);
    widthOrigin = widthTarget;
    heightOrigin = heightTarget;

    if (kind == 0 && patternTooLarge(*this)) return;
    effectOffsetX = effectOffsetY = 0;
    remainingFrames = totalFrames = frames;
}

// Folds a running move of a four-corner picture into its origins (shared by showQuad and moveQuad):
// the corners, zoom, angle and tone in effect become the origins; pattern, blend and opacity keep
// theirs. An idle picture takes every origin from its target.
void foldQuadMove(Picture& p) {
    p.remainingFrames = std::max(p.remainingFrames - g_frameStep, -1);
    const int32_t r = p.remainingFrames, t = p.totalFrames;
    if (r < 1) {
        p.cornerXOrigin = p.cornerXTarget, p.cornerYOrigin = p.cornerYTarget;
        p.patternOrigin = p.patternTarget, p.opacityOrigin = p.opacityTarget, p.blendOrigin = p.blendTarget;
        p.zoomXOrigin = p.zoomXTarget, p.zoomYOrigin = p.zoomYTarget, p.angleOrigin = p.angleTarget;
        p.toneOrigin = p.toneTarget;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        p.cornerXOrigin[i] = lerpTrunc(p.cornerXTarget[i], p.cornerXOrigin[i], r, t);
        p.cornerYOrigin[i] = lerpTrunc(p.cornerYTarget[i], p.cornerYOrigin[i], r, t);
    }
    p.zoomXOrigin = lerpReal(p.zoomXTarget, p.zoomXOrigin, r, t);
    p.zoomYOrigin = lerpReal(p.zoomYTarget, p.zoomYOrigin, r, t);
    p.angleOrigin = p.angleTarget + static_cast<int32_t>(std::trunc((p.angleOrigin - p.angleTarget) * double(r) / std::max(1, t)));
    for (int ch = 0; ch < 3; ++ch) p.toneOrigin[ch] = lerpInt(p.toneTarget[ch], p.toneOrigin[ch], r, t);
}

// The corners of the box left/right/top/bottom: top-left, top-right, bottom-left, bottom-right.
void cornersFromBox(Picture& p, double left, double right, double top, double bottom) {
    p.cornerXTarget = {left, right, left, right};
    p.cornerYTarget = {top, top, bottom, bottom};
    p.cornerXOrigin = p.cornerXTarget;
    p.cornerYOrigin = p.cornerYTarget;
}

void Picture::showQuad(int32_t divX, int32_t divY, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                       int32_t y3, int32_t x4, int32_t y4, int32_t pattern, int32_t opacity, int32_t option,
                       int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tone,
                       int32_t delay, bool relative, int32_t kind, std::string name) {
    if (delay >= 1) {
        fileDelayed(delay, kind, {divX, divY, x1, y1, x2, y2, x3, y3, x4, y4, pattern, opacity, option, frames, zoomX,
                                  zoomY, angle, anchor, tone, relative ? 1 : 0},
                    name, 0);
        return;
    }
    erased = imageReleased = erasing = isString = isWindow = false;
    shapeType = -1;
    sourceKind = -1;
    cutActive = 0;
    nearestDraw = g_gameSystemState.sysValue123;
    if (!fourCorner) cornersFromBox(*this, displayRect[0], displayRect[1], displayRect[2], displayRect[3]);
    if (!divisionsAccepted(*this, divX, divY)) return;

    // Map anchoring moves the corner arguments between screen and map coordinates.
    std::array<double, 4> cx{double(x1), double(x2), double(x3), double(x4)};
    std::array<double, 4> cy{double(y1), double(y2), double(y3), double(y4)};
    double sx = 0, sy = 0;
    mapScrollPixels(&sx, &sy);
    if (option & 0x100) {
        if (!(relative && mapAnchored))
            for (int i = 0; i < 4; ++i) cx[i] += sx, cy[i] += sy;
        mapAnchored = true;
    } else if (mapAnchored) {
        mapAnchored = false;
        if (relative)
            for (int i = 0; i < 4; ++i) cx[i] -= sx, cy[i] -= sy;
    }

    previousHandle = drawHandle;
    releaseImages();
    // Shape names are not recognised here and a movie is not restarted.
    if (name.rfind("<CUT/X", 0) == 0 && name.size() >= 14) name = readCutName(*this, name);
    if (name.rfind("<SCREENSHOT>", 0) == 0) {
        sourceKind = 2;
        g_gameSystemState.captureRefreshRequests[1] = 1;
        if (g_gameSystemState.captureScreen(2) == 1) reloadPicturesByFile(name);
    }
    if (!loadImage(divX, divY, name)) {
        erased = true;
        return;
    }
    if (cutActive) limitToCut(*this);
    divisionsX = divX;
    divisionsY = divY;
    holdImageName(*this, name);

    foldQuadMove(*this);
    for (int i = 0; i < 4; ++i) {
        cornerXTarget[i] = cx[i] + (relative ? cornerXOrigin[i] : 0);
        cornerYTarget[i] = cy[i] + (relative ? cornerYOrigin[i] : 0);
    }
    if (previousHandle != 0) keepPlaceForAnchor(*this, anchor);
    const int32_t blend = option & 15;
    if (pattern != KeepPictureValue) patternTarget = pattern;
    if (opacity != KeepPictureValue) opacityTarget = opacity;
    if (blend != KeepPictureBlend) blendTarget = blend;
    if (gameDataVersion() < 312) {
        if (angle != KeepPictureValue) angleTarget = angle;
        if (zoomX != KeepPictureValue) zoomXTarget = zoomX;
        if (zoomY != KeepPictureValue) zoomYTarget = zoomY;
    } else {
        angleTarget = 0;
        zoomXTarget = zoomYTarget = 100.0;
    }
    anchorTarget = static_cast<int16_t>(anchor);
    const bool keepTone = (tone & KeepPictureTone) != 0;
    if (!keepTone) toneTarget = decodePictureTone(tone);

    if (previousHandle == 0) {
        // A picture that had no image starts at its corners and fades in.
        cornerXTarget = cornerXOrigin = cx;
        cornerYTarget = cornerYOrigin = cy;
        patternOrigin = pattern == KeepPictureValue ? patternTarget : pattern;
        blendOrigin = blend == KeepPictureBlend ? blendTarget : blend;
        opacityOrigin = 0;
        angleOrigin = angle == KeepPictureValue ? 0 : angle;
        zoomXOrigin = zoomXTarget, zoomYOrigin = zoomYTarget;
        if (!keepTone) toneOrigin = toneTarget;
    }
    anchorOrigin = anchorTarget;
    widthOrigin = widthTarget;
    heightOrigin = heightTarget;

    if (patternTooLarge(*this)) return;
    fourCorner = true;
    effectOffsetX = effectOffsetY = 0;
    remainingFrames = totalFrames = frames;
}

void Picture::moveQuad(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4,
                       int32_t pattern, int32_t opacity, int32_t blend, int32_t frames, int32_t zoomX, int32_t zoomY,
                       int32_t angle, int32_t tone, int32_t delay, bool relative) {
    if (delay >= 1) {
        fileDelayed(delay, 6, {x1, y1, x2, y2, x3, y3, x4, y4, pattern, opacity, blend, frames, zoomX, zoomY, angle,
                               tone, relative ? 1 : 0},
                    std::string(), 1);
        return;
    }
    if (isString || isWindow) {
        move(x1, y1, pattern, opacity, blend, frames, zoomX, zoomY, angle, tone, delay, relative);
        return;
    }
    if (!fourCorner) {
        // The rectangle the picture occupies now, in the drawn position of its anchor.
        const double h0 = g_screenScale == 1 ? 0.5 : 0.0;
        // Share of the width and height between the box's top-left corner and the anchor point (codes 5
        // and 6 centred, as they are drawn).
        auto edgeX = [](int code, int w, double zoom) {
            int dx = 0, dy = 0;
            pictureAnchorOffset(code, 2, 2, &dx, &dy);
            return dx * 0.5 * w * zoom / 100;
        };
        auto edgeY = [](int code, int h, double zoom) {
            int dx = 0, dy = 0;
            pictureAnchorOffset(code, 2, 2, &dx, &dy);
            return dy * 0.5 * h * zoom / 100;
        };
        double left, top, zx, zy;
        if (remainingFrames == -1) {
            left = xTarget - edgeX(anchorTarget, widthTarget, zoomXTarget);
            top = yTarget - edgeY(anchorTarget, heightTarget, zoomYTarget);
            zx = zoomXTarget, zy = zoomYTarget;
        } else {
            const double r = remainingFrames, t = std::max(totalFrames, 1);
            const double lt = xTarget - edgeX(anchorTarget, widthTarget, zoomXTarget);
            const double lo = xOrigin - edgeX(anchorOrigin, widthOrigin, zoomXOrigin);
            const double tt = yTarget - edgeY(anchorTarget, heightTarget, zoomYTarget);
            const double to = yOrigin - edgeY(anchorOrigin, heightOrigin, zoomYOrigin);
            left = (lo - lt) * r / t + lt;
            top = (to - tt) * r / t + tt;
            zx = (zoomXOrigin - zoomXTarget) * r / t + zoomXTarget;
            zy = (zoomYOrigin - zoomYTarget) * r / t + zoomYTarget;
        }
        displayRect = {std::trunc(left), std::trunc(left + widthTarget * zx / 100 + h0), std::trunc(top),
                       std::trunc(top + heightTarget * zy / 100 + h0)};
        cornersFromBox(*this, displayRect[0], displayRect[1], displayRect[2], displayRect[3]);
    }
    foldQuadMove(*this);
    anchorOrigin = anchorTarget;
    const std::array<int32_t, 4> cx{x1, x2, x3, x4}, cy{y1, y2, y3, y4};
    for (int i = 0; i < 4; ++i) {
        cornerXTarget[i] = cx[i] + (relative ? cornerXOrigin[i] : 0);
        cornerYTarget[i] = cy[i] + (relative ? cornerYOrigin[i] : 0);
    }
    setMoveTargets(pattern, opacity, blend, zoomX, zoomY, angle, tone);
    if (patternTooLarge(*this)) return;
    remainingFrames = totalFrames = frames;
    fourCorner = true;
}

void Picture::showString(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t option, int32_t frames,
                         int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tone, int32_t delay,
                         bool relative, const std::string& text, StringPictureLayout* sharedLayout) {
    if (delay >= 1) {
        fileDelayed(delay, 1, {x, y, pattern, opacity, option, frames, zoomX, zoomY, angle, anchor, tone, relative ? 1 : 0},
                    text, 0);
        return;
    }
    erased = imageReleased = erasing = false;
    isString = true;
    isWindow = false;
    shapeType = -1;
    shapeFilled = 1;
    releaseImages();
    sourceKind = -1;
    cutActive = 0;
    nearestDraw = g_gameSystemState.sysValue123;
    double px = x, py = y;
    anchorPosition(*this, (option & 0x100) != 0, relative, px, py);
    const int32_t blend = option & 15;
    textObject.showAtOnce = false;
    textObject.text = text;
    textObject.previousText.clear();
    textObject.keepNearestDrawMode = nearestDraw;
    if (!heldImageName.empty()) g_releasedImageNames[heldImageName] = 1;
    heldImageName.clear();
    fileName.clear();
    previousHandle = 0;
    drawHandle = 0;

    const int32_t r = std::max(remainingFrames - g_frameStep, -1);
    remainingFrames = r;
    const int32_t t = totalFrames;
    if (r > 0) {
        xOrigin = lerpTrunc(xTarget, xOrigin, r, t);
        yOrigin = lerpTrunc(yTarget, yOrigin, r, t);
        angleOrigin = lerpInt(angleTarget, angleOrigin, r, t);
        zoomXOrigin = lerpReal(zoomXTarget, zoomXOrigin, r, t);
        zoomYOrigin = lerpReal(zoomYTarget, zoomYOrigin, r, t);
        for (int ch = 0; ch < 3; ++ch) toneOrigin[ch] = lerpInt(toneTarget[ch], toneOrigin[ch], r, t);
    } else {
        patternOrigin = patternTarget, blendOrigin = blendTarget, xOrigin = xTarget, yOrigin = yTarget;
        zoomXOrigin = zoomXTarget, zoomYOrigin = zoomYTarget, angleOrigin = angleTarget, toneOrigin = toneTarget;
    }
    anchorOrigin = anchorTarget;
    xTarget = px + (relative ? xOrigin : 0);
    yTarget = py + (relative ? yOrigin : 0);

    const bool keepTone = setShowTargets(pattern, opacity, zoomX, zoomY, angle, blend, anchor, tone);

    patternOrigin = patternTarget, blendOrigin = blendTarget, opacityOrigin = 0;
    xOrigin = px, yOrigin = py;
    zoomXOrigin = zoomXTarget, zoomYOrigin = zoomYTarget, angleOrigin = angleTarget;
    anchorOrigin = static_cast<int16_t>(anchor);
    if (!keepTone) toneOrigin = toneTarget;
    remainingFrames = totalFrames = frames;

    textObject.originX = static_cast<float>(xOrigin);
    textObject.originY = static_cast<float>(yOrigin);
    textObject.typingSpeed = g_gameSystemState.sysValue11;
    int width = 0, height = 0;
    // The layout depends on the text, the settings and the colour table the text object draws with
    // (built at its first layout, kept after); everything else a layout starts afresh. An empty text
    // is not laid out at all, so it shares nothing.
    const bool shared = sharedLayout != nullptr && sharedLayout->made &&
                        (textObject.coloursDirty ? sharedLayout->freshColours
                                                 : !sharedLayout->freshColours &&
                                                       textObject.colourTable == sharedLayout->text.colourTable);
    if (shared) {
        const float originX = textObject.originX, originY = textObject.originY;
        textObject = sharedLayout->text;
        textObject.originX = originX;
        textObject.originY = originY;
        width = sharedLayout->width;
        height = sharedLayout->height;
    } else {
        const bool freshColours = textObject.coloursDirty;
        textObject.measure(&width, &height);
        if (sharedLayout != nullptr && !sharedLayout->made && !text.empty())
            *sharedLayout = StringPictureLayout{true, freshColours, textObject, width, height};
    }
    widthTarget = widthOrigin = width;
    heightTarget = heightOrigin = height;
    effectOffsetX = effectOffsetY = 0;
}

void reloadPicturesByFile(const std::string& name) {
    auto upper = [](std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    };
    const std::string key = upper(name);
    for (size_t row = 0; row < g_pictureImageNames.size();) {
        if (upper(g_pictureImageNames[row]) == key) {
            removePictureImageRow(row);
        } else {
            ++row;
        }
    }
    for (Picture& picture : g_pictureList.pictures) {
        if (upper(picture.fileName) != key) continue;
        const bool hadPrivate = picture.privateImage != -1;
        if (hadPrivate) {
            for (int32_t cell : picture.cellHandles)
                if (cell > 0) platform::deleteImage(cell);
            if (picture.privateImage > 0) platform::deleteImage(picture.privateImage);
        }
        picture.reloadOwnImage();
        if (hadPrivate) {
            picture.privateImage = -1;
            const auto filters = picture.filters;
            for (const auto& entry : filters) picture.applyFilters(entry);
        }
    }
}
