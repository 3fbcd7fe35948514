/*
 * Connects the interpreter and the event runner to the live map by filling two tables of callbacks
 * that read and change g_mapState, g_player and g_sceneControl. A selector or event ID is first
 * resolved to a pointer, null when nothing matches, and the callbacks test it, so an absent
 * character gives a neutral answer or no action. Changes to graphics, tilesets and tile flags only
 * raise request flags in g_sceneControl, and an event start only marks the event, which the
 * runner's scan later collects through takePendingEvent.
 */
#include "map/map_seams.h"

#include "map/game_player.h"
#include "map/map_state.h"
#include "map/tile_change.h"
#include "runner/runner_map_seam.h"
#include "state/character_property_seam.h"
#include "state/scene_control.h"

namespace {

// The index comes from the event heads in g_mapState.map and is used on g_mapState.events, which
// setup fills in the same order. The range check matters while the two differ in length: reset
// empties the events but leaves the map's heads. The pointer must not be kept, since clearing the
// events ends its life.
Game_Event* mapEvent(int32_t eventId) {
    const int index = findMapEventIndex(g_mapState.map, eventId);
    if (index < 0 || static_cast<std::size_t>(index) >= g_mapState.events.size()) return nullptr;
    return &g_mapState.events[static_cast<std::size_t>(index)];
}

// Outside the party the number is an event ID. Inside it, slot 0 is the player and the followers
// start at 1, so slot 3 gives followers[2]; a slot past the last follower gives null.
Game_Character* character(CharacterSelector who) {
    if (!who.isPartySlot) return mapEvent(who.number);
    if (who.number == 0) return &g_player;
    if (who.number >= 1 && static_cast<std::size_t>(who.number) <= g_player.followers.size())
        return &g_player.followers[static_cast<std::size_t>(who.number - 1)];
    return nullptr;
}

// An absent character reads as 0, the same as a real 0; a caller that must tell them apart asks
// exists first.
int32_t readField(CharacterSelector who, CharacterField field) {
    const Game_Character* c = character(who);
    if (!c) return 0;
    switch (field) {
        case CharacterField::HalfTileX:
            return c->cellX;
        case CharacterField::HalfTileY:
            return c->cellY;
        case CharacterField::Height:
            return c->height;
        case CharacterField::Direction:
            return c->direction;
        case CharacterField::OffsetX:
            return c->subOffsetX;
        case CharacterField::OffsetY:
            return c->subOffsetY;
        // The shadow number is the first byte of extraGraphic; -1 tells an empty list from a
        // stored shadow 0.
        case CharacterField::ShadowNumber:
            return c->extraGraphic.empty() ? -1 : c->extraGraphic.front();
        case CharacterField::HasEightDirectionChip:
            return c->eightDirChip ? 1 : 0;
    }
    return 0;
}

// Values go straight into the character without a check for walls or a step in progress.
void writeField(CharacterSelector who, CharacterField field, int32_t value) {
    Game_Character* c = character(who);
    if (!c) return;
    switch (field) {
        case CharacterField::HalfTileX:
            c->cellX = value;
            break;
        case CharacterField::HalfTileY:
            c->cellY = value;
            break;
        case CharacterField::Height:
            c->height = value;
            break;
        case CharacterField::Direction:
            c->direction = static_cast<int16_t>(value);
            break;
        case CharacterField::OffsetX:
            c->subOffsetX = value;
            break;
        case CharacterField::OffsetY:
            c->subOffsetY = value;
            break;
        // Writes only when the byte exists, and keeps the low eight bits: 257 is stored as 1.
        case CharacterField::ShadowNumber:
            if (!c->extraGraphic.empty()) c->extraGraphic.front() = static_cast<uint8_t>(value);
            break;
        // Read-only through this seam: a write is dropped.
        case CharacterField::HasEightDirectionChip:
            break;
    }
}

CharacterPropertySeam characterSeam() {
    CharacterPropertySeam s;
    s.currentMapId = [] { return g_mapState.mapId; };
    s.followerCount = [] { return static_cast<int>(g_player.followers.size()); };
    s.exists = [](CharacterSelector who) { return character(who) != nullptr; };
    s.readField = readField;
    s.writeField = writeField;
    s.slideBy = [](CharacterSelector who, int32_t dx, int32_t dy) {
        if (Game_Character* c = character(who)) c->slideBy(dx, dy);
    };
    s.graphic = [](CharacterSelector who) {
        const Game_Character* c = character(who);
        return c ? c->graphicName : std::string();
    };
    s.setGraphic = [](CharacterSelector who, const std::string& name) {
        if (Game_Character* c = character(who)) {
            c->setGraphic(name);
            g_sceneControl.charReloadRequest = 1;
        }
    };
    return s;
}

bool anyForcedRoute() {
    if (g_player.routeForced) return true;
    for (const Game_Character& f : g_player.followers)
        if (f.routeForced) return true;
    for (const Game_Event& e : g_mapState.events)
        if (e.routeForced) return true;
    return false;
}

// The main runner's automatic start scan: the first map event whose start is pending.
int32_t takePendingEvent(std::vector<EventCommand>* out) {
    // List order decides between several pending events, and one call hands out one event. An
    // autorun event (trigger 1) keeps its mark and is found again by later scans while it stays
    // set; the other triggers are used up here and turned to the player.
    for (Game_Event& e : g_mapState.events) {
        if (!e.startPending) continue;
        if (e.trigger != 1) {
            e.startPending = 0;
            // An event still turned from a run that was not put back keeps the facing saved then.
            if (!e.turnedToPlayer) {
                // The old facing must be saved before the turn overwrites it; restoreEventFacing
                // puts it back.
                e.directionBeforeTurn = e.direction;
                e.turnTowardPlayer();
                e.turnedToPlayer = 1;
            }
        }
        if (out) *out = e.commands();
        return e.id;
    }
    return -1;
}

RunnerMapSeam runnerSeam() {
    RunnerMapSeam s;
    s.forcedRouteActive = [](CharacterSelector who) {
        const Game_Character* c = character(who);
        return c != nullptr && c->routeForced != 0;
    };
    s.anyForcedRouteActive = anyForcedRoute;
    s.applyMoveRoute = [](CharacterSelector who, const MoveRoute& route, bool runTwice) {
        if (Game_Character* c = character(who)) c->startForcedRoute(route, runTwice);
    };
    s.eraseEvent = [](int32_t eventId, int32_t frames) {
        Game_Event* e = mapEvent(eventId);
        if (!e) return;
        // The current opacity is kept as the fade's starting value. Length and remaining frames
        // begin equal, and a negative length counts as 0; eventEraseLength later answers with the
        // length.
        e->eraseStartOpacity = e->opacity;
        e->eraseRemaining = e->eraseFrames = frames < 0 ? 0 : frames;
        // Without a fade the event is invisible at once: whatever reads its opacity later in this
        // frame (another runner, the drawing) sees 0, not the value before the erase.
        if (frames <= 0) e->opacity = 0;
    };
    s.eventPageCount = [](int32_t eventId) {
        const Game_Event* e = mapEvent(eventId);
        return e ? static_cast<int32_t>(e->definition->pages.size()) : -1;
    };
    // False covers both an absent event and an empty command list, and out is then left untouched.
    s.eventCurrentCommands = [](int32_t eventId, std::vector<EventCommand>* out) {
        const Game_Event* e = mapEvent(eventId);
        if (!e || e->commands().empty()) return false;
        if (out) *out = e->commands();
        return true;
    };
    // Pages count from 0 and come from the shared definition, so a page other than the current one
    // can be read too.
    s.eventPageCommands = [](int32_t eventId, int32_t page, std::vector<EventCommand>* out) {
        const Game_Event* e = mapEvent(eventId);
        if (!e || page < 0 || static_cast<std::size_t>(page) >= e->definition->pages.size()) return false;
        if (out) *out = e->definition->pages[static_cast<std::size_t>(page)].commands;
        return true;
    };
    s.eventEraseLength = [](int32_t eventId) {
        const Game_Event* e = mapEvent(eventId);
        return e ? e->eraseFrames : -1;
    };
    s.requestEventStart = [](int32_t eventId) {
        if (Game_Event* e = mapEvent(eventId)) e->startPending = 1;
    };
    // Refreshes at once rather than at the next map update, so a runner that has just changed a
    // condition goes on with refreshed events. refreshEvents clears the request, which keeps the
    // update from repeating the work.
    s.refreshEventsIfRequested = [] {
        if (g_mapState.refreshRequested) g_mapState.refreshEvents();
    };
    s.takePendingEvent = takePendingEvent;
    s.restoreEventFacing = [](int32_t eventId) {
        Game_Event* e = mapEvent(eventId);
        // Only a run that turned the event puts it back: a later run (its autorun page, say) leaves
        // whatever facing it gave the event, although the direction saved by the earlier turn stays.
        if (!e || !e->turnedToPlayer) return;
        // Clearing the mark first makes one turn give at most one restore, even when directionFix
        // keeps the facing as it is.
        e->turnedToPlayer = 0;
        if (e->directionBeforeTurn != 0 && !e->directionFix)
            e->direction = static_cast<int16_t>(e->directionBeforeTurn);
    };
    s.moveCharacterTo = [](CharacterSelector who, int32_t x, int32_t y, int32_t unit) {
        if (Game_Character* c = character(who)) c->moveTo(x, y, unit);
    };
    // A pending transfer within the current map does not count.
    s.transferToOtherMapPending = [] {
        return g_sceneControl.transferPending != 0 && g_sceneControl.transferTarget[0] != g_mapState.mapId;
    };
    s.scrollRunning = [] { return g_mapState.scrollRemainX > 0 || g_mapState.scrollRemainY > 0; };
    s.requestMapRefresh = [] { g_mapState.refreshRequested = 1; };
    // setTileFlag edits only the working table, so copying the tileset's own table back undoes
    // those edits.
    s.restoreTileFlags = [] {
        g_mapState.tileFlags = g_mapState.tilesetTileFlags;
        g_sceneControl.reloadRequest = 1;
    };
    // An ID outside the table changes no flag, but the reload is still requested.
    s.setTileFlag = [](int32_t tileId, int32_t flags) {
        if (tileId >= 0 && static_cast<std::size_t>(tileId) < g_mapState.tileFlags.size())
            g_mapState.tileFlags[static_cast<std::size_t>(tileId)] = flags;
        g_sceneControl.reloadRequest = 1;
    };
    // A number outside the tileset list changes nothing, so no reload is requested for it.
    s.changeTileset = [](int32_t n, bool extendedDrawing) {
        if (!g_mapState.applyTileset(n)) return;
        g_sceneControl.charReloadRequest = 1;
        g_sceneControl.reloadRequest = 1;
        if (extendedDrawing) g_sceneControl.tileRefresh = 1;
    };
    s.changeTiles = changeMapTiles;
    s.prepareFollowerImages = [](int32_t shadow) {
        for (Game_Character& f : g_player.followers) {
            f.extraGraphicLoaded = -1;
            // front() needs at least one element, so an empty list is grown before the shadow byte
            // is written.
            if (f.extraGraphic.empty()) f.extraGraphic.resize(1);
            f.extraGraphic.front() = static_cast<uint8_t>(shadow);
        }
        g_sceneControl.charReloadRequest = 1;
    };
    s.gatherFollowers = [] { g_player.gatherFollowers(); };
    // The gathered step is cleared on both switches, so a step noted earlier is not replayed in
    // the new mode.
    s.setFollowersInStep = [](bool inStep) {
        g_player.followersGathered = inStep ? 1 : 0;
        g_player.gatheredStep = 0;
    };
    s.setPartyOpacity = [](int32_t opacity) {
        g_player.opacity = static_cast<int16_t>(opacity);
        for (Game_Character& f : g_player.followers) f.opacity = static_cast<int16_t>(opacity);
    };
    s.startScroll = [](int32_t dx, int32_t dy, int32_t speed) { g_mapState.startScroll(dx, dy, speed); };
    s.scrollView = liveMapScrollView;
    return s;
}

}  // namespace

// The units differ: the scroll counts quarter pixels, the size is in tiles and the player's cell
// is in half tiles.
MapScrollView liveMapScrollView() {
    MapScrollView v;
    v.scrollX = g_mapState.scrollX;
    v.scrollY = g_mapState.scrollY;
    v.widthTiles = g_mapState.width();
    v.heightTiles = g_mapState.height();
    v.loopX = g_mapState.loopX != 0;
    v.loopY = g_mapState.loopY != 0;
    v.playerCellX = g_player.cellX;
    v.playerCellY = g_player.cellY;
    return v;
}

// The callbacks capture nothing and look up the globals on each call, so they keep working after a
// map change without being installed again.
void installMapSeams() {
    setCharacterPropertySeam(characterSeam());
    setRunnerMapSeam(runnerSeam());
}
