#include "runner/runner_map_seam.h"

namespace {

// What a runner sees before the map installs its operations.
bool noForcedRoute(CharacterSelector) {
    return false;
}
bool noForcedRoutes() {
    return false;
}
void dropRoute(CharacterSelector, const MoveRoute&, bool) {}
int32_t noPages(int32_t) {
    return -1;
}
// The false result is the only answer: the caller's list is left as it was, not cleared.
bool noCommands(int32_t, std::vector<EventCommand>*) {
    return false;
}
bool noPageCommands(int32_t, int32_t, std::vector<EventCommand>*) {
    return false;
}
int32_t notErased(int32_t) {
    return -1;
}
void dropErase(int32_t, int32_t) {}
void dropStart(int32_t) {}
int32_t noPendingEvent(std::vector<EventCommand>*) {
    return -1;
}
void noFacing(int32_t) {}
void dropMoveTo(CharacterSelector, int32_t, int32_t, int32_t) {}
bool noTransfer() {
    return false;
}
bool noScroll() {
    return false;
}
void noRefresh() {}
void noTileFlags() {}
void dropTileFlag(int32_t, int32_t) {}
void dropTileset(int32_t, bool) {}
void dropTiles(int32_t, int32_t, int32_t, int32_t, int32_t, int64_t, bool) {}
void noFollowerImages(int32_t) {}
void noGathering() {}
void noInStep(bool) {}
void noOpacity(int32_t) {}
void dropScroll(int32_t, int32_t, int32_t) {}
MapScrollView noScrollView() {
    return MapScrollView{};
}

// Also the source of the fallbacks in setRunnerMapSeam. A new operation needs a line here and a
// fill line there; with either one missing, it could stay null and crash the runner that calls it.
constexpr RunnerMapSeam standIn() {
    RunnerMapSeam s;
    s.forcedRouteActive = noForcedRoute;
    s.anyForcedRouteActive = noForcedRoutes;
    s.applyMoveRoute = dropRoute;
    s.eventPageCount = noPages;
    s.eventCurrentCommands = noCommands;
    s.eventPageCommands = noPageCommands;
    s.eventEraseLength = notErased;
    s.eraseEvent = dropErase;
    s.requestEventStart = dropStart;
    s.refreshEventsIfRequested = noRefresh;
    s.takePendingEvent = noPendingEvent;
    s.restoreEventFacing = noFacing;
    s.moveCharacterTo = dropMoveTo;
    s.transferToOtherMapPending = noTransfer;
    s.scrollRunning = noScroll;
    s.requestMapRefresh = noRefresh;
    s.restoreTileFlags = noTileFlags;
    s.setTileFlag = dropTileFlag;
    s.changeTileset = dropTileset;
    s.changeTiles = dropTiles;
    s.prepareFollowerImages = noFollowerImages;
    s.gatherFollowers = noGathering;
    s.setFollowersInStep = noInStep;
    s.setPartyOpacity = noOpacity;
    s.startScroll = dropScroll;
    s.scrollView = noScrollView;
    return s;
}

// Constant-initialised, so that the map can install its operations while the globals are built.
constinit RunnerMapSeam g_seam = standIn();

template <typename T>
void fill(T& member, T fallback) {
    if (!member) member = fallback;
}

}  // namespace

RunnerMapSeam setRunnerMapSeam(const RunnerMapSeam& seam) {
    RunnerMapSeam previous = g_seam;
    RunnerMapSeam base = standIn();
    g_seam = seam;
    fill(g_seam.forcedRouteActive, base.forcedRouteActive);
    fill(g_seam.anyForcedRouteActive, base.anyForcedRouteActive);
    fill(g_seam.applyMoveRoute, base.applyMoveRoute);
    fill(g_seam.eventPageCount, base.eventPageCount);
    fill(g_seam.eventCurrentCommands, base.eventCurrentCommands);
    fill(g_seam.eventPageCommands, base.eventPageCommands);
    fill(g_seam.eventEraseLength, base.eventEraseLength);
    fill(g_seam.eraseEvent, base.eraseEvent);
    fill(g_seam.requestEventStart, base.requestEventStart);
    fill(g_seam.refreshEventsIfRequested, base.refreshEventsIfRequested);
    fill(g_seam.takePendingEvent, base.takePendingEvent);
    fill(g_seam.restoreEventFacing, base.restoreEventFacing);
    fill(g_seam.moveCharacterTo, base.moveCharacterTo);
    fill(g_seam.transferToOtherMapPending, base.transferToOtherMapPending);
    fill(g_seam.scrollRunning, base.scrollRunning);
    fill(g_seam.requestMapRefresh, base.requestMapRefresh);
    fill(g_seam.restoreTileFlags, base.restoreTileFlags);
    fill(g_seam.setTileFlag, base.setTileFlag);
    fill(g_seam.changeTileset, base.changeTileset);
    fill(g_seam.changeTiles, base.changeTiles);
    fill(g_seam.prepareFollowerImages, base.prepareFollowerImages);
    fill(g_seam.gatherFollowers, base.gatherFollowers);
    fill(g_seam.setFollowersInStep, base.setFollowersInStep);
    fill(g_seam.setPartyOpacity, base.setPartyOpacity);
    fill(g_seam.startScroll, base.startScroll);
    fill(g_seam.scrollView, base.scrollView);
    // A full copy taken before the change, so passing it back to setRunnerMapSeam restores the
    // earlier operations.
    return previous;
}

// The reference is to the live table, so a later setRunnerMapSeam shows through it; a copy would
// go on calling the old operations.
const RunnerMapSeam& runnerMapSeam() {
    return g_seam;
}
