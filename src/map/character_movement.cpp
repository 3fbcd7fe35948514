// Movement of a character: the passability test, steps, random and targeted steps, jumps and turns.
// The per-frame update, the graphics setters and the pixel slide are in character_frame.cpp.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/game_random.h"
#include "base/main_globals.h"
#include "map/game_character.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "map/map_units.h"
#include "state/game_state_links.h"

namespace {

// Horizontal overlap: a character covers its cell and the one to its right.
bool overlapsColumn(int64_t otherX, int64_t tx, int64_t span) {
    // Columns wrap around the map: with span 40, a target column of 39 meets characters at 38, 39
    // and 0.
    const int64_t ox = wrapMod(otherX, span);
    return ox == wrapMod(tx - 1, span) || ox == wrapMod(tx, span) || ox == wrapMod(tx + 1, span);
}

int32_t movementDirections() {
    return gameSettingByte(2);
}

// Directions follow the numeric keypad: 2 with 4 gives 1, 8 with 6 gives 9.
int32_t combine(int32_t vertical, int32_t horizontal) {
    if (vertical == 2) return horizontal == 4 ? 1 : 3;
    return horizontal == 4 ? 7 : 9;
}

}  // namespace

bool Game_Character::isPassable(int32_t x, int32_t y, int32_t d) {
    return isPassablePass(x, y, d, true);
}

// Tests in turn the map bounds, the tiles, the events, the player and, for a tall character, the
// second row. x and y are the starting cell; a direction of 0 adds no distance, so the place
// itself is tested, as jump does.
bool Game_Character::isPassablePass(int32_t x, int32_t y, int32_t d, bool firstPass) {
    const Game_MapState& map = g_mapState;
    const int64_t L = stepLength;
    int64_t tx = x, ty = y;
    if (d == 3 || d == 6 || d == 9) tx += L;
    if (d == 1 || d == 4 || d == 7) tx -= L;
    if (d == 1 || d == 2 || d == 3) ty += L;
    if (d == 7 || d == 8 || d == 9) ty -= L;
    const bool secondRow = tall && stepLength == 1;
    const int64_t g = secondRow ? 1 : 0;
    // At least 1, because the span is a divisor in wrapMod and an empty map would make it 0.
    const int64_t spanX = std::max<int64_t>(1, 2 * int64_t{map.width()});
    const int64_t spanY = std::max<int64_t>(1, 2 * int64_t{map.height()});
    if (!map.loopX) {
        // The last column is refused because a character also covers the column to its right:
        // width 20 has 40 columns and allows targets 0 to 38.
        if (tx < 0 || tx >= spanX - 1) return false;
    } else {
        tx = wrapMod(tx, spanX);
    }
    if (!map.loopY) {
        if (ty + g < 0 || ty + g >= spanY) return false;
    } else {
        ty = wrapMod(ty, spanY);
    }
    // Comes after the bounds test, so a character that passes through everything still cannot
    // leave a map that does not loop.
    if (passThrough) return true;

    if (!map.canPassTile(x, y, d, stepLength)) return false;
    // The target is asked about the opposite direction: a step to the right (6) tests the target
    // with 4.
    if (!map.canPassTile(static_cast<int32_t>(tx), static_cast<int32_t>(ty), 10 - d, stepLength)) return false;

    const bool party = isPlayer || isFollower;
    for (const Game_Event& e : map.events) {
        if (e.id == id || e.passThrough) continue;
        if (!overlapsColumn(e.cellX, tx, spanX)) continue;
        const int64_t ey = wrapMod(e.cellY, spanY);
        // A tall event covers its own row and the one above, so it also blocks a target one row
        // higher.
        const bool rows = ey == wrapMod(ty, spanY) || (e.tall && ey == wrapMod(ty + 1, spanY));
        if (!rows) continue;
        // The player and followers walk over events without a graphic; for other events these
        // still block.
        if (party && !e.hasGraphic()) continue;
        return false;
    }

    // The player blocks other characters, unless the player passes through things or the moving
    // character has no graphic.
    if (!isPlayer) {
        const Game_Player& p = g_player;
        if (!p.passThrough && overlapsColumn(p.cellX, tx, spanX)) {
            const int64_t py = wrapMod(p.cellY, spanY);
            const bool rows = py == wrapMod(ty, spanY) || (p.tall && wrapMod(int64_t{p.cellY} - 1, spanY) == wrapMod(ty, spanY));
            if (rows && hasGraphic()) return false;
        }
    }

    // Repeats the test one row higher; firstPass false ends the recursion after this one extra
    // row.
    if (secondRow && firstPass) return isPassablePass(x, y - 1, d, false);
    return true;
}

