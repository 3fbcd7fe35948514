// Pictures over time: moves and erases, the delay queue that runs operations filed with a delay, the
// effect timers, the string typing reveal and the countdown of the current move or erase, once per
// frame for every picture; erased pictures with nothing queued leave the list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/encoding.h"
#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "uitext/ui_text.h"

namespace {

// Delay kinds of queued operations.
enum DelayKind : int32_t {
    DelayShow = 0,
    DelayShowString = 1,
    DelayMove = 2,
    DelayErase = 3,
    DelayShowWindow = 4,
    DelayShowQuad = 5,
    DelayMoveQuad = 6,
};

// Gives the value still r frames from the end of a run of t: target 100, origin 0, r 5, t 10 gives
// -100 * 5 / 10 + 100 = 50. The product is taken in 64 bits so that it cannot overflow.
int32_t foldInt(int32_t target, int32_t origin, int32_t r, int32_t t) {
    return static_cast<int32_t>((int64_t(origin) - target) * r / std::max(1, t) + target);
}

// Runs one due entry of the queue.
void runQueued(Picture& p, const std::vector<int32_t>& e, const std::string& text) {
    // Slot 0 of an entry holds the frames left, slot 1 the kind, and the arguments start at slot
    // 2. Slots past the end read as 0.
    auto at = [&e](size_t i) { return i < e.size() ? e[i] : 0; };
    switch (at(1)) {
        case DelayShow:
        case DelayShowWindow:
            if (e.size() >= 16) {
                p.show(at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11), at(12), at(13), at(14), 0,
                       at(15) != 0, at(1), text);
            }
            break;
        case DelayShowString:
            if (e.size() >= 14) {
                p.showString(at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11), at(12), 0,
                             at(13) != 0, text);
            }
            break;
        case DelayMove:
            if (e.size() >= 13) {
                // The literal 0 stands in the delay position, so the move runs now instead of
                // being filed again. The size check matches the eleven values move() files plus
                // the two leading slots.
                p.move(at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11), 0, at(12) != 0);
            }
            break;
        case DelayErase:
            if (e.size() >= 4) p.erase(at(2), 0, at(3));
            break;
        case DelayShowQuad:
            if (e.size() >= 22) {
                p.showQuad(at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11), at(12), at(13), at(14),
                           at(15), at(16), at(17), at(18), at(19), at(20), 0, at(21) != 0, at(1), text);
            }
            break;
        case DelayMoveQuad:
            if (e.size() >= 19) {
                p.moveQuad(at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11), at(12), at(13), at(14),
                           at(15), at(16), at(17), 0, at(18) != 0);
            }
            break;
        default:
            break;  // an unknown kind runs nothing
    }
}

// Counts an effect's remaining frames down by one; true when it has just run out.
bool countDown(int32_t& remaining) {
    if (remaining <= 0) return false;
    return --remaining < 1;
}

