/*
 * Connects the frame step to the live game: a table of callables forwards its operations to the
 * global managers, the published text windows and the running map scene. The lambdas capture
 * nothing and look their targets up when they are called, so building the table touches none of
 * those objects. One table, s_services, serves the whole program: frameStepServices hands it out
 * by reference so that entries can be swapped, and resetFrameStepServices fills it with the
 * defaults again. Some entries bundle several calls whose order counts, such as loading the common
 * events before compiling them.
 */
#include "app/frame_step_services.h"

#include "app/frame_pacing.h"
#include "app/frame_stats.h"
#include "app/frame_step.h"
#include "data/common_event.h"
#include "map/game_event.h"
#include "map/game_player.h"
#include "map/map_seams.h"
#include "map/map_state.h"
#include "net/download_job.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "platform/video/movie.h"
#include "runner/common_event_compiler.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "save/save_manager.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "text/choice_window.h"
#include "text/message_window.h"
#include "text/picture_source_text.h"

namespace {

FrameStepServices defaultServices() {
    // The entry resetSprites is not filled here. Empty entries are skipped, so it does nothing in
    // the running game until a test sets it.
    FrameStepServices s;
    s.mainRunnerUpdate = [] { g_mainEventRunner.update(); };
    s.restartCommonEvents = [] {
        // An empty list gets one entry before the file is loaded. The compile step comes last
        // because it has to work on the events just loaded.
        if (g_commonEvents.empty()) resizeCommonEvents(1);
        loadCommonEventFile("BasicData/CommonEvent.dat");
        compileCommonEvents();
    };
    s.startMainRunner = [] { g_mainEventRunner.start(true); };
    s.writePendingSaves = writePendingSaveSlots;
    s.downloadPoll = [] { g_downloadJob.poll(); };
    // The text windows, through the addresses the main routine published (none before the scene is
    // built).
    s.choiceUpdate = [] {
        if (g_choiceWindow) g_choiceWindow->update();
    };
    s.messageUpdate = [] {
        if (g_messageWindow) g_messageWindow->update();
    };
    s.choiceClearPending = [] {
        if (g_choiceWindow) g_choiceWindow->clearPending();
    };
    s.messageClearPending = [] {
        if (g_messageWindow) g_messageWindow->clearPending();
    };
    s.windowsClearAndReload = [] {
        // The choice window gets new images but no clearPending call; choiceClearPending is the
        // separate entry for that.
        if (g_choiceWindow) g_choiceWindow->loadImages();
        if (g_messageWindow) {
            g_messageWindow->clearPending();
            g_messageWindow->loadImage();
        }
    };
    s.reloadWindowImages = [] {
        // No clearPending here, in contrast to windowsClearAndReload: lost graphics are no reason
        // to drop a message that is still waiting.
        if (g_choiceWindow) g_choiceWindow->loadImages();
        if (g_messageWindow) g_messageWindow->loadImage();
    };
    s.drawWindows = [] {
        // Later drawing covers earlier drawing, so the choice window lies on top where the two
        // overlap.
        if (g_messageWindow) g_messageWindow->draw();
        if (g_choiceWindow) g_choiceWindow->draw();
    };
    // Map and characters.
    s.currentMapId = [] { return static_cast<int>(g_mapState.mapId); };
    s.mapUpdate = [] { g_mapState.update(); };
    // The update after a restart, a save load or a test-play data reload: the events choose their
    // pages again but keep the graphic and movement settings they have (a loaded save's events
    // keep what their commands had made of them when the game was saved).
    s.mapRefreshUpdate = [] {
        g_mapState.refreshRequested = 1;
        g_keepEventAppearance = 1;
        g_mapState.update();
        // Lowered right after the one update it is meant for; left at 1, it would still be set
        // when mapUpdate runs in later frames.
        g_keepEventAppearance = 0;
    };
    s.reloadMapFile = [](int mapId) { g_mapState.reloadMapFile(mapId); };
    s.mapSetup = [](int mapId) { g_mapState.setup(mapId); };
    s.playMapAudio = [] { g_mapState.playMapAudio(); };
    s.movePlayerTo = [](int halfX, int halfY) { g_player.moveTo(halfX, halfY, 1); };
    s.mapScroll = liveMapScrollView;
    s.setMapScroll = [](int scrollX, int scrollY) {
        g_mapState.scrollX = scrollX;
        g_mapState.scrollY = scrollY;
    };
    s.parallelCommonEvents = [] { g_mapState.runParallelCommonEvents(); };
    s.mapRunners = [] {
        // The pointers lead into the map's own runner containers, map events first, then parallel
        // common events. The caller must not keep them past a change that removes or moves those
        // entries.
        std::vector<const EventRunner*> runners;
        for (const Game_Event& e : g_mapState.events)
            if (!e.parallelRunners.empty()) runners.push_back(&e.parallelRunners.front());
        for (const CommonEventSlot& slot : g_mapState.parallelCommons)
            if (!slot.runners.empty()) runners.push_back(&slot.runners.front());
        return runners;
    };
    s.reloadGameData = reloadGameData;
    s.playerUpdate = [](bool inputPass, bool movementPass) { g_player.update(inputPass, movementPass); };
    s.settlePlayerAfterTransfer = [] { g_player.settleAfterTransfer(); };
    s.gatherFollowers = [] { g_player.gatherFollowers(); };
    // Screen effects.
    s.screenEffects = [] { g_gameSystemState.stepScreenEffects(); };
    s.applyScreenFilter = [](int stage) { g_gameSystemState.applyScreenFilter(stage); };
    s.captureScreen = [](int kind) { return g_gameSystemState.captureScreen(kind); };
    // The map view and the back layers of the running map scene.
    s.reloadMapView = [] {
        // The first call of runningGameScene builds the scene and publishes the two text windows,
        // so any entry that goes through it can be the one that ends the idle state of the window
        // entries above.
        MapView& view = runningGameScene().mapView;
        view.init();
        if (g_gameSystemState.sysValue121 == 1) view.loadTileset();
    };
    // Row -1 asks for no single row. The middle layer, pass 1, goes through drawTileRow instead,
    // which lets sprites be drawn between its rows.
    s.drawTileLayer = [](int pass) { runningGameScene().mapView.drawTiles(pass, -1); };
    s.drawTileRow = [](int row) { runningGameScene().mapView.drawTiles(1, row); };
    s.reloadCharacterChips = [] { runningGameScene().reloadSpriteChips(); };
    s.drawCharacters = [](DrawOrderInput& input) { runningGameScene().fillDrawCharacters(input); };
    s.drawSprite = [](int drawId) { runningGameScene().drawSprite(drawId); };
    s.scrollPanorama = [] { runningGameScene().panorama.scrollPanorama(); };
    s.scrollFog = [] { runningGameScene().fog.scrollFog(); };
    s.drawPanorama = [] { runningGameScene().panorama.drawPanorama(); };
    s.drawFog = [] { runningGameScene().fog.drawFog(); };
    // Pictures.
    // Movies advance by the frame clock first, so that the pictures read this frame's positions.
    s.picturesUpdate = [] {
        platform::advanceMovies(g_frameStartHistory[0]);
        updateAllPictures();
    };
    s.drawPictureLayer = [](int layer) { drawPictureLayer(layer); };
    s.reloadPicturesByFile = [](const std::string& name) { reloadPicturesByFile(name); };
    s.copyHoveredText = [] { copyHoveredTextToClipboard(); };
    s.frameStats = [] { updateFrameStats(); };
    s.clearPictures = [] { g_pictureList.clear(true); };
    s.reloadPictureImages = [](int mode) { reloadPictureImages(mode); };
    // Sound.
    s.soundFades = [] { g_soundManager.updateFades(); };
    s.stopAllSound = [] { g_soundManager.stopAll(false); };
    s.resumeRememberedSounds = resumeRememberedSounds;
    return s;
}

// Built during static initialisation, when objects of other translation units may not exist yet;
// that works because defaultServices stores callables without running them.
FrameStepServices s_services = defaultServices();

}  // namespace

FrameStepServices& frameStepServices() {
    return s_services;
}

void resetFrameStepServices() {
    // Assigns into the same object, so a reference obtained earlier from frameStepServices stays
    // valid and sees the defaults; replaced entries are lost.
    s_services = defaultServices();
}
