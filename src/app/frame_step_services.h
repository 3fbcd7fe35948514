#pragma once
// What the frame step calls of the subsystems, one entry per operation, filled in
// frame_step_services.cpp. An entry that is empty is skipped; tests fill entries with recorders.
#include <functional>
#include <string>
#include <vector>

#include "app/map_scene_draw_order.h"
#include "runner/runner_map_seam.h"

class EventRunner;

struct FrameStepServices {
    // Map and characters.
    std::function<int()> currentMapId;  // -1: no map yet
    std::function<void()> mapUpdate;
    // The map update of the restart refresh, the events keeping their appearance.
    std::function<void()> mapRefreshUpdate;
    std::function<void(int mapId)> reloadMapFile;  // the tile layers again, after a load that held none
    std::function<void(bool inputPass, bool movementPass)> playerUpdate;
    std::function<void(int mapId)> mapSetup;  // loads the target map of a transfer
    std::function<void()> playMapAudio;
    std::function<void(int halfX, int halfY)> movePlayerTo;
    // After a transfer: the movement mode from the player's option bytes, its movement fields reset.
    std::function<void()> settlePlayerAfterTransfer;
    std::function<void()> gatherFollowers;
    std::function<MapScrollView()> mapScroll;
    std::function<void(int scrollX, int scrollY)> setMapScroll;
    std::function<void()> reloadMapView;  // MapView::init, and the tileset images in the per-tile mode
    std::function<void()> reloadCharacterChips;
    std::function<void(DrawOrderInput&)> drawCharacters;  // fills the characters of the draw order
    std::function<void()> resetSprites;  // after the scene rebound its sprites (a hook for tests)
    std::function<void()> parallelCommonEvents;
    // The first runner of every map event and of every parallel common-event entry that has one.
    std::function<std::vector<const EventRunner*>()> mapRunners;
    // Test-play reload of the edited data files: common events, user and system databases, tilesets
    // and the current map.
    std::function<void()> reloadGameData;
    // Back layers.
    std::function<void()> scrollPanorama;
    std::function<void()> scrollFog;
    // Download.
    std::function<void()> downloadPoll;
    // Event runner.
    std::function<void()> mainRunnerUpdate;
    std::function<void()> restartCommonEvents;  // reload and compile the common events
    std::function<void()> startMainRunner;
    // Text windows.
    std::function<void()> choiceUpdate;
    std::function<void()> messageUpdate;
    std::function<void()> choiceClearPending;
    std::function<void()> messageClearPending;
    std::function<void()> windowsClearAndReload;  // choice images, message cleared and its image
    std::function<void()> reloadWindowImages;     // choice and message images after lost graphics
    // Map drawing.
    std::function<void()> drawPanorama;
    std::function<void(int pass)> drawTileLayer;  // pass 0 the lower tile layer, pass 2 the upper one
    std::function<void(int drawId)> drawSprite;   // an event, follower or player sprite by draw id
    std::function<void(int row)> drawTileRow;     // one row of the middle tile layer
    std::function<void()> drawFog;
    // Pictures and screen effects.
    std::function<void()> picturesUpdate;
    std::function<void()> screenEffects;
    // -2 pictures -100000 and below, -1 pictures -99999 to -1, 0 pictures 0 to 99999, 1 the rest.
    std::function<void(int layer)> drawPictureLayer;
    std::function<void()> drawWindows;  // the message window, then the choice window
    std::function<void(int stage)> applyScreenFilter;  // 0 redirect, 1 map set, 2 screen set and onto screen
    std::function<int(int kind)> captureScreen;         // 1 when a capture was taken
    std::function<void(const std::string& name)> reloadPicturesByFile;
    std::function<void()> clearPictures;  // every picture and the picture image caches
    std::function<void(int mode)> reloadPictureImages;
    std::function<void()> copyHoveredText;  // the text under the mouse to the clipboard
    // The frame statistics of a drawn frame: the caption, the replay time and the test-play overlay.
    std::function<void()> frameStats;
    // Sound.
    std::function<void()> soundFades;
    std::function<void()> stopAllSound;
    std::function<void()> resumeRememberedSounds;
    // Save manager.
    std::function<void()> writePendingSaves;
};

// The services the running game uses.
FrameStepServices& frameStepServices();
// Puts the default services back (tests).
void resetFrameStepServices();
