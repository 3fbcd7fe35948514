/*
 * Checks that event pages, commands, move routes and their steps come back from stored bytes as
 * they were written, and that damaged bytes are noticed. The data-file tests build bytes with a
 * DataByteWriter, point the global g_fileReadCursor at them and let the record read itself. The
 * save tests write a route through g_saveCursor twice, once to measure and once to store, and then
 * read it back. Damage is reported through the cursors' damaged and overrun flags, so a test looks
 * at the flag after the read, not only at the record.
 */
#include "data/event_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "data/file_read_cursor.h"
#include "base/save_cursor.h"
#include "support/data_writers/event_record_writer.h"
#include "support/event_builder.h"

namespace {

// Points the data-file cursor at the writer's bytes.
void readFrom(const std::string& bytes, int utf8 = 1) {
    g_fileReadCursor.begin(bytes, utf8);
}

// Gives the page's members distinct values, so one that is lost or swapped shows in a comparison.
// Other tests use commands[2], the command 201 with its own route, so commands must not be added
// or removed before it.
EventPage samplePage() {
    EventPage page;
    page.tileGraphic = 77;
    page.graphicFile = "CharaChip/勇者.png";
    page.direction = 8;
    page.pattern = 2;
    page.opacity = 128;
    page.blendMode = 1;
    page.triggerKind = 4;
    page.conditionOps[0] = 0x21;
    page.conditionLeft[0] = 1000003;
    page.conditionRight[0] = 5;
    page.moveRoute = makeMoveRoute({{1, {}, ""}, {30, {2, -3}, "SE/Door.ogg"}}, 3);
    page.moveRoute.animationSpeed = 1;
    page.moveRoute.moveSpeed = 2;
    page.moveRoute.moveFrequency = 4;
    page.moveRoute.movementType = 5;
    page.moveRoute.optionBits = 6;
    page.commands = EventListBuilder()
                        .add(101, {}, {"こんにちは", ""})
                        .add(111, {1, 2, 3})
                        .in()
                        .add(201, {-1})
                        .route(makeMoveRoute({{12, {4}, "x"}}))
                        .out()
                        .add(499)
                        .build();
    page.extraBytes = {0, 2, 3};
    return page;
}

TEST(EventRecords, PageRoundTripsAndEndsWithCodeMinusOne) {
    for (bool utf8 : {true, false}) {
        EventPage page = samplePage();
        // samplePage fills only the command list, so the count is set here to agree with it before
        // the page is written and compared.
        page.commandCount = static_cast<std::int32_t>(page.commands.size());
        DataByteWriter w(utf8);
        writeEventPage(w, page);
        readFrom(w.bytes(), utf8);
        EventPage read;
        read.read();
        EXPECT_FALSE(g_fileReadCursor.damaged);
        // Nothing may be left over: a reader that skipped a trailing part could still give an
        // equal page but would stop before the end.
        EXPECT_EQ(g_fileReadCursor.remaining(), 0);
        EventPage expected = page;
        // The page is not returned quite as written: reading replaces the code of the last command
        // with -1, whatever was stored there.
        expected.commands.back().args[0] = -1;
        EXPECT_EQ(read, expected) << "utf8 " << utf8;
        EXPECT_EQ(read.commands[2].indent, 1);
        ASSERT_TRUE(read.commands[2].moveRoute.has_value());
        EXPECT_EQ(read.commands[2].moveRoute->commands[0].args, (std::vector<std::int32_t>{4}));
    }
}

TEST(EventRecords, StoredRouteBytesLandInTheirMembers) {
    DataByteWriter w;
    for (std::uint8_t b : {1, 2, 3, 4, 5, 6}) w.u8(b);  // animation, speed, frequency, type, options, flags
    w.i32(0);
    readFrom(w.bytes());
    MoveRoute route;
    // The argument selects the source: false reads from the data-file cursor, true from the save
    // cursor.
    EXPECT_TRUE(route.serialize(false));
    EXPECT_EQ(route.animationSpeed, 1);
    EXPECT_EQ(route.moveSpeed, 2);
    EXPECT_EQ(route.moveFrequency, 3);
    EXPECT_EQ(route.movementType, 4);
    EXPECT_EQ(route.optionBits, 5);
    EXPECT_EQ(route.routeFlags, 6);
    EXPECT_TRUE(route.commands.empty());
}

TEST(EventRecords, CommandEdgeCases) {
    {  // route flag 0x80 carries no route; argument count 0 gives empty args
        DataByteWriter w;
        // The bytes are the argument count, the indent, the text count and the route flag. The
        // 0xAB after them does not belong to the command; reading it next proves that the command
        // took exactly four bytes.
        w.i8(0);
        w.i8(2);
        w.i8(0);
        w.u8(0x80);
        w.u8(0xAB);
        readFrom(w.bytes());
        EventCommand command;
        command.read();
        EXPECT_TRUE(command.args.empty());
        EXPECT_EQ(command.indent, 2);
        EXPECT_FALSE(command.moveRoute.has_value());
        EXPECT_EQ(g_fileReadCursor.readU8(), 0xAB);
    }
    {  // a route count of 65,537 is damage: the file is marked, nothing more is read into the route
        DataByteWriter w;
        for (int i = 0; i < 6; ++i) w.u8(3);
        w.i32(65537);
        // A step of zeros takes three bytes: code, argument count and text length. The buffer
        // really holds 65,537 of them, so the refusal comes from the limit and not from running
        // out of data.
        w.raw(std::string(65537 * 3, '\0'));
        readFrom(w.bytes());
        MoveRoute route;
        // Two steps are put in beforehand to show that a refused count does not resize the list.
        route.commands.resize(2);
        EXPECT_FALSE(route.serialize(false));
        EXPECT_EQ(route.commands.size(), 2u);
        EXPECT_TRUE(g_fileReadCursor.damaged);
    }
    {  // a route-command text stored with length byte 1 is empty
        DataByteWriter w;
        w.u8(9);
        w.u8(0);
        // The stored length includes the closing zero byte, so length 1 means that zero alone. It
        // still has to be consumed, which the check for no remaining bytes confirms.
        w.u8(1);
        w.u8(0);
        readFrom(w.bytes());
        RouteCommand step;
        step.text = "old";
        EXPECT_TRUE(step.read(false));
        EXPECT_EQ(step.text, "");
        EXPECT_EQ(g_fileReadCursor.remaining(), 0);
    }
    {  // a page stored with one command of code 0 loads it as code -1
        EventPage page;
        DataByteWriter w;
        writeEventPage(w, page);
        readFrom(w.bytes());
        EventPage read;
        read.read();
        ASSERT_EQ(read.commands.size(), 1u);
        EXPECT_EQ(read.commands[0].args[0], -1);
    }
}

TEST(EventRecords, DamagedCountsMarkTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    DataByteWriter negativeArgs;
    negativeArgs.i8(-3);
    DataByteWriter negativeTexts;
    negativeTexts.i8(0);
    negativeTexts.i8(0);
    negativeTexts.i8(-1);
    DataByteWriter tooManyArgs;
    // Claims 100 arguments, 400 bytes at four bytes each, while only one argument follows.
    tooManyArgs.i8(100);
    tooManyArgs.i32(1);
    for (const Case& c : {Case{"negative argument count", negativeArgs.bytes()},
                          Case{"negative text count", negativeTexts.bytes()},
                          Case{"argument count past the end", tooManyArgs.bytes()}}) {
        readFrom(c.bytes);
        EventCommand command;
        command.read();
        EXPECT_TRUE(g_fileReadCursor.damaged) << c.name;
    }
    DataByteWriter pages;
    pages.i32(-5);
    readFrom(pages.bytes());
    std::vector<EventCommand> commands;
    readStoredCommandList(commands, g_fileReadCursor.readI32());
    EXPECT_TRUE(g_fileReadCursor.damaged);
    // Even after damage the list is not empty: it holds one command with code -1, the same ending
    // that a well-formed page gets.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].args[0], -1);
}

// Each stored record read whole from a buffer of exactly its size gives the record back and ends at
// the buffer's end; cut short at any byte, it marks the file damaged and never reads past the cut
// (the buffer is allocated at the cut's size, so the address sanitizer sees any read beyond it).
TEST(EventRecords, RecordsReadWholeAndCutAtEveryByte) {
    EventCommand command;
    command.args = {121, 2000001, 7, -8, 0x100, 5, 6, 7};  // more arguments than are held inline
    command.indent = 3;
    EventCommand message;
    message.args = {101};
    message.texts = {"メッセージ", "", "two"};
    EventCommand routed = samplePage().commands[2];
    MoveRoute route = makeMoveRoute({{1, {}, ""}, {30, {2, -3}, "SE/Door.ogg"}, {45, {1, 2, 3, 4, 5, 6, 7}, ""}}, 2);
    // A route with one step serves to get the bytes of a single step. The head cut off below is
    // six one-byte members and a four-byte count, ten bytes in all.
    MoveRoute oneStep = makeMoveRoute({{30, {2, -3}, "SE/Door.ogg"}});
    RouteCommand step = oneStep.commands[0];

    struct Case {
        const char* name;
        std::string bytes;
        // Reads a record from wherever g_fileReadCursor stands, so the loop must set the cursor
        // first. It returns whether the record equals the one that was written.
        std::function<bool()> readAndCompare;
    };
    const auto stored = [](auto write) {
        DataByteWriter w;
        write(w);
        return w.take();
    };
    const auto commandCase = [&](const char* name, const EventCommand& expected) {
        return Case{name, stored([&](DataByteWriter& w) { writeEventCommand(w, expected); }), [expected] {
                        EventCommand read(EventCommand::Unread{});
                        read.read();
                        return read == expected;
                    }};
    };
    EventPage page = samplePage();
    page.commandCount = static_cast<std::int32_t>(page.commands.size());
    EventPage expectedPage = page;
    expectedPage.commands.back().args[0] = -1;
    const std::vector<Case> cases = {
        commandCase("command with arguments", command),
        commandCase("command with texts", message),
        commandCase("command with a route", routed),
        {"route command", stored([&](DataByteWriter& w) { writeMoveRoute(w, oneStep); }).substr(10),  // past the route's head
         [step] {
             RouteCommand read;
             return read.read(false) && read == step;
         }},
        {"route", stored([&](DataByteWriter& w) { writeMoveRoute(w, route); }),
         [route] {
             MoveRoute read;
             return read.serialize(false) && read == route;
         }},
        {"page", stored([&](DataByteWriter& w) { writeEventPage(w, page); }),
         [expectedPage] {
             EventPage read;
             read.read();
             return read == expectedPage;
         }},
    };
    for (const Case& c : cases) {
        // The last round uses the full length, so the same loop checks both the shortened forms
        // and the whole record.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            const auto buffer = std::make_unique<std::uint8_t[]>(cut + 1);  // never a zero-size allocation
            std::memcpy(buffer.get(), c.bytes.data(), cut);
            // Starting anew also clears the damaged flag left by the previous cut; otherwise the
            // full-length round could not pass.
            g_fileReadCursor.begin(buffer.get(), static_cast<std::int32_t>(cut), 1);
            // The result counts only at full length. For a cut record the flag is what matters,
            // and its partly read contents are not checked.
            const bool same = c.readAndCompare();
            if (cut == c.bytes.size()) {
                EXPECT_TRUE(same) << c.name;
                EXPECT_FALSE(g_fileReadCursor.damaged) << c.name;
                EXPECT_EQ(g_fileReadCursor.remaining(), 0) << c.name;
            } else {
                EXPECT_TRUE(g_fileReadCursor.damaged) << c.name << " cut at " << cut;
            }
        }
    }
}

