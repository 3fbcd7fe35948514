// A whole save file, loaded as a snapshot into a save manager's cache, then one of its variables read.
// Every seed holds a map state with its tiles (a new state's 20 x 15 map, and a 3 x 2 one).
#include <filesystem>
#include <string>
#include <string_view>

#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/game_settings.h"
#include "fuzz_support.h"
#include "save/save_file_format.h"
#include "save/save_manager.h"
#include "support/database_writer.h"

namespace {

const std::string kStem = "Save/SaveData";

// A game titled "fuzz game" in the scratch folder, with a variable database of two types.
void prepareGame() {
    static const bool prepared = [] {
        Database db;
        addDbType(db, "Counters", {1000, 1001}, {"a", "b"}, 2, {7, 8});
        addDbType(db, "Texts", {2000}, {"t"}, 1);
        writeScratchFile("Data/BasicData/CDataBase.project", buildDatabaseProjectFile(db));
        return true;
    }();
    (void)prepared;
    g_exeFolder = fuzzScratchFolder();
    g_gameDataPath = fuzzScratchFolder() + "Data/";
    g_variableDbProjectFormatLevel = 0xC2;
    g_variableDbProjectTextsUtf8 = true;
    if (g_gameSettings.texts.empty()) g_gameSettings.texts.resize(1);
    g_gameSettings.texts[0] = "fuzz game";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    prepareGame();
    // Files set aside by an earlier input go, so that every input starts from the same folder.
    std::error_code ignored;
    std::filesystem::remove_all(fuzzScratchFolder() + "Save", ignored);
    writeScratchFile("Save/SaveData01.sav", std::string_view(reinterpret_cast<const char*>(data), size));
    SaveManager manager;
    try {
        if (manager.loadSlot(1, false, false, kStem)) {
            manager.readSlotNumber(1, 2000001, kStem);
            manager.readSlotString(1, 3000000, kStem);
        }
    } catch (const UnusableDataFile&) {
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    prepareFuzzProcess();
    prepareGame();
    SaveState state;
    state.variables.variableSets[0].assign(10, 3);
    state.variables.setString(3000000, "text");
    state.variableDatabase.typeData.resize(1);
    state.pictures.pictures.resize(1);
    state.pictures.pictures[0].number = 3;
    state.pictures.pictures[0].erased = false;
    FuzzSeeds seeds;
    std::vector<uint8_t> scrambled = buildSaveFileImage(state, 12345);
    seeds.emplace_back("scrambled", std::string(scrambled.begin(), scrambled.end()));
    // The same file plain: every key 0, no check byte, so that mutations reach the parts directly.
    std::vector<uint8_t> plain = scrambled;
    descrambleSaveFile(plain);
    for (int offset : kSaveKeyOffsets) plain[static_cast<size_t>(offset)] = 0;
    plain[kSaveCheckOffset] = 0;
    seeds.emplace_back("plain", std::string(plain.begin(), plain.end()));
    // A small map state with its tiles and flags stored (plain), so that mutations reach the map size.
    SaveState withMap;
    withMap.mapState.map.header.width = 3;
    withMap.mapState.map.header.height = 2;
    withMap.mapState.map.resetLayers();
    withMap.mapState.map.layers[1][2][1] = 4321;
    withMap.mapState.tileFlags.assign(8, 0x10);
    std::vector<uint8_t> mapImage = buildSaveFileImage(withMap, 7);
    descrambleSaveFile(mapImage);
    for (int offset : kSaveKeyOffsets) mapImage[static_cast<size_t>(offset)] = 0;
    mapImage[kSaveCheckOffset] = 0;
    seeds.emplace_back("map-state", std::string(mapImage.begin(), mapImage.end()));
    SaveState empty;
    std::vector<uint8_t> fresh = buildSaveFileImage(empty, 0);
    seeds.emplace_back("new-state", std::string(fresh.begin(), fresh.end()));
    return seeds;
}
