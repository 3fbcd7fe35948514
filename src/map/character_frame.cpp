// The per-frame update of a character (moving toward the rest position, animation, flash, blink,
// shake, fade), its graphics setters and the pixel slide with the camera follow.
#include <algorithm>
#include <cstdlib>

#include "base/main_globals.h"
#include "map/game_character.h"
#include "map/map_state.h"
#include "map/map_units.h"
#include "state/game_system_state.h"

namespace {

// One axis of the shake offset: rises from 0 to the amplitude and falls back within a half swing.
int32_t shakeOffset(int64_t amplitude, int64_t timer, int64_t period, int32_t count) {
    // The timer counts down from twice the period to 0. With amplitude 8 and period 4, the timers
    // 8, 6, 4, 2 and 0 give 0, 4, 8, 4 and 0.
    const int64_t value = timer >= period ? amplitude - (timer - period) * amplitude / period
                                          : timer * amplitude / period;
    // The count drops by one after a half swing, so its parity sends successive half swings to
    // opposite sides.
    return clampToInt32(count % 2 != 0 ? value : -value);
}

}  // namespace

// Runs in a fixed order: position, effects, pattern, route, then the motion history. Position and
// pattern timing scale with g_frameStep, while flash, blink, shake and fade advance by one per
// call whatever the frame step is.
void Game_Character::updateFrame() {
    const int32_t s = g_frameStep;
    animationInterval(0);  // the five-pattern change of the table, made once
    if (jumpTime > 0) {
        jumpTime = std::max(0, jumpTime - s);
        const int64_t t = jumpTime;
        // Covers 1/(t+1) of the distance left, so t = 0 lands exactly on the rest position. From 0
        // to 256 with jumpTime 2 and a frame step of 1 it draws 128, then 256.
        drawX = clampToInt32((int64_t{drawX} * t + restX()) / (t + 1));
        drawY = clampToInt32((int64_t{drawY} * t + restY()) / (t + 1));
    } else if (isMoving() || sliding) {
        updateMove();
    } else {
        if (alwaysAnimate == 1 && walkAnim)
            animTimer += s;
        else if (stepAnim)
            animTimer += 0.75 * s;
        else if (pattern != restPattern)
            animTimer += s;
        idleTime = clampToInt32(int64_t{idleTime} + s);
    }
    if (flashRemaining > 0) --flashRemaining;
    if (blinkPeriod > 0) {
        // Mode 0 spreads the phase over two periods, other modes over one: with period 30 it wraps
        // to 0 after 59 or after 29.
        const int64_t cycle = blinkMode == 0 ? 2 * int64_t{blinkPeriod} : blinkPeriod;
        blinkPhase = static_cast<int32_t>(wrapMod(int64_t{blinkPhase} + 1, cycle));
    }
    if (shakeCount <= 0) {
        // A shake that has run out must clear its last offset, or the character would stay
        // displaced.
        displayOffsetX = displayOffsetY = 0;
    } else {
        // A period below 1 counts as 1: the offset divides by it.
        const int64_t p = std::max(1, shakePeriod);
        displayOffsetX = shakeOffset(shakeX, shakeTimer, p, shakeCount);
        displayOffsetY = shakeOffset(shakeY, shakeTimer, p, shakeCount);
        --shakeTimer;
        if (shakeTimer <= 0) {
            // From 100000 on the count does not run out: 100000 becomes 100001, the next half
            // swing brings it back, and the parity still alternates.
            if (shakeCount >= 100000 && shakeCount % 2 == 0) shakeCount += 2;
            --shakeCount;
            shakeTimer = clampToInt32(2 * p);
        }
    }
    if (fadeRemaining > 0) --fadeRemaining;
    // The comparison is strict: with interval 16 and a frame step of 1 the pattern changes when
    // the timer reaches 17.
    if (animTimer > animationInterval(animSpeed)) {
        // idleTime has to exceed one frame step, so a character that goes on right after reaching
        // a cell keeps its walking patterns instead of dropping to the rest pattern between cells.
        if (!stepAnim && idleTime > s && alwaysAnimate == 0) {
            pattern = restPattern;
            animStep = 0;
        } else {
            const int32_t n = gameSettingByte(7);
            // A plain cycle through n patterns; the test n > 0 keeps the remainder from dividing
            // by zero.
            if (gameSettingByte(34) != 0 && n > 0) {
                animStep = static_cast<int16_t>((animStep + 1) % n);
                pattern = static_cast<int16_t>(wrapMod(patternBase + animStep, n));
            } else if (n == 3) {
                // Four steps swing around the base: with base 1 the patterns are 1, 2, 1, 0.
                animStep = static_cast<int16_t>(wrapMod(animStep + 1, 4));
                pattern = static_cast<int16_t>(animStep <= 1 ? patternBase + animStep : patternBase - animStep + 2);
            } else if (n == 5) {
                // Eight steps swing around the base: with base 2 the patterns are 2, 3, 4, 3, 2,
                // 1, 0, 1.
                animStep = static_cast<int16_t>(wrapMod(animStep + 1, 8));
                pattern = static_cast<int16_t>(animStep <= 4 ? patternBase + 2 - std::abs(2 - animStep)
                                                             : patternBase - 2 + std::abs(6 - animStep));
            }
        }
        animTimer = 0;
    }
    // A running wait holds back the forced route. The player's own forced route is not run from
    // here.
    if (routeWait > 0)
        routeWait -= s;
    else if (!isPlayer && routeForced)
        runMoveRoute();
    // The older values are shifted before the newer ones are overwritten; in the other order both
    // would hold the same frame.
    wasMoving2 = wasMoving;
    wasMoving = moving;
    prevSlideX2 = prevSlideX;
    prevSlideY2 = prevSlideY;
    prevSlideX = slideX;
    prevSlideY = slideY;
}

