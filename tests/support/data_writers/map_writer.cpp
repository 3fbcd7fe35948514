/*
 * Flattens a map into one byte buffer in file order and passes it to finishDataFile with the
 * storage options.
 */
#include "support/data_writers/map_writer.h"

#include "support/data_writers/event_record_writer.h"

std::string buildMapFile(const MapData& map, const DataFileOptions& options) {
    DataByteWriter w(options.utf8);
    w.i32(0);
    w.u8(0x66);
    w.string(map.header.name);
    w.i32(map.header.tilesetNumber);
    w.i32(map.header.width);
    w.i32(map.header.height);
    // The count comes from map.events, not from header.eventCount, so it matches the records the
    // loop below writes.
    w.i32(static_cast<std::int32_t>(map.events.size()));
    if (map.layers.empty()) {
        w.i32(-1);
    } else {
        // Cells go out by layer, then x, then y; the layers must already have the header's width
        // and height.
        for (const auto& layer : map.layers)
            for (const auto& column : layer)
                for (std::int32_t cell : column) w.i32(cell);
    }
    for (const MapEvent& event : map.events) {
        w.u8(0x6F);
        writeMapEventHead(w, event);
        for (const EventPage& page : event.pages) writeEventPage(w, page);
        w.u8(0x70);
    }
    w.u8(0x66);
    return finishDataFile(DataFileKind::Map, w.take(), options);
}

bool writeMapFile(const std::string& path, const MapData& map, const DataFileOptions& options) {
    return writeFixtureFile(path, buildMapFile(map, options));
}
