#include "app/map_scene.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "app/debug_window.h"
#include "app/frame_pacing.h"
#include "app/frame_step_services.h"
#include "app/map_scene_text_input.h"
#include "base/main_globals.h"
#include "data/database.h"
#include "data/database_names.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "platform/clock.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/window.h"
#include "runner/event_runner.h"
#include "runner/frame_budget.h"
#include "runner/runner_links.h"
#include "runner/runner_map_seam.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/screen_hold.h"

int64_t g_frameDrawMicroseconds = 0;

namespace {

template <typename F, typename... Args>
void call(const F& service, Args... args) {
    if (service) service(args...);
}


int gameScreenWidth() {
    return g_screenScale > 0 ? g_screenWidth / g_screenScale : g_screenWidth;
}
int gameScreenHeight() {
    return g_screenScale > 0 ? g_screenHeight / g_screenScale : g_screenHeight;
}

bool stopRequested() {
    return g_stopRunners || g_resetRequested || g_sceneControl.g_sceneState == -1;
}

void windowsPicturesAndSound() {
    FrameStepServices& s = frameStepServices();
    call(s.choiceUpdate);
    call(s.messageUpdate);
    call(s.picturesUpdate);
    call(s.soundFades);
}

void countDownAndClip() {
    g_sceneControl.countDownTransition(g_frameStep);
    if (g_isWindowed) g_sceneControl.clipMouseToWindow(-1);
    call(frameStepServices().screenEffects);
}

// The tone's dark channels lower the draw brightness.
void applyToneBrightness() {
    g_gameSystemState.drawScreenTone(false, false, nullptr);
}

}  // namespace

int transferScrollTarget(int targetHalf, int tileSize, int screenSize, int displayOffset, int mapSizeTiles,
                         bool loops) {
    int64_t target = (2 * static_cast<int64_t>(targetHalf) + 2) * tileSize -
                     2 * (static_cast<int64_t>(screenSize) + 2 * static_cast<int64_t>(displayOffset));
    if (!loops) {
        int64_t upper =
            std::max<int64_t>(0, (static_cast<int64_t>(mapSizeTiles) * tileSize - screenSize) * 4);
        target = std::clamp<int64_t>(target, 0, upper);
    }
    return static_cast<int>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX));
}

int drawStartRow(int scrollY, int mapHeightTiles, int tileSize, int loopMode) {
    int span = mapHeightTiles * tileSize;
    if (span <= 0 || tileSize <= 0) return 0;
    int y0 = (scrollY / 4) % span;
    // Loop mode 1 (the per-tile-image drawing) keeps the start row where the view is. Moved up by
    // the map's height whenever the screen reaches past the map's last row, it would number the rows
    // past a looping map's seam from 0, where that drawing counts them on from the last row, and
    // place every middle row a row off (its divisions truncate): those rows would be drawn above
    // the screen and the characters between the wrong ones. A map that does not loop would have
    // every middle row drawn over every character when shorter than the screen.
    if (loopMode == 0 && y0 < 0) y0 += span;
    return y0;
}

GameScene::GameScene() {
    drawOrder.bandHeight = DrawOrder::bandHeightForTileSize(g_tileSize);
    reset();
}

namespace {

// Characters forget the sprites of a scene whose sprites go away.
void forgetSprite(Game_Character& c, const CharSprite* first, const CharSprite* last) {
    const std::less<const CharSprite*> before;
    if (!before(c.sprite, first) && before(c.sprite, last)) c.sprite = nullptr;
}

void forgetSprites(const std::vector<CharSprite>& sprites) {
    if (sprites.empty()) return;
    const CharSprite* first = sprites.data();
    const CharSprite* last = first + sprites.size();
    forgetSprite(g_player, first, last);
    for (Game_Character& f : g_player.followers) forgetSprite(f, first, last);
    for (Game_Character& e : g_mapState.events) forgetSprite(e, first, last);
}

}  // namespace

GameScene::~GameScene() {
    forgetSprites(eventSprites);
    forgetSprites(followerSprites);
    if (g_player.sprite == &playerSprite) g_player.sprite = nullptr;
    if (g_sceneControl.panoramaLayer == &panorama) g_sceneControl.panoramaLayer = nullptr;
    if (g_sceneControl.fogLayer == &fog) g_sceneControl.fogLayer = nullptr;
    if (g_sceneControl.activeMapView == &mapView) g_sceneControl.activeMapView = nullptr;
}

