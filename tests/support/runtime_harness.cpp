/*
 * Builds a complete game folder on disk from a plan, then runs the game inside the test process,
 * frame by frame, without a real screen or sound device. The folder writer fills the settings, the
 * three databases, the tilesets, the events and the maps, taking map names from one helper so that
 * the map settings and the files agree. The harness saves the globals that start-up changes,
 * installs the frame hooks and starts the game. Stepping works only between start and stop: scene
 * state 0 is restarted first, state 1 runs a frame, other states run nothing. Stop shuts the game
 * down before it puts the globals and the game folder back.
 */
#include "support/runtime_harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/frame_pacing.h"
#include "app/frame_step.h"
#include "app/main_loop.h"
#include "app/main_routine.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_report.h"
#include "data/map_file.h"
#include "data/tileset.h"
#include "platform/files/files.h"
#include "platform/input.h"
#include "platform/window.h"
#include "runner/event_runner.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "support/data_writers/common_event_writer.h"
#include "support/data_writers/game_dat_writer.h"
#include "support/data_writers/map_writer.h"
#include "support/data_writers/tileset_writer.h"
#include "support/database_writer.h"
#include "support/event_builder.h"

// Errors from making the folders are not looked at here; they show when a file below them cannot
// be written. After the first failure `ok` skips the remaining generated files, while the plan's
// own data files are still tried.
bool writeGameFolder(const std::string& folder, const GameFolderPlan& plan) {
    const std::string basic = folder + "/Data/BasicData/";
    std::error_code ec;
    std::filesystem::create_directories(basic, ec);
    std::filesystem::create_directories(folder + "/Data/MapData", ec);

    GameDatContent settings = defaultGameDatContent();
    settings.texts[0] = plan.title;
    for (int i = 0; i < 4; ++i) settings.texts[3 + i] = plan.fontFaces[i];
    settings.texts[7] = plan.playerGraphic;
    settings.settingWords[15] = static_cast<int16_t>(plan.dataVersion);
    settings.settingWords[16] = static_cast<int16_t>(plan.width);
    settings.settingWords[17] = static_cast<int16_t>(plan.height);
    settings.settingBytes[4] = static_cast<int8_t>(plan.frameRate);
    settings.settingBytes[20] = static_cast<int8_t>(plan.uiLanguage);
    // Applied after the named fields, so an entry for index 4 or 20 replaces the frame rate or the
    // language set above. An index outside the setting bytes makes `at` throw.
    for (const auto& [index, value] : plan.settingBytes) settings.settingBytes.at(index) = value;
    bool ok = writeGameDat(basic + "Game.dat", settings);

    Database systemDb;
    std::vector<std::string> mapFiles;
    for (size_t m = 0; m < plan.maps.size(); ++m) mapFiles.push_back(mapFileNameFor(static_cast<int>(m)));
    addMapSettingsType(systemDb, mapFiles, plan.loopKind);
    // Types 14 and up size the variable sets (14 the normal variables); the others hold one row.
    // Type 10 names the window images (a file and a cell count per row), type 12 the text colours.
    const bool soundLists =
        !plan.soundLists[0].empty() || !plan.soundLists[1].empty() || !plan.soundLists[2].empty();
    // A type's number is its place in the order of adding. The map settings took 0, so each pass
    // must add exactly one type, or the later ones shift and `typeData[10]` and `typeData[12]`
    // name the wrong type.
    for (int t = 1; t < 24; ++t) {
        if (soundLists && t <= 3) {
            const std::vector<std::string>& files = plan.soundLists[t - 1];
            // The row count follows the longer of the list and 20: 3 files give 20 rows, of which
            // rows 3 to 19 get no name here, and 25 files give 25.
            addDbType(systemDb, "sounds" + std::to_string(t), {2000, 1000, 1001, 1002},
                      {"file", "volume", "pitch", "loop"},
                      std::max<int32_t>(20, static_cast<int32_t>(files.size())));
            for (size_t row = 0; row < files.size(); ++row)
                setDbString(systemDb, t, static_cast<int32_t>(row), 0, files[row]);
        } else if (t == 10) {
            addDbType(systemDb, "windows", {2000, 1000}, {"file", "cells"}, 3);
            for (size_t row = 0; row < 3; ++row) {
                // Texts and numbers are counted separately within a row: the file (kind 2000) is
                // text 0, and the cell count (kind 1000), though the second item, is number 0.
                systemDb.typeData[10].rows[row].texts[0] = plan.windowImageFiles[row];
                systemDb.typeData[10].rows[row].numbers[0] = plan.windowImageCells[row];
            }
        } else if (t == 12) {
            // An empty colour list still gives one row, white from the default values at the end
            // of the call.
            addDbType(systemDb, "colours", {1000, 1001, 1002}, {"red", "green", "blue"},
                      std::max<int32_t>(1, static_cast<int32_t>(plan.textColours.size())), {255, 255, 255});
            for (size_t row = 0; row < plan.textColours.size(); ++row)
                for (size_t item = 0; item < 3; ++item)
                    systemDb.typeData[12].rows[row].numbers[item] = plan.textColours[row][item];
        } else {
            addDbType(systemDb, "type" + std::to_string(t), {1, 1, 1}, {"a", "b", "c"}, t >= 14 ? 100 : 1);
        }
    }
    ok = ok && writeDatabaseFiles(folder + "/Data/", "BasicData/SysDataBase", systemDb);
    Database userDb;
    addDbType(userDb, "items", {1}, {"value"}, 1);
    ok = ok && writeDatabaseFiles(folder + "/Data/", "BasicData/DataBase", userDb);
    Database variableDb;
    addDbType(variableDb, "state", {plan.variableDbItemKind}, {"value"}, 1);
    ok = ok && writeDatabaseFiles(folder + "/Data/", "BasicData/CDataBase", variableDb);

    ok = ok && writeTilesetFile(basic + "TileSetData.dat", plan.tilesets);
    for (const auto& [name, bytes] : gameEventFiles(plan.commonEvents, plan.maps))
        ok = ok && writeFixtureFile(folder + "/" + name, bytes);
    // Written last, so a name such as "BasicData/Game.dat" replaces the generated file. Only
    // BasicData and MapData are created above; a name in another subfolder fails unless that
    // folder already exists.
    for (const auto& [name, bytes] : plan.dataFiles) {
        std::ofstream out(folder + "/Data/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ok = ok && out.good();
    }
    return ok;
}

// Works on a copy of the events, because each number is overwritten with the index: events
// numbered 7 and 7 become 0 and 1. An empty list gets one default event, so the file holds at
// least one.
std::vector<std::pair<std::string, std::string>> gameEventFiles(const std::vector<CommonEvent>& commonEvents,
                                                                const std::vector<MapData>& maps) {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<CommonEvent> events = commonEvents;
    if (events.empty()) events.emplace_back();
    for (size_t i = 0; i < events.size(); ++i) events[i].number = static_cast<int32_t>(i);
    files.emplace_back("Data/BasicData/CommonEvent.dat", buildCommonEventFile(events));
    for (size_t m = 0; m < maps.size(); ++m)
        files.emplace_back("Data/" + mapFileNameFor(static_cast<int>(m)), buildMapFile(maps[m]));
    return files;
}

// Becomes type 0 only when the database has no types yet. Without map files one row remains, with
// no file name set.
void addMapSettingsType(Database& systemDb, const std::vector<std::string>& mapFiles, int loopKind) {
    const int32_t type = addDbType(
        systemDb, "map settings", {2000, 1000, 1001, 1002, 1003}, {"file", "bgm", "bgs", "loop", "panorama"},
        static_cast<int32_t>(std::max<size_t>(1, mapFiles.size())), {0, -2, -2, loopKind, -2});
    for (size_t m = 0; m < mapFiles.size(); ++m) {
        DbDataRow& row = systemDb.typeData[static_cast<size_t>(type)].rows[m];
        row.texts[0] = mapFiles[m];
    }
}

std::string mapFileNameFor(int n) {
    char name[32];
    // Pads to three digits but does not cut: 7 gives Map007 and 1000 gives Map1000. The longest
    // int needs 27 bytes with the terminator, so the buffer holds it.
    std::snprintf(name, sizeof name, "MapData/Map%03d.mps", n);
    return name;
}

CommonEvent autoStartCommonEvent(std::vector<EventCommand> commands) {
    CommonEvent event;
    event.name = "start";
    event.trigger = 0x21;  // start on the main runner while the condition holds: variable == value
    event.conditionVariable = 2000000;
    event.conditionValue = 0;
    event.commands = std::move(commands);
    return event;
}

// Takes the trigger from autoStartCommonEvent and replaces its condition. The command that clears
// the variable stands before the load, so the condition is already false when the load begins.
CommonEvent loadSlotWhileVariableIsOne(int32_t variable, int32_t slot) {
    EventListBuilder loader;
    loader.add(121, {variable, 0, 0, 0});
    loader.add(220, {1, slot});  // load the slot
    CommonEvent load = autoStartCommonEvent(loader.build());
    load.name = "load";
    load.conditionVariable = variable;
    load.conditionValue = 1;
    return load;
}

RuntimeHarness::~RuntimeHarness() {
    stop();
}

// A folder that cannot be set returns before anything is marked as running, so stop then does
// nothing. Call stop before starting again, or the saved globals would be those of the running
// game.
int RuntimeHarness::start(const std::string& gameFolder, const std::string& commandLine) {
    // Set before start-up because SDL reads these variables when it opens its video and audio;
    // stop does not take them back.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Taken anew here, since the game folder may have changed after the harness was constructed.
    previousGameFolder_ = PreviousGameFolder();
    // Kept as the program's entry point keeps it; start-up reads it.
    if (!platform::setGameFolder(gameFolder)) return -1;
    // Every frame runs the map scene's step, as in the program.
    g_frameStepFunction = &runMapSceneFrameFor<FramePacer>;
    g_frameLoopEntryFunction = resetRunningGameScene;
    savedTestPlay_ = g_isTestPlay;
    savedFrameStep_ = g_frameStep;
    savedPrefix_ = DataFolderPrefix;
    savedExeFolder_ = g_exeFolder;
    savedDataPath_ = g_gameDataPath;
    savedExtension_ = ArchiveExtension;
    // A missing database read counted by an earlier test would be reported by the game's first
    // command; a program starts with none.
    g_dbMissingReadCount = 0;
    // Set before startGame so that the stop below does its full clean-up when start-up fails or
    // quits.
    running_ = true;
    const int started = startGame(commandLine);
    if (started != 0) {
        stop();
        return started < 0 ? -1 : 1;
    }
    return 0;
}

// Enters the frame loop at every call, with a pacing record of its own. A restart does not use up
// a frame: if the first of 3 frames leaves state 0, the second pass restarts the game and still
// runs its frame. If the last frame leaves state 0, the restart waits for the next call.
void RuntimeHarness::stepFrames(int frames) {
    FrameClock& clock = platformFrameClock();
    FramePacer pacer(clock);
    beginFrameLoop(pacer, clock);
    for (int i = 0; i < frames && running_; ++i) {
        if (g_sceneControl.g_sceneState == 0) {
            g_resetRequested = true;
            restartGame();
            beginFrameLoop(pacer, clock);
        }
        if (g_sceneControl.g_sceneState != 1) break;
        clock.processMessages();
        pacer.drawThisFrame = true;
        runFrameAfterPacing(pacer, clock);
    }
}

void RuntimeHarness::stepNextFrame() {
    if (!running_) return;
    if (g_sceneControl.g_sceneState == 0) {
        g_resetRequested = true;
        restartGame();
        // A restarted game needs the loop entered afresh, which the check below does once the
        // state is 1.
        inFrameLoop_ = false;
    }
    if (g_sceneControl.g_sceneState != 1) return;
    FrameClock& clock = platformFrameClock();
    if (!inFrameLoop_) beginFrameLoop(pacer_, clock);
    inFrameLoop_ = true;
    clock.processMessages();
    pacer_.drawThisFrame = true;
    // The frame loop returns when the state leaves 1; it is entered again when the state is back.
    if (!runFrameAfterPacing(pacer_, clock)) inFrameLoop_ = false;
}

void RuntimeHarness::setKey(int scanIndex, bool down) {
    platform::injectKey(scanIndex, down);
}

int32_t RuntimeHarness::number(int32_t id) const {
    return g_variableStore.getNumber(id);
}

std::string RuntimeHarness::text(int32_t id) const {
    return g_variableStore.getString(id);
}

int RuntimeHarness::sceneState() const {
    return g_sceneControl.g_sceneState;
}

// The running flag is cleared first, so a second call, such as the destructor's after an explicit
// stop, does nothing. The shutdown comes before the paths are put back, because it still writes
// into this game's folder.
void RuntimeHarness::stop() {
    if (!running_) return;
    running_ = false;
    inFrameLoop_ = false;
    shutDownGame();
    // The main runner points into the stopped game's common events; later tests see an idle one.
    g_mainEventRunner = EventRunner();
    g_frameStepFunction = nullptr;
    g_frameLoopEntryFunction = nullptr;
    g_sceneControl.g_sceneState = 0;  // no game running: reports are not shown over a game
    g_isTestPlay = savedTestPlay_;
    g_frameStep = savedFrameStep_;  // a game of 30 frames a second leaves step 2
    DataFolderPrefix = savedPrefix_;
    g_exeFolder = savedExeFolder_;
    g_gameDataPath = savedDataPath_;
    ArchiveExtension = savedExtension_;
    // Back to the game folder set before, so that later tests in the process do not see the (possibly
    // deleted) game folder.
    previousGameFolder_.giveBack();
}

// Only ends the scene; the restart itself is left to the next step call, which finds state 0.
void RuntimeHarness::requestRestart() {
    if (!running_) return;
    g_sceneControl.g_sceneState = 0;
    leaveRunningScene();
    inFrameLoop_ = false;
}

MapSceneFrames::MapSceneFrames() {
    g_frameStepFunction = &runMapSceneFrameFor<FramePacer>;
    g_frameLoopEntryFunction = resetRunningGameScene;
}

// Clears both hooks instead of putting back earlier values, so step a running harness only while
// this object lives; RuntimeHarness::start sets them again.
MapSceneFrames::~MapSceneFrames() {
    g_frameStepFunction = nullptr;
    g_frameLoopEntryFunction = nullptr;
}
