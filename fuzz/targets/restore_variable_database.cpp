// The variable database's part of a save, restored against the game's current ".project".
// Input: uint16 save format version, then the part.
#include "base/save_cursor.h"
#include "base/shared_globals.h"
#include "data/data_paths.h"
#include "data/database.h"
#include "data/database_files.h"
#include "fuzz_support.h"
#include "support/database_writer.h"

namespace {

Database sampleDatabase() {
    Database db;
    addDbType(db, "Counters", {1000, 1001}, {"a", "b"}, 3, {7, 8});
    addDbType(db, "Texts", {2000, 1000}, {"t", "n"}, 2);
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    static const bool projectWritten = [] {
        writeScratchFile("Data/BasicData/CDataBase.project", buildDatabaseProjectFile(sampleDatabase()));
        return true;
    }();
    (void)projectWritten;
    g_gameDataPath = fuzzScratchFolder() + "Data/";
    g_variableDbProjectFormatLevel = 0xC2;
    g_variableDbProjectTextsUtf8 = true;
    g_variableDbInitialItemClasses = {{1, 1}, {2, 1}};
    g_variableDbInitialItemDefaults = {{7, 8}, {0, 0}};
    FuzzInput input(data, size);
    const std::uint16_t version = static_cast<std::uint16_t>(input.u8() | (input.u8() << 8));
    const std::string part = input.rest();
    g_saveCursor.beginRead(reinterpret_cast<const std::uint8_t*>(part.data()),
                           static_cast<std::int32_t>(part.size()), true);
    g_saveCursor.version = static_cast<std::int16_t>(version);
    Database database;
    try {
        restoreVariableDatabase(database);
    } catch (const UnusableDataFile&) {
    }
    g_saveCursor = SaveBufferCursor();
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    Database db = sampleDatabase();
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 1) db.typeData.pop_back();  // a save from before the second type
        g_saveCursor.beginMeasure();
        writeVariableDatabaseToSave(db);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(g_saveCursor.position));
        g_saveCursor.beginWrite(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        writeVariableDatabaseToSave(db);
        const std::uint16_t version = static_cast<std::uint16_t>(kSaveFormatVersion);
        seeds.emplace_back("save-" + std::to_string(variant),
                           fuzzU8(version & 0xFF) + fuzzU8(version >> 8) + fuzzBytes(bytes));
    }
    g_saveCursor = SaveBufferCursor();
    return seeds;
}