// Tests a single cell against the area events cover: an event at column 10 takes columns 10 and
// 11, and a tall one also the row above. Events that can be passed through or have no graphic are
// ignored, and the player is not considered.
bool isCellFreeOfEvents(int32_t x, int32_t y) {
    const Game_MapState& map = g_mapState;
    const int64_t spanX = std::max<int64_t>(1, 2 * int64_t{map.width()});
    const int64_t spanY = std::max<int64_t>(1, 2 * int64_t{map.height()});
    const int64_t cx = wrapMod(x, spanX), cy = wrapMod(y, spanY);
    for (const Game_Event& e : map.events) {
        if (e.passThrough || !e.hasGraphic()) continue;
        const int64_t ex = wrapMod(e.cellX, spanX), ey = wrapMod(e.cellY, spanY);
        const bool column = ex == cx || ex == wrapMod(cx - 1, spanX);
        const bool row = ey == cy || (e.tall && ey == wrapMod(cy + 1, spanY));
        if (column && row) return false;
    }
    return true;
}

// Resets idleTime even when the direction stays the same; a fixed direction leaves both untouched.
void Game_Character::turnTo(int32_t d) {
    if (directionFix) return;
    direction = static_cast<int16_t>(d);
    idleTime = 0;
}

// Without diagonal pictures one of the two parts is chosen: the horizontal one if the character
// faces directly against it, otherwise the vertical one. For direction 9, facing 4 turns to 6 and
// any other facing to 8.
void Game_Character::faceDiagonal(int32_t d) {
    if (directionFix) return;
    const int32_t v = d <= 3 ? 2 : 8;
    const int32_t h = (d == 1 || d == 7) ? 4 : 6;
    if (eightDirChip)
        turnTo(d);
    else
        turnTo(direction == (h == 4 ? 6 : 4) ? h : v);
}

void Game_Character::recordStep(int32_t d) {
    if (!isPlayer) return;
    if (auto* player = dynamic_cast<Game_Player*>(this)) player->recordStep(d);
}

// Changes just the cell. The drawing position stays behind, and that gap is what isMoving reports
// and updateMove closes.
void Game_Character::moveAlong(int32_t d) {
    const int64_t L = stepLength;
    if (d == 2) cellY = clampToInt32(cellY + L);
    if (d == 8) cellY = clampToInt32(cellY - L);
    if (d == 6) cellX = clampToInt32(cellX + L);
    if (d == 4) cellX = clampToInt32(cellX - L);
}

// With turnFirst the character faces an obstacle even when the step fails; without it, the turn is
// made after the passability test.
void Game_Character::straightStep(int32_t d, bool turnFirst) {
    if (turnFirst) turnTo(d);
    if (!isPassable(cellX, cellY, d)) {
        // Offsets point right and down, so a blocked step left or up can still use up the pixels
        // to the start of the cell.
        if (d == 4) subOffsetX = 0;
        if (d == 8) subOffsetY = 0;
        return;
    }
    turnTo(d);
    moveAlong(d);
    idleTime = 0;
    recordStep(d);
    lastStepDirection = d;
    // The offset now reaches into the cell after the new one; if that cell is blocked, the offset
    // has to go.
    if (d == 2 && subOffsetY >= 1 && !isPassable(cellX, cellY, 2)) subOffsetY = 0;
    if (d == 6 && subOffsetX >= 1 && !isPassable(cellX, cellY, 6)) subOffsetX = 0;
}