// Moves the effect timers by one per call, whatever g_frameStep is, unlike the move countdown and
// the delay queue.
void stepEffects(Picture& p) {
    countDown(p.fxFlashRemaining);
    countDown(p.fxRiseFlashRemaining);
    countDown(p.fxToneRemaining);
    countDown(p.fxShiftRemaining);
    if (p.fxShakeCount > 0) {
        if (--p.fxShakePhase < 1) {
            // A count of 100000 or more never runs down: it flips between 100000 and 100001, so
            // the parity still alternates while the shake goes on without end. Smaller counts drop
            // to 0 and stop.
            if (p.fxShakeCount >= 100000) {
                p.fxShakeCount += p.fxShakeCount % 2 == 0 ? 1 : -1;
            } else {
                --p.fxShakeCount;
            }
            p.fxShakePhase = 2 * p.fxShakePeriod;
        }
    }
    if (countDown(p.fxFocusRemaining)) p.fxFocusZoomStart = p.fxFocusZoomTarget;
    if (p.fxBlinkPeriod > 0) {
        // Mode 0 has a cycle of two periods, other modes one: with a period of 10 the phase runs 0
        // to 19 or 0 to 9.
        const int32_t cycle = p.fxBlinkMode == 0 ? 2 * p.fxBlinkPeriod : p.fxBlinkPeriod;
        p.fxBlinkPhase = (p.fxBlinkPhase + 1) % std::max(1, cycle);
    }
    if (p.fxZoomPulsePeriod > 0) {
        // The counter falls from twice the period to just above minus the hold, then restarts.
        // Period 10 and hold 5 give 20 down to -4, a cycle of 25 frames.
        if (--p.fxZoomPulseCounter <= -p.fxZoomPulseHold) p.fxZoomPulseCounter = 2 * p.fxZoomPulsePeriod;
    }
    if (p.fxAnimInterval > 0 && --p.fxAnimTimer == 0) {
        p.fxAnimTimer = p.fxAnimInterval;
        const int32_t span = p.fxAnimEnd - p.fxAnimStart;
        // Reduces the span to its sign, so patterns can run backwards: -4 / 4 is -1. The lower
        // bound of 1 avoids dividing by zero when start and end are equal.
        const int32_t step = span / std::max(std::abs(span), 1);
        switch (p.fxAnimMode) {
            case 0:  // once
                if (p.fxAnimCurrent == p.fxAnimEnd) {
                    // A zero interval switches the animation off, because the outer condition then
                    // fails on later frames.
                    p.fxAnimInterval = 0;
                } else {
                    p.fxAnimCurrent += step;
                    p.patternTarget = p.fxAnimCurrent;
                }
                break;
            case 1:  // loop
                p.fxAnimCurrent = p.fxAnimCurrent == p.fxAnimEnd ? p.fxAnimStart : p.fxAnimCurrent + step;
                break;
            case 2:  // round trip, going out
                if (p.fxAnimCurrent == p.fxAnimEnd) {
                    // Turns round and steps in the same tick, so the end pattern is not held
                    // twice: from 1 to 3 the order is 1, 2, 3, 2, 1, 2.
                    p.fxAnimMode = -2;
                    p.fxAnimCurrent -= step;
                } else {
                    p.fxAnimCurrent += step;
                }
                break;
            case -2:  // round trip, coming back
                if (p.fxAnimCurrent == p.fxAnimStart) {
                    p.fxAnimMode = 2;
                    p.fxAnimCurrent += step;
                } else {
                    p.fxAnimCurrent -= step;
                }
                break;
            default:
                break;
        }
    }
    // The flag is raised first and dropped only when no run is left and the target is the neutral
    // 0, 0. A run that ends in this call therefore keeps it up for one more frame.
    p.fxPivotActive = true;
    if (p.fxPivotRemaining > 0) {
        if (countDown(p.fxPivotRemaining)) p.fxPivotStartX = p.fxPivotTargetX, p.fxPivotStartY = p.fxPivotTargetY;
    } else if (p.fxPivotTargetX == 0 && p.fxPivotTargetY == 0) {
        p.fxPivotActive = false;
    }
    // Works like the pivot above, with 100, 100 as the neutral zoom.
    p.fxZoomActive = true;
    if (p.fxZoomRemaining > 0) {
        if (countDown(p.fxZoomRemaining)) p.fxZoomStartX = p.fxZoomTargetX, p.fxZoomStartY = p.fxZoomTargetY;
    } else if (p.fxZoomTargetX == 100 && p.fxZoomTargetY == 100) {
        p.fxZoomActive = false;
    }
    p.fxAngleOpacityActive = true;
    if (countDown(p.fxAngleRemaining)) p.fxAngleStart = p.fxAngleTarget;
    if (countDown(p.fxOpacityRemaining)) p.fxOpacityStart = p.fxOpacityTarget;
    // Angle and opacity share one flag, so both must have finished at a target of 0 before it
    // drops.
    if (p.fxAngleRemaining == 0 && p.fxOpacityRemaining == 0 && p.fxAngleTarget == 0 && p.fxOpacityTarget == 0) {
        p.fxAngleOpacityActive = false;
    }
}

}  // namespace

