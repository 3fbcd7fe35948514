// The ".common" import of common events. Input: first-index byte, then the file.
#include "data/common_event.h"
#include "fuzz_support.h"
#include "support/data_writers/common_event_writer.h"
#include "support/event_builder.h"

// Writes the rest of the input to a scratch file and imports it into a global list of three
// events, which is cleared again so that each run starts alike.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput input(data, size);
    // Gives 0 to 15, while the list holds indexes 0 to 2, so imports can begin inside it or past
    // its end. The seeds do both, with 1 and 5.
    const int firstIndex = input.u8() % 16;
    writeScratchFile("import.common", input.rest());
    resizeCommonEvents(3);
    try {
        importCommonEventFile(fuzzScratchFolder() + "import.common", firstIndex);
    } catch (const UnusableDataFile&) {
    }
    g_commonEvents.clear();
    return 0;
}

FuzzSeeds fuzzSeeds() {
    CommonEvent a;
    a.name = "imported";
    a.commands = EventListBuilder().add(101, {}, {"hello"}).add(0).build();
    a.extraBytes = {1};
    a.memo = "memo";
    CommonEvent b;
    b.name = "second";
    return {{"utf8", fuzzU8(1) + buildCommonImportFile({a, b}, true)},
            {"legacy", fuzzU8(5) + buildCommonImportFile({a}, false)}};
}
