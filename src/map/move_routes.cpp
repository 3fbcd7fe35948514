// The two route runners: Game_Character::runMoveRoute (forced routes and the player's own route) and
// Game_Event::runPageRoute (a map event's route, with the steps that touch the player), the start of
// a forced route, and the rewriting of route operands that name the moving character.
#include <algorithm>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "base/game_random.h"
#include "base/string_helpers.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "map/game_event.h"
#include "map/map_state.h"
#include "map/map_units.h"
#include "sound/sound_manager.h"
#include "state/game_state_links.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "state/variable_ids.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

namespace {

// The outcome of a command, which decides how runRoute goes on. Continue moves to the next command
// within the same call, so several settings can take effect at once. Turn moves past the command
// but ends the call. Step also ends the call, and moves past the command only if movement or a
// jump is under way or the route has flag 2; otherwise the same command is tried again on the next
// call.
enum class Kind { Continue, Turn, Step };

// Both bounds of these ranges are inclusive and the ranges do not overlap, so the order in which
// resolveOperands tests them does not matter. Only the last decimal digit of an operand in a range
// is used.
constexpr int32_t kSelfFirst = 1100000, kSelfLast = 1199999;
constexpr int32_t kThisPropertyFirst = 9190000, kThisPropertyLast = 9199999;
constexpr int32_t kCommonSelfFirst = 1600000, kCommonSelfLast = 1699999;

void refuseOperand(std::u16string_view message) {
    showErrorReport(true, translateUiText(message), currentEventLocationText(), std::string());
}

// Operands a route command needs; a command that holds fewer is skipped.
std::size_t operandsNeeded(int32_t code) {
    // carryOut indexes its operands without a bounds check, so this table must cover the highest
    // index each case reads: a case that reads ops[1] or value(1) needs 2 here. Change the two
    // together when adding a command.
    switch (code) {
        case 21:
        case 28:
        case 54:
        case 55:
            return 2;
        case 29:
        case 30:
        case 31:
        case 44:
        case 45:
        case 46:
        case 47:
        case 53:
        case 58:
            return 1;
        default:
            return 0;
    }
}

// The operands with the ranges relative to the moving character resolved. Self variables of the
// character are refused on the player and the followers (they have none) when refuseParty is set; its
// own properties on a party member name its party slot; common self variables are always refused.
std::vector<int32_t> resolveOperands(const Game_Character& c, const RouteCommand& command, bool refuseParty) {
    std::vector<int32_t> out = command.args.toVector();
    const bool party = c.isPlayer || c.isFollower;
    for (int32_t& v : out) {
        const int64_t k = v % 10;
        if (v >= kSelfFirst && v <= kSelfLast) {
            if (party && refuseParty) {
                refuseOperand(u"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。");
                v = 0;
            } else {
                // For event 12, operand 1100003 has k = 3 and becomes kVarIdMapSelf + 123. The sum
                // is made in 64 bits so that a large id cannot overflow before the clamp.
                v = clampToInt32(int64_t{kVarIdMapSelf} + 10 * int64_t{c.id} + k);
            }
        } else if (v >= kThisPropertyFirst && v <= kThisPropertyLast) {
            // A party member's own properties are those of its party slot (the player slot 0, follower
            // k slot k + 1); a map event's are those of its id.
            if (party)
                v = clampToInt32(int64_t{kVarIdPartyProperty} + 10 * (-2 - int64_t{c.id}) + k);
            else
                v = clampToInt32(int64_t{kVarIdMapEventProperty} + 10 * int64_t{c.id} + k);
        } else if (v >= kCommonSelfFirst && v <= kCommonSelfLast) {
            refuseOperand(u"[動作指定]ではコモンセルフ変数を利用できません。");
            // A refused operand becomes 0 but stays in the list, so the positions of the others
            // hold and the command still runs.
            v = 0;
        }
    }
    return out;
}

int32_t movementDirectionSetting() {
    return gameSettingByte(2);
}

// Carries out one command on c; touching is the map event when the page runner runs it.
Kind carryOut(Game_Character& c, Game_Event* touching, int32_t code, const std::vector<int32_t>& ops) {
    // Reads the variable store on each use, with an ID that resolveOperands has already made
    // absolute. Cases that use ops[i] directly take the number itself, as a target ID or as a
    // plain setting.
    auto value = [&](std::size_t i) { return g_variableStore.getNumber(ops[i]); };
    auto step = [&](int32_t d) {
        if (touching)
            touching->stepTouching(d, true);
        else
            c.stepInDirection(d, true);
        return Kind::Step;
    };
    switch (code) {
        case 0:
            return step(2);
        case 1:
            return step(4);
        case 2:
            return step(6);
        case 3:
            return step(8);
        case 4:
            return step(1);
        case 5:
            return step(3);
        case 6:
            return step(7);
        case 7:
            return step(9);
        case 8:
            c.turnTo(2);
            return Kind::Turn;
        case 9:
            c.turnTo(4);
            return Kind::Turn;
        case 10:
            c.turnTo(6);
            return Kind::Turn;
        case 11:
            c.turnTo(8);
            return Kind::Turn;
        case 12:
            c.faceDiagonal(1);
            return Kind::Turn;
        case 13:
            c.faceDiagonal(3);
            return Kind::Turn;
        case 14:
            c.faceDiagonal(7);
            return Kind::Turn;
        case 15:
            c.faceDiagonal(9);
            return Kind::Turn;
        case 16:
            if (touching)
                touching->stepRandomTouching();
            else
                c.stepRandom();
            return Kind::Step;
        case 17:
            if (touching)
                touching->stepTowardPlayerTouching();
            else
                c.stepTowardPlayer();
            return Kind::Step;
        case 18:
            c.stepAwayFromPlayer();
            return Kind::Step;
        case 19:
            if (touching)
                touching->stepForwardTouching();
            else if (c.direction != 5)
                c.stepInDirection(c.direction, false);
            return Kind::Step;
        case 20:
            c.stepBackward();
            return Kind::Step;
        case 21:
            c.jump(value(0), value(1));
            return Kind::Step;
        case 22:
            c.turnClockwise();
            return Kind::Turn;
        case 23:
            c.turnCounterclockwise();
            return Kind::Turn;
        case 24:
            if (gameRandom(0) % 2 == 0)
                c.turnClockwise();
            else
                c.turnCounterclockwise();
            return Kind::Turn;
        case 25: {
            static const int32_t kFacings[8] = {8, 6, 4, 2, 1, 3, 7, 9};
            const int32_t r = gameRandom(0);
            int32_t d = 0;
            // The mask keeps the index in range even for a negative random number. The first four
            // entries are the straight directions, so r = 13 gives index 5, facing 3, with setting
            // 8, and index 1, facing 6, with setting 4. With any other setting d stays 0 and the
            // character keeps its facing, though the call still ends.
            if (movementDirectionSetting() == 8) d = kFacings[r & 7];
            if (movementDirectionSetting() == 4) d = kFacings[r & 3];
            if (d == 2 || d == 4 || d == 6 || d == 8) c.turnTo(d);
            if (d == 1 || d == 3 || d == 7 || d == 9) c.faceDiagonal(d);
            return Kind::Turn;
        }
        case 26:
            c.turnTowardPlayer();
            return Kind::Turn;
        case 27:
            c.turnAwayFromPlayer();
            return Kind::Turn;
        case 28:
            g_variableStore.setNumber(ops[0], value(1));
            g_mapState.refreshRequested = 1;
            return Kind::Continue;
        case 29:
            c.moveSpeed = static_cast<int16_t>(ops[0]);
            return Kind::Continue;
        case 30:
            c.moveFrequency = static_cast<int16_t>(ops[0]);
            return Kind::Continue;
        case 31:
            c.animSpeed = static_cast<int16_t>(ops[0]);
            return Kind::Continue;
        case 32:
            c.stepAnim = 1;
            return Kind::Continue;
        case 33:
            c.stepAnim = 0;
            return Kind::Continue;
        case 34:
            c.walkAnim = 1;
            return Kind::Continue;
        case 35:
            c.walkAnim = 0;
            return Kind::Continue;
        case 36:
            c.directionFix = 1;
            return Kind::Continue;
        case 37:
            c.directionFix = 0;
            return Kind::Continue;
        case 38:
            c.passThrough = 1;
            return Kind::Continue;
        case 39:
            c.passThrough = 0;
            return Kind::Continue;
        case 40:
            c.onTop = 1;
            return Kind::Continue;
        case 41:
            c.onTop = 0;
            return Kind::Continue;
        case 44:
            c.setGraphic(getDbString(g_systemDatabase, 8, value(0), 0));
            g_sceneControl.charReloadRequest = 1;
            return Kind::Continue;
        case 45:
            // Clamped before it is narrowed to 16 bits, so 300 gives 255 and a huge value cannot
            // wrap round.
            c.opacity = static_cast<int16_t>(std::clamp(value(0), 0, 255));
            return Kind::Continue;
        case 46:
            g_soundManager.play(2, value(0), 1, 0, -1);  // a sound effect
            return Kind::Continue;
        case 47:
            // The command itself counts as done. A positive wait then stops runRoute at its next
            // check, while 0 lets the following command run in the same call.
            c.routeWait = value(0);
            return Kind::Continue;
        case 48:
            c.stepLength = 1;
            return Kind::Continue;
        case 49:
            c.stepLength = 2;
            return Kind::Continue;
        case 50:
        case 51:
        case 52:
        case 56:
        case 57: {
            // Codes 50 to 52 give patterns 0 to 2, and 56 and 57 give 3 and 4. The codes in
            // between belong to other commands.
            const int16_t p = static_cast<int16_t>(code <= 52 ? code - 50 : code - 53);
            c.restPattern = p;
            // With data below 306 only the resting pattern changes here; the pattern being shown
            // is left alone.
            if (gameDataVersion() >= 306) c.pattern = p;
            return Kind::Continue;
        }
        case 53:
            c.stepTowardTarget(true, value(0), 0);
            return Kind::Step;
        case 54:
            c.stepTowardTarget(false, value(0), value(1));
            return Kind::Step;
        case 55:
            // Added in 64 bits, so two values of 2000000000 reach the clamp as 4000000000 instead
            // of overflowing.
            g_variableStore.setNumber(ops[0], clampToInt32(int64_t{value(0)} + value(1)));
            g_mapState.refreshRequested = 1;
            return Kind::Continue;
        case 58:
            c.height = value(0);
            return Kind::Continue;
        default:
            return Kind::Continue;
    }
}

void endRoute(Game_Character& c) {
    // Flag 1 repeats the route. The early return leaves a forced route in force and idleTime
    // untouched. As the caller also returns, the restart waits for the next call, and a repeating
    // route made up only of settings cannot loop forever within one.
    if (c.route.routeFlags & 1) {
        c.routeIndex = 0;
        return;
    }
    if (c.routeForced) {
        c.routeForced = 0;
        c.route = c.savedRoute;
        c.routeIndex = c.savedRouteIndex;
        // Emptying the saved commands marks the slot as free, which is what startForcedRoute tests
        // before it saves a route again.
        c.savedRoute.commands.clear();
    }
    c.idleTime = 0;
}

void runRoute(Game_Character& c, Game_Event* touching) {
    for (;;) {
        const int64_t n = static_cast<int64_t>(c.route.commands.size());
        // The wait is tested before the end of the route, so a wait as the last command also
        // delays endRoute. A negative index, or one past the end, leaves the route idle.
        if (c.routeIndex > n || c.routeWait > 0 || c.routeIndex < 0) return;
        if (c.routeIndex == n) {
            endRoute(c);
            return;
        }
        const RouteCommand& stored = c.route.commands[static_cast<std::size_t>(c.routeIndex)];
        const int32_t code = stored.code;
        if (stored.args.size() < operandsNeeded(code)) {
            showErrorReport(
                true,
                replaceFirst(translateUiText(u"[動作指定]コマンド%dの引数が足りないため、飛ばしました。"),
                             "%d", std::to_string(code)),
                currentEventLocationText(), std::string());
            ++c.routeIndex;
            continue;
        }
        // A copy: the route keeps its operands as stored, and a command may replace the route.
        const std::vector<int32_t> ops = resolveOperands(c, stored, touching == nullptr);
        // Read before the command runs, because the command may put another route with other flags
        // in place.
        const uint8_t skip = c.route.routeFlags & 2;
        const Kind kind = carryOut(c, touching, code, ops);
        if (kind == Kind::Continue) {
            ++c.routeIndex;
            continue;
        }
        if (kind == Kind::Turn) {
            ++c.routeIndex;
            return;
        }
        // A blocked step leaves the index where it is, so the character keeps trying until the way
        // is free. Flag 2 gives up on the step and goes on.
        if (skip || c.isMoving() || c.jumpTime > 0) ++c.routeIndex;
        return;
    }
}

}  // namespace

void Game_Character::runMoveRoute() {
    // A nonzero sysValue50 lets the route go on while the character is still moving or jumping.
    // runPageRoute has no such exception.
    if (g_gameSystemState.sysValue50 == 0 && (jumpTime > 0 || isMoving())) return;
    runRoute(*this, nullptr);
}

void Game_Character::startForcedRoute(const MoveRoute& forced, bool runTwice) {
    // Saves the current route only when no saved commands are held, so a forced route that
    // replaces another does not overwrite the route to return to.
    if (savedRoute.commands.empty()) {
        savedRoute = route;
        savedRouteIndex = routeIndex;
    }
    route = forced;
    routeForced = 1;
    routeIndex = 0;
    directionBeforeTurn = 0;
    routeWait = 0;
    runMoveRoute();
    // The second run gets past a turn that ended the first. If the first began a step or a jump,
    // it does nothing while sysValue50 is 0.
    if (runTwice) runMoveRoute();
}

void Game_Event::runPageRoute() {
    if (jumpTime > 0 || isMoving()) return;
    // Passing itself as the touching event sends straight, diagonal, random, forward and
    // toward-player steps through the touching variants. Steps away, backward or to a target use
    // the same calls as a forced route.
    runRoute(*this, this);
}
