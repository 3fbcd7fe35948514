// The archive information file, found next to the game and in its data folder.
#include "data/data_location.h"
#include "fuzz_support.h"
#include "support/archive_builder.h"

// Writes the same input to both places the search looks, then runs the search twice, with first
// arguments -1 and 0. Both calls share one extension string, so the second starts from whatever
// the first left in it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    writeScratchFile("Game.zelk", bytes);
    writeScratchFile("Data/List.pak", bytes);
    std::string extension = ".zelk";
    findGameDataLocation(-1, fuzzScratchFolder(), "Data/", extension);
    findGameDataLocation(0, fuzzScratchFolder(), "Data/", extension);
    return 0;
}

FuzzSeeds fuzzSeeds() {
    return {{"key", fuzzBytes(buildArchiveInfoFile("the key of the game", 2, 7))},
            {"long-key", fuzzBytes(buildArchiveInfoFile(std::string(63, 'k'), 7, 200))},
            {"empty-key", fuzzBytes(buildArchiveInfoFile("", 0, 0))}};
}
