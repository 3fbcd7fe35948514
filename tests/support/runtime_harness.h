#pragma once
// Writes a whole game folder from the fixture writers, and runs the runtime headless on a game folder:
// start-up, frames stepped with scripted input, variables read back, shutdown.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/frame_pacing.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/map_file.h"
#include "data/tileset.h"
#include "support/previous_game_folder.h"

struct GameFolderPlan {
    std::string title = "quorvel demo";
    int width = 640;
    int height = 480;
    int frameRate = 60;
    int uiLanguage = 0;  // the game's user-interface language: 0 Japanese, 1 English
    int dataVersion = 10000;  // the data version of "Game.dat" (setting word 15)
    // The faces of font slots 0 to 3 ("Game.dat" texts 3 to 6); empty for the default face.
    std::string fontFaces[4];
    // The player's graphic file ("Game.dat" text 7), given to the player at every restart.
    std::string playerGraphic;
    // Setting bytes of "Game.dat" that differ from the defaults: index and value.
    std::vector<std::pair<int, int8_t>> settingBytes;
    // Common events in number order (each is renumbered to its index).
    std::vector<CommonEvent> commonEvents;
    // Maps 0, 1, ... written as "MapData/MapNNN.mps" and named by the map settings; their loop kind
    // (0 none, 1 horizontal, 2 vertical, 3 both).
    std::vector<MapData> maps = std::vector<MapData>(1);
    int loopKind = 0;
    std::vector<Tileset> tilesets = initTilesetList();
    // The window images of System DB type 10: data 0 the message cursor, 1 the choice frame, 2 the
    // choice cursor; each a file name below "Data/" (empty for none) and an animation cell count.
    std::string windowImageFiles[3];
    int windowImageCells[3] = {1, 1, 1};
    // The text colours of System DB type 12, the rows the colour code names: red, green and blue
    // (0..255) per row. Row 0 is the colour of plain text.
    std::vector<std::array<int32_t, 3>> textColours = {{255, 255, 255}};
    // Further files below "Data/" (images for the names above, say): name and contents.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> dataFiles;
    // File names of the BGM, BGS and SE lists (system database types 1, 2 and 3). When any list is
    // given, the three are written as sound lists (file, volume, pitch, loop start) of at least 20 rows.
    std::vector<std::string> soundLists[3];
    // The item kind of the variable database's one type, "state" (one row, one item).
    int32_t variableDbItemKind = 1;
};

// Makes type 0 of a System DB the map settings: file name, BGM, BGS, loop kind and panorama, one
// row per file name (BGM and BGS play nothing, no panorama).
void addMapSettingsType(Database& systemDb, const std::vector<std::string>& mapFiles, int loopKind = 0);
// The file name of map n as writeGameFolder stores it ("MapData/Map000.mps" for 0).
std::string mapFileNameFor(int n);

// The files that hold a game's events, as writeGameFolder writes them for a plan's common events and
// maps: "Data/BasicData/CommonEvent.dat" and the map files, each a path below the game folder with its
// bytes.
std::vector<std::pair<std::string, std::string>> gameEventFiles(const std::vector<CommonEvent>& commonEvents,
                                                                const std::vector<MapData>& maps);

// Writes "Data/BasicData" (Game.dat, the three databases, CommonEvent.dat, TileSetData.dat) and a first
// map "Data/MapData/Map000.mps" below the folder. False when a file cannot be written.
bool writeGameFolder(const std::string& folder, const GameFolderPlan& plan);

// A common event that starts by itself on the main runner while normal variable 0 is 0.
CommonEvent autoStartCommonEvent(std::vector<EventCommand> commands);
// A common event that starts by itself on the main runner while the variable is 1, sets it back to 0
// (so that it runs once) and loads the save slot.
CommonEvent loadSlotWhileVariableIsOne(int32_t variable, int32_t slot);

class RuntimeHarness {
  public:
    RuntimeHarness() = default;
    ~RuntimeHarness();
    RuntimeHarness(const RuntimeHarness&) = delete;
    RuntimeHarness& operator=(const RuntimeHarness&) = delete;

    // Starts the runtime headless on the game folder with the command-line tokens. The current folder
    // is the game folder until stop. 0 on success, -1 when start-up failed, 1 when a quit request ended
    // it.
    int start(const std::string& gameFolder, const std::string& commandLine = "");
    // Runs frames without waiting for the frame clock. Stops early when the game leaves scene state 1
    // (a restart is run as the main loop would; -1 ends the run).
    void stepFrames(int frames);
    // Runs the next frame as the frame loop runs it: the loop is entered (the pacing set up, the map
    // scene reset) only at the first frame after the start or a restart, not at every call as
    // stepFrames enters it. A game in scene state 0 is restarted first, as the main loop does; no frame
    // runs unless the state is 1 then.
    void stepNextFrame();
    // Scripted input for the following frames.
    void setKey(int scanIndex, bool down);
    // Numeric and string variables by variable ID.
    int32_t number(int32_t id) const;
    std::string text(int32_t id) const;
    int sceneState() const;
    // Ends the running scene as the restart command does: the scene state becomes 0, and the windows
    // close and the sounds stop as the frame loop then has them. The next stepFrames or stepNextFrame
    // restarts the game, which reads its data again.
    void requestRestart();
    // Shuts the runtime down (Game.ini is written) and gives back the game folder set before start.
    void stop();

  private:
    bool running_ = false;
    // The pacing record of stepNextFrame's frame loop, and whether that loop has been entered.
    FramePacer pacer_{platformFrameClock()};
    bool inFrameLoop_ = false;
    PreviousGameFolder previousGameFolder_;
    // Globals that start-up sets, given back at stop so that later tests in the process see them as
    // they were.
    int savedTestPlay_ = 0;
    int savedFrameStep_ = 1;
    std::string savedPrefix_, savedExeFolder_, savedDataPath_, savedExtension_;
};

// While it lives, the frame loop runs the map scene's frame step (updates of the map, pictures,
// download and the rest, and the drawn frame) instead of the harness's own step, which runs only the
// main runner. Made after RuntimeHarness::start, which sets the harness's step.
struct MapSceneFrames {
    MapSceneFrames();
    ~MapSceneFrames();
    MapSceneFrames(const MapSceneFrames&) = delete;
    MapSceneFrames& operator=(const MapSceneFrames&) = delete;
};
