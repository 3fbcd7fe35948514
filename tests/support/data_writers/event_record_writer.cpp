/*
 * Serialises event structures field by field in a fixed order, with the larger writers calling the
 * smaller ones: pages contain a move route and a command list, and a command may carry a route of
 * its own. Variable parts are preceded by their counts, whose widths differ from field to field.
 */
#include "support/data_writers/event_record_writer.h"

void writeMoveRoute(DataByteWriter& w, const MoveRoute& route) {
    w.u8(route.animationSpeed);
    w.u8(route.moveSpeed);
    w.u8(route.moveFrequency);
    w.u8(route.movementType);
    w.u8(route.optionBits);
    w.u8(route.routeFlags);
    w.i32(static_cast<std::int32_t>(route.commands.size()));
    for (const RouteCommand& command : route.commands) {
        w.u8(command.code);
        w.u8(static_cast<std::uint8_t>(command.args.size()));
        for (std::int32_t a : command.args) w.i32(a);
        // The length here is one byte and includes the zero, so "AB" is stored as 3, A, B, 0 and a
        // text may have at most 254 bytes. The bytes go out unconverted, unlike those of
        // DataByteWriter::string.
        w.u8(static_cast<std::uint8_t>(command.text.size() + 1));
        w.raw(command.text);
        w.u8(0);
    }
}

void writeEventCommand(DataByteWriter& w, const EventCommand& command) {
    // A signed byte holds this count, which limits a command to 127 arguments.
    w.i8(static_cast<std::int8_t>(command.args.size()));
    for (std::int32_t a : command.args) w.i32(a);
    w.i8(command.indent);
    w.i8(static_cast<std::int8_t>(command.texts.size()));
    for (const std::string& text : command.texts) w.string(text);
    if (!command.moveRoute) {
        w.u8(0);
    } else {
        w.u8(1);
        writeMoveRoute(w, *command.moveRoute);
    }
}

void writeCommandList(DataByteWriter& w, const std::vector<EventCommand>& commands) {
    w.i32(static_cast<std::int32_t>(commands.size()));
    for (const EventCommand& command : commands) writeEventCommand(w, command);
}

void writeEventPage(DataByteWriter& w, const EventPage& page) {
    w.u8(0x79);
    w.i32(page.tileGraphic);
    w.string(page.graphicFile);
    w.u8(page.direction);
    w.u8(page.pattern);
    w.u8(page.opacity);
    w.u8(page.blendMode);
    w.u8(page.triggerKind);
    // The conditions are stored by column, with no count: all operators, then all left sides, then
    // all right sides.
    for (std::uint8_t op : page.conditionOps) w.u8(op);
    for (std::int32_t left : page.conditionLeft) w.i32(left);
    for (std::int32_t right : page.conditionRight) w.i32(right);
    writeMoveRoute(w, page.moveRoute);
    writeCommandList(w, page.commands);
    w.i32(static_cast<std::int32_t>(page.extraBytes.size()));
    w.raw(page.extraBytes);
    w.u8(0x7A);
}

void writeMapEventHead(DataByteWriter& w, const MapEvent& event) {
    w.i32(0x1357);
    w.i32(event.id);
    w.string(event.name);
    w.i32(event.x);
    w.i32(event.y);
    // Only the count is written here; the caller must follow the head with that many pages from
    // writeEventPage.
    w.i32(static_cast<std::int32_t>(event.pages.size()));
    w.i32(static_cast<std::int32_t>(event.extraBytes.size()));
    w.raw(event.extraBytes);
}
