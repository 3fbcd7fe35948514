/*
 * Picks the page that governs a map event, moves the event by that page's settings and decides
 * when its commands are to start. refresh searches the pages from the last down and, on a change,
 * copies the winner's settings into the character; trigger 2 also gets a fresh runner. update then
 * works in a fixed order: erase fade, frame movement, own movement, slide touch, wrap at looping
 * edges, start test, parallel runner, and last the clearing of the slide sums. Touch tests and
 * autorun end in start, which just raises startPending and runs nothing itself. Steps taken
 * through the touching wrappers raise a flag that beforeStep reads, so a touch is tested before
 * the cell changes.
 */
#include "map/game_event.h"

#include <algorithm>
#include <cstdlib>

#include "base/game_random.h"
#include "base/main_globals.h"
#include "data/page_conditions.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "map/map_units.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"

namespace {

// The function-local static outlives every call, so page() can hand out a reference even when no
// page is in force.
const EventPage& noPage() {
    static const EventPage page;
    return page;
}

const std::vector<EventCommand>& noCommands() {
    static const std::vector<EventCommand> commands;
    return commands;
}

// One empty definition is shared by all events without one, so the code here can dereference the
// pointer without a null test.
const std::shared_ptr<const MapEvent>& emptyDefinition() {
    static const std::shared_ptr<const MapEvent> empty = std::make_shared<const MapEvent>();
    return empty;
}

// Setting 8 at value 1 makes a step two cells, a whole tile; with other values a step is one cell,
// half a tile.
int32_t settingStepLength() {
    return gameSettingByte(8) == 1 ? 2 : 1;
}

// Keeps a character that walked off a looping axis on the map: cell and drawn position move by whole
// map spans, so the distance between them stays.
void wrapAxis(int32_t& cell, int32_t& draw, int64_t span, bool outside) {
    // A span of zero or less is turned away before wrapMod uses it as the modulus.
    if (!outside || span <= 0) return;
    const int64_t wrapped = wrapMod(cell, span);
    // On a map 20 tiles wide the span is 40: cell -1 becomes 39, delta is 40, and the drawn
    // position moves by 40 cells' worth of quarter pixels.
    const int64_t delta = wrapped - cell;
    cell = static_cast<int32_t>(wrapped);
    draw = clampToInt32(draw + delta * 2 * int64_t{g_tileSize});
}

}  // namespace

uint8_t g_keepEventAppearance = 0;

bool hasCommandsToRun(const std::vector<EventCommand>& commands) {
    if (commands.empty()) return false;
    // A list of two or more entries counts as runnable without a look at its content; the code of
    // the first entry matters just for a list of one.
    return commands.size() > 1 || commands.front().arg(0) != -1;
}

bool mainRunnerBusy() {
    return g_mainEventRunner.commandList() != nullptr;
}

Game_Event::Game_Event() : definition(emptyDefinition()) {
    id = -1;
    passThrough = 1;
}

Game_Event::Game_Event(int32_t mapId_, std::shared_ptr<const MapEvent> definition_)
    : mapId(mapId_), definition(definition_ ? std::move(definition_) : emptyDefinition()) {
    // Read through the member, because the constructor's parameter may have been moved from by
    // now.
    const MapEvent& d = *definition;
    id = d.id;
    erased = 0;
    passThrough = 1;
    moveTo(d.x, d.y, 0);
    if (!d.pages.empty()) {
        const uint8_t options = d.pages.front().moveRoute.optionBits;
        // The half-tile shifts come from the first page, whichever page is chosen later. Tile row
        // 5 would be cell 10; with this bit the event stands on cell 9, and the drawn position is
        // set to match so that it does not glide there.
        if (options & 0x40) {
            cellY = static_cast<int32_t>(2 * int64_t{d.y} - 1);
            drawY = restY();
        }
        if (options & 0x80) {
            cellX = static_cast<int32_t>(2 * int64_t{d.x} - 1);
            drawX = restX();
        }
    }
    // This comes last because it may replace the settings above. If no page holds, refresh returns
    // early, as currentPage already is -1, and the event keeps the passThrough set above.
    refresh();
}

const EventPage& Game_Event::page() const {
    if (currentPage < 0 || static_cast<std::size_t>(currentPage) >= definition->pages.size()) return noPage();
    return definition->pages[static_cast<std::size_t>(currentPage)];
}