// Brings the drawing position toward the rest position by a speed in quarter pixels, clamped so
// that it cannot overshoot. While the other axis is still off its rest value, the speed is cut to
// a percentage: 16 at 70 percent gives 11.
void Game_Character::updateMove() {
    const int64_t v = int64_t{movementSpeed(isPlayer || isFollower, moveSpeed)} * g_frameStep;
    const int64_t pctH = g_gameSystemState.sysValue129, pctV = g_gameSystemState.sysValue130;
    const int64_t rx = restX(), ry = restY();
    // At least 1, so that a small percentage cannot stop the character short of its goal.
    const int64_t slowH = std::max<int64_t>(1, v * pctH / 100), slowV = std::max<int64_t>(1, v * pctV / 100);
    // The order counts: a downward move is made before the horizontal one and an upward move after
    // it, and each test sees what the earlier moves of this frame have already reached.
    if (ry > drawY) drawY = static_cast<int32_t>(std::min(drawY + (drawX == rx ? v : slowV), ry));
    if (rx < drawX) drawX = static_cast<int32_t>(std::max(drawX - (drawY == ry ? v : slowH), rx));
    if (rx > drawX) drawX = static_cast<int32_t>(std::min(drawX + (drawY == ry ? v : slowH), rx));
    if (ry < drawY) drawY = static_cast<int32_t>(std::max(drawY - (drawX == rx ? v : slowV), ry));
    const int64_t cell = 2 * int64_t{g_tileSize};
    if (drawX - 4 * int64_t{subOffsetX} > cell * cellX && drawY - 4 * int64_t{subOffsetY} == cell * cellY)
        diagonalFallbackOnce = 0;
    // The arrival frame already counts as idle, so one more idle frame of the same step is enough
    // for updateFrame to allow the rest pattern.
    if (drawX == rx && drawY == ry) idleTime = clampToInt32(int64_t{idleTime} + g_frameStep);
    if (walkAnim)
        animTimer += g_frameStep;
    else if (stepAnim)
        animTimer += 0.75 * g_frameStep;
}

