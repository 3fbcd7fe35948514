/*
 * Holds the map in play and moves it forward frame by frame. setup loads the map file, its
 * tileset, events, panorama and loop settings; playMapAudio is a separate call. update then serves
 * a requested refresh, advances scroll, shake and zoom, and updates the events, while
 * runParallelCommonEvents walks the parallel common events. Work that would disturb that walk is
 * noted in flags and done when the outermost walk ends. A map file that cannot be read ends the
 * game through the scene state.
 */
#include "map/map_state.h"
#include "map/map_units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/common_event.h"
#include "data/data_message.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_files.h"
#include "data/database_names.h"
#include "map/game_character.h"
#include "runner/common_event_compiler.h"
#include "runner/event_runner.h"
#include "runner/frame_budget.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

namespace {

// The number read at the start of text: white space skipped, an optional sign, the digits; 0 when
// there are none.
int32_t leadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        // The cap keeps a long run of digits from overflowing while staying outside the 32-bit
        // range, so the clamp below still gives the limit: "99999999999" stops at 4294967296 and
        // returns 2147483647.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
    }
    if (!any) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}

void reportMapSizeMismatch(const std::string& fileName) {
    showDataMessageBox(
        formatDataMessage(
            translateUiText(u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
            fileName),
        translateUiText(u"マップ移動エラー"));
}

// Item 0 of the map's row in the system database, the same row that holds its audio, loop and
// panorama settings.
std::string mapFileName(int32_t mapId) {
    return getDbString(g_systemDatabase, 0, mapId, 0);
}

std::vector<int32_t> flagsOf(const Tileset& t) {
    return std::vector<int32_t>(t.tileFlags.begin(), t.tileFlags.end());
}

}  // namespace

Game_MapState::Game_MapState() {
    reset();
}

// A mapId of -1 means no map: refreshEvents then touches no events and a finished slot walk builds
// no new slots. Zoom start and target are equal with no frames left, so stepZoom holds 100. The
// loaded map and tileset stay until the next setup.
void Game_MapState::reset() {
    mapId = -1;
    scrollX = scrollY = 0;
    zoomTargetX = zoomStartX = zoomTargetY = zoomStartY = 0;
    zoomTarget = zoomStart = 100;
    zoomDuration = zoomRemaining = 0;
    zoomX = zoomY = 0;
    zoom = 100;
    refreshRequested = 0;
    frameCounter = 0;
    shakePowerX = shakeSpeedX = shakePowerY = shakeSpeedY = 0;
    shakeTimeX = shakeTimeY = shakeValueX = shakeValueY = shakeDirX = shakeDirY = 0;
    events.clear();
    dropParallelCommons();
    reservedInts.clear();
}

// Only the low four bits of the trigger give the kind, so 0x12 counts as 2. Slots are appended, so
// the list must be empty beforehand or events would be entered twice.
void Game_MapState::buildParallelCommons() {
    for (std::size_t i = 0; i < g_commonEvents.size(); ++i) {
        const int kind = g_commonEvents[i].trigger & 0x0F;
        if (kind != 2 && kind != 3) continue;
        CommonEventSlot slot;
        slot.commonEventIndex = static_cast<int32_t>(i);
        checkCommonEventStart(slot);
        parallelCommons.push_back(std::move(slot));
    }
}

// Clearing during a walk would destroy the runner whose update is on the call stack, so the drop
// is only marked then. The list still looks filled to setup, which leaves the rebuilding to the
// end of the walk.
void Game_MapState::dropParallelCommons() {
    if (slotWalkDepth_ > 0)
        slotResetPending_ = true;
    else
        parallelCommons.clear();
}

// A request made by a running common event waits until no slot is in use.
void Game_MapState::checkParallelCommons() {
    if (slotWalkDepth_ > 0) {
        slotCheckPending_ = true;
        return;
    }
    for (CommonEventSlot& slot : parallelCommons) checkCommonEventStart(slot);
}

// The depth is a count because a runner's update may lead to another walk. A pending drop stops
// the loop, so slots of the old list are not run any further.
void Game_MapState::runParallelCommonEvents() {
    ++slotWalkDepth_;
    for (std::size_t i = 0; i < parallelCommons.size() && !slotResetPending_; ++i) {
        CommonEventSlot& slot = parallelCommons[i];
        if (slot.runners.empty()) continue;
        EventRunner& runner = slot.runners.front();
        // A runner without a command list begins its common event; one that still has a list
        // carries on with it.
        if (runner.commandList() == nullptr) runner.beginCommonEventRun(slot.commonEventIndex, -1);
        runner.update();
    }
    --slotWalkDepth_;
    // An inner walk must not do the deferred work, since the outer one still holds a reference to
    // its slot.
    if (slotWalkDepth_ > 0) return;
    if (slotResetPending_) {
        // The pending check is dropped too: buildParallelCommons checks each slot it makes.
        slotResetPending_ = slotCheckPending_ = false;
        parallelCommons.clear();
        // A map set up during the walk (a loaded save) gets the slots it would have built.
        if (mapId >= 0) buildParallelCommons();
    }
    if (slotCheckPending_) {
        slotCheckPending_ = false;
        for (CommonEventSlot& slot : parallelCommons) checkCommonEventStart(slot);
    }
}

