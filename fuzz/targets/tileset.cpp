// The tileset file at every format level.
#include "data/tileset.h"
#include "fuzz_support.h"
#include "support/data_writers/tileset_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<Tileset> tilesets = initTilesetList();
    // Refusing the bytes with UnusableDataFile is an accepted outcome; another exception leaves
    // the function and ends the run as a finding.
    try {
        loadTilesetsFromBuffer(tilesets, bytes, fuzzScratchFolder() + "none.dat");
    } catch (const UnusableDataFile&) {
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    // One tileset has image names, tags and flags for 40 tiles, the other only a name, so each
    // seed file holds a filled and a nearly bare record.
    Tileset a;
    a.name = "field";
    a.imageFiles[0] = "base.png";
    a.imageFiles[1] = "water.png";
    a.tileTags.resize(40, 3);
    a.tileFlags.resize(40, 0x10);
    Tileset b;
    b.name = "town";
    FuzzSeeds seeds;
    for (int level = 1; level <= 4; ++level)
        seeds.emplace_back("level-" + std::to_string(level), buildTilesetFile({a, b}, level));
    seeds.emplace_back("scrambled", buildTilesetFile({a, b}, 4, scrambledFile()));
    return seeds;
}