// Derives chipKind from the name, with the later test winning. "treeT.png" gives 1, "heroTX.png"
// 2, "dragon$.png" -1 and other names 0. The marks match anywhere in the name, but mixed case such
// as ".Png" does not.
void Game_Character::setGraphic(const std::string& name) {
    graphicName = name;
    chipKind = 0;
    auto has = [&](const char* a, const char* b) {
        return name.find(a) != std::string::npos || name.find(b) != std::string::npos;
    };
    if (has("T.png", "T.PNG")) chipKind = 1;
    if (has("TX.png", "TX.PNG")) chipKind = 2;
    if (has("$.png", "$.PNG")) chipKind = -1;
}

// Layers outside 1 to 5 are clamped, skipped layers are filled with empty names, and empty names
// at the end are dropped. With "a", "", "b", clearing layer 3 leaves just "a".
void Game_Character::setOverlayGraphic(const std::string& name, int32_t layer) {
    layer = std::clamp(layer, 1, 5);
    if (overlayNames.size() < static_cast<std::size_t>(layer)) overlayNames.resize(static_cast<std::size_t>(layer));
    overlayNames[static_cast<std::size_t>(layer - 1)] = name;
    overlayChanged = 1;
    while (!overlayNames.empty() && overlayNames.back().empty()) overlayNames.pop_back();
}

// Moves one axis by delta pixels. The cell and its offset (0 to half - 1) change together with the
// drawing position, four quarter pixels to a pixel, so the slide leaves no distance for updateMove
// to catch up.
void Game_Character::slideAxis(bool horizontal, int32_t delta) {
    const int32_t half = g_tileSize / 2;
    if (half <= 0) return;
    int32_t& cell = horizontal ? cellX : cellY;
    int32_t& offset = horizontal ? subOffsetX : subOffsetY;
    int32_t& draw = horizontal ? drawX : drawY;
    const int32_t forward = horizontal ? 6 : 2, backward = horizontal ? 4 : 8;
    const int32_t side = horizontal ? subOffsetY : subOffsetX;
    int64_t d = delta;
    // A slide crosses at most a few laps of the map: a huge distance on a looping map cannot spin.
    const int64_t span = 2 * int64_t{horizontal ? g_mapState.width() : g_mapState.height()};
    int64_t crossingsLeft = 2 * span + 2;
    // With an offset on the other axis the character also reaches into the next row or column, so
    // the cell being entered must be open toward that side too.
    auto sideBlocked = [&](int64_t step) {
        if (side < 1) return false;
        const int32_t nx = horizontal ? static_cast<int32_t>(cellX + step) : cellX;
        const int32_t ny = horizontal ? cellY : static_cast<int32_t>(cellY + step);
        return !isPassable(nx, ny, horizontal ? 2 : 6);
    };
    while (d != 0) {
        if (d > 0) {
            // Blocked ahead: even the present offset reaches into the blocked cell, so it is taken
            // back and the rest of the distance is dropped.
            if (!isPassable(cellX, cellY, forward) || sideBlocked(1)) {
                draw = clampToInt32(draw - 4 * int64_t{offset});
                offset = 0;
                return;
            }
            if (offset + d < half || crossingsLeft <= 0) {
                const int64_t take = std::min<int64_t>(d, half - 1 - int64_t{offset});
                offset = static_cast<int32_t>(offset + take);
                draw = clampToInt32(draw + 4 * take);
                return;
            }
            // Crossing adds a whole half tile and leaves the offset alone, so d may turn negative.
            // With half 16, offset 10 and d 10, the cell rises by one, d becomes -6 and the next
            // round ends at offset 4.
            cell = clampToInt32(int64_t{cell} + 1);
            slideCrossed = 1;
            draw = clampToInt32(draw + 4 * int64_t{half});
            d -= half;
        } else {
            if (!isPassable(cellX, cellY, backward) || sideBlocked(-1)) {
                // Blocked behind: the character may still go back to the start of its own cell.
                // Offset 3 with d -5 moves by 3 and drops the other 2.
                const int64_t c = std::max<int64_t>(d, -int64_t{offset});
                draw = clampToInt32(draw + 4 * c);
                offset = static_cast<int32_t>(offset + c);
                return;
            }
            if (offset + d >= 0 || crossingsLeft <= 0) {
                const int64_t take = std::max<int64_t>(d, -int64_t{offset});
                offset = static_cast<int32_t>(offset + take);
                draw = clampToInt32(draw + 4 * take);
                return;
            }
            cell = clampToInt32(int64_t{cell} - 1);
            slideCrossed = 1;
            draw = clampToInt32(draw - 4 * int64_t{half});
            d += half;
        }
        --crossingsLeft;
    }
}

