#pragma once
// One saved game held in memory: one part for each subsystem whose state a save keeps. A SaveState is
// a value: copies are deep (containers, texts and nested records are duplicated), while kit handles
// and sprite links inside the records are plain numbers shared with the records they were copied from.
//
// The variable store of a SaveState reads and writes the system values of the SaveState's own system
// block: every construction, copy, move and reset points variables.systemState back at systemState.
#include "base/replay_recorder.h"
#include "data/database.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "picture/picture_list.h"
#include "runner/event_runner.h"
#include "state/game_system_state.h"
#include "state/variable_store.h"

class SaveState {
  public:
    // A new game state: every part default-constructed, no saved data (system value 24 is 0).
    SaveState();
    SaveState(const SaveState& other);
    SaveState(SaveState&& other) noexcept;
    SaveState& operator=(const SaveState& other);
    SaveState& operator=(SaveState&& other) noexcept;
    ~SaveState() = default;

    // Takes a snapshot of the live game: variables, system block, map, player, pictures and the
    // variable database, each copied from its live global, with the main runner's whole call chain.
    // The replay recorder is kept as it is.
    void copyFromLiveGame();
    // Puts every part but the replay recorder back to a new part's defaults.
    void resetParts();
    // Points the variable store at this state's own system block.
    void linkVariables() { variables.systemState = &systemState; }

    // Reads the parts of a save from g_saveCursor (whose position is at the map state). In snapshot
    // mode (live clear) they go into this state; in live mode the running game is torn down first and
    // the parts go into the live globals (see save_live_load.cpp). Every part reader runs even after
    // one has failed; the outcome is g_saveCursor's overrun and position. Returns true when every
    // part reader succeeded (a reader may refuse a field without setting overrun).
    bool read(bool live, bool replay);

    // The parts, in the order of every copy and of the save file (the main runner, which the file
    // does not hold, rides along with the system block in snapshots).
    Game_MapState mapState;
    GameSystemState systemState;
    EventRunner mainRunner;
    Game_VariableStore variables;
    Game_Player player;
    PictureList pictures;
    Database variableDatabase;
    ReplayRecorder replay;
};

// System value 24: 1 while a state holds saved data.
inline int32_t& saveStateHasData(GameSystemState& state) {
    return state.sysValue24;
}
// System value 25: the slot last saved to or loaded from; -1 in a new system block.
inline int32_t& lastSaveSlot(GameSystemState& state) {
    return state.sysValue25;
}

// Serialises the parts of a state at g_saveCursor in its current pass (measuring or storing): map
// state, system block, variables, player, pictures, the variable database and the replay flag 0.
// Sets the state's system value 24 to 1 in both passes (the system block does not carry it).
void writeSaveStateParts(SaveState& state);
