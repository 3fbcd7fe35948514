#include "data/event_records.h"

#include <algorithm>
#include <cstring>

#include "data/file_read_cursor.h"
#include "base/save_cursor.h"

namespace {

constexpr std::int32_t kMinStoredRouteCommandBytes = 3;
constexpr std::size_t kMaxSaveRouteText = 254;
constexpr std::size_t kMaxSaveRouteArgs = 255;

}  // namespace

bool RouteCommand::read(bool fromSave) {
    if (fromSave) {
        SaveBufferCursor& c = g_saveCursor;
        std::uint8_t count = 0, length = 0;
        if (!c.readU8(code) || !c.readU8(count)) return false;
        args.assign(count, 0);
        for (std::int32_t& a : args)
            if (!c.readI32(a)) return false;
        if (!c.readU8(length)) return false;
        std::string bytes(length, '\0');
        if (length > 0 && !c.readBytes(bytes.data(), length)) return false;
        text.assign(bytes.c_str());
        return true;
    }
    FileReadCursor& c = g_fileReadCursor;
    // The text ends at its first zero byte, or after the stored length when it holds none.
    const auto readText = [this](std::uint8_t length) {
        FileReadCursor& cursor = g_fileReadCursor;
        const char* start = reinterpret_cast<const char*>(cursor.buffer + cursor.position);
        text.assign(start, length > 0 ? strnlen(start, length) : 0);
        cursor.position += length;
    };
    // In one step from locals when the remaining bytes hold the whole command (see EventCommand::read).
    const std::int32_t left = c.remaining();
    const std::uint8_t* p = c.buffer + c.position;
    if (!c.damaged && left >= 3 && left >= 3 + 4 * p[1] && left >= 3 + 4 * p[1] + p[2 + 4 * p[1]]) {
        code = p[0];
        const std::int32_t count = p[1];
        args.resizeForOverwrite(static_cast<std::size_t>(count));
        FileReadCursor::loadI32s(args.data(), p + 2, count);
        c.position += 3 + 4 * count;
        c.lastItemSize = 1;
        readText(p[2 + 4 * count]);
        return true;
    }
    code = c.readU8();
    std::uint8_t count = c.readU8();
    if (!c.countFits(count, 4)) return false;
    args.resizeForOverwrite(count);
    c.readI32s(args.data(), count);
    std::uint8_t length = c.readU8();
    text.clear();
    if (!c.countFits(length, 1)) return false;
    readText(length);
    return !c.damaged;
}

bool MoveRoute::serialize(bool fromSave) {
    if (fromSave) {
        SaveBufferCursor& c = g_saveCursor;
        if (!c.readU8(animationSpeed) || !c.readU8(moveSpeed) || !c.readU8(moveFrequency) ||
            !c.readU8(movementType) || !c.readU8(optionBits) || !c.readU8(routeFlags))
            return false;
        std::int32_t count = 0;
        if (!c.readI32(count)) return false;
        if (count < 0 || count > kMaxCommands || count > c.remaining() / kMinStoredRouteCommandBytes)
            return c.fail();
        commands.assign(static_cast<std::size_t>(count), RouteCommand{});
        for (RouteCommand& command : commands)
            if (!command.read(true)) return false;
        return true;
    }
    FileReadCursor& c = g_fileReadCursor;
    // The six settings and the count in one step (see EventCommand::read). Bytes past the end read as
    // 0, as single reads would give them, and mark the file damaged.
    const std::uint8_t* head = c.buffer + c.position;
    std::uint8_t padded[10] = {};
    if (const std::int32_t stored = c.remaining(); stored < 10) {
        if (stored > 0) std::memcpy(padded, head, static_cast<std::size_t>(stored));
        head = padded;
    }
    c.skip(10);
    c.lastItemSize = 4;
    animationSpeed = head[0];
    moveSpeed = head[1];
    moveFrequency = head[2];
    movementType = head[3];
    optionBits = head[4];
    routeFlags = head[5];
    std::int32_t count = 0;
    FileReadCursor::loadI32s(&count, head + 6, 1);
    if (c.damaged) return false;
    // A route longer than any route may be is damage, like a count the bytes cannot hold: reading on
    // past its commands would misread everything after it.
    if (count > kMaxCommands) {
        c.markDamaged();
        return false;
    }
    if (!c.countFits(count, kMinStoredRouteCommandBytes)) return false;
    // New commands are made in place (not copied from a temporary); each is read whole below.
    commands.clear();
    commands.resize(static_cast<std::size_t>(count));
    for (RouteCommand& command : commands)
        if (!command.read(false)) return false;
    return true;
}