const std::vector<EventCommand>& Game_Event::commands() const {
    if (currentPage < 0 || static_cast<std::size_t>(currentPage) >= definition->pages.size()) return noCommands();
    return definition->pages[static_cast<std::size_t>(currentPage)].commands;
}

void Game_Event::refresh() {
    const std::vector<EventPage>& pages = definition->pages;
    int32_t n = -1;
    if (!erased) {
        // The index is lowered inside the condition, since an unsigned counter cannot go below
        // zero: three pages are tried as 2, 1, 0, and the first that holds ends the search.
        for (std::size_t i = pages.size(); i-- > 0;) {
            if (checkEventPageConditions(pages[i], id)) {
                n = static_cast<int32_t>(i);
                break;
            }
        }
    }
    // An unchanged page resets nothing, so a repeated refresh leaves the facing, the place in the
    // route and a running parallel list as they are.
    if (n == currentPage) return;
    // Without a page the event shows nothing, blocks nothing, and with moveType 0 and trigger 0
    // neither moves by itself nor starts from checkStart.
    if (n < 0) {
        currentPage = -1;
        startPending = 0;
        tileGraphic = -1;
        setGraphic(std::string());
        setOverlayGraphic(std::string(), 1);
        passThrough = 1;
        moveType = 0;
        trigger = 0;
        parallelRunners.clear();
        return;
    }
    const EventPage& chosen = pages[static_cast<std::size_t>(n)];
    currentPage = n;
    startPending = 0;
    tileGraphic = chosen.tileGraphic;
    const uint8_t options = chosen.moveRoute.optionBits;
    // While the flag is set just this block is skipped; facing, pattern, route, trigger and the
    // blocking options below are still taken from the page.
    if (!g_keepEventAppearance) {
        setGraphic(chosen.graphicFile);
        walkAnim = (options & 0x02) ? 1 : 0;
        stepAnim = (options & 0x01) ? 1 : 0;
        opacity = chosen.opacity;
        blendMode = chosen.blendMode;
        moveType = chosen.moveRoute.movementType;
        animSpeed = chosen.moveRoute.animationSpeed;
        moveSpeed = chosen.moveRoute.moveSpeed;
        moveFrequency = chosen.moveRoute.moveFrequency;
    }
    if (direction != chosen.direction) {
        direction = pageDirection = chosen.direction;
        directionBeforeTurn = 0;
    }
    if (pattern != chosen.pattern) pattern = restPattern = chosen.pattern;
    // A forced route goes on; the page's route takes over when it ends.
    if (routeForced) {
        savedRoute = chosen.moveRoute;
        savedRouteIndex = 0;
    } else {
        route = chosen.moveRoute;
        routeIndex = 0;
    }
    // A page change ends a running erase fade. The value -1 means no fade, and both start and the
    // parallel runner in update require it.
    eraseRemaining = eraseFrames = -1;
    tall = (options & 0x20) ? 1 : 0;
    directionFix = (options & 0x04) ? 1 : 0;
    passThrough = (options & 0x08) ? 1 : 0;
    onTop = (options & 0x10) ? 1 : 0;
    trigger = chosen.triggerKind;
    // A page without extension bytes has no extra graphic (255).
    extraGraphic = chosen.extraBytes.empty() ? std::vector<uint8_t>{255} : chosen.extraBytes;
    stepLength = settingStepLength();
    parallelRunners.clear();
    // The old page's runner was dropped just above, so its run does not carry over. The new one
    // gets its commands in update, when it is found without a list.
    if (trigger == 2) {
        EventRunner& runner = parallelRunners.emplace_back();
        runner.textInputHandle = 0;
        runner.isMain = false;
        runner.callDepth = 0;
        runner.clear();
        runner.isParallel = 1;
    }
    checkStart();
}

// Axis 1 reads the second extension byte and any other axis the third. A page with fewer than
// three bytes has no extension, so the reach stays at the event's own cells.
int32_t Game_Event::rangeExtension(int axis) const {
    const EventPage& shown = page();
    if (currentPage < 0 || shown.extraBytes.size() < 3) return 0;
    return shown.extraBytes[axis == 1 ? 1 : 2];
}

bool Game_Event::isWalkOver() {
    if (hasGraphic() && !passThrough) return false;
    return g_mapState.canPassTile(cellX, cellY, 0, settingStepLength());
}

void Game_Event::start() {
    if (hasCommandsToRun(commands()) && eraseFrames == -1) startPending = 1;
}