void GameScene::reset() {
    rebindSprites();
    call(frameStepServices().resetSprites);
    // A fresh map view loads the tileset of the map now in play; the back layers load again at their
    // next draw.
    mapView.renew();
    panorama = BackLayer();
    fog = BackLayer();
    g_sceneControl.panoramaLayer = &panorama;
    g_sceneControl.fogLayer = &fog;
}

void GameScene::rebindSprites() {
    forgetSprites(eventSprites);
    forgetSprites(followerSprites);
    playerSprite = CharSprite(CharSprite::Target::Player, 0);
    g_player.sprite = &playerSprite;
    g_player.extraGraphicLoaded = -1;
    followerSprites.clear();
    followerSprites.reserve(5);
    for (int i = 0; i < 5; ++i) {
        followerSprites.emplace_back(CharSprite::Target::Follower, i);
        if (static_cast<size_t>(i) < g_player.followers.size()) {
            Game_Character& f = g_player.followers[static_cast<size_t>(i)];
            f.sprite = &followerSprites.back();
            f.extraGraphicLoaded = -1;
        }
    }
    eventSprites.clear();
    eventSprites.reserve(g_mapState.events.size());
    for (size_t i = 0; i < g_mapState.events.size(); ++i) {
        eventSprites.emplace_back(CharSprite::Target::Event, static_cast<int>(i));
        g_mapState.events[i].sprite = &eventSprites.back();
    }
}

void GameScene::reloadSpriteChips() {
    playerSprite.loadChip();
    for (CharSprite& sprite : followerSprites) sprite.loadChip();
    for (CharSprite& sprite : eventSprites) sprite.loadChip();
}

void GameScene::fillDrawCharacters(DrawOrderInput& input) {
    // A map whose events were rebuilt without a scene reset gets its sprites again.
    if (eventSprites.size() != g_mapState.events.size()) rebindSprites();
    auto entry = [](const Game_Character& c) {
        DrawCharacter d;
        d.key = c.screenBaseY();
        d.heightField = c.height;
        d.top = c.onTop != 0;
        return d;
    };
    input.events.clear();
    for (const Game_Event& e : g_mapState.events) input.events.push_back(entry(e));
    input.followers.clear();
    for (const Game_Character& f : g_player.followers) {
        if (input.followers.size() == 5) break;
        input.followers.push_back(entry(f));
    }
    input.player = entry(g_player);
}

void GameScene::drawSprite(int drawId) {
    if (drawId >= 0) {
        if (static_cast<size_t>(drawId) < eventSprites.size()) eventSprites[static_cast<size_t>(drawId)].draw();
    } else if (drawId == DrawIdPlayer) {
        playerSprite.draw();
    } else if (drawId <= DrawIdFirstFollower && drawId > DrawIdFirstFollower - 5) {
        const size_t k = static_cast<size_t>(DrawIdFirstFollower - drawId);
        if (k < followerSprites.size()) followerSprites[k].draw();
    }
}

void GameScene::restartRefresh() {
    FrameStepServices& s = frameStepServices();
    g_textInputActive = 0;
    g_textInputState = -1;
    call(s.choiceClearPending);
    releaseCachedGraphics();
    reset();
    call(s.windowsClearAndReload);
    g_resetRequested = false;
    g_stopRunners = false;
    call(s.resumeRememberedSounds);
    // A restart made the variable database anew; it reaches the other two through these links.
    linkDatabaseOwners();
    call(s.restartCommonEvents);
    // A loaded save that held no tiles takes them from the map file. The request is used up here so
    // that a later load that did hold tiles keeps its own.
    if (g_sceneControl.mapLoadByte != 0) {
        g_sceneControl.mapLoadByte = 0;
        if (s.reloadMapFile && s.currentMapId) s.reloadMapFile(s.currentMapId());
    }
    call(s.startMainRunner);
    call(s.mapRefreshUpdate);
}

