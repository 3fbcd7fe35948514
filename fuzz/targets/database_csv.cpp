// CSV import into a database type: the file is read through the file layer and parsed, first counted
// and then stored. Input: type byte, first-row byte, row-limit byte, then the CSV text.
#include "data/database.h"
#include "data/database_csv.h"
#include "fuzz_support.h"
#include "support/database_writer.h"

namespace {

Database sampleDatabase() {
    Database db;
    addDbType(db, "Weapons", {1000, 2000, 1001}, {"Attack", "Name", "Price"}, 4, {5, 0, 100});
    addDbType(db, "Names", {2000}, {"Name"}, 2);
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput input(data, size);
    const std::int32_t type = static_cast<std::int8_t>(input.u8()) % 3;
    const std::int32_t firstRow = input.u8() % 8;
    const std::int32_t rowLimit = static_cast<std::int8_t>(input.u8());
    const std::string path = fuzzScratchFolder() + "import.csv";
    writeScratchFile("import.csv", input.rest());
    Database database = sampleDatabase();
    importDbCsv(database, path, type, firstRow, rowLimit, false);
    importDbCsv(database, path, type, firstRow, rowLimit, true);
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    const Database db = sampleDatabase();
    std::string csv;
    if (buildDbCsv(db, csv, 0, 0, 4)) seeds.emplace_back("export", fuzzU8(0) + fuzzU8(0) + fuzzU8(0) + csv);
    seeds.emplace_back("quoted", fuzzU8(0) + fuzzU8(1) + fuzzU8(2) +
                                     "1,\"a \"\"quoted\"\", name\",3\r\n4,\"multi\r\nline\",6\r\n7,x");
    seeds.emplace_back("texts", fuzzU8(1) + fuzzU8(0) + fuzzU8(0) + "one\ntwo\n\"three\"\n");
    return seeds;
}