namespace {

// Whether the player stands within the event's reach (the event-touch test of a standing event).
bool playerOverlaps(const Game_Event& e) {
    const Game_Player& p = g_player;
    const int64_t e1 = e.rangeExtension(1), e2 = e.rangeExtension(2), pt = p.tall ? 1 : 0;
    const int64_t px = p.cellX, py = p.cellY;
    // With the event on cell (10, 10) and no extension, a player who is not tall must be in row 10
    // and columns 9 to 11. A tall player matches rows 9 to 11, or 9 to 10 when the event is tall
    // as well.
    return int64_t{e.cellY} - e2 - pt <= py && py <= int64_t{e.cellY} + e2 + (e.tall ? 0 : pt) &&
           int64_t{e.cellX} - e1 - 1 <= px && px <= int64_t{e.cellX} + e1 + 1;
}

}  // namespace

// Event touch here concerns an event the player can stand on; one that blocks is handled by
// touchPlayerFrom, which demands the opposite of isWalkOver. Autorun raises its request even while
// the main runner is busy.
void Game_Event::checkStart() {
    if (trigger == 4) {
        if (!mainRunnerBusy() && playerOverlaps(*this) && jumpTime <= 0 && isWalkOver()) start();
    } else if (trigger == 1) {
        start();
    }
}

void Game_Event::touchPlayerFrom(int32_t x, int32_t y) {
    if (mainRunnerBusy()) return;
    const int index = findMapEventIndex(g_mapState.map, id);
    if (index < 0) return;
    const Game_Event& shown = static_cast<std::size_t>(index) < g_mapState.events.size()
                                  ? g_mapState.events[static_cast<std::size_t>(index)]
                                  : *this;
    const int64_t e1 = shown.rangeExtension(1), e2 = shown.rangeExtension(2);
    const int64_t pt = g_player.tall ? 1 : 0, px = g_player.cellX, py = g_player.cellY;
    // For a move to (12, 10) without extension the player must be in columns 11 to 13 and in row
    // 10, or in rows 9 to 11 when tall.
    if (py >= y - e2 - pt && py - pt <= y + e2 && trigger == 4 && x - e1 - 1 <= px && px <= x + e1 + 1 &&
        jumpTime <= 0 && !isWalkOver())
        start();
}

void Game_Event::beforeStep(int32_t d) {
    if (!touchingSteps_) return;
    const int64_t L = stepLength;
    int64_t tx = cellX, ty = cellY;
    if (d == 3 || d == 6 || d == 9) tx += L;
    if (d == 1 || d == 4 || d == 7) tx -= L;
    if (d == 1 || d == 2 || d == 3) ty += L;
    if (d == 7 || d == 8 || d == 9) ty -= L;
    // A free step of an event without range extension makes no touch test here. A blocked step
    // must make one, because the event will not reach the player's cell.
    if (!isPassable(cellX, cellY, d) || rangeExtension(1) != 0 || rangeExtension(2) != 0)
        touchPlayerFrom(clampToInt32(tx), clampToInt32(ty));
}

namespace {

// Runs a step of the event with the touch test before it.
template <typename Step>
void touching(bool& flag, Step step) {
    // The flag is up just for the duration of the step, so steps made outside these wrappers pass
    // through beforeStep without a touch test.
    flag = true;
    step();
    flag = false;
}

}  // namespace

void Game_Event::stepTouching(int32_t d, bool turnFirst) {
    touching(touchingSteps_, [&] { stepInDirection(d, turnFirst); });
}

void Game_Event::stepRandomTouching() {
    touching(touchingSteps_, [&] { stepRandom(); });
}

void Game_Event::stepTowardPlayerTouching() {
    touching(touchingSteps_, [&] { stepTowardPlayer(); });
}

void Game_Event::stepForwardTouching() {
    touching(touchingSteps_, [&] { stepInDirection(direction, false); });
}