bool GameScene::runUpdates() {
    FrameStepServices& s = frameStepServices();
    if (gameDataVersion() > 230) {
        call(s.mapUpdate);
        call(s.playerUpdate, false, true);
        call(s.scrollPanorama);
        call(s.scrollFog);
        call(s.downloadPoll);
        call(s.mainRunnerUpdate);
        call(s.parallelCommonEvents);
        if (stopRequested()) return false;
        call(s.playerUpdate, true, false);
        if (g_sceneControl.transferPending) transferPlayer();
        windowsPicturesAndSound();
        countDownAndClip();
        return true;
    }
    // Games of data version 230 and older: one player update with both passes, and the back layers
    // and the download after everything else.
    call(s.mapUpdate);
    call(s.mainRunnerUpdate);
    call(s.parallelCommonEvents);
    if (stopRequested()) return false;
    call(s.playerUpdate, true, true);
    if (g_sceneControl.transferPending) transferPlayer();
    windowsPicturesAndSound();
    countDownAndClip();
    call(s.scrollPanorama);
    call(s.scrollFog);
    call(s.downloadPoll);
    return true;
}

void GameScene::stepFrame(FrameDrawState& pacing) {
    FrameStepServices& s = frameStepServices();
    if (s.currentMapId && s.currentMapId() == -1) transferPlayer();
    if (g_sceneControl.g_sceneState == -1) return;
    if (g_resetRequested) restartRefresh();
    // Elapsed frames (system value 28) wrap at 10,000,000.
    g_gameSystemState.sysValue28 =
        static_cast<int32_t>((static_cast<int64_t>(g_gameSystemState.sysValue28) + 1) % 10000000);
    if (g_sceneControl.reloadRequest != 0) {
        g_sceneControl.reloadRequest = 0;
        call(s.reloadMapView);
    }
    g_commandsThisFrame = frameCommandCountAtStart();
    if (!runUpdates()) return;
    call(s.writePendingSaves);
    // The frame loop put the time before the step here; it becomes the step's update time.
    g_frameStartHistory[0] = platform::nowMicroseconds() - g_frameStartHistory[0];
    if (s.mapScroll) {
        MapScrollView scroll = s.mapScroll();
        cameraX = scroll.scrollX / 4;
        cameraY = scroll.scrollY / 4;
        mapView.viewX = cameraX;
        mapView.viewY = cameraY;
    }
    if (g_sceneControl.charReloadRequest != 0) call(s.reloadCharacterChips);
    pacing.previousStepDrew = false;
    if (!pacing.drawThisFrame || g_sceneControl.screenFrozen) return;
    draw(pacing);
}

void GameScene::draw(FrameDrawState& pacing) {
    FrameStepServices& s = frameStepServices();
    pacing.previousStepDrew = true;
    const int64_t drawStart = platform::nowMicroseconds();
    call(s.applyScreenFilter, 0);
    int width = 0, height = 0;
    platform::backScreenSize(&width, &height);
    platform::setBlendMode(0, 255);
    platform::setBrightness(255, 255, 255);
    platform::drawBox(0, 0, width, height, 0x000000, true);
    pacing.skipAccumulator = 0;
    platform::setBilinear(false);
    if (g_sceneControl.snapshotRequest != 0) {
        // A transition asked to run twice shows only itself: the old screen fades over the cleared
        // screen, which then becomes the old screen of the second run over the new scene.
        g_sceneControl.draw();
    } else {
        applyToneBrightness();
        if (g_gameSystemState.mapDrawSwitch != 0) {
            drawScreen();
        } else {
            // The screen frozen by the freeze command stands in for the map.
            drawHeldScreen();
        }
        // The tone's bright channels are added over the map.
        g_gameSystemState.drawScreenTone(true, false, nullptr);
        platform::setBlendMode(platform::BlendNone, 255);
        platform::setBilinear(platform::isSmoothScaling());
        call(s.applyScreenFilter, 1);
        if (s.captureScreen && s.captureScreen(1) == 1)
            call(s.reloadPicturesByFile, std::string("<MAP_SCREENSHOT>"));
        call(s.drawPictureLayer, 0);
        platform::setBrightness(255, 255, 255);
        call(s.drawWindows);
        call(s.drawPictureLayer, 1);
        platform::setBilinear(false);
        g_gameSystemState.drawScreenFlash();
        g_sceneControl.draw();
    }
    drawTextInputBox(g_mainEventRunner);
    if (s.mapRunners) {
        for (const EventRunner* runner : s.mapRunners()) {
            if (runner != nullptr) drawTextInputBox(*runner);
        }
    }
    call(s.frameStats);
    call(s.applyScreenFilter, 2);
    if (g_debugLogChanged != 0) refreshDebugWindow();
    g_sceneControl.charReloadRequest = 0;
    g_frameDrawMicroseconds = platform::nowMicroseconds() - drawStart;
}

