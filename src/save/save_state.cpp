#include "save/save_state.h"

#include <cstdint>
#include <utility>

#include "base/save_cursor.h"
#include "data/database_files.h"
#include "save/save_live_load.h"
#include "state/game_state_links.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

SaveState::SaveState() {
    pictures.clear(false);
    linkVariables();
    saveStateHasData(systemState) = 0;
}

SaveState::SaveState(const SaveState& other)
    : mapState(other.mapState),
      systemState(other.systemState),
      mainRunner(other.mainRunner),
      variables(other.variables),
      player(other.player),
      pictures(other.pictures),
      variableDatabase(other.variableDatabase),
      replay(other.replay) {
    linkVariables();
}

SaveState::SaveState(SaveState&& other) noexcept
    : mapState(std::move(other.mapState)),
      systemState(std::move(other.systemState)),
      mainRunner(std::move(other.mainRunner)),
      variables(std::move(other.variables)),
      player(std::move(other.player)),
      pictures(std::move(other.pictures)),
      variableDatabase(std::move(other.variableDatabase)),
      replay(std::move(other.replay)) {
    linkVariables();
}

SaveState& SaveState::operator=(const SaveState& other) {
    if (this == &other) return *this;
    mapState = other.mapState;
    systemState = other.systemState;
    mainRunner = other.mainRunner;
    variables = other.variables;
    player = other.player;
    pictures = other.pictures;
    variableDatabase = other.variableDatabase;
    replay = other.replay;
    linkVariables();
    return *this;
}

SaveState& SaveState::operator=(SaveState&& other) noexcept {
    if (this == &other) return *this;
    mapState = std::move(other.mapState);
    systemState = std::move(other.systemState);
    mainRunner = std::move(other.mainRunner);
    variables = std::move(other.variables);
    player = std::move(other.player);
    pictures = std::move(other.pictures);
    variableDatabase = std::move(other.variableDatabase);
    replay = std::move(other.replay);
    linkVariables();
    return *this;
}

void SaveState::copyFromLiveGame() {
    variables = g_variableStore;
    systemState = g_gameSystemState;
    mainRunner = g_mainEventRunner;
    mapState = g_mapState;
    player = g_player;
    pictures = g_pictureList;
    variableDatabase = g_variableDatabase;
    linkVariables();
}

void SaveState::resetParts() {
    mapState = Game_MapState();
    variables = Game_VariableStore();
    player = Game_Player();
    systemState = GameSystemState();
    mainRunner = EventRunner();
    pictures.clear(false);
    variableDatabase = Database();
    linkVariables();
    saveStateHasData(systemState) = 0;
}

void writeSaveStateParts(SaveState& state) {
    SaveBufferCursor& c = g_saveCursor;
    // The map's tiles go in unless the state's own setting leaves them out, whatever the running
    // game's setting is when a cached state is written later.
    state.mapState.save(state.systemState.sysValue127 == 0);
    state.systemState.writeToSave();
    state.variables.save();
    state.player.save();
    state.pictures.writeToSave();
    c.databaseOnSave = 1;
    c.writeU8(0x6F);
    c.writeI32(state.variableDatabase.typeCount());
    for (const DbTypeData& type : state.variableDatabase.typeData) type.writeToSave();
    c.databaseOnSave = 0;
    c.writeU8(0);  // no replay stream
    saveStateHasData(state.systemState) = 1;
}

namespace {

// Snapshot mode: every part into the state. Each reader stops at its first missing field; the later
// readers still run from where it stopped.
bool readSnapshotParts(SaveState& s) {
    s.mapState.reset();
    s.pictures.clear(false);
    // The map reader notes in the scene control whether the save held its tiles, for the live game's
    // restart refresh; a snapshot leaves that note as the live game has it.
    const uint8_t mapLoadByte = g_sceneControl.mapLoadByte;
    bool ok = s.mapState.load(false);
    g_sceneControl.mapLoadByte = mapLoadByte;
    // Reading a system block applies its interface language and mouse cursor to the running program;
    // a snapshot belongs to no running game, so those stay as the live game has them.
    const int language = g_uiLanguage;
    ok = s.systemState.readFromSave() && ok;
    if (g_uiLanguage != language) setUiLanguage(language);
    setKitMouseCursorVisible(g_gameSystemState.mouseCursorVisible != 0);
    ok = s.variables.load(false) && ok;
    s.linkVariables();
    ok = s.player.load() && ok;
    ok = s.pictures.readFromSave(false) && ok;
    ok = restoreVariableDatabase(s.variableDatabase) && ok;
    ok = s.replay.readFromSave() && ok;
    return ok;
}

}  // namespace

bool SaveState::read(bool live, bool replayFlag) {
    (void)replayFlag;
    if (!live) return readSnapshotParts(*this);
    loadSaveIntoLiveGame();
    return g_saveCursor.overrun == 0;
}
