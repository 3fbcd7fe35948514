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
#include "map/map_state.h"
#include "picture/game_system_state.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "platform/graphics/graphics.h"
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

void fileDelay(Picture& p, int32_t kind, std::initializer_list<int32_t> arguments, int32_t delay, const std::string& text) {
    std::vector<int32_t> entry{delay, kind};
    entry.insert(entry.end(), arguments.begin(), arguments.end());
    p.delayEntries.push_back(std::move(entry));
    p.delayTexts.push_back({text});
}

int32_t lerpInt(int32_t target, int32_t origin, int32_t r, int32_t t) {
    return static_cast<int32_t>(target + int64_t(origin - target) * r / std::max(1, t));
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
        // Positions 8 to 10 and 12 to 14 (from 1), read together as one number up to a non-digit.
        p.shapeParam = readNumber(name.substr(7, 3) + name.substr(11, 3), 0);
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::array<int32_t, 3> decodePictureTone(int32_t tone) {
    return {static_cast<int32_t>((tone / 65536 - 100) * 2.55), static_cast<int32_t>(((tone % 65536) / 256 - 100) * 2.55),
            static_cast<int32_t>((tone % 256 - 100) * 2.55)};
}

void Picture::show(int32_t divX, int32_t divY, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t option,
                   int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tone,
                   int32_t delay, bool relative, int32_t kind, const std::string& givenName) {
    if (delay >= 1) {
        fileDelay(*this, kind, {divX, divY, x, y, pattern, opacity, option, frames, zoomX, zoomY, angle, anchor, tone,
                                relative ? 1 : 0},
                  delay, givenName);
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
        if (divX < 1 || divY < 1) {
            if (g_isTestPlay) {
                report(formatText(translateUiText(u"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"), number,
                                  divX, divY),
                       translateUiText(u"ディレイを使用していた場合は↓と位置が変わることがあります"),
                       currentEventLocationText());
            }
            divX = std::max(1, divX);
            divY = std::max(1, divY);
        }
        const int64_t cells = int64_t(divX) * divY;
        if (cells >= CellLimit) {
            report(formatText(translateUiText(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"), number, divX,
                              divY),
                   translateUiText(u"このピクチャは表示されません。分割数は1万個以内にしてください！"),
                   currentEventLocationText());
            erased = true;
            return;
        }
        if (cells + platform::imageCount() >= ImageLimit) {
            report(translateUiText(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                   currentEventLocationText(), std::string());
            erased = true;
            return;
        }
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
        if (name.rfind("<CUT/X", 0) == 0 && name.size() >= 14) {
            size_t at = 0;
            const int32_t x1 = numberAfter(name, at, "<CUT/X");
            const int32_t x2 = numberAfter(name, at, "-");
            const int32_t y1 = numberAfter(name, at, "/Y");
            const int32_t y2 = numberAfter(name, at, "-");
            cutX = x1;
            cutWidth = static_cast<int32_t>(std::clamp<int64_t>(int64_t(x2) - x1, INT32_MIN, INT32_MAX));
            cutY = y1;
            cutHeight = static_cast<int32_t>(std::clamp<int64_t>(int64_t(y2) - y1, INT32_MIN, INT32_MAX));
            cutActive = 1;
            const size_t close = name.find('>');
            if (close != std::string::npos) name = name.substr(close + 1);
        }
        if (name.rfind("<SCREENSHOT>", 0) == 0) {
            sourceKind = 2;
            g_gameSystemState.captureRefreshRequests[1] = 1;
            if (g_gameSystemState.captureScreen(2) == 1) reloadPicturesByFile(name);
            loadImage(divX, divY, name);
        } else if (!loadImage(divX, divY, name)) {
            erased = true;
            return;
        }
        if (cutActive) {
            // The region stays inside the cell and keeps at least one pixel.
            cutX = std::clamp(cutX, 0, std::max(0, widthTarget - 1));
            cutY = std::clamp(cutY, 0, std::max(0, heightTarget - 1));
            cutWidth = std::clamp(cutWidth, 1, std::max(1, widthTarget - cutX));
            cutHeight = std::clamp(cutHeight, 1, std::max(1, heightTarget - cutY));
            widthTarget = std::min(cutWidth, widthTarget);
            heightTarget = std::min(cutHeight, heightTarget);
        }
    }
    divisionsX = divX;
    divisionsY = divY;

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
        if (previousHandle != 0) {
            int oldX, oldY, newX, newY;
            pictureAnchorOffset(anchorTarget, widthTarget, heightTarget, &oldX, &oldY);
            pictureAnchorOffset(anchor, widthTarget, heightTarget, &newX, &newY);
            xOrigin -= std::trunc(static_cast<float>(oldX - newX) * static_cast<float>(zoomXOrigin) / 100.0f);
            yOrigin -= std::trunc(static_cast<float>(oldY - newY) * static_cast<float>(zoomYOrigin) / 100.0f);
        }
    } else if (relative) {
        for (int i = 0; i < 4; ++i) cornerXTarget[i] = px + cornerXOrigin[i], cornerYTarget[i] = py + cornerYOrigin[i];
    } else {
        double meanX = 0, meanY = 0;
        for (int i = 0; i < 4; ++i) meanX += cornerXOrigin[i], meanY += cornerYOrigin[i];
        const double ex = px - std::trunc(meanX / 4), ey = py - std::trunc(meanY / 4);
        for (int i = 0; i < 4; ++i) cornerXTarget[i] = cornerXOrigin[i] + ex, cornerYTarget[i] = cornerYOrigin[i] + ey;
    }

    if (pattern != KeepPictureValue) patternTarget = pattern;
    if (opacity != KeepPictureValue) opacityTarget = opacity;
    if (zoomX != KeepPictureValue) zoomXTarget = zoomX;
    if (zoomY != KeepPictureValue) zoomYTarget = zoomY;
    if (angle != KeepPictureValue) angleTarget = angle;
    if (blend != KeepPictureBlend) blendTarget = blend;
    anchorTarget = static_cast<int16_t>(anchor);
    const bool keepTone = (tone & KeepPictureTone) != 0;
    if (!keepTone) toneTarget = decodePictureTone(tone);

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

    if (kind == 0 && !cellHandles.empty() && cellHandles.size() < static_cast<size_t>(std::max(0, patternTarget))) {
        report(formatText(translateUiText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"), number,
                          patternTarget, static_cast<int>(cellHandles.size())),
               translateUiText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"), currentEventLocationText());
        return;
    }
    effectOffsetX = effectOffsetY = 0;
    remainingFrames = totalFrames = frames;
}

void Picture::showString(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t option, int32_t frames,
                         int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tone, int32_t delay,
                         bool relative, const std::string& text) {
    if (delay >= 1) {
        fileDelay(*this, 1, {x, y, pattern, opacity, option, frames, zoomX, zoomY, angle, anchor, tone, relative ? 1 : 0},
                  delay, text);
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

    if (pattern != KeepPictureValue) patternTarget = pattern;
    if (opacity != KeepPictureValue) opacityTarget = opacity;
    if (zoomX != KeepPictureValue) zoomXTarget = zoomX;
    if (zoomY != KeepPictureValue) zoomYTarget = zoomY;
    if (angle != KeepPictureValue) angleTarget = angle;
    if (blend != KeepPictureBlend) blendTarget = blend;
    anchorTarget = static_cast<int16_t>(anchor);
    const bool keepTone = (tone & KeepPictureTone) != 0;
    if (!keepTone) toneTarget = decodePictureTone(tone);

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
    textObject.measure(&width, &height);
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
        if (picture.isWindow) {
            const int32_t width = picture.divisionsX, height = picture.divisionsY;
            picture.loadImage(3, 3, picture.fileName);
            picture.divisionsX = width;
            picture.divisionsY = height;
        } else {
            picture.loadImage(picture.divisionsX, picture.divisionsY, picture.fileName);
        }
        if (hadPrivate) {
            picture.privateImage = -1;
            const auto filters = picture.filters;
            for (const auto& entry : filters) picture.applyFilters(entry);
        }
    }
}
