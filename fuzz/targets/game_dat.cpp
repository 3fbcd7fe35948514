// Game.dat: the reader of the game's basic settings.
#include "data/game_settings.h"
#include "fuzz_support.h"
#include "support/data_writers/game_dat_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    GameSettings settings;
    // Refusing the bytes with UnusableDataFile is a normal outcome for arbitrary input. Any other
    // exception leaves the function and ends the run as a failure.
    try {
        loadGameDatFromBuffer(settings, bytes, false);
    } catch (const UnusableDataFile&) {
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    GameDatContent content = defaultGameDatContent();
    GameDatContent tables = content;
    // This seed differs from the plain one only in its table length.
    tables.tableLength = 3;
    return {{"plain", buildGameDat(content)},
            {"scrambled", buildGameDat(content, scrambledFile())},
            {"legacy-texts", buildGameDat(content, plainFile(false))},
            {"tables", buildGameDat(tables)}};
}