// Starts a new move even while another is running. The present state is first folded into the
// origins, then the targets are replaced, and the frame counters are restarted last, because the
// folding needs the old targets and counters.
void Picture::move(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t frames, int32_t zoomX,
                   int32_t zoomY, int32_t angle, int32_t tone, int32_t delay, bool relative) {
    if (delay >= 1) {
        // These values must keep the order in which runQueued reads them back from slot 2 on.
        fileDelayed(delay, DelayMove, {x, y, pattern, opacity, blend, frames, zoomX, zoomY, angle, tone, relative ? 1 : 0},
                    std::string(), 1);
        return;
    }
    // Takes this step off before folding: with 5 frames left and a step of 1, the fold uses r = 4.
    remainingFrames = std::max(remainingFrames - g_frameStep, -1);
    const int32_t r = remainingFrames, t = totalFrames;
    // The earlier run is over, so its targets are the present state and become the origins whole.
    if (r < 1) {
        patternOrigin = patternTarget, opacityOrigin = opacityTarget, blendOrigin = blendTarget;
        angleOrigin = angleTarget, zoomXOrigin = zoomXTarget, zoomYOrigin = zoomYTarget, toneOrigin = toneTarget;
        if (fourCorner) {
            cornerXOrigin = cornerXTarget, cornerYOrigin = cornerYTarget;
        } else {
            xOrigin = xTarget, yOrigin = yTarget;
        }
    } else {
        // Multiplied by r before the division by t, as the show does: r / t first would round a
        // quotient that should be whole to just below it, and the truncation would lose a pixel.
        const double total = std::max(1, t);
        // Halfway values follow from the frames left: origin 0, target 100, r 3 and total 10 give
        // -300 / 10 + 100 = 70.
        auto fold = [r, total](double origin, double target) {
            return (origin - target) * r / total + target;
        };
        zoomXOrigin = fold(zoomXOrigin, zoomXTarget);
        zoomYOrigin = fold(zoomYOrigin, zoomYTarget);
        for (int ch = 0; ch < 3; ++ch) toneOrigin[ch] = foldInt(toneTarget[ch], toneOrigin[ch], r, t);
        if (fourCorner) {
            for (int i = 0; i < 4; ++i) {
                cornerXOrigin[i] = std::trunc(fold(cornerXOrigin[i], cornerXTarget[i]));
                cornerYOrigin[i] = std::trunc(fold(cornerYOrigin[i], cornerYTarget[i]));
            }
            const double angle = std::trunc((double(angleOrigin) - angleTarget) * r / total) + angleTarget;
            // The sum is held in a double and can leave the 32-bit range, where the cast would be
            // undefined; the clamp prevents that.
            angleOrigin = static_cast<int32_t>(std::clamp(angle, double(INT32_MIN), double(INT32_MAX)));
        } else {
            xOrigin = std::trunc(fold(xOrigin, xTarget));
            yOrigin = std::trunc(fold(yOrigin, yTarget));
            opacityOrigin = foldInt(opacityTarget, opacityOrigin, r, t);
            angleOrigin = foldInt(angleTarget, angleOrigin, r, t);
        }
    }
    anchorOrigin = anchorTarget;
    if (!fourCorner) {
        // A relative move counts from the folded origin, which is where the picture stands now,
        // not from the target of the interrupted move.
        xTarget = x + (relative ? xOrigin : 0);
        yTarget = y + (relative ? yOrigin : 0);
    } else if (relative) {
        for (int i = 0; i < 4; ++i) cornerXTarget[i] = cornerXOrigin[i] + x, cornerYTarget[i] = cornerYOrigin[i] + y;
    } else {
        // For an absolute move x and y name the new mean of the four corners, and all corners
        // shift equally, so the shape is kept. Corner x values 0, 100, 100, 0 have mean 50; x = 80
        // shifts them by 30 to 30, 130, 130, 30.
        double sumX = 0, sumY = 0;
        for (int i = 0; i < 4; ++i) sumX += cornerXOrigin[i], sumY += cornerYOrigin[i];
        const double dx = x - std::trunc(sumX * 0.25), dy = y - std::trunc(sumY * 0.25);
        for (int i = 0; i < 4; ++i) cornerXTarget[i] = cornerXOrigin[i] + dx, cornerYTarget[i] = cornerYOrigin[i] + dy;
    }
    // Must come after the folding above, which still reads the old targets.
    setMoveTargets(pattern, opacity, blend, zoomX, zoomY, angle, tone);
    // The size targets of a string picture come from measuring its text again on each move.
    if (isString) {
        int width = 0, height = 0;
        textObject.measure(&width, &height);
        widthTarget = width;
        // With 4 cells, pattern 4 passes and 5 is reported. A negative pattern is raised to 0
        // first, since the cast to size_t would turn it into a huge number.
        heightTarget = height;
    } else if (!isWindow && !cellHandles.empty() && cellHandles.size() < static_cast<size_t>(std::max(0, patternTarget))) {
        showErrorReport(true,
                        formatText(translateUiText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"),
                                   number, patternTarget, static_cast<int>(cellHandles.size())),
                        translateUiText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"),
                        currentEventLocationText());
        return;
    }
    remainingFrames = totalFrames = frames;
}