// False means the number is out of range and nothing was changed. Callers depend on that:
// changeTileset skips its reloads and setup falls back to an empty tileset.
bool Game_MapState::applyTileset(int32_t n) {
    if (n < 0 || static_cast<std::size_t>(n) >= g_tilesets.size()) return false;
    tileset = g_tilesets[static_cast<std::size_t>(n)];
    baseImageName = tileset.imageFiles.empty() ? std::string() : tileset.imageFiles[0];
    // Image 0 is the base, so autotile i takes image i + 1: 0 takes image 1 and 30 takes image 31.
    // Names the tileset lacks are blanked, or those of the previous tileset would remain.
    for (std::size_t i = 0; i < 31; ++i)
        autotileImageNames[i] = i + 1 < tileset.imageFiles.size() ? tileset.imageFiles[i + 1] : std::string();
    tileFlags = flagsOf(tileset);
    // tileFlags is the table that events may change; this second copy stays as loaded for
    // restoreTileFlags.
    tilesetTileFlags = tileFlags;
    tileTags = tileset.tileTags;
    return true;
}

namespace {

// A map that cannot be read ends the game, and the program's exit status says that it failed.
void endGameOnDamagedMap() {
    g_sceneControl.g_sceneState = -1;
    g_endedOnDamagedData = true;
}

}  // namespace

void Game_MapState::setup(int32_t newMapId) {
    mapId = newMapId;
    // The events of the map left go first: the new map's records are then made in the memory they
    // free, which is still in the cache, and the two maps never take memory at the same time.
    events.clear();
    if (!loadMapFile(map, mapFileName(newMapId))) {
        endGameOnDamagedMap();
        return;
    }
    // A tileset number outside the list gives an empty tileset: no images, no flags (every tile
    // answers "nothing here" and blocks).
    if (!applyTileset(map.header.tilesetNumber)) {
        tileset = Tileset();
        baseImageName.clear();
        std::fill(autotileImageNames.begin(), autotileImageNames.begin() + 31, std::string());
        tileFlags.clear();
        tilesetTileFlags.clear();
        tileTags.clear();
    }
    scrollX = scrollY = 0;
    refreshRequested = 0;
    events.reserve(map.events.size());
    for (MapEvent& stored : map.events) {
        // The pages move into the event's shared definition; the map keeps each event's head.
        auto definition = std::make_shared<MapEvent>(std::move(stored));
        // The move left the stored strings with unspecified contents, so the head is written back;
        // the name index below reads it. Clearing the pages gives them a known empty state, while
        // pageCount keeps the number.
        stored.id = definition->id;
        stored.name = definition->name;
        stored.x = definition->x;
        stored.y = definition->y;
        stored.pageCount = definition->pageCount;
        stored.extraBytes = definition->extraBytes;
        stored.pages.clear();
        events.emplace_back(newMapId, std::move(definition));
    }
    // Slots that already exist are kept, so parallel common events carry on across a map change.
    if (parallelCommons.empty()) buildParallelCommons();
    // A scroll still running on the map left must not go on over the new one.
    scrollDirX = scrollDirY = 0;
    scrollRemainX = scrollRemainY = 0;
    scrollStepX = scrollStepY = 4;
    applyPanoramaSetting();
    loopX = loopY = 0;
    // 1 loops horizontally, 2 vertically and 3 both ways; other values give no loop.
    const int32_t loop = getDbNumber(g_systemDatabase, 0, newMapId, 3);
    if (loop == 1 || loop == 3) loopX = 1;
    if (loop == 2 || loop == 3) loopY = 1;
    // When events share a name, the last one in the map keeps it.
    eventIdByName.clear();
    for (const MapEvent& definition : map.events) eventIdByName[definition.name] = definition.id;
}

