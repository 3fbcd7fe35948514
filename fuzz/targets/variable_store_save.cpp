// The variable store's part of a save.
#include "base/save_cursor.h"
#include "fuzz_support.h"
#include "state/variable_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    readSavePartInput(data, size, [] {
        // The store is made anew for each call, so values loaded from one input cannot carry over
        // into the next load.
        Game_VariableStore store;
        store.load(false);
    });
    return 0;
}

FuzzSeeds fuzzSeeds() {
    const Game_VariableStore store;
    return savePartSeeds([&] { store.save(); }, {kSaveFormatVersion, 124, 110});
}