void Game_Event::update() {
    // The erase fade: the opacity falls to 0 over the fade, then the event shows no page.
    if (eraseFrames != -1 && !erased) {
        // The counter is lowered after this test, so the opacity reaches 0 in one frame and the
        // page is dropped in the following one.
        if (eraseRemaining <= 0) {
            erased = 1;
            refresh();
        }
        eraseRemaining -= g_frameStep;
        // At least 1, so the division below cannot be by zero. A fade of 20 from opacity 255 gives
        // 255 * 10 / 20 = 127 with 10 left.
        const int64_t total = std::max(1, eraseFrames);
        const int64_t value = int64_t{eraseStartOpacity} * std::max(0, eraseRemaining) / total;
        opacity = static_cast<int16_t>(std::clamp<int64_t>(value, 0, 255));
    }
    updateFrame();

    const int64_t frequency = moveFrequency;
    // The wait grows with the square of the frequency value: 3 needs an idle time above 180, 6 one
    // above 720, and 0 moves as soon as any idle time has passed.
    if ((g_gameSystemState.movementDuringEvents || !mainRunnerBusy()) &&
        idleTime > 20 * frequency * frequency) {
        if (moveType == 1) {
            runPageRoute();
        } else if (moveType == 2) {
            // The cast to unsigned keeps the remainder in 0..5 even for a negative number. Four
            // cases in six step at random, one steps ahead, and one restarts the wait.
            const uint32_t r = static_cast<uint32_t>(gameRandom(0)) % 6;
            if (r <= 3)
                stepRandomTouching();
            else if (r == 4)
                stepForwardTouching();
            else
                idleTime = 0;
        } else if (moveType == 3) {
            const Game_MapState& map = g_mapState;
            // Distances are taken with the looping axes in mind and count cells, so the limit of
            // 20 below is ten tiles, summed over both axes.
            const int64_t dx =
                loopDistance(int64_t{cellX} - g_player.cellX, map.loopX, 2 * int64_t{map.width()});
            const int64_t dy =
                loopDistance(int64_t{cellY} - g_player.cellY, map.loopY, 2 * int64_t{map.height()});
            if (std::llabs(dx) + std::llabs(dy) >= 20) {
                stepRandomTouching();
            } else {
                const uint32_t r = static_cast<uint32_t>(gameRandom(0)) % 6;
                if (r <= 3)
                    stepTowardPlayerTouching();
                else if (r == 4)
                    stepRandomTouching();
                else
                    stepForwardTouching();
            }
        }
    }

    if (slideTotalX != 0 && slideTotalY != 0) {
        const int32_t x = slideTotalX > 0 ? clampToInt32(int64_t{cellX} + 1)
                                          : clampToInt32(int64_t{cellX} - 1 + (subOffsetX >= 1 ? 1 : 0));
        const int32_t y = slideTotalY > 0 ? clampToInt32(int64_t{cellY} + 1)
                                          : clampToInt32(int64_t{cellY} - 1 + (subOffsetY >= 1 ? 1 : 0));
        touchPlayerFrom(x, y);
    }

    const Game_MapState& map = g_mapState;
    const int64_t cell = 2 * int64_t{g_tileSize};
    if (map.loopX) {
        const int64_t span = 2 * int64_t{map.width()};
        // An event walking out wraps while its drawn position is still on the map's side of the
        // cell or already on it. One that is drawn further out and coming back is left alone.
        wrapAxis(cellX, drawX, span,
                 (cellX < 0 && drawX >= cell * cellX) || (cellX >= span && drawX <= cell * cellX));
    }
    if (map.loopY) {
        const int64_t span = 2 * int64_t{map.height()};
        wrapAxis(cellY, drawY, span,
                 (cellY < 0 && drawY >= cell * cellY) || (cellY >= span && drawY <= cell * cellY));
    }

    checkStart();

    // The parallel run pauses during an erase fade, and its runner is kept until a page change
    // clears it.
    if (!parallelRunners.empty() && eraseFrames == -1) {
        EventRunner& runner = parallelRunners.front();
        if (runner.commandList() == nullptr) {
            // The runner's own list is always this page's commands (a page change replaces the
            // runner), so a finished run starts again on the list it kept.
            std::vector<EventCommand> list = std::move(runner.ownCommands);
            if (list.empty()) list = commands();
            runner.beginOwnRun(std::move(list), id, -1);
        }
        runner.update();
        // A run that loaded a save has replaced the map's events, this one among them.
        if (g_stopRunners) return;
    }

    // The slide sums cover a single frame, so they are cleared after the touch test and the
    // movement have used them.
    sliding = slideCrossed = 0;
    slideTotalX = slideTotalY = 0;
    slideX = slideY = 0;
}

void appendDefaultGameEvents(std::vector<Game_Event>& events, std::size_t n) {
    events.reserve(events.size() + n);
    for (std::size_t i = 0; i < n; ++i) events.emplace_back();
}
