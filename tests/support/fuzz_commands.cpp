#include "support/fuzz_commands.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

// Command codes of the dispatch table, those still waiting for their handlers among them.
constexpr std::array<std::int32_t, 61> kCodes{
    0,   101, 102, 103, 104, 105, 106, 107, 111, 112, 121, 122, 123, 124, 125, 126, 130, 140,  141,  150, 151,
    160, 161, 162, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 201, 202, 210, 211,  212,  213, 220,
    221, 222, 230, 231, 240, 242, 250, 251, 252, 260, 270, 280, 281, 290, 300, 401, 498, 1002, 10001};

// Edge values: literals at the limits, the first and last IDs of the variable ranges, operation words
// with the range, indirect, literal and string-operation bits.
// clang-format off
constexpr std::array<std::int32_t, 96> kEdgeValues{
    0,          1,          -1,         2,          3,          5,          10,         100,
    INT32_MIN,  INT32_MAX,  INT32_MIN + 1, INT32_MAX - 1, 999999, 1000000, 1000001, 1099999,
    1100000,    1100009,    1199999,    1500000,    1600000,    1600005,    1600099,    1699999,
    2000000,    2000001,    2000099,    2099999,    2100000,    2999999,    3000000,    3000001,
    3999999,    8000000,    8000099,    9000000,    9000120,    9099999,    9100000,    9179999,
    9180000,    9180009,    9190000,    9190009,    9900000,    9999999,    15000000,   15000005,
    15999999,   1000000000, 1099999999, 1100000000, 1100000100, 1199999999, 1200000000, 1300000000,
    1399999999, 1400000000, 500000,     600000,     600100,     0x10000,    0x1000C,    0x1001C,
    0x10,       0x20,       0x40,       0x60,       0x0C,       0x100,      0x200,      0x1000,
    0x2000,     0x6000,     0x40000,    0x40100,    0x500,      0x501,      0x600,      0x601,
    0x700,      0xE00,      0x3,        0x1003,     0x2003,     0x10100,    0x1000100,  0x2F,
    255,        256,        5000,       10000,      -100,       -1000000,   1000,       7};
// clang-format on

// First IDs of the variable ranges; the next byte is added.
constexpr std::array<std::int32_t, 20> kRangeBases{
    0,       1000000, 1100000, 1500000, 1600000, 2000000,  2100000,    2900000,    3000000,    8000000,
    9000000, 9100000, 9180000, 9190000, 9900000, 15000000, 1000000000, 1100000000, 1300000000, 600000};

std::string longText(std::size_t length, const std::string& unit) {
    std::string text;
    while (text.size() < length) text += unit;
    return text;
}

const std::vector<std::string>& texts() {
    static const std::vector<std::string> table{
        "",
        "a.txt",
        "Data/x.txt",
        "..",
        "../x.txt",
        "../outside/bait.txt",
        "/etc/hostname",
        "C:\\x.txt",
        "link/bait.txt",
        "link/new.txt",
        "link/sub/new.txt",
        "abs/bait.txt",
        "dangling.txt",
        "Data/up/outside/bait.txt",
        "Data/BasicData/CommonEvent.dat",
        "Data/BasicData/CDataBase.dat",
        "Data/BasicData/Game.dat",
        "data\\basicdata\\DataBase.project",
        "Data/Basic/CommonEvent.dat",
        "x.common",
        "../outside/bait.common",
        "link/bait.common",
        "Data/up/outside/bait.common",
        "/tmp/x.common",
        "<<GET_FILE_EXIST>>link/bait.txt",
        "<<GET_FILE_EXIST>>../outside/bait.txt",
        "<<GET_FILE_EXIST>>Data/BasicData/Game.dat",
        "<<GET_STRING_WIDTH_COUNT>>abc",
        "<<GET_COMMONEVENT_ID_FROM_NAME>>fuzz1",
        "\\v[0]",
        "\\v[2000001]",
        "\\s[0]",
        "\\cself[0]",
        "\\self[5]",
        "fuzz1",
        "fuzz2",
        "start",
        "link",
        "abs",
        "Data",
        "Data/up",
        "out.csv",
        "link/out.csv",
        "%s%d%n",
        std::string("\x01\x02\x01", 3),
        "\xE6\x97\xA5\xE6\x9C\xAC.txt",
        longText(4096, "a"),
        longText(2048, "\\v[2000000]"),
        longText(1024, "../"),
        longText(4096, "/"),
    };
    return table;
}