// Item 4 decides: -1 or more is stored as the panorama number, and -3 takes file and numbers from
// the text in item 7. Another value, or a row too short for the item needed, leaves the current
// panorama alone. mapId must be set beforehand.
void Game_MapState::applyPanoramaSetting() {
    const int32_t items = getDbItemCount(g_systemDatabase, 0);
    if (items < 5) return;
    const int32_t p = getDbNumber(g_systemDatabase, 0, mapId, 4);
    GameSystemState& state = g_gameSystemState;
    if (p >= -1) {
        state.panoramaSettings[0] = p;
        return;
    }
    if (p != -3 || items < 8) return;
    std::string t = getDbString(g_systemDatabase, 0, mapId, 7);
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
    if (t.empty()) {
        state.panoramaFile.clear();
        state.panoramaSettings[1] = state.panoramaSettings[2] = 0;
        state.panoramaParallax = 0;
    } else {
        const std::size_t npos = std::string::npos;
        state.panoramaFile = t.substr(0, t.find('\n'));
        // The line-feed positions f1..f4; a search after a missing one starts at the beginning.
        std::size_t f[5] = {0, npos, npos, npos, npos};
        // For "sky.png\n10\n20\n3" the line feeds are found at 7, 10 and 13 and the fourth search
        // finds none; the three numbers read are 10, 20 and 3.
        for (int k = 1; k <= 4; ++k) {
            const std::size_t from = (k == 1 || f[k - 1] == npos) ? 0 : f[k - 1] + 1;
            f[k] = t.find('\n', from);
        }
        // Each piece starts on the line feed itself, which leadingNumber skips as white space. The
        // length is the next line feed's position, not a distance, so the piece can run past its
        // line; reading stops at the first character that is not a digit.
        auto numberAt = [&](int k) {
            const std::size_t start = f[k] == npos ? 0 : f[k];
            const std::size_t length = f[k + 1] == npos ? npos : f[k + 1];
            return leadingNumber(t.substr(std::min(start, t.size()), length));
        };
        state.panoramaSettings[1] = numberAt(1);
        state.panoramaSettings[2] = numberAt(2);
        state.panoramaParallax = numberAt(3);
    }
    g_sceneControl.panoramaReload = 1;
    // Without a file name there is nothing to load, so the request is taken back and the panorama
    // number becomes -1.
    if (state.panoramaFile.empty()) {
        g_sceneControl.panoramaReload = 0;
        state.panoramaSettings[0] = -1;
    }
}

// Replaces only the tile layers; events, tileset and scroll keep their state. Reading into a
// separate record leaves the layers in play untouched when the file fails.
void Game_MapState::reloadMapFile(int32_t newMapId) {
    mapId = newMapId;
    const std::string fileName = mapFileName(newMapId);
    MapData fresh;
    if (!loadMapFile(fresh, fileName)) {
        endGameOnDamagedMap();
        return;
    }
    // Tile layers of another size than the map in play would leave the tile queries reading past
    // the header's size: that file is treated as damaged.
    if (fresh.header.width != map.header.width || fresh.header.height != map.header.height) {
        reportMapSizeMismatch(fileName);
        endGameOnDamagedMap();
        return;
    }
    map.layers = std::move(fresh.layers);
}

void Game_MapState::refreshEvents() {
    if (mapId >= 0) {
        for (Game_Event& e : events) e.refresh();
        checkParallelCommons();
    }
    // Cleared last, so a request raised by the refresh itself does not cause another one.
    refreshRequested = 0;
}

void Game_MapState::playMapAudio() {
    // The map settings row (system database type 0, row mapId): item 1 the BGM row, item 2 the BGS
    // row; -3 plays the file named by item 5 (BGM) or 6 (BGS) through a scratch row.
    for (int kind : {SoundBgm, SoundBgs}) {
        const bool bgm = kind == SoundBgm;
        const int32_t row = getDbNumber(g_systemDatabase, 0, mapId, bgm ? 1 : 2);
        // A reference, so the volume of a named sound is written into the global of its kind. The
        // final volume is a percentage of it: 80 percent of a row volume of 50 gives 40.
        int32_t& rowVolume = bgm ? g_bgmRowVolume : g_bgsRowVolume;
        // The item count must exceed the index read: item 5 needs 6 items, item 6 needs 7.
        if (row == -3 && getDbItemCount(g_systemDatabase, 0) >= (bgm ? 6 : 7)) {
            const std::string name = getDbString(g_systemDatabase, 0, mapId, bgm ? 5 : 6);
            const int32_t played = g_soundManager.playByName(kind, 5, 0, 100, 100, 0, name);
            // A result of -10 skips this call for the BGM; for the BGS it does so only when bgsId
            // is -3 as well.
            if (played != -10 || (!bgm && g_gameSystemState.bgsId != -3))
                g_soundManager.play(kind, played, 5, 0, -1);
            rowVolume = g_namedSoundVolume;
        } else if (row >= -1) {
            g_soundManager.play(kind, row, 5, 0, -1);
        }
        // The volume applies at once, without a fade.
        SoundManager& sound = g_soundManager;
        (bgm ? sound.bgmFadeOutFrom : sound.bgsFadeOutFrom) = bgm ? sound.bgmVolume : sound.bgsVolume;
        (bgm ? sound.bgmFadeLength : sound.bgsFadeLength) = 1;
        (bgm ? sound.bgmFadeLeft : sound.bgsFadeLeft) = 0;
        (bgm ? g_gameSystemState.bgmValues : g_gameSystemState.bgsValues)[0] = rowVolume;
        (bgm ? sound.bgmVolume : sound.bgsVolume) =
            static_cast<int32_t>(int64_t{g_gameSystemState.volumePercents[bgm ? 0 : 1]} * rowVolume / 100);
    }
}

