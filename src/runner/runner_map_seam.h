#pragma once
// Where the event runner meets the map scene: map events of the current map, forced move routes, the
// pending starts of map events, erasing, the party and the map scroll. The map scene installs its
// operations with setRunnerMapSeam (the program does so when its globals are built). A runner used
// without a map (the interpreter's own tests) sees a map without events: no character has a forced
// route, no event is pending, and move routes, erases, start requests, party and tile changes are
// dropped.
// The current map's ID comes from characterPropertySeam().currentMapId().
#include <cstdint>
#include <vector>

#include "data/event_records.h"
#include "state/character_property_seam.h"

// What the scroll-back command reads of the map and the player.
struct MapScrollView {
    int32_t scrollX = 0, scrollY = 0;  // quarter pixels
    int32_t widthTiles = 0, heightTiles = 0;
    bool loopX = false, loopY = false;
    int32_t playerCellX = 0, playerCellY = 0;
};

struct RunnerMapSeam {
    // Whether the character's forced move route is running.
    bool (*forcedRouteActive)(CharacterSelector who) = nullptr;
    // Whether the player, any follower or any map event has a forced move route running.
    bool (*anyForcedRouteActive)() = nullptr;
    // Gives the character the route as its forced route (saving its own route first when none is
    // saved, clearing its direction to restore) and runs it once, twice when runTwice is set.
    void (*applyMoveRoute)(CharacterSelector who, const MoveRoute& route, bool runTwice) = nullptr;
    // Page count of a map event of the current map; -1 when it is not on the map.
    int32_t (*eventPageCount)(int32_t eventId) = nullptr;
    // Copies of the command list the event now shows, or of page p (0-based); false when there is none.
    bool (*eventCurrentCommands)(int32_t eventId, std::vector<EventCommand>* out) = nullptr;
    bool (*eventPageCommands)(int32_t eventId, int32_t page, std::vector<EventCommand>* out) = nullptr;
    // Erase length of the event: -1 while it is neither erased nor being erased.
    int32_t (*eventEraseLength)(int32_t eventId) = nullptr;
    // Starts erasing the event over frames (0: its opacity drops to 0 at once).
    void (*eraseEvent)(int32_t eventId, int32_t frames) = nullptr;
    // Sets the event's start-pending flag (the main runner starts it when idle).
    void (*requestEventStart)(int32_t eventId) = nullptr;
    // The automatic start scan's first step: refreshes the events' pages when a refresh was asked for.
    void (*refreshEventsIfRequested)() = nullptr;
    // The automatic start scan's map part: takes the first pending event (turning it toward the player
    // unless it autoruns) and copies its list. The event ID, or -1 when none is pending.
    int32_t (*takePendingEvent)(std::vector<EventCommand>* out) = nullptr;
    // At the end of the main runner's run: gives a turned event its direction back.
    void (*restoreEventFacing)(int32_t eventId) = nullptr;
    // The transfer command's character form: Game_Character::moveTo (unit 1: half tiles, else tiles).
    void (*moveCharacterTo)(CharacterSelector who, int32_t x, int32_t y, int32_t unit) = nullptr;
    // Whether a player transfer to another map than the current one is pending.
    bool (*transferToOtherMapPending)() = nullptr;
    // Whether the map scroll has not yet reached its target.
    bool (*scrollRunning)() = nullptr;
    // Asks the map to refresh its events' pages (set before each command run).
    void (*requestMapRefresh)() = nullptr;
    // The tile-passability command: the live tile-flag table back to the tileset's, or one entry set
    // (an ID outside the table changes nothing); both ask the map view to reload.
    void (*restoreTileFlags)() = nullptr;
    void (*setTileFlag)(int32_t tileId, int32_t flags) = nullptr;
    // The tileset command: tileset n becomes the map's (nothing for a number outside the list);
    // extendedDrawing also asks the tile drawing to rebuild its extended drawing.
    void (*changeTileset)(int32_t n, bool extendedDrawing) = nullptr;
    // The party-graphics command: every follower reloads its images and takes the shadow number.
    void (*prepareFollowerImages)(int32_t shadow) = nullptr;
    // Every follower onto the player's position.
    void (*gatherFollowers)() = nullptr;
    // Followers repeat the player's steps at once (true) or trail behind (false).
    void (*setFollowersInStep)(bool inStep) = nullptr;
    // The opacity of the player and the five followers.
    void (*setPartyOpacity)(int32_t opacity) = nullptr;
    // Starts a scroll of the map view by dx, dy quarter pixels at speed 0..15 (8 at once).
    void (*startScroll)(int32_t dx, int32_t dy, int32_t speed) = nullptr;
    MapScrollView (*scrollView)() = nullptr;
    // The tile change command: a tile (an autotile slot below 32, else a base tile ID) written into a
    // rectangle of one layer, the autotile patterns around it recomputed.
    void (*changeTiles)(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, int64_t tile,
                        bool extendedDrawing) = nullptr;
};

// Installs the map scene's operations (null members fall back to the no-map answers); returns the seam
// before.
RunnerMapSeam setRunnerMapSeam(const RunnerMapSeam& seam);
// The operations in use, every member non-null.
const RunnerMapSeam& runnerMapSeam();
