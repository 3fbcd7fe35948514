#pragma once
// What the frame step calls of the subsystems, one entry per operation. An entry that is empty is
// skipped: that is the switch of a subsystem not built yet (map and characters, pictures and screen
// effects, text windows, sound, save manager, download), and the issue that builds it fills its
// entries in frame_step_services.cpp. Tests fill every entry with recorders.
#include <functional>

#include "app/map_scene_draw_order.h"

struct MapScroll {
    int scrollX = 0;  // quarter pixels
    int scrollY = 0;
    int widthTiles = 0;
    int heightTiles = 0;
    bool loopsHorizontally = false;
    bool loopsVertically = false;
};

struct FrameStepServices {
    // Map and characters.
    std::function<int()> currentMapId;  // -1: no map yet
    std::function<void()> mapUpdate;
    std::function<void(bool inputPass, bool movementPass)> playerUpdate;
    std::function<void(int mapId)> mapSetup;  // loads the target map of a transfer
    std::function<void()> playMapAudio;
    std::function<void(int halfX, int halfY)> movePlayerTo;
    std::function<void()> gatherFollowers;
    std::function<MapScroll()> mapScroll;
    std::function<void(int scrollX, int scrollY)> setMapScroll;
    std::function<void()> reloadMapView;
    std::function<void()> reloadCharacterChips;
    std::function<void(DrawOrderInput&)> drawCharacters;  // fills the characters of the draw order
    std::function<void()> resetSprites;
    std::function<void()> parallelCommonEvents;
    // Back layers.
    std::function<void()> scrollPanorama;
    std::function<void()> scrollFog;
    // Download.
    std::function<void()> downloadPoll;
    // Event runner.
    std::function<void()> mainRunnerUpdate;
    std::function<void()> restartCommonEvents;  // reload and compile the common events, start the main runner
    // Text windows.
    std::function<void()> choiceUpdate;
    std::function<void()> messageUpdate;
    std::function<void()> windowsClearAndReload;
    // Pictures and screen effects.
    std::function<void()> picturesUpdate;
    std::function<void()> screenEffects;
    std::function<void()> drawLowerLayers;       // panorama, lowest pictures, lower tile layer
    std::function<void(int drawId)> drawSprite;  // an event, follower or player sprite by draw id
    std::function<void(int row)> drawTileRow;    // one row of the middle tile layer
    std::function<void()> drawUpperLayers;       // upper tile layer and fog
    std::function<void(int layer)> drawPictureLayer;
    std::function<void()> drawWindows;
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