void GameScene::drawScreen() {
    FrameStepServices& s = frameStepServices();
    const bool smoothMap = g_gameSystemState.sysValue122 == 1;
    applyToneBrightness();
    call(s.drawPanorama);
    call(s.drawPictureLayer, -2);
    platform::setMaskUse(false);
    applyToneBrightness();
    if (smoothMap) platform::setBilinear(true);
    // Pass 0 works out the visible tile range afresh; the later passes reuse it.
    g_sceneControl.tileDrawCache[0] = -99999;
    call(s.drawTileLayer, 0);
    platform::setBilinear(platform::isSmoothScaling());
    call(s.drawPictureLayer, -1);
    platform::setBilinear(smoothMap);
    // The characters' brightness: the tone's dark channels, restored before every item because a
    // sprite may change it (flash, blink).
    int characterBrightness[3] = {255, 255, 255};
    g_gameSystemState.drawScreenTone(false, false, characterBrightness);
    DrawOrderInput input;
    input.tileSize = g_tileSize;
    input.screenHeight = gameScreenHeight();
    MapScrollView scroll;
    if (s.mapScroll) scroll = s.mapScroll();
    input.mapHeight = scroll.heightTiles;
    input.loopsVertically = scroll.loopY;
    input.zoomPercent = g_mapState.zoom;
    // The zoom mode widens the draw order's rows by the zoom, for the per-tile-image drawing, whose
    // tile range widens with the zoom too. The tile drawing clears the flag: a map drawn by its
    // tileset draws no rows past the unzoomed screen when zoomed out, and no characters there.
    input.zoomMode = g_gameSystemState.mapFlag == 1 ? 1 : 0;
    input.loopMode = g_gameSystemState.sysValue121;
    input.panOffset = g_sceneControl.drawPanOffset;
    // Not through call(): it would hand the service a copy of the input to fill.
    if (s.drawCharacters) s.drawCharacters(input);
    drawOrder.build(input);
    g_sceneControl.drawPanOffset = input.panOffset;
    int y0 = drawStartRow(scroll.scrollY, scroll.heightTiles, g_tileSize, input.loopMode);
    for (;;) {
        platform::setBrightness(characterBrightness[0], characterBrightness[1], characterBrightness[2]);
        int id = drawOrder.next(y0);
        if (id == DrawIdEnd) break;
        if (id >= 0 || (id <= DrawIdPlayer && id >= DrawIdFirstFollower - 4)) {
            call(s.drawSprite, id);
        } else if (id <= -20) {
            call(s.drawTileRow, DrawIdRowBase - id);
        }
    }
    call(s.drawTileLayer, 2);
    call(s.drawFog);
}

void GameScene::transferPlayer() {
    FrameStepServices& s = frameStepServices();
    g_sceneControl.transferPending = 0;
    const int* target = g_sceneControl.transferTarget;
    bool changed = false;
    if (!s.currentMapId || s.currentMapId() != target[0]) {
        call(s.stopAllSound);
        call(s.mapSetup, target[0]);
        if (g_sceneControl.g_sceneState == -1) return;
        call(s.playMapAudio);
        changed = true;
    }
    call(s.movePlayerTo, target[1], target[2]);
    if (s.mapScroll && s.setMapScroll) {
        MapScrollView map = s.mapScroll();
        int x =
            transferScrollTarget(target[1], g_tileSize, gameScreenWidth(), g_gameSystemState.cameraOffset[0],
                                 map.widthTiles, map.loopX);
        int y = transferScrollTarget(target[2], g_tileSize, gameScreenHeight(),
                                     g_gameSystemState.cameraOffset[1], map.heightTiles, map.loopY);
        s.setMapScroll(x, y);
    }
    call(s.settlePlayerAfterTransfer);
    runnerMapSeam().requestMapRefresh();
    call(s.mapUpdate);
    if (changed) {
        releaseCachedGraphics();
        reset();
    }
    call(s.gatherFollowers);
}
