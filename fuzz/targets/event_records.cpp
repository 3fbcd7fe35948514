// Event records and move routes: map-event heads with their pages, command lists and routes from the
// data-file cursor, and routes from the save cursor. Input: mode byte, then the stored form.
#include "base/save_cursor.h"
#include "data/event_records.h"
#include "data/file_read_cursor.h"
#include "fuzz_support.h"
#include "support/data_writers/byte_writer.h"
#include "support/data_writers/event_record_writer.h"
#include "support/event_builder.h"

namespace {

// One command has neither numbers nor text, the other has three numbers, one of them negative, and
// a file name, so the seeds hold both shapes of a route command.
MoveRoute sampleRoute() {
    MoveRoute route;
    route.movementType = 2;
    route.commands = {RouteCommand{1, {}, ""}, RouteCommand{30, {7, -8, 9}, "Chara.png"}};
    return route;
}

// The commands between in() and out() are nested under the 111 command, and one of them carries a
// whole move route, so a single list covers plain, nested and route-bearing entries.
std::vector<EventCommand> sampleCommands() {
    return EventListBuilder()
        .add(101, {}, {"Hello"})
        .add(111, {1, 2})
        .in()
        .add(121, {2000000, 1, 0x100})
        .route(sampleRoute())
        .out()
        .add(0)
        .build();
}

}  // namespace

// The first byte modulo 4 picks the reader: 0 a map event with its pages, 1 a command list, 2 a
// route from the file cursor, 3 a route from the save cursor. A first byte of 7 therefore gives
// mode 3.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput input(data, size);
    const int mode = input.u8() % 4;
    const std::string bytes = input.rest();
    FileReadCursor& c = g_fileReadCursor;
    if (mode == 3) {
        g_saveCursor.beginRead(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               static_cast<std::int32_t>(bytes.size()), true);
        MoveRoute route;
        route.serialize(true);
        // The cursor is global, so a fresh one replaces it here; otherwise its position and state
        // would carry over into the next input.
        g_saveCursor = SaveBufferCursor();
        return 0;
    }
    c.begin(bytes, 1);
    if (mode == 0) {
        MapEvent event;
        event.read();
        // The page count comes from the input. It must fit the bytes left, at kMinStoredPageBytes
        // a page, before it sizes the vector, and must be above zero because the cast would turn
        // -1 into an enormous size.
        if (c.countFits(event.pageCount, kMinStoredPageBytes) && event.pageCount > 0) {
            event.pages.resize(static_cast<std::size_t>(event.pageCount));
            for (EventPage& page : event.pages) {
                // Once the cursor is marked damaged, the remaining pages keep their default
                // values.
                if (c.damaged) break;
                page.read();
            }
        }
    } else if (mode == 1) {
        std::vector<EventCommand> commands;
        // The count is read from the cursor first, and the list's commands follow it.
        readStoredCommandList(commands, c.readI32());
    } else {
        MoveRoute route;
        route.serialize(false);
    }
    c.end();
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    {
        MapEvent event;
        event.id = 3;
        event.name = "door";
        event.extraBytes = {1, 2};
        EventPage page;
        page.graphicFile = "Chara.png";
        page.moveRoute = sampleRoute();
        page.commands = sampleCommands();
        // Counts are fields of their own beside the vectors, so they are set by hand to match,
        // here and for the event's pages.
        page.commandCount = static_cast<std::int32_t>(page.commands.size());
        event.pages = {page, EventPage{}};
        event.pageCount = 2;
        DataByteWriter w;
        writeMapEventHead(w, event);
        for (const EventPage& p : event.pages) writeEventPage(w, p);
        seeds.emplace_back("map-event", fuzzU8(0) + w.take());
    }
    {
        DataByteWriter w;
        const std::vector<EventCommand> commands = sampleCommands();
        // Mode 1 reads this count before it reads the list.
        w.i32(static_cast<std::int32_t>(commands.size()));
        writeCommandList(w, commands);
        seeds.emplace_back("commands", fuzzU8(1) + w.take());
    }
    {
        DataByteWriter w;
        writeMoveRoute(w, sampleRoute());
        const std::string route = w.take();
        seeds.emplace_back("route", fuzzU8(2) + route);
        seeds.emplace_back("route-save", fuzzU8(3) + route);  // the save form is the stored form
    }
    return seeds;
}