void Game_Character::stepDown(bool turnFirst) {
    straightStep(2, turnFirst);
}
void Game_Character::stepLeft(bool turnFirst) {
    straightStep(4, turnFirst);
}
void Game_Character::stepRight(bool turnFirst) {
    straightStep(6, turnFirst);
}
void Game_Character::stepUp(bool turnFirst) {
    straightStep(8, turnFirst);
}

// Tries the full diagonal and, where a fallback flag allows it, a step along one axis. If neither
// is possible, cells and offsets stay as they were.
void Game_Character::diagonalStep(int32_t d, bool turnFirst) {
    const int32_t v = d <= 3 ? 2 : 8;
    const int32_t h = (d == 1 || d == 7) ? 4 : 6;
    const int64_t L = stepLength;
    const int64_t vy = v == 2 ? 1 : -1, hx = h == 6 ? 1 : -1;
    const int32_t x = cellX, y = cellY;
    if (turnFirst && !directionFix) {
        faceDiagonal(d);
        idleTime = 0;
    }
    enum { None, Full, AlongH, AlongV } kind = None;
    // Both ways around the corner must be open, vertical first and horizontal first, so a diagonal
    // step cannot cut past a blocked corner.
    if (isPassable(x, y, v) && isPassable(x, clampToInt32(y + vy * L), h) && isPassable(x, y, h) &&
        isPassable(clampToInt32(x + hx * L), y, v)) {
        lastStepDirection = d;
        faceDiagonal(d);
        cellX = clampToInt32(x + hx * L);
        cellY = clampToInt32(y + vy * L);
        idleTime = 0;
        recordStep(d);
        kind = Full;
    } else if (diagonalFallback || diagonalFallbackOnce) {
        int32_t axis = 0;
        // Prefers the vertical part unless the last step already went that way, which gives a
        // zigzag: for direction 9 with both axes open, steps 8 and 6 alternate.
        if (lastStepDirection != v && isPassable(x, y, v))
            axis = v;
        else if (isPassable(x, y, h))
            axis = h;
        else if (isPassable(x, y, v))
            axis = v;
        if (axis != 0) {
            lastStepDirection = axis;
            // Faces the wished diagonal and not the axis actually taken.
            faceDiagonal(d);
            moveAlong(axis);
            idleTime = 0;
            recordStep(axis);
            kind = axis == h ? AlongH : AlongV;
        }
    }
    if (kind == None) return;
    auto checkX = [this] {
        if (subOffsetX >= 1 && !isPassable(cellX, cellY, 6)) subOffsetX = 0;
    };
    auto checkY = [this] {
        if (subOffsetY >= 1 && !isPassable(cellX, cellY, 2)) subOffsetY = 0;
    };
    // After a full step, just a rightward or downward part can push an offset into a blocked cell,
    // so 7 needs no check. A fallback step clears the offset on the axis it did not take, except
    // for direction 3, which checks the axis it moved along.
    switch (d) {
        case 1:
            if (kind == Full) checkY();
            if (kind == AlongH) subOffsetY = 0;
            if (kind == AlongV) subOffsetX = 0, checkY();
            break;
        case 3:
            if (kind == Full) checkX(), checkY();
            if (kind == AlongH) checkX();
            if (kind == AlongV) checkY();
            break;
        case 7:
            if (kind == AlongH) subOffsetY = 0;
            if (kind == AlongV) subOffsetX = 0;
            break;
        case 9:
            if (kind == Full) checkX();
            if (kind == AlongH) subOffsetY = 0, checkX();
            if (kind == AlongV) subOffsetX = 0;
            break;
        default:
            break;
    }
}

void Game_Character::stepDownLeft(bool turnFirst) {
    diagonalStep(1, turnFirst);
}
void Game_Character::stepDownRight(bool turnFirst) {
    diagonalStep(3, turnFirst);
}
void Game_Character::stepUpLeft(bool turnFirst) {
    diagonalStep(7, turnFirst);
}
void Game_Character::stepUpRight(bool turnFirst) {
    diagonalStep(9, turnFirst);
}