bool MoveRoute::writeToSave() const {
    SaveBufferCursor& c = g_saveCursor;
    c.writeU8(animationSpeed);
    c.writeU8(moveSpeed);
    c.writeU8(moveFrequency);
    c.writeU8(movementType);
    c.writeU8(optionBits);
    c.writeU8(routeFlags);
    c.writeI32(static_cast<std::int32_t>(std::min<std::size_t>(commands.size(), kMaxCommands)));
    std::size_t written = 0;
    for (const RouteCommand& command : commands) {
        if (written++ == static_cast<std::size_t>(kMaxCommands)) break;
        std::size_t argCount = std::min(command.args.size(), kMaxSaveRouteArgs);
        c.writeU8(command.code);
        c.writeU8(static_cast<std::uint8_t>(argCount));
        for (std::size_t i = 0; i < argCount; ++i) c.writeI32(command.args[i]);
        std::size_t length = std::min(command.text.size(), kMaxSaveRouteText);
        c.writeU8(static_cast<std::uint8_t>(length + 1));
        c.writeBytes(command.text.data(), static_cast<std::int32_t>(length));
        c.writeU8(0);
    }
    return true;
}

void EventCommand::read() {
    FileReadCursor& c = g_fileReadCursor;
    std::int8_t textCount = 0;
    // The head (argument count, arguments, indent, text count) is read in one step when the bytes
    // that remain hold it whole, from locals: field by field, every write into the command would
    // make the compiler store and reload the shared cursor's fields. Otherwise field by field, which
    // marks the damage where it lies.
    const std::int32_t left = c.remaining();
    const std::uint8_t* head = c.buffer + c.position;
    const std::int32_t argCount = left > 0 ? static_cast<std::int8_t>(head[0]) : -1;
    if (!c.damaged && argCount >= 0 && left >= 3 + 4 * argCount) {
        args.resizeForOverwrite(static_cast<std::size_t>(argCount));
        FileReadCursor::loadI32s(args.data(), head + 1, argCount);
        indent = static_cast<std::int8_t>(head[1 + 4 * argCount]);
        textCount = static_cast<std::int8_t>(head[2 + 4 * argCount]);
        c.position += 3 + 4 * argCount;
        c.lastItemSize = 1;
    } else {
        std::int8_t storedArgCount = c.readI8();
        if (!c.countFits(storedArgCount, 4)) return;
        args.resizeForOverwrite(static_cast<std::size_t>(storedArgCount));
        c.readI32s(args.data(), storedArgCount);
        indent = c.readI8();
        textCount = c.readI8();
    }
    if (!c.countFits(textCount, 4)) return;
    texts.assign(static_cast<std::size_t>(textCount), std::string());
    for (std::string& text : texts) text = c.readString();
    std::int8_t routeFlag = c.readI8();
    if (routeFlag >= 1 && !c.damaged) {
        moveRoute.emplace();
        moveRoute->serialize(false);
    }
}

void readStoredCommandList(std::vector<EventCommand>& commands, std::int32_t count) {
    FileReadCursor& c = g_fileReadCursor;
    if (!c.countFits(count, kMinStoredCommandBytes)) count = 0;
    // A reload (every restart) reads into the commands already there, reusing their storage; each
    // one is first made a new command as far as read() does not overwrite it. Commands beyond those
    // are appended unread, so their arguments are allocated once, at their stored count.
    const std::size_t wanted = static_cast<std::size_t>(count);
    if (commands.size() > wanted) commands.resize(wanted);
    commands.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        if (i == commands.size()) commands.emplace_back(EventCommand::Unread{});
        EventCommand& command = commands[i];
        command.moveRoute.reset();
        // Nothing of a compilation of the list before: it would put its codes back over these.
        command.clearCompiled();
        command.read();
        if (c.damaged) {
            commands.resize(i + 1);  // nothing of an earlier list stays behind the damage
            break;
        }
    }
    if (commands.empty()) commands.emplace_back();
    commands.back().args.resize(std::max<std::size_t>(commands.back().args.size(), 1));
    commands.back().args[0] = -1;
}

void EventPage::readGraphic() {
    FileReadCursor& c = g_fileReadCursor;
    tileGraphic = c.readI32();
    graphicFile = c.readString();
    direction = c.readU8();
    pattern = c.readU8();
    opacity = c.readU8();
    blendMode = c.readU8();
}

void EventPage::read() {
    FileReadCursor& c = g_fileReadCursor;
    c.skip(1);
    readGraphic();
    triggerKind = c.readU8();
    for (std::uint8_t& op : conditionOps) op = c.readU8();
    for (std::int32_t& left : conditionLeft) left = c.readI32();
    for (std::int32_t& right : conditionRight) right = c.readI32();
    moveRoute.serialize(false);
    commandCount = c.readI32();
    readStoredCommandList(commands, commandCount);
    std::int32_t extraCount = c.readCount(1);
    extraBytes.clear();
    c.readBytes(extraBytes, extraCount);
    c.skip(1);
}

void MapEvent::read() {
    FileReadCursor& c = g_fileReadCursor;
    c.skip(4);
    id = c.readI32();
    name = c.readString();
    x = c.readI32();
    y = c.readI32();
    pageCount = c.readI32();
    std::int32_t extraCount = c.readCount(1);
    extraBytes.clear();
    c.readBytes(extraBytes, extraCount);
}
