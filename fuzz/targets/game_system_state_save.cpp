// The game-system state block of a save.
#include "base/save_cursor.h"
#include "fuzz_support.h"
#include "state/game_system_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    // The lambda builds a new state for each read, so nothing is left from an earlier input.
    readSavePartInput(data, size, [] {
        GameSystemState state;
        state.readFromSave();
    });
    return 0;
}

FuzzSeeds fuzzSeeds() {
    const GameSystemState state;
    // A default-constructed state supplies the seeds, written through its own writeToSave.
    return savePartSeeds([&] { state.writeToSave(); }, {kSaveFormatVersion, 124, 110});
}