// Does nothing here. stepInDirection calls it ahead of the passability test, while stepDown and
// its siblings bypass it.
void Game_Character::beforeStep(int32_t) {}

// Directions outside 1 to 9, and 5, make no step.
void Game_Character::stepInDirection(int32_t d, bool turnFirst) {
    if (d >= 1 && d <= 9 && d != 5) beforeStep(d);
    switch (d) {
        case 2:
        case 4:
        case 6:
        case 8:
            straightStep(d, turnFirst);
            break;
        case 1:
        case 3:
        case 7:
        case 9:
            diagonalStep(d, turnFirst);
            break;
        default:
            break;
    }
}

void Game_Character::stepRandom() {
    // The straight directions must stay in front: the mask 3 picks from the first four entries,
    // the mask 7 from all eight.
    static const int32_t kEight[8] = {2, 4, 6, 8, 1, 3, 7, 9};
    const int32_t directions = movementDirections();
    if (directions == 8)
        stepInDirection(kEight[gameRandom(0) & 7], false);
    else if (directions == 4)
        stepInDirection(kEight[gameRandom(0) & 3], false);
}

void Game_Character::stepTowardCell(int32_t targetX, int32_t targetY) {
    const Game_MapState& map = g_mapState;
    // Own position minus target, so a positive dx means the target lies to the left and a positive
    // dy that it lies above.
    const int64_t dx = loopDistance(int64_t{cellX} - targetX, map.loopX, 2 * int64_t{map.width()});
    const int64_t dy = loopDistance(int64_t{cellY} - targetY, map.loopY, 2 * int64_t{map.height()});
    const int32_t h = dx > 0 ? 4 : 6, v = dy > 0 ? 8 : 2;
    if (movementDirections() == 8) {
        // Lets a blocked diagonal turn into a straight step, even if the character has no
        // permanent fallback.
        diagonalFallbackOnce = 1;
        if (dx != 0 && dy != 0)
            stepInDirection(combine(v, h), true);
        else if (dx != 0)
            stepInDirection(h, true);
        else if (dy != 0)
            stepInDirection(v, true);
        return;
    }
    stepFourWays(dx, dy, h, v);
}

// Tries the longer axis first and the other one if nothing moved; equal distances are decided at
// random. A blocked step that merely gave up a sub offset also counts as moving, since it changes
// the rest position, and prevents the second try.
void Game_Character::stepFourWays(int64_t dx, int64_t dy, int32_t h, int32_t v) {
    int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    if (ax == ay) {
        if (gameRandom(0) & 1)
            ++ay;
        else
            ++ax;
    }
    if (ax > ay) {
        stepInDirection(h, true);
        if (!isMoving() && dy != 0) stepInDirection(v, true);
    } else {
        stepInDirection(v, true);
        if (!isMoving() && dx != 0) stepInDirection(h, true);
    }
}

void Game_Character::stepTowardPlayer() {
    stepTowardCell(g_player.cellX, g_player.cellY);
}

void Game_Character::stepTowardTarget(bool byCharacter, int32_t a, int32_t b) {
    if (!byCharacter) {
        // a and b are tiles here, and a tile is two cells wide and high.
        stepTowardCell(clampToInt32(2 * int64_t{a}), clampToInt32(2 * int64_t{b}));
        return;
    }
    if (g_mapState.events.empty()) return;
    const Game_Character* target = nullptr;
    // -2 is the player, -3 the first follower, -4 the second, and numbers from 0 up are event IDs.
    if (a == -2) {
        target = &g_player;
    } else if (a <= -3) {
        const int64_t k = -3 - int64_t{a};
        if (k < static_cast<int64_t>(g_player.followers.size()))
            target = &g_player.followers[static_cast<std::size_t>(k)];
    } else if (a >= 0) {
        const int index = findMapEventIndex(g_mapState.map, a);
        if (index >= 0 && static_cast<std::size_t>(index) < g_mapState.events.size())
            target = &g_mapState.events[static_cast<std::size_t>(index)];
    }
    if (!target) return;  // -1, or a reference that names no character: no step
    const int32_t quarter = g_tileSize / 4;
    // An offset of at least half a cell rounds up to the next cell: with tile 32 a cell is 16
    // pixels and the limit is 8.
    const int64_t tx = int64_t{target->cellX} + (target->subOffsetX >= quarter ? 1 : 0);
    const int64_t ty = int64_t{target->cellY} + (target->subOffsetY >= quarter ? 1 : 0);
    stepTowardCell(clampToInt32(tx), clampToInt32(ty));
}

