// The three databases: a ".dat" and its ".project", loaded as the system, user or variable database.
// Input: selector byte, uint32 length of the ".dat", the ".dat", then the ".project".
#include "base/shared_globals.h"
#include "data/data_paths.h"
#include "data/database.h"
#include "data/database_files.h"
#include "fuzz_support.h"
#include "support/database_writer.h"

namespace {

// Splits one input into the two files of a database, writes them under the scratch data folder and
// loads them into one of three global databases. This table and the targets array share the
// selector as index, so their order must agree. The seeds combine three format bytes with three
// head forms.
const char* const kBases[] = {"BasicData/SysDataBase", "BasicData/DataBase", "BasicData/CDataBase"};

Database sampleDatabase() {
    Database db;
    addDbType(db, "Weapons", {1000, 2000, 1001}, {"Attack", "Name", "Price"}, 3, {5, 0, 100});
    addDbType(db, "Names", {2000}, {"Name"}, 2);
    addDbType(db, "Empty", {1000}, {"v"}, 0);
    db.typeData[0].dataNameSource = 30002;
    // One inner list for each of the three items, with as many values as texts: two, none and one.
    db.typeDefinitions[0].itemTextLists = {{"x", "y"}, {}, {"z"}};
    db.typeDefinitions[0].itemValueLists = {{1, 2}, {}, {-3}};
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput input(data, size);
    const int selector = input.u8() % 3;
    // The length is read before the bytes it counts, and whatever follows them becomes the
    // ".project".
    const std::string dat = input.bytes(input.u32());
    const std::string project = input.rest();
    g_gameDataPath = fuzzScratchFolder() + "Data/";
    writeScratchFile(std::string("Data/") + kBases[selector] + ".dat", dat);
    writeScratchFile(std::string("Data/") + kBases[selector] + ".project", project);
    Database* targets[] = {&g_systemDatabase, &g_userDatabase, &g_variableDatabase};
    // The chosen global is replaced by an empty database before loading, so nothing from an
    // earlier input remains in it. The other two keep their contents.
    try {
        *targets[selector] = Database();
        loadDatabase(*targets[selector], kBases[selector]);
    } catch (const UnusableDataFile&) {
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    const Database db = sampleDatabase();
    int n = 0;
    for (std::uint8_t format : {0xC0, 0xC1, 0xC2}) {
        for (DbHeadForm head : {DbHeadForm::WithSource, DbHeadForm::WithoutSource, DbHeadForm::ItemCount}) {
            DatabaseFileOptions options;
            options.formatByte = format;
            options.endByte = format;
            options.headForm = head;
            // Odd n gives scrambled storage. Even n gives plain storage, with false passed for 0
            // and 6 and true for 2, 4 and 8.
            options.storage = n % 2 ? scrambledFile() : plainFile(n % 3 != 0);
            const std::string dat = buildDatabaseDatFile(db, options);
            // The selector n % 3 moves in step with the inner loop, so each head form always meets
            // the same database: WithSource, at n = 0, 3 and 6, goes with selector 0.
            seeds.emplace_back("db-" + std::to_string(n),
                               fuzzU8(static_cast<std::uint8_t>(n % 3)) +
                                   fuzzU32(static_cast<std::uint32_t>(dat.size())) + dat +
                                   buildDatabaseProjectFile(db, format, options.storage.utf8));
            ++n;
        }
    }
    return seeds;
}
