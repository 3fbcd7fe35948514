// Drawing of one picture: where it stands between the origin and the target of its move, the effect
// values added to that, its placement by display origin and map anchor, the cell, blend, opacity and
// brightness, and one normal pass plus an additive pass for positive colour offsets. The draw also
// records the box and corners it occupied for the mouse test.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/main_globals.h"
#include "data/game_settings.h"
#include "map/map_state.h"
#include "picture/mask_history.h"
#include "picture/picture.h"
#include "picture/picture_shapes.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/window.h"
#include "state/game_system_state.h"

namespace {

// Angles are kept in tenths of a degree, so 1800 units make half a turn; 900 becomes about 1.5708.
constexpr double TenthDegreeToRadian = 3.1415926535 / 1800.0;

// Positions are cut to the integer below them (for coordinates above -10000). A position beyond the
// range of an int (a zoom or a move of millions of pixels) is cut to the int that stands for a value
// out of range, far off every screen.
double floorCut(double value) {
    // A cast to int cuts towards zero; adding 10000 first makes it round down for negative
    // coordinates as well: -3.5 becomes 9996.5, then 9996, then -4.
    const double shifted = value + 10000.0;
    // Casting a double outside the int range is undefined, so the range is tested first. The
    // negated test also catches NaN, for which both comparisons are false.
    if (!(shifted > INT_MIN - 1.0 && shifted < INT_MAX + 1.0)) return INT_MIN - 10000.0;
    return static_cast<int>(shifted) - 10000.0;
}

// Current value of an effect that runs from start to target over total frames.
int32_t effectNow(int32_t target, int32_t start, int32_t remaining, int32_t total) {
    // With no frames left the target holds, so a finished effect keeps its last value until its
    // fields change.
    if (remaining < 1) return target;
    // The difference is taken in 64 bits because two 32-bit values can lie further apart than an
    // int holds. With target 100, start 0 and 3 of 10 frames left: 100 - 100 * 3 / 10 = 70.
    return static_cast<int32_t>(target - (int64_t(target) - start) * remaining / std::max(1, total));
}

// a + b in wrapping 32-bit arithmetic: an effect's offset added to a value a game set as far as it likes.
int32_t wrappedSum(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++ while unsigned arithmetic wraps, hence the detour
    // through uint32_t.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A packed tone channel (R x 65536 + G x 256 + B, each 0..200).
int channelOf(int32_t packed, int channel) {
    // Channel 0 is the R byte, 1 the G byte, anything else the B byte. 0x646464 gives 100 for
    // each, which the callers turn into an offset of 0.
    return channel == 0 ? (packed >> 16) & 0xFF : channel == 1 ? (packed >> 8) & 0xFF : packed & 0xFF;
}

// The draw's working copies of the picture's moving values, with the effects applied.
struct Working {
    // Both are doubles so that lerp divides without cutting; draw keeps r at 0 or more and t at 1
    // or more, so no division by zero can occur.
    double r = 0, t = 1;  // remaining and total frames
    // A name ending in T holds the target and one ending in O the origin of the same value.
    // Effects are added to both ends, so the move keeps its course.
    double xT = 0, xO = 0, yT = 0, yO = 0;
    std::array<double, 4> cxT{}, cxO{}, cyT{}, cyO{};
    double zoomXT = 100, zoomXO = 100, zoomYT = 100, zoomYO = 100;
    int32_t angleT = 0, angleO = 0;
    int32_t opacityT = 0, opacityO = 0;
    int d[3] = {0, 0, 0};  // colour offsets
    double dx = 0, dy = 0;
    // The point and percentage of the point zoom, which draw applies after the map scroll; at z =
    // 100 the point has no influence.
    int cx = 0, cy = 0, z = 100;

    // With target 100, origin 0 and 3 of 10 frames left: 100 + (0 - 100) * 3 / 10 = 70. At r = 0
    // the result is exactly the target.
    double lerp(double target, double origin) const { return target + (origin - target) * r / t; }
    // The distance still to go is cut towards zero, not the result: target 10, origin 5, r 1, t 2
    // gives 10 + (-5 / 2 = -2) = 8, where lerp gives 7.5.
    int32_t ilerp(int32_t target, int32_t origin) const {
        return static_cast<int32_t>(target + (int64_t(origin) - target) * static_cast<int64_t>(r) /
                                                 static_cast<int64_t>(t));
    }
    // Reads the angles as they stand at the call, so the angle offset counts only once
    // applyEffects has added it.
    double theta() const { return ilerp(angleT, angleO) * TenthDegreeToRadian; }
};

// Changes only the working copy, so nothing builds up in the picture from frame to frame. The
// order matters: the pivot offset comes last because it is turned and scaled by the angle and zoom
// that the earlier steps produce. Shift, shake and point zoom are only stored here; draw applies
// them after the map scroll.
void applyEffects(const Picture& p, Working& w) {
    // 1. Colour offsets, each stage truncating its running sum.
    for (int ch = 0; ch < 3; ++ch) {
        double offset = 0;
        // Starts at full strength and fades linearly to nothing. A channel of 200 gives about 510
        // at the start and about 255 with half the frames left; a channel below 100 darkens
        // instead.
        if (p.fxFlashRemaining > 0) {
            offset = static_cast<int>(offset + (channelOf(p.fxFlashColor, ch) - 100) * 2.55 * 2 * p.fxFlashRemaining /
                                                   std::max(1, p.fxFlashTotal));
        }
        if (p.fxRiseFlashRemaining > 0) {
            const int h = p.fxRiseFlashTotal / 2;
            // A total of 0 or 1 has no half to divide by, so such a flash adds nothing.
            if (h != 0) {
                // A triangle over the flash's life: for a total of 20 the weight is 0 at 20 frames
                // left, 1 at 10 and 0 again at 0. The peak is about 255 for a channel of 200, half
                // that of the fading flash.
                const double weight = static_cast<double>(h - std::abs(p.fxRiseFlashRemaining - h)) / h;
                offset = static_cast<int>(offset + (channelOf(p.fxRiseFlashColor, ch) - 100) * 2.55 * weight);
            }
        }
        // Has no test for being active: the neutral 100 adds 0, and a finished tone change goes on
        // applying its target.
        const int v = effectNow(channelOf(p.fxToneTarget, ch), channelOf(p.fxToneStart, ch), p.fxToneRemaining,
                                p.fxToneTotal);
        offset = static_cast<int>(offset + (v - 100) * 2.55 * 2);
        if (p.fxBlinkPeriod > 0 && (p.fxBlinkMode == 0 || p.fxBlinkMode == 1)) {
            // In mode 0 the colour is full at phase 0, gone at one period and full again at two;
            // in mode 1 it falls from full to nothing over one period. Other modes add no colour.
            const int t = p.fxBlinkMode == 0 ? std::abs(p.fxBlinkPhase - p.fxBlinkPeriod) : p.fxBlinkPeriod - p.fxBlinkPhase;
            offset = static_cast<int>(offset + (channelOf(p.fxBlinkColor, ch) - 100) * 2.55 * 2 * t / p.fxBlinkPeriod);
        }
        w.d[ch] = static_cast<int>(offset);
    }
    // 2. Position offset and shake.
    w.dx = effectNow(p.fxShiftTargetX, p.fxShiftStartX, p.fxShiftRemaining, p.fxShiftTotal);
    w.dy = effectNow(p.fxShiftTargetY, p.fxShiftStartY, p.fxShiftRemaining, p.fxShiftTotal);
    if (p.fxShakeCount > 0 && p.fxShakePeriod != 0) {
        // Successive swings go to opposite sides: an odd count moves by plus the amplitude, an
        // even one by minus.
        const int sign = p.fxShakeCount % 2 == 1 ? 1 : -1;
        const int H = p.fxShakePeriod, P = p.fxShakePhase;
        // Runs from 0 out to a at phase H and back to 0 at phase 2H. With a = 8 and H = 4, phases
        // 1, 4, 6 and 8 give 2, 8, 4 and 0.
        auto swing = [&](int a) { return P < H ? P * a / H : a - a * (P - H) / H; };
        w.dx += sign * swing(p.fxShakeX);
        w.dy += sign * swing(p.fxShakeY);
    }
    // 3. Zoom about a point.
    if (p.fxFocusZoomTarget != 100 || p.fxFocusZoomStart != 100) {
        w.cx = effectNow(p.fxFocusTargetX, p.fxFocusStartX, p.fxFocusRemaining, p.fxFocusTotal);
        w.cy = effectNow(p.fxFocusTargetY, p.fxFocusStartY, p.fxFocusRemaining, p.fxFocusTotal);
        w.z = effectNow(p.fxFocusZoomTarget, p.fxFocusZoomStart, p.fxFocusRemaining, p.fxFocusTotal);
    }
    // 4. Extra zoom, 5. zoom pulse.
    if (p.fxZoomActive) {
        const double zx = effectNow(p.fxZoomTargetX, p.fxZoomStartX, p.fxZoomRemaining, p.fxZoomTotal) / 100.0;
        const double zy = effectNow(p.fxZoomTargetY, p.fxZoomStartY, p.fxZoomRemaining, p.fxZoomTotal) / 100.0;
        // The factor multiplies the picture's own zoom, so 150 percent under an extra zoom of 200
        // shows at 300.
        w.zoomXT *= zx, w.zoomXO *= zx, w.zoomYT *= zy, w.zoomYO *= zy;
    }
    if (p.fxZoomPulsePeriod != 0 && p.fxZoomPulseCounter >= 0) {
        const int F = p.fxZoomPulsePeriod;
        // Climbs from 0 to F and falls back to 0 at a counter of 2F. The pulse is added as
        // percentage points, not multiplied, and a negative counter adds none.
        const int t = F - std::abs(p.fxZoomPulseCounter - F);
        w.zoomXT += p.fxZoomPulseX * t / F, w.zoomXO += p.fxZoomPulseX * t / F;
        w.zoomYT += p.fxZoomPulseY * t / F, w.zoomYO += p.fxZoomPulseY * t / F;
    }
    // 6. Angle and opacity offsets.
    if (p.fxAngleOpacityActive) {
        const int32_t angle = effectNow(p.fxAngleTarget, p.fxAngleStart, p.fxAngleRemaining, p.fxAngleTotal);
        const int32_t opacity = effectNow(p.fxOpacityTarget, p.fxOpacityStart, p.fxOpacityRemaining, p.fxOpacityTotal);
        // The same offset goes to both ends, which shifts the value shown by that amount all
        // through a move.
        w.angleT = wrappedSum(w.angleT, angle), w.angleO = wrappedSum(w.angleO, angle);
        w.opacityT = wrappedSum(w.opacityT, opacity), w.opacityO = wrappedSum(w.opacityO, opacity);
    }
    // 7. Pivot offset.
    if (p.fxPivotActive) {
        const double px = effectNow(p.fxPivotTargetX, p.fxPivotStartX, p.fxPivotRemaining, p.fxPivotTotal);
        const double py = effectNow(p.fxPivotTargetY, p.fxPivotStartY, p.fxPivotRemaining, p.fxPivotTotal);
        const double theta = w.theta();
        const double zx = w.lerp(w.zoomXT, w.zoomXO), zy = w.lerp(w.zoomYT, w.zoomYO);
        // The pivot is given in the unzoomed, unturned picture, so it is scaled and rotated before
        // it moves the position. A pivot of (10, 0) at 200 percent and 90 degrees gives the offset
        // (0, 20).
        const double ox = std::trunc((px * zx * std::cos(theta) - py * zy * std::sin(theta)) / 100);
        const double oy = std::trunc((px * zx * std::sin(theta) + py * zy * std::cos(theta)) / 100);
        w.xT += ox, w.xO += ox, w.yT += oy, w.yO += oy;
        // Four-corner pictures are placed from their corners and not from xT and yT, so the offset
        // has to reach the corners too.
        for (int i = 0; i < 4; ++i) w.cxT[i] += ox, w.cxO[i] += ox, w.cyT[i] += oy, w.cyO[i] += oy;
    }
}

// The offset of a display-origin code for a box of w x h (doubles: the box is zoomed).
void anchorOffset(int anchor, double w, double h, double* ax, double* ay) {
    *ax = anchor == 1 || anchor == 5 || anchor == 6 ? w / 2 : anchor == 3 || anchor == 4 ? w : 0;
    *ay = anchor == 1 ? h / 2 : anchor == 2 || anchor == 4 || anchor == 6 ? h : 0;
}

int blendModeOf(int blend) {
    static constexpr int Modes[] = {platform::BlendAlpha, platform::BlendAdd, platform::BlendSubtract,
                                    platform::BlendMultiplyAlpha, platform::BlendInvert};
    // Any index outside the table draws with the alpha blend, so the lookup stays within bounds.
    return blend >= 0 && blend < 5 ? Modes[blend] : platform::BlendAlpha;
}

// Shifts a coordinate range by whole map widths to keep a picture on a looping map.
void wrapMapAxis(double position, int mapPixels, int screen, double* shift) {
    *shift = 0;
    // On a map larger than the screen the lower limit is 0; on a smaller one it drops by half the
    // spare room, for example to -80 for a 480 pixel map on a 640 pixel screen. One call shifts by
    // at most one map width.
    const int half = (screen - mapPixels) / 2;
    const double low = half < 0 ? 0 : -half;
    if (position < low) *shift = mapPixels;
    else if (position > screen) *shift = -mapPixels;
}

}  // namespace

// Fills a working copy, adds the effects, then places the picture in one of four ways: text
// origin, four corners, centre of a rotated image, or plain box. Map scroll, looping, point zoom
// and shift follow in that order. Even without doDraw it writes to the picture: the box or
// corners, the map offsets, totalFrames and, during an erase, the origins.
void Picture::draw(bool doDraw) {
    // Leaves before the records are written, so the box and corners of the last placement stay.
    if (erased || imageReleased) return;
    if (totalFrames < 1) totalFrames = 1;
    Working w;
    // An idle picture has -1 here; the floor of 0 makes every interpolation return its target.
    w.r = std::max(0, remainingFrames);
    w.t = totalFrames;
    // The frame counters of an erase drive the fade, so the origins are set to the targets first.
    // Otherwise position, zoom and angle would run through their last move again while the picture
    // fades.
    if (erasing) {
        xOrigin = xTarget, yOrigin = yTarget;
        cornerXOrigin = cornerXTarget, cornerYOrigin = cornerYTarget;
        zoomXOrigin = zoomXTarget, zoomYOrigin = zoomYTarget;
        angleOrigin = angleTarget;
    }
    // Positions are cut to whole pixels before interpolation, so a fraction in a stored target
    // does not reach the placement.
    w.xT = std::trunc(xTarget), w.xO = std::trunc(xOrigin), w.yT = std::trunc(yTarget), w.yO = std::trunc(yOrigin);
    for (int i = 0; i < 4; ++i) {
        w.cxT[i] = std::trunc(cornerXTarget[i]), w.cxO[i] = std::trunc(cornerXOrigin[i]);
        w.cyT[i] = std::trunc(cornerYTarget[i]), w.cyO[i] = std::trunc(cornerYOrigin[i]);
    }
    w.zoomXT = zoomXTarget, w.zoomXO = zoomXOrigin, w.zoomYT = zoomYTarget, w.zoomYO = zoomYOrigin;
    w.angleT = angleTarget, w.angleO = angleOrigin;
    w.opacityT = opacityTarget, w.opacityO = opacityOrigin;
    applyEffects(*this, w);

    const int s = std::max(1, g_screenScale);
    const int version = gameDataVersion();
    const double theta = w.theta();
    const bool stringPicture = isString && !isWindow;
    const bool shape = isWindow && shapeType >= 0;
    // A still angle of 0 or a whole number of turns takes the plain box path. A move from 0 to
    // 3600 counts as rotated, since the angles between its ends are not upright.
    const bool rotated = !stringPicture && !isWindow && !fourCorner && (w.angleT != w.angleO || w.angleT % 3600 != 0);
    // For a window picture the divisions hold its size in pixels, not a number of cells.
    const double cellW = isWindow ? divisionsX : widthTarget;
    const double cellH = isWindow ? divisionsY : heightTarget;
    const double cellWO = isWindow ? divisionsX : widthOrigin;
    const double cellHO = isWindow ? divisionsY : heightOrigin;
    const double wT = cellW * w.zoomXT / 100, hT = cellH * w.zoomYT / 100;
    const double wO = cellWO * w.zoomXO / 100, hO = cellHO * w.zoomYO / 100;
    double axT, ayT, axO, ayO;
    // Each end has its own anchor and its own zoomed size, so a picture whose anchor or zoom
    // changes glides between the two placements.
    anchorOffset(anchorTarget, wT, hT, &axT, &ayT);
    anchorOffset(anchorOrigin, wO, hO, &axO, &ayO);

    double left = 0, top = 0, right = 0, bottom = 0;  // boxes
    double pointX = 0, pointY = 0;                    // rotated images
    std::array<double, 4> cornerX{}, cornerY{};       // four-corner images
    double textX = 0, textY = 0;                      // string pictures, screen pixels
    // The unrotated box at the interpolated position, for the records of rotated and string pictures.
    const double plainLeft = floorCut(w.lerp(w.xT - axT, w.xO - axO));
    const double plainTop = floorCut(w.lerp(w.yT - ayT, w.yO - ayO));
    if (stringPicture) {
        const double halfW = w.lerp(wT / 2, wO / 2), halfH = w.lerp(hT / 2, hO / 2);
        // The renderer takes the text's origin, so the turned half diagonal is subtracted from the
        // box centre to make the text turn about its middle. For half sizes 50 and 10 at 90
        // degrees the origin lies 10 right of and 50 above the centre.
        textX = (w.lerp(w.xT - axT + wT / 2, w.xO - axO + wO / 2) - (halfW * std::cos(theta) - halfH * std::sin(theta))) * s;
        textY = (w.lerp(w.yT - ayT + hT / 2, w.yO - ayO + hO / 2) - (halfW * std::sin(theta) + halfH * std::cos(theta))) * s;
    } else if (fourCorner) {
        double mx = 0, my = 0;
        for (int i = 0; i < 4; ++i) {
            cornerX[i] = w.ilerp(static_cast<int32_t>(w.cxT[i]), static_cast<int32_t>(w.cxO[i]));
            cornerY[i] = w.ilerp(static_cast<int32_t>(w.cyT[i]), static_cast<int32_t>(w.cyO[i]));
            mx += cornerX[i], my += cornerY[i];
        }
        // The mean of the corners, cut to whole pixels, is the fixed point for both the rotation
        // and the zoom below.
        mx = std::trunc(mx / 4), my = std::trunc(my / 4);
        const double zx = w.lerp(w.zoomXT, w.zoomXO) / 100, zy = w.lerp(w.zoomYT, w.zoomYO) / 100;
        for (int i = 0; i < 4; ++i) {
            const double rx = std::trunc(mx + std::cos(theta) * (cornerX[i] - mx) - std::sin(theta) * (cornerY[i] - my));
            const double ry = std::trunc(my + std::cos(theta) * (cornerY[i] - my) + std::sin(theta) * (cornerX[i] - mx));
            cornerX[i] = std::trunc(mx + (rx - mx) * zx);
            cornerY[i] = std::trunc(my + (ry - my) * zy);
        }
    } else if (rotated) {
        // With these two anchors the point is the box's top right corner; the drawing step moves
        // it back by half the scaled size to reach the centre. The two places must agree.
        if (anchorTarget == 5 || anchorTarget == 6) {
            pointX = floorCut(w.lerp(w.xT - axT + wT, w.xO - axO + wO));
            pointY = floorCut(w.lerp(w.yT - ayT, w.yO - ayO));
        } else {
            pointX = floorCut(w.lerp(w.xT - axT + wT / 2, w.xO - axO + wO / 2));
            pointY = floorCut(w.lerp(w.yT - ayT + hT / 2, w.yO - ayO + hO / 2));
        }
    } else {
        left = plainLeft;
        top = plainTop;
        // Adding 0.5 before the cut rounds the right and bottom edges of a window picture to the
        // nearest pixel: 110.6 becomes 111 instead of 110. Centred windows are cut down like
        // images.
        const double pad = isWindow && anchorTarget != 1 ? 0.5 : 0.0;
        right = floorCut(left + cellW * w.lerp(w.zoomXT, w.zoomXO) / 100 + pad);
        bottom = floorCut(top + cellH * w.lerp(w.zoomYT, w.zoomYO) / 100 + pad);
        // A negative zoom puts right before left. Images and window pictures get their edges back
        // in order, while a shape keeps the order it was given.
        if (!shape) {
            if (left > right) std::swap(left, right);
            if (top > bottom) std::swap(top, bottom);
        }
    }

    // Map anchoring: the map's scroll is subtracted, and a looping map keeps the picture on screen.
    if (mapAnchored) {
        // Starts from zero on every draw, then sums up the map widths and heights by which looping
        // moved the picture.
        effectOffsetX = effectOffsetY = 0;
        const double sx = g_mapState.scrollX / 4, sy = g_mapState.scrollY / 4;
        auto shiftAll = [&](double ox, double oy) {
            left += ox, right += ox, top += oy, bottom += oy, pointX += ox, pointY += oy;
            for (int i = 0; i < 4; ++i) cornerX[i] += ox, cornerY[i] += oy;
            textX += ox * (stringPicture ? s : 0), textY += oy * (stringPicture ? s : 0);
        };
        if (stringPicture) {
            textX -= sx * s, textY -= sy * s;
        } else {
            shiftAll(-sx, -sy);
        }
        const int mapW = g_mapState.width() * g_tileSize, mapH = g_mapState.height() * g_tileSize;
        // Each pass shifts by one map size at most, so a picture up to two sizes away is brought
        // back. Four-corner pictures wait until after the point zoom, where the mean of their
        // corners is tested.
        for (int pass = 0; pass < 2 && !fourCorner; ++pass) {
            const double refX = stringPicture ? textX : rotated ? pointX : left;
            const double refY = stringPicture ? textY : rotated ? pointY : top;
            double ox = 0, oy = 0;
            if (g_mapState.loopX) wrapMapAxis(refX, mapW, g_screenWidth, &ox);
            if (g_mapState.loopY) wrapMapAxis(refY, mapH, g_screenHeight, &oy);
            effectOffsetX += static_cast<int32_t>(ox), effectOffsetY += static_cast<int32_t>(oy);
            if (stringPicture) {
                textX += ox * s, textY += oy * s;
            } else {
                shiftAll(ox, oy);
            }
        }
    }
    // Point zoom and position offset.
    auto zoomed = [&](double p, int c, double d) {
        const int64_t pi = static_cast<int64_t>(p);
        // The distance from the point grows by the zoom, and the offset is added afterwards so
        // that it is not magnified. With c = 100 and z = 200, a position of 120 becomes 140 plus
        // d.
        return std::trunc(pi + (pi - c) * (w.z - 100) / 100 + d);
    };
    if (stringPicture) {
        // Text positions are already in screen pixels, so the zoom point and offset are multiplied
        // by the screen scale; no fraction is cut.
        textX = textX + (textX - w.cx * s) * (w.z - 100) / 100.0 + s * w.dx;
        textY = textY + (textY - w.cy * s) * (w.z - 100) / 100.0 + s * w.dy;
    } else {
        left = zoomed(left, w.cx, w.dx), right = zoomed(right, w.cx, w.dx);
        top = zoomed(top, w.cy, w.dy), bottom = zoomed(bottom, w.cy, w.dy);
        pointX = zoomed(pointX, w.cx, w.dx), pointY = zoomed(pointY, w.cy, w.dy);
        for (int i = 0; i < 4; ++i) cornerX[i] = zoomed(cornerX[i], w.cx, w.dx), cornerY[i] = zoomed(cornerY[i], w.cy, w.dy);
    }
    if (fourCorner && mapAnchored) {
        for (int pass = 0; pass < 2; ++pass) {
            const double meanX = (cornerX[0] + cornerX[1] + cornerX[2] + cornerX[3]) / 4;
            const double meanY = (cornerY[0] + cornerY[1] + cornerY[2] + cornerY[3]) / 4;
            double ox = 0, oy = 0;
            if (g_mapState.loopX) wrapMapAxis(meanX, g_mapState.width() * g_tileSize, g_screenWidth, &ox);
            if (g_mapState.loopY) wrapMapAxis(meanY, g_mapState.height() * g_tileSize, g_screenHeight, &oy);
            effectOffsetX += static_cast<int32_t>(ox), effectOffsetY += static_cast<int32_t>(oy);
            for (int i = 0; i < 4; ++i) cornerX[i] += ox, cornerY[i] += oy;
        }
    }

    // Records for the mouse test.
    if (rotated || stringPicture) {
        // The unturned box placed as a plain image is: every edge cut to the integer below it.
        const double plainRight = floorCut(plainLeft + cellW * w.lerp(w.zoomXT, w.zoomXO) / 100);
        const double plainBottom = floorCut(plainTop + cellH * w.lerp(w.zoomYT, w.zoomYO) / 100);
        displayRect = {plainLeft + w.dx, plainRight + w.dx, plainTop + w.dy, plainBottom + w.dy};
    } else if (fourCorner) {
        // Stored as x, y pairs in the order top-left, top-right, bottom-left, bottom-right.
        for (int i = 0; i < 4; ++i) drawnCorners[2 * i] = cornerX[i], drawnCorners[2 * i + 1] = cornerY[i];
    } else {
        displayRect = {left, right, top, bottom};
    }

    int pattern = patternTarget;
    if (!stringPicture && !isWindow && fxAnimInterval > 0) {
        // A running pattern animation overrides the picture's own pattern. With no cells the
        // minimum is 0, and the test below ends the draw.
        pattern = std::min(static_cast<int>(cellHandles.size()), fxAnimCurrent);
    }
    // This and the following exits come after the records, so a picture that is not drawn still
    // has its current placement for the mouse test.
    if (pattern < 1) return;
    if (w.ilerp(w.opacityT, w.opacityO) < 1) return;
    if (!stringPicture && !isWindow && !fourCorner && !rotated) {
        // The box is in game pixels, so the screen size is divided by the scale. Only plain boxes
        // are tested, because the other kinds are not described by these edges.
        if (std::min(left, right) > g_screenWidth / s || std::min(top, bottom) > g_screenHeight / s ||
            std::max(left, right) < 0 || std::max(top, bottom) < -10) {
            return;
        }
    }
    if (!doDraw) return;
    // The cell, or its cut region; a picture without cells draws nothing (before any kit state changes).
    int32_t cell = drawHandle;
    int32_t cut = -1;
    if (!stringPicture && !isWindow) {
        // A pattern beyond the last cell shows the last one. Patterns count from 1, so an empty
        // cell list gives 0 and nothing is drawn.
        if (static_cast<size_t>(pattern) > cellHandles.size()) pattern = static_cast<int>(cellHandles.size());
        if (pattern < 1) return;
        cell = cellHandles[static_cast<size_t>(pattern) - 1];
        // The cut region is a temporary image made for this draw alone; it is deleted after the
        // passes, and a new exit in between would leak its handle.
        if (cutActive) cut = cell = platform::makeSubImage(cell, cutX, cutY, cutWidth, cutHeight);
    }
    if (g_maskHistory.created == 1 && drawModeFlag >= -1 && drawModeFlag <= 1) platform::setMaskUse(drawModeFlag == 1);
    if (nearestDraw == 1) platform::setBilinear(false);
    // An erase fades from the opacity the picture shows (its opacity offset included) down to 0.
    const int opacity = erasing ? static_cast<int>(w.r * w.opacityT / w.t)
                                : static_cast<int>(w.lerp(w.opacityT, w.opacityO));
    // The blend does not interpolate: the target's blend applies from the first frame of a move.
    platform::setBlendMode(blendModeOf(blendTarget), opacity);
    lastDrawnOpacity = opacity;
    int bright[3];
    for (int ch = 0; ch < 3; ++ch) {
        // 255 is the unchanged brightness, so this pass can only darken: an offset of -55 gives
        // 200, while +60 stays at 255 and is left to the additive pass.
        const int v = std::min(255, static_cast<int>(w.lerp(toneTarget[ch], toneOrigin[ch])) + 255 + w.d[ch]);
        int f = 255;
        // From data version 306 on, pictures with a negative number are also darkened by the
        // current screen tone: a tone of -55 scales the channel by 200 / 255. Positive tones leave
        // them alone.
        if (number < 0 && version >= 306 && g_gameSystemState.toneCurrent[ch] <= 0) f = 255 + g_gameSystemState.toneCurrent[ch];
        bright[ch] = v * f / 255;
    }
    platform::setBrightness(bright[0], bright[1], bright[2]);

    for (int pass = 0; pass < 2; ++pass) {
        if (stringPicture) {
            textObject.originX = static_cast<float>(textX);
            textObject.originY = static_cast<float>(textY);
            // An erasing text keeps the zoom it showed, extra zoom and zoom pulse included.
            const double zx = erasing ? w.zoomXT : w.lerp(w.zoomXT, w.zoomXO);
            const double zy = erasing ? w.zoomYT : w.lerp(w.zoomYT, w.zoomYO);
            textObject.render(zx / 100 * w.z / 100, zy / 100 * w.z / 100, true, theta);
        } else if (isWindow) {
            drawWindowOrShape(*this, left, top, right, bottom, theta);
        } else if (fourCorner) {
            // Corners are stored row by row, but the quad is passed going round its outline, so
            // bottom-right comes before bottom-left. Swapping them would cross the image over
            // itself.
            platform::drawImageQuad(cornerX[0] * s, cornerY[0] * s, cornerX[1] * s, cornerY[1] * s, cornerX[3] * s,
                                    cornerY[3] * s, cornerX[2] * s, cornerY[2] * s, cell, true);
        } else if (rotated) {
            if (version >= 230) {
                double scaleX = w.lerp(w.zoomXT, w.zoomXO) * 0.01 * s * w.z / 100;
                double scaleY = w.lerp(w.zoomYT, w.zoomYO) * 0.01 * s * w.z / 100;
                int x = static_cast<int>(pointX * s), y = static_cast<int>(pointY * s);
                if (anchorTarget == 5 || anchorTarget == 6) {
                    x += static_cast<int>(-widthTarget * scaleX * 0.5);
                    y += static_cast<int>(heightTarget * scaleY * 0.5);
                }
                platform::drawImageRotated(x, y, widthTarget / 2, heightTarget / 2, scaleX, scaleY, theta, cell, true);
            } else {
                // Older data has a single scale for both axes: the horizontal zoom, unless that is
                // exactly 100, in which case the vertical one. (200, 150) gives 200 and (100, 150)
                // gives 150.
                auto u = [](double zx, double zy) { return zx == 100.0 ? zy : zx; };
                const double scale = w.lerp(u(w.zoomXT, w.zoomYT), u(w.zoomXO, w.zoomYO)) * 0.01 * s * w.z / 100;
                platform::drawImageRotatedCentre(pointX * s, pointY * s, scale, theta, cell, true);
            }
        } else {
            platform::drawImageStretched(static_cast<int>(left * s), static_cast<int>(top * s),
                                         static_cast<int>(right * s), static_cast<int>(bottom * s), cell, true);
        }
        if (pass == 1) break;
        bool positive = false;
        // Both ends of the move are tested, so the additive pass may run while the current offset
        // is still 0 or less; the channel is then held at 0 and adds nothing.
        for (int ch = 0; ch < 3; ++ch) positive = positive || toneTarget[ch] + w.d[ch] > 0 || toneOrigin[ch] + w.d[ch] > 0;
        if (!positive) break;
        for (int ch = 0; ch < 3; ++ch) bright[ch] = std::max(0, static_cast<int>(w.lerp(toneTarget[ch], toneOrigin[ch])) + w.d[ch]);
        platform::setBrightness(bright[0], bright[1], bright[2]);
        // The second pass repeats the same geometry at the same opacity, adding light whatever the
        // picture's own blend is.
        platform::setBlendMode(platform::BlendAdd, opacity);
    }
    if (cut > 0) platform::deleteImage(cut);
    platform::setBlendMode(platform::BlendNone, 255);
    platform::setBrightness(255, 255, 255);
    // Undoes the nearest sampling set before the passes, so that it does not carry over to what is
    // drawn next.
    if (nearestDraw == 1) platform::setBilinear(platform::isSmoothScaling());
}