TEST(EventRecords, MoveRouteSaveFormRoundTrips) {
    MoveRoute route = makeMoveRoute({{1, {}, ""}, {30, {7, -8, 9}, "Chara.png"}}, 1);
    route.movementType = 2;
    route.optionBits = 0x24;
    SaveBufferCursor& c = g_saveCursor;
    // Measuring moves the position without storing anything, so the buffer can be allocated at
    // exactly the size the second pass fills.
    c.beginMeasure();
    route.writeToSave();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.position));
    c.beginWrite(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    EXPECT_TRUE(route.writeToSave());
    EXPECT_EQ(c.position, static_cast<std::int32_t>(buffer.size()));
    // The save form is the stored form of data files.
    DataByteWriter w;
    writeMoveRoute(w, route);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), w.bytes());

    c.beginRead(buffer.data(), static_cast<std::int32_t>(buffer.size()), true);
    MoveRoute read;
    EXPECT_TRUE(read.serialize(true));
    EXPECT_EQ(read, route);

    // Every shortened buffer fails with the overrun flag instead of reading past it.
    for (std::size_t cut = 0; cut < buffer.size(); ++cut) {
        c.beginRead(buffer.data(), static_cast<std::int32_t>(cut), true);
        MoveRoute partial;
        EXPECT_FALSE(partial.serialize(true)) << cut;
        EXPECT_TRUE(c.overrun) << cut;
    }

    // A save whose route holds more commands than any route may is refused with the read-error flag.
    DataByteWriter tooLong;
    for (int i = 0; i < 6; ++i) tooLong.u8(3);
    tooLong.i32(65537);
    // As in the data-file test, enough bytes for all the steps are present. The overrun flag is
    // therefore raised by the limit, although the buffer was not read to its end.
    tooLong.raw(std::string(65537 * 3, '\0'));
    std::string bytes = tooLong.take();
    c.beginRead(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()),
                true);
    MoveRoute refused;
    EXPECT_FALSE(refused.serialize(true));
    EXPECT_TRUE(c.overrun);
}

TEST(EventRecords, SaveFormCutsOverlongRouteTexts) {
    // Both lengths are kept in one byte. The 300 arguments are cut to 255, and the 400 characters
    // to 254, because the stored text length also counts the closing zero.
    RouteCommand step{5, std::vector<std::int32_t>(300, 1), std::string(400, 'a')};
    MoveRoute route;
    route.commands = {step};
    SaveBufferCursor& c = g_saveCursor;
    c.beginMeasure();
    route.writeToSave();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.position));
    c.beginWrite(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    route.writeToSave();
    c.beginRead(buffer.data(), static_cast<std::int32_t>(buffer.size()), true);
    MoveRoute read;
    ASSERT_TRUE(read.serialize(true));
    EXPECT_EQ(read.commands[0].args.size(), 255u);
    EXPECT_EQ(read.commands[0].text, std::string(254, 'a'));
    // The lengths written must match the shortened data; if the full 300 arguments or 400
    // characters had been stored, bytes would be left over.
    EXPECT_EQ(c.remaining(), 0);
}

}  // namespace
