// Map files.
#include "data/map_file.h"
#include "fuzz_support.h"
#include "support/data_writers/map_writer.h"
#include "support/event_builder.h"

namespace {

// The event ids are out of order and 2 occurs twice, so the seeds cover unsorted and duplicate
// ids. With layers false, the map keeps its 4 by 3 size but has no layer data.
MapData sampleMap(bool layers) {
    MapData map;
    map.header.name = "village";
    map.header.width = 4;
    map.header.height = 3;
    // The width and height are set before the layers are reset.
    map.resetLayers();
    if (!layers) map.layers.clear();
    for (std::int32_t id : {5, 2, 9, 2}) {
        MapEvent event;
        event.id = id;
        event.name = "event" + std::to_string(id);
        EventPage page;
        page.commands = EventListBuilder().add(101, {id}, {"text"}).add(0).build();
        page.commandCount = static_cast<std::int32_t>(page.commands.size());
        page.conditionOps[0] = 0x21;
        event.pages = {page};
        map.events.push_back(event);
    }
    // The header's event count is taken from the finished list, giving 4 here with the duplicate
    // included.
    map.header.eventCount = static_cast<std::int32_t>(map.events.size());
    return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    MapData map;
    // A map refused with UnusableDataFile is an expected result; other exceptions are left to end
    // the run.
    try {
        loadMapFromBuffer(map, bytes, "fuzz.mps", fuzzScratchFolder() + "none.mps");
    } catch (const UnusableDataFile&) {
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    return {{"layers", buildMapFile(sampleMap(true))},
            {"no-layers", buildMapFile(sampleMap(false))},
            {"scrambled", buildMapFile(sampleMap(true), scrambledFile())},
            {"legacy-texts", buildMapFile(sampleMap(false), plainFile(false))}};
}
