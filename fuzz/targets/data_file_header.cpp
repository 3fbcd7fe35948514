// The data-file header of every kind and the descrambler with its integrity check.
#include "data/data_file_header.h"
#include "data/data_file_scrambler.h"
#include "fuzz_support.h"
#include "support/data_writers/data_file_options.h"

namespace {

// The input's first byte picks a kind from this table, and the remaining bytes go through header
// preparation and then the integrity check. The seeds wrap one body for each kind, plain and
// scrambled, and put the table index in front so that the target picks the same kind again.
constexpr DataFileKind kKinds[] = {DataFileKind::GameDat, DataFileKind::Database, DataFileKind::CommonEvent,
                                   DataFileKind::Tileset, DataFileKind::Map};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput input(data, size);
    // The 5 must match the length of kKinds, as must the bound of the seed loop; a byte of 7 picks
    // index 2, CommonEvent.
    const DataFileKind kind = kKinds[input.u8() % 5];
    std::string bytes = input.rest();
    try {
        // Preparation has to come first, because the check needs the header it returns and takes
        // the size of bytes as it stands afterwards.
        DataFileHeader header = prepareDataFileBody(kind, bytes);
        verifyDataFileBody(kind, bytes, header, static_cast<std::int64_t>(bytes.size()),
                           fuzzScratchFolder() + "none.dat");
    } catch (const UnusableDataFile&) {
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    // The space after \x03 matters: without it the hex escape would take in the following letter
    // a.
    const std::string body = "\x01\x02\x03 a body of some bytes \xFF\xFE";
    for (int k = 0; k < 5; ++k) {
        const std::string tag = std::to_string(k);
        seeds.emplace_back("plain-" + tag, fuzzU8(static_cast<std::uint8_t>(k)) +
                                               finishDataFile(kKinds[k], body, plainFile()));
        seeds.emplace_back("scrambled-" + tag, fuzzU8(static_cast<std::uint8_t>(k)) +
                                                   finishDataFile(kKinds[k], body, scrambledFile(false)));
    }
    return seeds;
}