void Game_Character::stepAwayFromPlayer() {
    const Game_MapState& map = g_mapState;
    const int64_t dx = loopDistance(int64_t{cellX} - g_player.cellX, map.loopX, 2 * int64_t{map.width()});
    const int64_t dy = loopDistance(int64_t{cellY} - g_player.cellY, map.loopY, 2 * int64_t{map.height()});
    // The signs are read the opposite way from stepTowardCell, which leads away from the player.
    const int32_t h = dx > 0 ? 6 : 4, v = dy > 0 ? 2 : 8;
    const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    if (movementDirections() == 8 && gameDataVersion() >= 220) {
        diagonalFallbackOnce = 1;
        if (ax == 0 && ay == 0) return;
        // Goes diagonally while neither distance exceeds three times the other: 2 and 6 give a
        // diagonal, 1 and 4 a straight step along the longer axis.
        if (ax != 0 && ay != 0 && 3 * ax >= ay && 3 * ay >= ax)
            stepInDirection(combine(v, h), true);
        else if (ay >= ax)
            stepInDirection(v, true);
        else
            stepInDirection(h, true);
        return;
    }
    stepFourWays(dx, dy, h, v);
}

// 10 - direction is the opposite direction. The direction is held fixed for the step, so the
// character keeps facing forward, and the former setting is put back afterwards.
void Game_Character::stepBackward() {
    if (direction == 0 || direction == 5) return;
    const uint8_t fix = directionFix;
    directionFix = 1;
    stepInDirection(10 - direction, false);
    directionFix = fix;
}

// Only the landing place is tested, not the cells in between. If it is blocked, the jump is
// refused but the turn remains; a jump on the spot needs no test.
void Game_Character::jump(int32_t dx, int32_t dy) {
    const int64_t a = int64_t{dx} * stepLength, b = int64_t{dy} * stepLength;
    const bool moves = a != 0 || b != 0;
    if (moves && !directionFix) {
        idleTime = 0;
        // Faces along the longer axis; equal distances face up or down.
        if (std::llabs(a) > std::llabs(b))
            direction = a < 0 ? 4 : 6;
        else
            direction = b < 0 ? 8 : 2;
    }
    const int32_t targetX = clampToInt32(cellX + a), targetY = clampToInt32(cellY + b);
    if (moves && !isPassable(targetX, targetY, 0)) return;
    if (walkAnim || stepAnim) pattern = restPattern;
    animTimer = 0;
    directionBeforeTurn = 0;
    cellX = targetX;
    cellY = targetY;
    idleTime = 0;
    const double length = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b);
    const int64_t whole = static_cast<int64_t>(std::min(length, 1e15));
    // A longer jump lasts longer and a higher move speed shortens it: 4 by 3 cells at speed 3
    // gives length 5, peak 8 and jumpTime 16.
    const int64_t peak = (whole - moveSpeed + 15) / 2;
    // These limits keep twice the peak within 32 bits.
    jumpPeak = static_cast<int32_t>(std::clamp<int64_t>(peak, -(int64_t{1} << 30), (int64_t{1} << 30) - 1));
    // Twice the peak makes the height arc in screenY start and end at zero while updateFrame
    // counts the time down.
    jumpTime = 2 * jumpPeak;
}

