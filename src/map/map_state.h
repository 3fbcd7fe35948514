#pragma once
// The state of the map the party is on: a copy of the map file, its tileset, one Game_Event per map
// event, the scroll and a running scroll, the loop settings, the per-tile flag and tag tables, the
// screen shake, the map zoom, the slots of the parallel common events and a frame counter.
//
// Units: W and H are the map's size in tiles; a cell is half a tile (cells 0..2W-1 by 0..2H-1);
// scroll positions and distances are quarter pixels (a tile is 4 * g_tileSize of them).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/map_file.h"
#include "data/tileset.h"
#include "map/game_event.h"
#include "runner/common_event_start.h"

class Game_MapState {
  public:
    Game_MapState();

    // Back to no map: ids, scroll, zoom, shake, events and parallel-common slots; the map, tileset,
    // image names, tile tables and loop flags stay.
    void reset();
    // Loads map mapId and builds its events. A map that cannot be read ends the program
    // (g_sceneState -1, after the loader's message).
    void setup(int32_t mapId);
    // Reads the map's tile layers again (header and events stay); a file that cannot be read, or
    // whose size disagrees with the map in play, ends the program.
    void reloadMapFile(int32_t mapId);
    // The save form through g_saveCursor. The tiles are stored only when storeTiles is set: the
    // setting (system value 127) of the game-system state saved with this map state. load with
    // setupMap first sets the map up from its file (a save loaded into the running game). False when
    // the data ends early or a count cannot fit.
    void save(bool storeTiles) const;
    bool load(bool setupMap);
    // Starts the map's background music and background sound.
    void playMapAudio();
    // Every event chooses its page again; the parallel common events are tested again.
    void refreshEvents();
    // Starts a scroll by dx, dy quarter pixels at speed 0..15 (8: at once).
    void startScroll(int32_t dx, int32_t dy, int32_t speed);
    // The per-frame step.
    void update();
    // Runs the first runner of every parallel common-event slot that has one, (re)starting it on its
    // common event when it has no command list. A reset or a re-test of the slots asked for while
    // the slots are walked (a runner that loads a save) is applied after the walk.
    void runParallelCommonEvents();
    // Destroys every parallel common-event slot (after the walk when one is under way).
    void dropParallelCommons();

    int32_t width() const { return map.header.width; }
    int32_t height() const { return map.header.height; }

    // Tile queries (cells).
    int32_t tileIdAt(int32_t x, int32_t y, int32_t layer) const;
    bool canPassTile(int32_t x, int32_t y, int32_t d, int32_t stepLength) const;
    bool isCellPassable(int32_t x, int32_t y) const;
    bool isCounterCell(int32_t x, int32_t y) const;
    uint8_t tileTagAt(int32_t x, int32_t y) const;
    // Flag word of a tile ID; -1 for an ID outside the table.
    int32_t tileFlagsOf(int32_t tileId) const;

    // Makes the tileset n the map's (tables and image names); false when there is no tileset n.
    bool applyTileset(int32_t n);

    Tileset tileset;
    // The map file's contents. Its event list keeps each event's head (id, name, position) in the
    // map's order, for findMapEventIndex; the pages live in the events' shared definitions.
    MapData map;
    int32_t mapId = -1;
    int32_t scrollX = 0, scrollY = 0;
    int32_t scrollDirX = 0, scrollDirY = 0;
    int32_t scrollRemainX = 0, scrollRemainY = 0;
    int32_t scrollStepX = 0, scrollStepY = 0;
    std::string baseImageName;
    std::vector<std::string> autotileImageNames = std::vector<std::string>(32);
    uint8_t refreshRequested = 0;
    std::vector<uint8_t> tileTags;
    std::vector<int32_t> tileFlags;
    std::vector<int32_t> tilesetTileFlags;
    std::vector<Game_Event> events;
    std::vector<CommonEventSlot> parallelCommons;
    int32_t frameCounter = 0;
    uint8_t loopX = 0, loopY = 0;
    int32_t shakeOffsetX = 0, shakeOffsetY = 0;
    int32_t shakePowerX = 0, shakeSpeedX = 0, shakePowerY = 0, shakeSpeedY = 0;
    int32_t shakeTimeX = 0, shakeTimeY = 0;
    int32_t shakeValueX = 0, shakeValueY = 0;
    int32_t shakeDirX = 0, shakeDirY = 0;
    std::vector<int32_t> reservedInts;
    int32_t zoomTargetX = 0, zoomStartX = 0;
    int32_t zoomTargetY = 0, zoomStartY = 0;
    int32_t zoomTarget = 100, zoomStart = 100;
    int32_t zoomDuration = 0, zoomRemaining = 0;
    int32_t zoomX = 0, zoomY = 0, zoom = 100;
    std::map<std::string, int32_t> eventIdByName;

  private:
    int32_t slotWalkDepth_ = 0;
    bool slotResetPending_ = false;
    bool slotCheckPending_ = false;

  private:
    void checkParallelCommons();
    void buildParallelCommons();
    void applyPanoramaSetting();
    void stepScroll();
    void stepShake(int32_t& power, int32_t& speed, int32_t& time, int32_t& value, int32_t& dir);
    void stepZoom();
    bool loadTiles(int16_t version);
    bool loadTileFlags(int16_t version);
    bool loadEvents(bool setupMap);
};

// The live map state (defined with the other globals of static storage).
extern Game_MapState g_mapState;

// Test play's reload of the edited data files, then the current map again.
void reloadGameData();
