/*
 * Drives the player and the five followers through a frame and finds the events the player touches
 * or addresses. update first turns input into a step, then advances the drawn movement, the
 * followers, the camera, the wrap and the routes, and after that looks for events. Steps and
 * slides are stored newest first in two histories, from which updateFollowers replays older
 * entries to followers further back. The event searches ask a match to start through its start
 * method and give up at once while the main runner is busy. save and load pass the same fields in
 * the same order, so a change to one needs the same change in the other.
 */
#include "map/game_player.h"

#include <algorithm>

#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/save_cursor.h"
#include "map/game_event.h"
#include "map/map_state.h"
#include "map/map_units.h"
#include "runner/event_runner.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "text/message_window.h"

namespace {

constexpr int kFollowers = 5;
constexpr std::size_t kStepHistoryLength = 100;

// The ids run down from -3 for the first follower to -7 for the fifth, next to the player's own
// -2.
Game_Character makeFollower(int k) {
    Game_Character f;
    f.id = -3 - k;
    f.passThrough = 1;
    f.isFollower = 1;
    return f;
}

// A message is on the screen or waiting to be shown.
bool messageShowing() {
    return (g_messageWindow != nullptr && g_messageWindow->isOpen) ||
           !g_sceneControl.pendingMessageText.empty();
}

// A transfer waits to be carried out, or a transition that holds the runners is running.
bool transferPending() {
    return g_sceneControl.transferPending != 0 || g_sceneControl.transitionHoldsGame();
}

// The floor of 1 matters to the history index: with 0 all followers would replay the newest step
// together, and a negative value would point in front of the list.
int64_t followerSpacing() {
    return std::max<int64_t>(1, g_gameSystemState.sysValue37);
}

// The numpad direction of a slide by (dx, dy).
int32_t slideDirection(int32_t dx, int32_t dy) {
    // Each sign becomes -1, 0 or 1 and picks a row and a column: (0, -3) gives row 0, column 1,
    // which is 8. No slide at all gives 5.
    const int h = dx > 0 ? 1 : dx < 0 ? -1 : 0, v = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    static const int32_t kDirections[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    return kDirections[v + 1][h + 1];
}

}  // namespace

Game_Player::Game_Player() {
    id = -2;
    isPlayer = 1;
    diagonalFallback = 1;
    // The player is built before the game-system state (construction order): its extra graphic
    // takes system value 36 at its first update.
    extraGraphicLoaded = -1;
    // load writes to the followers by index and relies on the five built here.
    followers.reserve(kFollowers);
    for (int k = 0; k < kFollowers; ++k) followers.push_back(makeFollower(k));
}

void Game_Player::refresh() {
    opacity = 255;
    blendMode = 0;
}

// Newest first, so index i holds the step taken i steps ago. While the followers are gathered the
// history is left alone and one value is overwritten instead. stepRecorded tells updateFollowers
// that there is something to replay in this frame.
void Game_Player::recordStep(int32_t d) {
    if (followersGathered)
        gatheredStep = d;
    else
        stepHistory.insert(stepHistory.begin(), d);
    stepRecorded = 1;
}

void Game_Player::gatherFollowers() {
    for (Game_Character& f : followers) {
        f.cellX = cellX;
        f.cellY = cellY;
        f.drawX = drawX;
        f.drawY = drawY;
        f.subOffsetX = subOffsetX;
        f.subOffsetY = subOffsetY;
    }
    // Direction 0 takes no step, so the followers stand until real steps have moved up to their
    // index. With a spacing of 4 the fifth follower reads index 20 and stays put for the player's
    // first 20 steps.
    stepHistory.assign(kStepHistoryLength, 0);
    slideHistoryX.clear();
    slideHistoryY.clear();
}

void Game_Player::settleAfterTransfer() {
    if (walkAnim || stepAnim) pattern = restPattern;
    directionBeforeTurn = 0;
    animTimer = 0.0;
    // At -1 the next advancing update stores system value 36 in the extra graphic again, unless
    // that value is itself -1.
    extraGraphicLoaded = -1;
}

// The caller passes the movement state in, because isMoving stores its result and so cannot be
// called from a const method.
bool Game_Player::inputAllowed(bool movingAtStart) const {
    return !movingAtStart && !mainRunnerBusy() && !routeForced && !messageShowing() && !transferPending();
}

void Game_Player::walkByInput() {
    const InputState& in = g_inputState;
    const bool eight = gameSettingByte(2) == 8;
    const int32_t input = eight ? in.dir8 : in.dir4;
    const bool up = in.playerEnabled[InputUp], down = in.playerEnabled[InputDown];
    const bool left = in.playerEnabled[InputLeft], right = in.playerEnabled[InputRight];
    const int64_t L = stepLength;
    // With a fixed facing the step is taken without the turn.
    const bool turnFirst = !directionFix;
    auto stepTo = [&](int32_t d) {
        const int64_t dx = (d == 3 || d == 6 || d == 9) ? L : (d == 1 || d == 4 || d == 7) ? -L : 0;
        const int64_t dy = (d == 1 || d == 2 || d == 3) ? L : (d == 7 || d == 8 || d == 9) ? -L : 0;
        // Events are touched before the step, while the target can still be counted from the old
        // cell; a blocked step would leave no trace of it afterwards. From (10, 10) with a step
        // length of 2, direction 3 tests (12, 12). The direction handed over is 0, so the sub-tile
        // allowances of touchEventsAt do not apply.
        touchEventsAt(clampToInt32(cellX + dx), clampToInt32(cellY + dy), 0);
        stepInDirection(d, turnFirst);
    };
    // A diagonal with one of its keys disabled is the straight step of the other.
    auto diagonal = [&](int32_t d, bool vertical, bool horizontal, int32_t v, int32_t h) {
        // With both keys disabled no branch is taken and the player stays where they are.
        if (vertical && horizontal)
            stepTo(d);
        else if (vertical)
            stepTo(v);
        else if (horizontal)
            stepTo(h);
    };
    switch (input) {
        case 2:
            if (down) stepTo(2);
            break;
        case 4:
            if (left) stepTo(4);
            break;
        case 6:
            if (right) stepTo(6);
            break;
        case 8:
            if (up) stepTo(8);
            break;
        case 1:
            if (eight) diagonal(1, down, left, 2, 4);
            break;
        case 3:
            if (eight) diagonal(3, down, right, 2, 6);
            break;
        case 7:
            if (eight) diagonal(7, up, left, 8, 4);
            break;
        case 9:
            if (eight) diagonal(9, up, right, 8, 6);
            break;
        default:
            break;
    }
}

void Game_Player::wrapOnLoopingMap() {
    Game_MapState& map = g_mapState;
    const int64_t cell = 2 * int64_t{g_tileSize};
    auto wrap = [&](int32_t& c, int32_t& draw, int32_t& scroll, int64_t tiles, bool loops) {
        const int64_t span = 2 * tiles;
        // The wrap waits until the drawn position has reached the cell, so a step across the edge
        // is finished first. On a map 20 tiles wide, cell 40 then becomes 0.
        if (!loops || span <= 0 || (c >= 0 && c < span) || draw != cell * c) return;
        const int64_t wrapped = wrapMod(c, span);
        // With this switch on, update does not let the camera follow the player either, so the
        // scroll stays untouched here and just the player is moved.
        if (g_gameSystemState.scrollSwitch) {
            c = static_cast<int32_t>(wrapped);
            draw = clampToInt32(cell * c);
            return;
        }
        // The cell, the drawn position and the scroll move together: the picture does not jump.
        const int64_t shift = (wrapped - c) * cell;
        c = static_cast<int32_t>(wrapped);
        draw = clampToInt32(draw + shift);
        scroll = clampToInt32(scroll + shift);
    };
    wrap(cellX, drawX, map.scrollX, map.width(), map.loopX != 0);
    wrap(cellY, drawY, map.scrollY, map.height(), map.loopY != 0);
}

void Game_Player::touchAfterSlide() {
    if (slideTotalX == 0 && slideTotalY == 0) return;
    // A slide to the left or up from a sub-tile offset of 1 or more still overlaps the player's
    // own cell: from cell 10 with offset 3 the test is made at 10, with offset 0 at 9.
    const int64_t x = slideTotalX > 0   ? int64_t{cellX} + 1
                      : slideTotalX < 0 ? int64_t{cellX} - 1 + (subOffsetX >= 1 ? 1 : 0)
                                        : cellX;
    const int64_t y = slideTotalY > 0   ? int64_t{cellY} + 1
                      : slideTotalY < 0 ? int64_t{cellY} - 1 + (subOffsetY >= 1 ? 1 : 0)
                                        : cellY;
    // The touch comes first with the direction of the slide, which decides the sub-tile allowance;
    // the player is turned afterwards.
    touchEventsAt(clampToInt32(x), clampToInt32(y), slideDirection(slideTotalX, slideTotalY));
    faceVector(slideTotalX, slideTotalY);
}

bool Game_Player::update(bool readInput, bool advance) {
    const int32_t startX = cellX, startY = cellY;
    // Asked before the input step, which would itself make the player count as moving. The answer
    // also serves the decide key at the end and the arrival test below.
    const bool movingAtStart = isMoving();
    const bool allowed = readInput && inputAllowed(movingAtStart);
    if (allowed) walkByInput();

    if (advance) {
        if (extraGraphicLoaded != g_gameSystemState.sysValue36) {
            if (extraGraphic.empty()) extraGraphic.resize(1);
            extraGraphic[0] = static_cast<uint8_t>(g_gameSystemState.sysValue36);
        }
        const int32_t oldDrawX = drawX, oldDrawY = drawY;
        // A step lasts several frames, so this mark stays up until the player is at rest and the
        // arrival test below consumes it.
        if (cellX != startX || cellY != startY) movedThisFrame = 1;
        updateFrame();
        slidThisFrame = 0;
        // Frames without a slide add no entry, so the slide history counts sliding frames and not
        // elapsed ones.
        if (slideX != 0 || slideY != 0) {
            slideHistoryX.insert(slideHistoryX.begin(), slideX);
            slideHistoryY.insert(slideHistoryY.begin(), slideY);
            slidThisFrame = 1;
        }
        updateFollowers();
        // The camera follows before the wrap; the other way round, a shift by a whole map span
        // would look like movement to it.
        if (!g_gameSystemState.scrollSwitch) followWithCamera(oldDrawX, oldDrawY);
        wrapOnLoopingMap();
        const int64_t f = moveFrequency;
        if ((g_gameSystemState.movementDuringEvents || !mainRunnerBusy()) && idleTime > 20 * f * f &&
            moveType == 1)
            runMoveRoute();
        // The forced route goes on every frame, whether or not the main runner is idle.
        if (routeForced) runMoveRoute();
        // This stands after the routes, which may turn the player, and before the slide sums are
        // cleared below.
        touchAfterSlide();
        if (!isMoving() || slideCrossed) {
            // The mask is indexed by trigger number. Event touch (4) is tested in every frame at
            // rest, player touch (3) just on arrival or when a slide crossed into another cell, so
            // standing still does not start it again and again.
            TriggerMask mask{0, 0, 0, 0, 1};
            if (movingAtStart || movedThisFrame || slideCrossed) {
                mask[3] = 1;
                movedThisFrame = 0;
            }
            startEventsAtPlayer(mask);
        }
        sliding = slideCrossed = 0;
        slideTotalX = slideTotalY = 0;
        slideX = slideY = 0;
    }

    if (allowed && g_inputState.playerEnabled[InputDecide] && g_inputState.buttonsPressed[ButtonDecide]) {
        const TriggerMask decideOnly{1, 0, 0, 0, 0};
        // Events under the player are asked first and the result is dropped. The search in front
        // still runs, since start does not occupy the main runner, and it alone decides what
        // update returns.
        startEventsAtPlayer(decideOnly);
        return startEventInFront(decideOnly);
    }
    return false;
}

void Game_Player::updateFollowers() {
    const GameSystemState& state = g_gameSystemState;
    const int64_t s = followerSpacing();
    // Kept aside because slidThisFrame is cleared before the history is trimmed at the end.
    const bool hadSlide = slidThisFrame != 0;
    const Game_MapState& map = g_mapState;
    const int64_t cell = 2 * int64_t{g_tileSize};
    for (std::size_t k = 0; k < followers.size(); ++k) {
        Game_Character& f = followers[k];
        const int64_t n = static_cast<int64_t>(k) + 1;
        if (state.followerSwitch) f.moveSpeed = moveSpeed;
        // A follower without an entry in the list counts as -1 and takes system value 36 below; -2
        // and lower give 255, which stands for no extra graphic.
        const int32_t v = k < state.partyNumbers.size() ? state.partyNumbers[k] : -1;
        if (f.extraGraphic.empty()) f.extraGraphic.resize(1);
        f.extraGraphic[0] = static_cast<uint8_t>(v == -1 ? state.sysValue36 : v <= -2 ? 255 : v);
        if (state.followerSwitch) {
            if (stepRecorded) {
                // With a spacing of 2 the first follower reads index 2 and the second index 4. If
                // the history is too short, d stays 0 and no step is taken.
                const int64_t at = n * s;
                int32_t d = 0;
                if (followersGathered)
                    d = gatheredStep;
                else if (static_cast<int64_t>(stepHistory.size()) > at)
                    d = stepHistory[static_cast<std::size_t>(at)];
                f.stepInDirection(d, true);
            }
            if (slidThisFrame) {
                int32_t bx = 0, by = 0;
                // Slides are stored by frame and not by step, so the delay is three entries for
                // each unit of spacing: with a spacing of 2 the first follower reads index 6 and
                // the fifth index 30.
                const int64_t at = followersGathered ? 0 : n * 3 * s;
                const std::size_t need = followersGathered ? 2 : static_cast<std::size_t>(at) + 1;
                if (slideHistoryX.size() >= need && slideHistoryY.size() >= need) {
                    bx = slideHistoryX[static_cast<std::size_t>(at)];
                    by = slideHistoryY[static_cast<std::size_t>(at)];
                }
                f.slideBy(bx, by);
                f.faceVector(bx, by);
            }
        }
        // This runs after the step or slide was given, so the movement begins in the same frame,
        // and it runs for followers that are not trailing the player too.
        f.updateFrame();
        if (map.loopX) {
            const int64_t span = 2 * int64_t{map.width()};
            // As with the player, the wrap waits for the drawn position to arrive, but the scroll
            // is left alone because the camera does not follow a follower.
            if ((f.cellX < 0 || f.cellX >= span) && f.drawX == cell * f.cellX) {
                f.cellX = static_cast<int32_t>(wrapMod(f.cellX, span));
                f.drawX = f.restX();
            }
        }
        if (map.loopY) {
            const int64_t span = 2 * int64_t{map.height()};
            if ((f.cellY < 0 || f.cellY >= span) && f.drawY == cell * f.cellY) {
                f.cellY = static_cast<int32_t>(wrapMod(f.cellY, span));
                f.drawY = f.restY();
            }
        }
    }
    // One entry leaves for the one that recordStep put in front, which keeps the length steady
    // from step to step.
    if (stepRecorded && !followersGathered && !stepHistory.empty()) stepHistory.pop_back();
    stepRecorded = 0;
    slidThisFrame = 0;
    // The fifth follower reads as far back as index 15 times the spacing, so trimming above 18
    // times the spacing does not take an entry that is still needed.
    if (hadSlide && !followersGathered && static_cast<int64_t>(slideHistoryX.size()) > 18 * s) {
        slideHistoryX.pop_back();
        if (!slideHistoryY.empty()) slideHistoryY.pop_back();
    }
}

namespace {

struct Reach {
    int64_t e1, e2;
};

Reach reachOf(const Game_Event& e) {
    return {e.rangeExtension(1), e.rangeExtension(2)};
}

// The range test comes before the index, so a trigger number outside 0..4 is refused and does not
// read past the mask.
bool allows(const Game_Player::TriggerMask& mask, int32_t trigger) {
    return trigger >= 0 && trigger <= 4 && mask[static_cast<std::size_t>(trigger)] != 0;
}

}  // namespace

// Marks every matching event, not just the first, and returns whether there was one.
bool Game_Player::startEventsAtPlayer(const TriggerMask& mask) {
    if (mainRunnerBusy()) return false;
    const int64_t pt = tall ? 1 : 0, px = cellX, py = cellY;
    bool hit = false;
    for (Game_Event& e : g_mapState.events) {
        const auto [e1, e2] = reachOf(e);
        // A tall event also covers the row above its own, so for a player in row 10 one standing
        // in row 11 still matches.
        const bool vertical = py - e2 - pt <= e.cellY && e.cellY <= py + e2 + (e.tall ? 1 : 0);
        if (!vertical || e.jumpTime > 0 || !allows(mask, e.trigger)) continue;
        // Event touch reaches one column to either side, so a player in column 10 matches columns
        // 9 to 11; other triggers need the same column unless the page extends the range.
        const int64_t wide = e.trigger == 4 ? 1 : 0;
        if (px - e1 - wide <= e.cellX && e.cellX <= px + e1 + wide) {
            e.start();
            hit = true;
        }
    }
    return hit;
}

bool Game_Player::touchEventsAt(int32_t x, int32_t y, int32_t d) {
    if (mainRunnerBusy()) return false;
    const int64_t pt = tall ? 1 : 0;
    // A player moving sideways with a vertical offset also covers part of the next row, so events
    // one row lower count too. The line below does the same for columns when moving up or down.
    const int64_t extraY = (d == 4 || d == 6) && subOffsetY >= 1 ? 1 : 0;
    const int64_t extraX = (d == 2 || d == 8) && subOffsetX >= 1 ? 1 : 0;
    bool hit = false;
    for (Game_Event& e : g_mapState.events) {
        if (e.trigger != 3 && e.trigger != 4) continue;
        const auto [e1, e2] = reachOf(e);
        const bool vertical =
            int64_t{y} - e2 - pt <= e.cellY && e.cellY <= int64_t{y} + e2 + (e.tall ? 1 : 0) + extraY;
        const bool horizontal = int64_t{x} - e1 - 1 <= e.cellX && e.cellX <= int64_t{x} + e1 + 1 + extraX;
        // Just events that block are touched from outside. Those the player can walk over are
        // found by startEventsAtPlayer once the player stands on them.
        if (vertical && horizontal && e.jumpTime <= 0 && !e.isWalkOver()) {
            e.start();
            hit = true;
        }
    }
    return hit;
}

bool Game_Player::startEventInFront(const TriggerMask& mask) {
    if (mainRunnerBusy()) return false;
    const int32_t d = direction;
    const int64_t L = stepLength;
    const int64_t dx = (d == 3 || d == 6 || d == 9) ? 1 : (d == 1 || d == 4 || d == 7) ? -1 : 0;
    const int64_t dy = (d == 1 || d == 2 || d == 3) ? 1 : (d == 7 || d == 8 || d == 9) ? -1 : 0;
    int64_t fx = cellX + dx * L;
    // Looking up, a tall player reaches two cells whatever the step length: from row 10 the front
    // row is 8, while a player who is not tall with a step length of 1 looks at row 9.
    int64_t fy = dy < 0 ? int64_t{cellY} - (tall ? 2 : L) : cellY + dy * L;
    // A positive offset shifts the player right of their cell, so the front cell on the left is
    // one nearer; the next line does the same for the upward directions.
    if ((d == 1 || d == 4 || d == 7) && subOffsetX >= 1) fx += 1;
    if (d >= 7 && subOffsetY >= 1) fy += 1;
    const Game_MapState& map = g_mapState;
    // On a looping axis the front cell is taken across the seam: a cell of 2W - 1 or more is reduced
    // by 2W - 1, so that the event on the first tile is found from the last one.
    auto seam = [](int64_t v, int64_t tiles, bool loops) {
        if (!loops) return v;
        // With 20 tiles, 39 becomes 0 and 40 becomes 1. Cell 1 still finds an event in column 0,
        // because columns match one cell to either side. At the low end -1 becomes 39.
        if (v >= 2 * tiles - 1) return v - (2 * tiles - 1);
        if (v < 0) return v + 2 * tiles;
        return v;
    };
    fx = seam(fx, map.width(), map.loopX != 0);
    fy = seam(fy, map.height(), map.loopY != 0);

    // A tall player looking sideways also finds events level with their upper half, one row above
    // the front cell.
    const int64_t pt = (d == 4 || d == 5 || d == 6) && tall ? 1 : 0;
    const int64_t extraY = (d == 4 || d == 6) && subOffsetY >= 1 ? 1 : 0;
    const int64_t extraX = (d == 2 || d == 8) && subOffsetX >= 1 ? 1 : 0;
    for (Game_Event& e : g_mapState.events) {
        if (!allows(mask, e.trigger)) continue;
        const auto [e1, e2] = reachOf(e);
        const bool vertical = fy - e2 - pt <= e.cellY && e.cellY <= fy + e2 + (e.tall ? 1 : 0) + extraY;
        const bool horizontal = fx - e1 - 1 <= e.cellX && e.cellX <= fx + e1 + 1 + extraX;
        if (vertical && horizontal && e.jumpTime <= 0 && !e.isWalkOver()) {
            e.start();
            // The first match in the map's event order ends the search, so one press of the key
            // starts at most one event in front.
            return true;
        }
    }
    // The counter is considered after no event in front has matched, so an event standing on the
    // counter itself goes first.
    if (!map.isCounterCell(clampToInt32(fx), clampToInt32(fy))) return false;
    // Across a counter: the cell two cells further on.
    const int64_t fx2 = fx + 2 * dx, fy2 = fy + 2 * dy;
    for (Game_Event& e : g_mapState.events) {
        if (!allows(mask, e.trigger)) continue;
        const auto [e1, e2] = reachOf(e);
        const bool vertical = fy2 - e2 <= e.cellY && e.cellY <= fy2 + e2 + (e.tall ? 1 : 0);
        const bool horizontal = fx2 - e1 - 1 <= e.cellX && e.cellX <= fx2 + e1 + 1;
        if (vertical && horizontal && e.jumpTime <= 0 && !e.isWalkOver()) {
            e.start();
            return true;
        }
    }
    return false;
}

void Game_Player::save() const {
    SaveBufferCursor& c = g_saveCursor;
    Game_Character::save();
    c.writeI32(kFollowers);
    // Five records are written in any case, a fresh follower standing in for a missing one, so the
    // count written above holds.
    for (int k = 0; k < kFollowers; ++k) {
        if (static_cast<std::size_t>(k) < followers.size())
            followers[static_cast<std::size_t>(k)].save();
        else
            makeFollower(k).save();
    }
    c.writeU8(followersGathered);
    c.writeU8(stepRecorded);
    c.writeI32(static_cast<int32_t>(stepHistory.size()));
    for (int32_t d : stepHistory) c.writeI32(d);
    // The slides are stored as pairs, so the shorter of the two lists sets how many are written.
    const std::size_t m = std::min(slideHistoryX.size(), slideHistoryY.size());
    c.writeI32(static_cast<int32_t>(m));
    for (std::size_t i = 0; i < m; ++i) {
        c.writeI32(slideHistoryX[i]);
        c.writeI32(slideHistoryY[i]);
    }
}

// Stops at the first field that cannot be read. By then earlier fields have already been replaced,
// so after a false return the player holds a mix of old and loaded values.
bool Game_Player::load() {
    SaveBufferCursor& c = g_saveCursor;
    if (!Game_Character::load()) return false;
    int32_t count = 0;
    if (!c.readI32(count)) return false;
    if (count < 0) return c.fail();
    // The party has five follower slots: stored followers past them are read and dropped, missing
    // ones start afresh.
    for (int k = 0; k < kFollowers; ++k) followers[static_cast<std::size_t>(k)] = makeFollower(k);
    for (int64_t k = 0; k < count; ++k) {
        if (k < kFollowers) {
            Game_Character& f = followers[static_cast<std::size_t>(k)];
            if (!f.load()) return false;
            f.isFollower = 1;
        } else {
            // A surplus follower is read in full even though it is thrown away, because the cursor
            // has to end up at the field behind it.
            Game_Character dropped;
            if (!dropped.load()) return false;
        }
    }
    if (!c.readU8(followersGathered) || !c.readU8(stepRecorded)) return false;
    int32_t steps = 0;
    // A step takes 4 bytes in the save, a slide pair further down 8.
    if (!c.readCount(steps, 4)) return false;
    stepHistory.assign(static_cast<std::size_t>(steps), 0);
    for (int32_t& d : stepHistory)
        if (!c.readI32(d)) return false;
    // Cleared before the version test, so data from before version 138, which is read without
    // slides, does not leave the previous histories in place.
    slideHistoryX.clear();
    slideHistoryY.clear();
    if (c.version >= 138) {
        int32_t m = 0;
        if (!c.readCount(m, 8)) return false;
        slideHistoryX.resize(static_cast<std::size_t>(m));
        slideHistoryY.resize(static_cast<std::size_t>(m));
        for (int32_t i = 0; i < m; ++i)
            if (!c.readI32(slideHistoryX[static_cast<std::size_t>(i)]) ||
                !c.readI32(slideHistoryY[static_cast<std::size_t>(i)]))
                return false;
    }
    return true;
}
