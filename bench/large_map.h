/*
 * Builds a map from fixed formulas with no random part, so that every call gives equal data and
 * timings can be compared. largeMapData fills the header, the tiles and the events, and gets each
 * page's command list from sampleCommands.
 */
#pragma once
// The large map the loading benchmarks share: 500 × 500 tiles on three layers and 1,000 events of
// two pages with 20 commands each (messages, variable operations, branches and move routes).
#include <string>
#include <vector>

#include "data/map_file.h"
#include "support/event_builder.h"

// The branch opened at remainder 2 is closed by out() at remainder 3, so a count such as 3 or 7
// would leave it open; 20 ends closed.
inline std::vector<EventCommand> sampleCommands(int count) {
    EventListBuilder builder;
    for (int i = 0; i < count; ++i) {
        if (i % 4 == 0) builder.add(101, {}, {"メッセージ " + std::to_string(i)});
        if (i % 4 == 1) builder.add(121, {2000000 + i, i, 0x100, 1});
        if (i % 4 == 2) builder.add(111, {1, 2000000, 5}).in();
        if (i % 4 == 3) builder.add(201, {-1}).route(makeMoveRoute({{1, {}, ""}, {12, {3}, ""}})).out();
    }
    return builder.build();
}

inline MapData largeMapData() {
    MapData map;
    map.header.name = "Large";
    map.header.width = 500;
    map.header.height = 500;
    map.resetLayers();
    // The largest sum, 14 + 1497 + 499 = 2010, wraps to 10: IDs stay within 0 to 1999.
    for (int l = 0; l < 3; ++l)
        for (int x = 0; x < 500; ++x)
            for (int y = 0; y < 500; ++y) map.layers[l][x][y] = (l * 7 + x * 3 + y) % 2000;
    for (int id = 0; id < 1000; ++id) {
        MapEvent event;
        event.id = id;
        event.name = "EV" + std::to_string(id);
        event.x = id % 500;
        event.y = id / 500;
        event.pages.assign(2, EventPage{});
        for (EventPage& page : event.pages) page.commands = sampleCommands(20);
        map.events.push_back(std::move(event));
    }
    map.header.eventCount = static_cast<int32_t>(map.events.size());
    return map;
}