// Replaces a scroll in progress. A distance of 0 still sets a direction, but nothing remains on
// that axis, so scrollAxis leaves it alone. The 64-bit distances let the lowest 32-bit value be
// negated, and it is then cut to INT32_MAX.
void Game_MapState::startScroll(int32_t dx, int32_t dy, int32_t speed) {
    scrollDirX = dx > 0 ? 6 : 4;
    scrollDirY = dy > 0 ? 2 : 8;
    const int64_t ax = std::llabs(int64_t{dx}), ay = std::llabs(int64_t{dy});
    scrollRemainX = static_cast<int32_t>(std::min<int64_t>(ax, INT32_MAX));
    scrollRemainY = static_cast<int32_t>(std::min<int64_t>(ay, INT32_MAX));
    const double length = std::sqrt(static_cast<double>(ax) * ax + static_cast<double>(ay) * ay);
    double baseX = 0, baseY = 0;
    // Speed 8 takes its base from the distance, so a short scroll along one axis ends in one step:
    // 100 units at tile size 16 give a step of 3200. The inner limit keeps the base at 2000000000
    // or less.
    if (speed == 8) {
        const int64_t cell = 2 * int64_t{std::max(1, g_tileSize)};
        baseX = static_cast<double>(std::min<int64_t>(ax, 2000000000 / cell) * cell);
        baseY = static_cast<double>(std::min<int64_t>(ay, 2000000000 / cell) * cell);
    } else {
        const int s = std::clamp(speed, 0, 15);
        // The base doubles from 2 at speed 0 to 256 at speed 7 and goes on with 512 at speed 9, as
        // 8 has its own rule.
        baseX = baseY = static_cast<double>(int64_t{1} << (s < 8 ? s + 1 : s));
    }
    // Splits the base along the direction so both axes finish at about the same time. Speed 3 has
    // base 16: over 30 and 40 units, length 50, the steps are 9 and 12. The minimum of 1 keeps a
    // short axis from stalling.
    auto step = [&](double base, int64_t part) {
        if (length <= 0) return 1;
        const double v = std::trunc(base * static_cast<double>(part) / length);
        return v < 1 ? 1 : static_cast<int32_t>(std::min(v, 2147483647.0));
    };
    scrollStepX = step(baseX, ax);
    scrollStepY = step(baseY, ay);
}

namespace {

// One axis of a running scroll. back is the direction toward 0 (4 or 8), screen the screen's size on
// the axis; a looping axis wraps backward moves into the strip and leaves forward moves unwrapped.
void scrollAxis(int32_t& scroll, int32_t& remaining, int32_t step, int32_t dir, int32_t back, bool loops,
                int32_t tiles, int32_t screen) {
    if (remaining <= 0) return;
    const int64_t t = g_tileSize, strip = 4 * int64_t{tiles} * t;
    // The last step is cut to what remains, so the scroll ends exactly on the distance asked for.
    const int64_t s = std::min(step, remaining);
    int64_t v = scroll;
    if (dir == back)
        v = loops ? wrapMod(strip - s + v, strip) : std::max<int64_t>(0, v - s);
    else
        v = loops ? v + s : std::max<int64_t>(0, std::min<int64_t>(v + s, 4 * (int64_t{tiles} * t - screen)));
    scroll = clampToInt32(v);
    // Counts down even when the map's edge holds the scroll still, so a runner waiting on
    // scrollRunning is released.
    remaining = std::max(0, remaining - step);
}

}  // namespace

void Game_MapState::stepScroll() {
    scrollAxis(scrollX, scrollRemainX, scrollStepX, scrollDirX, 4, loopX != 0, width(), gameScreenWidth());
    scrollAxis(scrollY, scrollRemainY, scrollStepY, scrollDirY, 8, loopY != 0, height(), gameScreenHeight());
}