void Picture::setMoveTargets(int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX, int32_t zoomY,
                             int32_t angle, int32_t tone) {
    if (pattern != KeepPictureValue) patternTarget = pattern;
    if (opacity != KeepPictureValue) opacityTarget = opacity;
    if (blend != KeepPictureBlend) blendTarget = blend;
    // Zoom changes only as a pair: a keep value in either axis leaves both targets alone.
    if (zoomX != KeepPictureValue && zoomY != KeepPictureValue) zoomXTarget = zoomX, zoomYTarget = zoomY;
    if (angle != KeepPictureValue) angleTarget = angle;
    // Keeping the tone is tested as a flag inside the value, not by comparing the whole value as
    // above.
    if ((tone & KeepPictureTone) == 0) toneTarget = decodePictureTone(tone);
}

void Picture::erase(int32_t frames, int32_t delay, int32_t tone) {
    if (delay >= 1) {
        fileDelayed(delay, DelayErase, {frames, tone}, std::string(), 2);
        return;
    }
    // An erase already under way is not restarted or retimed by a second one.
    if (erasing) return;
    remainingFrames = totalFrames = frames;
    toneOrigin = toneTarget;
    if ((tone & KeepPictureTone) == 0) toneTarget = decodePictureTone(tone);
    erasing = true;
    // Without a fade the picture is finished at once; otherwise update() counts the frames down
    // and releases it at the end.
    if (frames < 1) {
        releaseImages();
        erased = true;
        drawHandle = 0;
        previousHandle = 0;
    }
}

void Picture::update() {
    // The header has no increment: removing an entry brings the next one to the same index, so i
    // advances only past entries that are still waiting.
    for (size_t i = 0; i < delayEntries.size();) {
        std::vector<int32_t>& entry = delayEntries[i];
        if (!entry.empty() && entry[0] >= 1) {
            // An entry that reaches 0 here runs on the next update, not on this one.
            entry[0] -= g_frameStep;
            ++i;
            continue;
        }
        // Copies: the operation may file new entries behind it.
        const std::vector<int32_t> due = entry;
        const std::vector<std::string> texts = i < delayTexts.size() ? delayTexts[i] : std::vector<std::string>();
        runQueued(*this, due, texts.empty() ? std::string() : texts[0]);
        // The second text, if there is one, is a line for the debug log, appended only in test
        // play with the debug window open.
        if (g_isTestPlay && g_debugWindowOpen && texts.size() >= 2 && !texts[1].empty()) {
            g_debugLogText += utf8ToCodePage(texts[1], gameLocaleName());
            g_debugLogText += "\r\n";
            g_debugLogChanged = 1;
        }
        // Entries and texts are matched by index, so both must be removed together or later
        // operations would get the wrong text.
        delayEntries.erase(delayEntries.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < delayTexts.size()) delayTexts.erase(delayTexts.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Comes after the queue, so a string shown by a due entry is already in place when typing and
    // effects advance.
    if (isString) textObject.advanceTyping();
    stepEffects(*this);
    restoreMovie();
    pollMovie();
    const int32_t v = remainingFrames - g_frameStep;
    if (erasing) {
        remainingFrames = v;
        if (v < 1) release();
        return;
    }
    // Stops at -1, so a picture at rest does not count down for ever.
    remainingFrames = std::max(v, -1);
}

void updateAllPictures() {
    std::vector<Picture>& pictures = g_pictureList.pictures;
    size_t runStart = 0;
    size_t runLength = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        pictures[i].update();
        // An erased picture with entries still queued must stay, because one of them may show it
        // again.
        const bool removable = pictures[i].erased && pictures[i].delayEntries.empty();
        if (removable) {
            if (runLength == 0) runStart = i;
            ++runLength;
        } else if (runLength > 0) {
            // Removes a whole run of neighbours at once. With pictures 1 and 2 removable and i at
            // 3, the survivor moves to index 1; i drops to 1 too, so the loop goes on behind it
            // and updates no picture twice.
            pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(runStart),
                           pictures.begin() + static_cast<std::ptrdiff_t>(runStart + runLength));
            i -= runLength;
            runLength = 0;
        }
    }
    // A run that reaches the end of the list has no survivor behind it to trigger the removal
    // above.
    if (runLength > 0) {
        pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(runStart),
                       pictures.begin() + static_cast<std::ptrdiff_t>(runStart + runLength));
    }
    // Removals shift the positions, so the index used for lookups by number has to be rebuilt
    // after them.
    g_pictureList.rebuildIndex();
    purgeReleasedPictureImages();
}