// Reads the input byte by byte; past its end every read gives 0 and marks it exhausted.
struct ByteReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool exhausted() const { return at >= bytes.size(); }
    std::uint8_t next() { return at < bytes.size() ? bytes[at++] : 0; }
};

std::int32_t readInteger(ByteReader& in) {
    const std::uint8_t selector = in.next();
    if (selector < 0x80) return kEdgeValues[selector % kEdgeValues.size()];
    if (selector < 0xC0) return kRangeBases[(selector - 0x80) % kRangeBases.size()] + in.next();
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value |= std::uint32_t{in.next()} << (8 * k);
    return static_cast<std::int32_t>(value);
}

std::string readText(ByteReader& in) {
    const std::uint8_t selector = in.next();
    if (selector < 0xF0) return texts()[selector % texts().size()];
    const std::size_t length = in.next();
    std::string text;
    for (std::size_t k = 0; k < length && !in.exhausted(); ++k) text += static_cast<char>(in.next());
    return text;
}

CommonEvent emptyEvent(std::size_t index) {
    CommonEvent event;
    event.name = index == 0 ? "start" : "fuzz" + std::to_string(index);
    event.trigger = index == 0 ? 0x21 : 0x20;  // the first: automatic while normal variable 0 is 0
    event.conditionVariable = 2000000;
    event.conditionValue = 0;
    event.commands.clear();
    return event;
}

EventCommand endCommand() {
    EventCommand end;
    end.args = {0};
    return end;
}

}  // namespace

std::vector<CommonEvent> fuzzCommonEvents(std::span<const std::uint8_t> bytes) {
    ByteReader in{bytes};
    std::vector<CommonEvent> events{emptyEvent(0)};
    // The first event clears its own start condition, so it runs once unless the input sets it again.
    EventCommand once;
    once.args = {121, 2000000, 1, 0, 0x0C};
    events[0].commands.push_back(once);
    while (!in.exhausted()) {
        const std::uint8_t codeByte = in.next();
        if (codeByte == 0xFF) {
            if (events.size() >= kFuzzMaxCommonEvents) break;
            events.push_back(emptyEvent(events.size()));
            continue;
        }
        const std::uint8_t shape = in.next();
        EventCommand command;
        command.args = {kCodes[codeByte % kCodes.size()]};
        command.indent = static_cast<std::int8_t>(shape >> 6);
        for (int k = 0; k < std::min(shape & 0x0F, 9); ++k) command.args.push_back(readInteger(in));
        for (int k = 0; k < ((shape >> 4) & 0x3); ++k) command.texts.push_back(readText(in));
        std::vector<EventCommand>& list = events.back().commands;
        if (list.size() < kFuzzMaxCommands) list.push_back(std::move(command));
    }
    // Each list ends with its end command (the reader makes the last command's code -1).
    for (CommonEvent& event : events) event.commands.push_back(endCommand());
    return events;
}

FuzzInputWriter& FuzzInputWriter::command(std::int32_t code, const std::vector<std::int32_t>& args,
                                          const std::vector<std::string>& texts, int indent) {
    const auto found = std::find(kCodes.begin(), kCodes.end(), code);
    bytes_ += static_cast<char>(found == kCodes.end() ? 0 : found - kCodes.begin());
    const std::size_t argCount = std::min<std::size_t>(args.size(), 9);
    const std::size_t textCount = std::min<std::size_t>(texts.size(), 3);
    bytes_ += static_cast<char>(argCount | textCount << 4 | static_cast<std::size_t>(indent & 3) << 6);
    for (std::size_t k = 0; k < argCount; ++k) {
        bytes_ += static_cast<char>(0xC0);
        const auto value = static_cast<std::uint32_t>(args[k]);
        for (int b = 0; b < 4; ++b) bytes_ += static_cast<char>((value >> (8 * b)) & 0xFF);
    }
    for (std::size_t k = 0; k < textCount; ++k) {
        const std::size_t length = std::min<std::size_t>(texts[k].size(), 255);
        bytes_ += static_cast<char>(0xF0);
        bytes_ += static_cast<char>(length);
        bytes_.append(texts[k], 0, length);
    }
    return *this;
}

FuzzInputWriter& FuzzInputWriter::nextEvent() {
    bytes_ += static_cast<char>(0xFF);
    return *this;
}