// slideTotalX and slideTotalY add up the requested distance, slideX and slideY the distance really
// covered, which is shorter at an obstacle. The horizontal part goes first, so the vertical tests
// start from the new column.
void Game_Character::slideBy(int32_t dx, int32_t dy) {
    slideTotalX = clampToInt32(int64_t{slideTotalX} + dx);
    slideTotalY = clampToInt32(int64_t{slideTotalY} + dy);
    const int32_t keptLength = stepLength;
    // The passability tests must look one cell ahead during a slide, even where a normal step
    // covers two; the kept length is put back below.
    stepLength = 1;
    const int32_t oldX = drawX, oldY = drawY;
    if (dx != 0) {
        sliding = 1;
        slideAxis(true, dx);
    }
    if (dy != 0) {
        sliding = 1;
        slideAxis(false, dy);
    }
    slideX = clampToInt32(slideX + (int64_t{drawX} - oldX) / 4);
    slideY = clampToInt32(slideY + (int64_t{drawY} - oldY) / 4);
    stepLength = keptLength;
    if (isPlayer && g_gameSystemState.scrollSwitch == 0) followWithCamera(oldX, oldY);
}

// Scrolls by the distance the player moved, and just when the player is past the screen centre in
// the direction of motion. With screen height 480, tile 32 and no camera offset, a downward slide
// scrolls from sy above 224.
void Game_Character::followWithCamera(int32_t oldDrawX, int32_t oldDrawY) {
    Game_MapState& map = g_mapState;
    const int64_t t = g_tileSize, sw = gameScreenWidth(), sh = gameScreenHeight();
    const int64_t mx = g_gameSystemState.cameraOffset[0], my = g_gameSystemState.cameraOffset[1];
    const int64_t stripX = int64_t{map.width()} * t, stripY = int64_t{map.height()} * t;
    int64_t sx = drawX / 4 - map.scrollX / 4, sy = drawY / 4 - map.scrollY / 4;
    // Rounds up to the number of whole map widths needed: with a strip of 640, -10 becomes 630.
    if (map.loopX && stripX > 0 && sx < 0) sx += ((-sx + stripX - 1) / stripX) * stripX;
    if (map.loopY && stripY > 0 && sy < 0) sy += ((-sy + stripY - 1) / stripY) * stripY;
    const int64_t changeX = int64_t{drawX} - oldDrawX, changeY = int64_t{drawY} - oldDrawY;
    int64_t scrollX = map.scrollX, scrollY = map.scrollY;
    if (changeY > 0 && 4 * sy > 2 * (2 * my - t + sh)) {
        scrollY += changeY;
        // Stops at the map's edge; a map smaller than the screen gets 0 as its upper limit.
        if (!map.loopY) scrollY = std::clamp<int64_t>(scrollY, 0, std::max<int64_t>(0, 4 * (stripY - sh)));
    }
    if (changeX < 0 && 4 * sx < 2 * (sw + 2 * mx - t)) {
        scrollX += changeX;
        scrollX = map.loopX ? wrapMod(scrollX, 4 * stripX) : std::max<int64_t>(0, scrollX);
    }
    if (changeX > 0 && 4 * sx > 2 * (2 * mx - t + sw)) {
        scrollX += changeX;
        if (!map.loopX) scrollX = std::clamp<int64_t>(scrollX, 0, std::max<int64_t>(0, 4 * (stripX - sw)));
    }
    if (changeY < 0 && 4 * sy < 2 * (sh + 2 * my - t)) {
        scrollY += changeY;
        scrollY = map.loopY ? wrapMod(scrollY, 4 * stripY) : std::max<int64_t>(0, scrollY);
    }
    map.scrollX = clampToInt32(scrollX);
    map.scrollY = clampToInt32(scrollY);
}