void Game_MapState::stepShake(int32_t& power, int32_t& speed, int32_t& time, int32_t& value, int32_t& dir) {
    // A shake whose time has run out goes on until its value is back at 0.
    if (time <= 0 && value == 0) return;
    const int64_t frameStep = std::max(1, g_frameStep);
    // With speed 5, power 4, direction 1 and a frame step of 16 this is 1280 / 16 / 10 = 8.
    const int64_t delta = (int64_t{speed} * power * dir * 64 / frameStep) / 10;
    const int64_t v = value;
    // In the last frame and after it, the value moves on only while its sign stays the same. At 5
    // with a delta of -8 it would cross zero, so it is set to 0 and the shake ends centred.
    if (time > 1 || v * (v + delta) > 0)
        value = static_cast<int32_t>(std::clamp<int64_t>(v + delta, INT32_MIN, INT32_MAX));
    else
        value = 0;
    // Past 128 times the power on either side the swing turns round.
    if (int64_t{value} > 128 * int64_t{power}) dir = -1;
    if (int64_t{value} < -128 * int64_t{power}) dir = 1;
    // A time above 99999 is not counted down, so such a shake lasts until it is changed.
    if (time >= 1 && time <= 99999) --time;
}

// The count drops before the values are worked out, so the first frame already moves: from 100 to
// 200 over 10 frames it gives 200 - 100 * 9 / 10 = 110, and the tenth gives 200.
void Game_MapState::stepZoom() {
    if (zoomRemaining > 0) {
        --zoomRemaining;
        if (zoomRemaining <= 0) zoomStart = zoomTarget;
        // A duration of 0 (or less) applies the target at once.
        const int64_t r = zoomRemaining, d = zoomDuration;
        if (d <= 0 || r <= 0) {
            zoomX = zoomTargetX;
            zoomY = zoomTargetY;
            zoom = zoomTarget;
            return;
        }
        auto tween = [&](int64_t target, int64_t start) {
            return static_cast<int32_t>(target - (target - start) * r / d);
        };
        zoomX = tween(zoomTargetX, zoomStartX);
        zoomY = tween(zoomTargetY, zoomStartY);
        zoom = tween(zoomTarget, zoomStart);
    } else {
        // With no zoom running the targets are copied each frame, so a target changed directly
        // shows at the next update.
        zoomX = zoomTargetX;
        zoomY = zoomTargetY;
        zoom = zoomTarget;
    }
}

// The refresh comes first so that the events updated below are already on their new state.
void Game_MapState::update() {
    g_commandsThisFrame = frameCommandCountAtStart();
    if (refreshRequested) refreshEvents();
    stepScroll();
    stepShake(shakePowerX, shakeSpeedX, shakeTimeX, shakeValueX, shakeDirX);
    stepShake(shakePowerY, shakeSpeedY, shakeTimeY, shakeValueY, shakeDirY);
    const int64_t b = gameSettingByte(0);
    shakeOffsetX = static_cast<int32_t>(b * shakeValueX / 2048);
    shakeOffsetY = static_cast<int32_t>(b * shakeValueY / 2048);
    stepZoom();
    // By index: an event's update may start a runner that changes the list (a load replaces it).
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].update();
        // Once the runners are told to stop, the remaining events are skipped and the frame is not
        // counted.
        if (g_stopRunners) return;
    }
    frameCounter = (frameCounter + 1) % 2400000;
}

// The order matters: setup reads the file name from the databases and its tileset from g_tilesets,
// so both are loaded before it. The scroll is put back last because setup sets it to 0.
void reloadGameData() {
    Game_MapState& m = g_mapState;
    const int32_t keptX = m.scrollX, keptY = m.scrollY;
    // Cached lookups by name belong to the old list of common events.
    g_callByNameCache.clear();
    loadCommonEventFile("BasicData/CommonEvent.dat");
    rebuildCommonEventNameIndex();
    g_gameSystemState.panoramaSettings[0] = -1;
    loadAllDatabases(true);
    linkDatabases();
    compileCommonEvents();
    g_tilesets = initTilesetList();
    loadTilesetFile(g_tilesets);
    g_soundManager.resetTables();
    // Without this setup would find slots and keep runners of the old common events. During a slot
    // walk the rebuild happens when the walk ends.
    m.dropParallelCommons();
    g_mainEventRunner.start(true);
    linkDatabaseOwners();
    m.setup(m.mapId);
    m.playMapAudio();
    m.scrollX = keptX;
    m.scrollY = keptY;
}
