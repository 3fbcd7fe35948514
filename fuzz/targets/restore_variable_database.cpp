// The variable database's part of a save, restored against the game's current ".project".
#include "base/save_cursor.h"
#include "base/shared_globals.h"
#include "data/data_paths.h"
#include "data/database.h"
#include "data/database_files.h"
#include "fuzz_support.h"
#include "support/database_writer.h"

namespace {

// Builds both the ".project" on disk and the saves of the seeds, so the "current" seeds match the
// project they are restored against.
Database sampleDatabase() {
    Database db;
    addDbType(db, "Counters", {1000, 1001}, {"a", "b"}, 3, {7, 8});
    addDbType(db, "Texts", {2000, 1000}, {"t", "n"}, 2);
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    // Written once per process, since its content does not depend on the input.
    static const bool projectWritten = [] {
        writeScratchFile("Data/BasicData/CDataBase.project", buildDatabaseProjectFile(sampleDatabase()));
        return true;
    }();
    (void)projectWritten;
    g_gameDataPath = fuzzScratchFolder() + "Data/";
    g_variableDbProjectFormatLevel = 0xC2;
    g_variableDbProjectTextsUtf8 = true;
    // One inner list for each type of sampleDatabase, in the same order; a change to its types or
    // to the {7, 8} of "Counters" has to be repeated here.
    g_variableDbInitialItemClasses = {{1, 1}, {2, 1}};
    g_variableDbInitialItemDefaults = {{7, 8}, {0, 0}};
    readSavePartInput(data, size, [] {
        Database database;
        try {
            restoreVariableDatabase(database);
        } catch (const UnusableDataFile&) {
        }
    });
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    Database db = sampleDatabase();
    for (const char* variant : {"current", "older-game"}) {
        for (auto& [name, bytes] :
             savePartSeeds([&] { writeVariableDatabaseToSave(db); }, {kSaveFormatVersion, 124}))
            seeds.emplace_back(std::string(variant) + "-" + name, bytes);
        // Runs after the pass has made its seeds: "current" is written with both types,
        // "older-game" with "Counters" alone. The second pass empties db, which is not read again.
        db.typeData.pop_back();  // a save from before the game's second type
    }
    return seeds;
}