void Game_Character::turnClockwise() {
    int32_t d = direction;
    if (eightDirChip) {
        // Indexed by the present direction; the circle runs 2, 1, 4, 7, 8, 9, 6, 3 and back to 2.
        static const int32_t kNext[10] = {0, 4, 1, 2, 7, 5, 3, 8, 9, 6};
        if (d >= 1 && d <= 9 && d != 5) turnTo(kNext[d]);
    } else {
        // The tests use the copy d; reading direction again would chain the turns, as 2 becomes 4
        // and 4 becomes 8.
        if (d == 2) turnTo(4);
        if (d == 4) turnTo(8);
        if (d == 6) turnTo(2);
        if (d == 8) turnTo(6);
    }
}

void Game_Character::turnCounterclockwise() {
    int32_t d = direction;
    if (eightDirChip) {
        static const int32_t kNext[10] = {0, 2, 3, 6, 1, 5, 9, 4, 7, 8};
        if (d >= 1 && d <= 9 && d != 5) turnTo(kNext[d]);
    } else {
        if (d == 2) turnTo(6);
        if (d == 4) turnTo(2);
        if (d == 6) turnTo(8);
        if (d == 8) turnTo(4);
    }
}

namespace {

struct PlayerDistance {
    int64_t gx, gy;
};

// Own cell minus the player's, where the player's offset rounds to the nearer cell as in
// stepTowardTarget.
PlayerDistance distanceToPlayer(const Game_Character& c) {
    const Game_MapState& map = g_mapState;
    const int32_t quarter = g_tileSize / 4;
    const int64_t px = int64_t{g_player.cellX} + (g_player.subOffsetX >= quarter ? 1 : 0);
    const int64_t py = int64_t{g_player.cellY} + (g_player.subOffsetY >= quarter ? 1 : 0);
    return {loopDistance(c.cellX - px, map.loopX, 2 * int64_t{map.width()}),
            loopDistance(c.cellY - py, map.loopY, 2 * int64_t{map.height()})};
}

}  // namespace

// On the player's cell the direction is kept. Otherwise it turns diagonally within the ratio of
// three, and faceDiagonal reduces that to one axis for a character without diagonal pictures.
void Game_Character::turnTowardPlayer() {
    const auto [gx, gy] = distanceToPlayer(*this);
    if (gx == 0 && gy == 0) return;
    const int64_t ax = std::llabs(gx), ay = std::llabs(gy);
    if (ax > 0 && ay > 0 && 3 * ax >= ay && 3 * ay >= ax)
        faceDiagonal(combine(gy > 0 ? 8 : 2, gx > 0 ? 4 : 6));
    else if (ay < ax)
        turnTo(gx > 0 ? 4 : 6);
    else
        turnTo(gy > 0 ? 8 : 2);
}

void Game_Character::turnAwayFromPlayer() {
    const auto [gx, gy] = distanceToPlayer(*this);
    const int64_t ax = std::llabs(gx), ay = std::llabs(gy);
    if (movementDirections() == 8 && gameDataVersion() >= 220 && ax > 0 && ay > 0 && 3 * ax >= ay &&
        3 * ay >= ax) {
        faceDiagonal(combine(gy > 0 ? 2 : 8, gx > 0 ? 6 : 4));
        return;
    }
    // On the player's own cell both distances are 0 and the character turns up.
    if (ay >= ax)
        turnTo(gy <= 0 ? 8 : 2);
    else
        turnTo(gx <= 0 ? 4 : 6);
}

// Applies to characters with eight directions whose direction is not fixed.
void Game_Character::faceVector(int32_t dx, int32_t dy) {
    if (directionFix || !eightDirChip) return;
    const double angle = std::atan2(static_cast<double>(dx), -static_cast<double>(dy));
    // The angle in tenths of a degree, clockwise from up; adding 3600 keeps it from being
    // negative. A vector of 1, 0 gives 900, sector 2 and direction 6.
    const int64_t a = static_cast<int64_t>(std::trunc(angle / 3.1415926535 * 1800 + 3600)) % 3600;
    // Up stands at both ends, because angles from 3375 round to sector 8 and not back to 0.
    static const int32_t kSectors[9] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
    const int64_t sector = std::clamp<int64_t>((a + 225) / 450, 0, 8);
    direction = static_cast<int16_t>(kSectors[sector]);
    idleTime = 0;
}
