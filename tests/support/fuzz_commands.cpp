/*
 * Decodes a byte string into event-command lists and encodes chosen commands back into such bytes,
 * both over the same constant tables. Decoding goes from fuzzCommandLists through readInteger,
 * readText and readRoute, which share one ByteReader and must take bytes in the very order
 * FuzzInputWriter::write emits them. Table positions are part of the byte form, so reordering or
 * inserting entries changes what stored inputs mean. fuzzCommonEvents then wraps the lists into
 * events. The text table is process-wide, so setFuzzHttpBase belongs before the decoding that
 * should name the server.
 */
#include "support/fuzz_commands.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "support/font_fixtures.h"

namespace {

// A command of the table: its code, the most integer arguments (after the code) and texts it may carry,
// and whether a move route may be attached.
struct CommandShape {
    // The decoder puts this number first in EventCommand::args. 150, 201 and 10001 stand in the
    // table twice and so come up about twice as often from random bytes.
    std::int32_t code;
    // The form byte has five bits for this count and the extra byte three for the texts, so
    // entries must stay within 31 and 7.
    std::uint8_t maxArgs;
    std::uint8_t maxTexts;
    bool route = false;
};

// Every code the dispatch runs, with plausible argument counts: the picture command reads up to
// argument 25, a number branch four conditions of three, a call its argument words, numbers and
// texts. The fast codes are here as game data may hold them, uncompiled (the compilation makes them
// from 103, 111, 121, 171, 176, 179, 250, 420 and 498 of common events).
// clang-format off
constexpr CommandShape kShapes[] = {
    {0, 2, 1},       {101, 1, 1},     {102, 2, 6},     {103, 1, 2},     {104, 0, 0},     {105, 0, 0},
    {106, 1, 2},     {107, 0, 0},     {108, 1, 1},     {109, 1, 1},     {110, 1, 1},     {111, 13, 0},
    {112, 13, 4},    {121, 7, 0},     {122, 6, 2},     {123, 5, 0},     {124, 6, 1},     {125, 5, 0},
    {126, 4, 0},     {130, 6, 1},     {140, 8, 1},     {141, 2, 1},     {150, 25, 1},    {150, 25, 1},
    {151, 6, 0},     {160, 4, 0},     {161, 1, 0},     {162, 3, 0},     {170, 0, 0},     {171, 0, 0},
    {172, 0, 0},     {173, 3, 0},     {174, 0, 0},     {175, 0, 0},     {176, 0, 0},     {177, 0, 0},
    {178, 0, 0},     {179, 2, 0},     {180, 2, 0},     {201, 3, 0, true}, {201, 3, 0, true}, {202, 0, 0},
    {210, 12, 4},    {211, 3, 0},     {212, 0, 1},     {213, 0, 1},     {220, 3, 1},     {221, 5, 1},
    {222, 5, 1},     {230, 0, 0},     {231, 0, 0},     {240, 3, 0},     {241, 2, 0},     {242, 8, 0},
    {250, 6, 4},     {251, 7, 1},     {252, 7, 1},     {260, 4, 3},     {270, 5, 1},     {280, 1, 0},
    {281, 6, 0},     {290, 8, 1},     {300, 12, 4},    {401, 1, 0},     {402, 1, 0},     {420, 1, 0},
    {421, 1, 0},     {498, 0, 0},     {499, 0, 0},     {1000, 1, 1},    {1001, 1, 1},    {1002, 0, 0},
    {10001, 2, 1},   {10001, 2, 1},   {103000, 1, 0},  {111000, 13, 0}, {111002, 13, 0}, {111006, 13, 0},
    {171000, 0, 0},  {176000, 0, 0},  {179000, 2, 0},  {210000, 7, 0},  {210012, 7, 0},  {210041, 7, 0},
    {250100, 6, 0},  {250101, 6, 0},  {420000, 1, 0},  {498000, 0, 0},  {498001, 0, 0},  {-1, 0, 0},
    {9999, 3, 1},
};
// clang-format on

// Edge values: literals at the limits, the first and last IDs of the variable ranges, operation words
// with the range, indirect, literal and string-operation bits, the picture command's zoom, range,
// map, four-corner and tone bits, character references, map and picture numbers.
// clang-format off
constexpr std::int32_t kEdgeValues[] = {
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
    255,        256,        5000,       10000,      -100,       -1000000,   1000,       7,
    0x100000,   0x200000,   0x300000,   0x400000,   0x1000000,  0x2000000,  0x4000000,  0x8000000,
    0x4000001,  0x1000002,  0x2000020,  0x1311000,  0x646464,   0x1646464,  0x2000000 | 0x646464, 0x1000003,
    14,         16,         17,         18,         20,         19,         10000,      10001,
    -2,         -3,         50,         400,        3600,       0x11,       0x21,       0x1F};
// clang-format on

// First IDs of the variable ranges; the next byte is added.
constexpr std::int32_t kRangeBases[] = {
    0,       1000000, 1100000, 1500000, 1600000, 2000000,  2100000,    2900000,    3000000,    8000000,
    9000000, 9100000, 9180000, 9190000, 9900000, 15000000, 1000000000, 1100000000, 1300000000, 600000};

// The longest route command the table offers: route codes 0 to 58.
constexpr int kRouteCodes = 59;
constexpr int kMaxRouteSteps = 16;

// Nothing listens on the discard port of this machine.
constexpr char kNoServer[] = "http://127.0.0.1:9";
std::string g_httpBase = kNoServer;

// Whole units are appended until the length is reached, so the result may run past it: 2048 with
// an 11-character unit gives 187 units, 2057 characters. The unit must not be empty, or the loop
// would never end.
std::string longText(std::size_t length, const std::string& unit) {
    std::string text;
    while (text.size() < length) text += unit;
    return text;
}

// A text's position here is the byte it is written as, so inserting or moving one changes the
// texts of stored inputs. Appending keeps the positions the writer used, though bytes past the
// table's end then wrap to other texts.
std::vector<std::string> buildTexts(const std::string& httpBase) {
    return {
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
        // The files of the fuzz game folder: pictures, a window skin, sounds, a movie, a save.
        "Picture/pic.png",
        "Picture/tall.png",
        "Picture/window.png",
        "Picture/missing.png",
        "SystemFile/window_skin.png",
        "Sound/se.wav",
        "Sound/bgm.ogg",
        "Sound/tune.mid",
        "Movie/clip.ogv",
        "Movie/missing.avi",
        "Data/game_font.ttf",
        kGameFontFamily,
        "Save/SaveData01.sav",
        "Save/SaveData",
        "Save/Copy.sav",
        "Data/Picture/pic.png>>Data/Picture/copy.png",
        "Data/Picture/pic.png>>../outside/copy.png",
        "NewFolder",
        "../outside/NewFolder",
        "shot.jpg",
        "RESET",
        "pic=>2,4,4/2,3",
        "Circle",
        "Square",
        "\\f[30]\\c[2]text\\i[1]\\n\\>",
        "Hello\nworld\\. \\| \\^",
        "ValWatch:2000000",
        "PictureWatch:1",
        "MessageBox:hello",
        "Yes",
        "No",
        "type0",
        "row0",
        "value",
        "file",
        "label",
        "NO",
        // Loopback addresses only: the download command connects to them.
        httpBase + "/ok.txt",
        httpBase + "/pic.png",
        httpBase + "/missing",
        httpBase + "/redirect",
        "http://localhost:9/ok.txt",
        "https://127.0.0.1:9/x",
        "ftp://127.0.0.1/x",
        "http://[::1]:9/x",
    };
}

std::vector<std::string>& texts() {
    static std::vector<std::string> table = buildTexts(g_httpBase);
    return table;
}

// The table as the writer sees it: the addresses name the server-less base, whatever server runs.
const std::vector<std::string>& writerTexts() {
    // Differs from texts() at most in the base of four addresses and has the same order, so an
    // index found here names the same entry when decoded. With the fixed base a seed's bytes do
    // not depend on the port the server got.
    static const std::vector<std::string> table = buildTexts(kNoServer);
    return table;
}

// Reads the input byte by byte; past its end every read gives 0 and marks it exhausted.
struct ByteReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool exhausted() const { return at >= bytes.size(); }
    // The position stops at the end, so a command cut off there is still completed with zeros: a
    // lone byte 0x01 yields command 101 without arguments or texts.
    std::uint8_t next() { return at < bytes.size() ? bytes[at++] : 0; }
};

// The first byte chooses the kind of value. There are 128 edge values, one for each selector below
// 0x80, so 0x18 gives 2000000. The 20 range bases repeat over 64 selectors: 0x85 followed by 0x03
// gives 2000000 + 3 = 2000003, and 0x99 picks the same base as 0x85.
std::int32_t readInteger(ByteReader& in) {
    const std::uint8_t selector = in.next();
    if (selector < 0x80) return kEdgeValues[selector % std::size(kEdgeValues)];
    if (selector < 0xC0) return kRangeBases[(selector - 0x80) % std::size(kRangeBases)] + in.next();
    if (selector < 0xE0) return selector - 0xC0;
    std::uint32_t value = 0;
    // Low byte first: E0 80 84 1E 00 gives 0x001E8480, which is 2000000. Bytes missing at the
    // input's end count as zero high bytes.
    for (int k = 0; k < 4; ++k) value |= std::uint32_t{in.next()} << (8 * k);
    return static_cast<std::int32_t>(value);
}

std::string readText(ByteReader& in) {
    const std::uint8_t selector = in.next();
    if (selector < 0xF0) return texts()[selector % texts().size()];
    const std::size_t length = in.next();
    std::string text;
    // A length reaching past the input is cut there; without the second test the text would be
    // padded with zero characters.
    for (std::size_t k = 0; k < length && !in.exhausted(); ++k) text += static_cast<char>(in.next());
    return text;
}

MoveRoute readRoute(ByteReader& in) {
    MoveRoute route;
    route.routeFlags = in.next();
    const int steps = in.next() % (kMaxRouteSteps + 1);
    // Stops with the input, or the announced count would be filled up with steps of code 0.
    for (int s = 0; s < steps && !in.exhausted(); ++s) {
        RouteCommand step;
        step.code = static_cast<std::uint8_t>(in.next() % kRouteCodes);
        const int operands = in.next() % 4;
        step.args.clear();
        for (int k = 0; k < operands; ++k) step.args.push_back(readInteger(in));
        route.commands.push_back(std::move(step));
    }
    return route;
}

// A command's number is its first argument, here -1. The table holds -1 too, so an input can also
// place an end in the middle of a list.
EventCommand endCommand() {
    EventCommand end;
    end.args = {-1};
    return end;
}

// Everything but the commands follows from the index. An input with fewer than eight lists has no
// event 7, and so no parallel common event.
CommonEvent emptyEvent(std::size_t index) {
    CommonEvent event;
    event.name = index == 0 ? "start" : "fuzz" + std::to_string(index);
    event.trigger = 0x20;  // called only
    if (index == 0) event.trigger = 0x21;  // automatic while normal variable 0 is 0
    if (index == kFuzzMaxLists - 1) event.trigger = 0x23;  // parallel, always
    event.conditionVariable = 2000000;
    event.conditionValue = 0;
    event.returnValueSlot = index % 2 == 1 ? 1 : -1;
    event.commands.clear();
    return event;
}

}  // namespace

void setFuzzHttpBase(const std::string& base) {
    // rfind from position 0 can match at the start alone, so this is a prefix test. The colon
    // belongs to the prefix, which rules out a host name that merely begins alike.
    const bool loopback = base.rfind("http://127.0.0.1:", 0) == 0 || base.rfind("http://localhost:", 0) == 0;
    g_httpBase = loopback ? base : kNoServer;
    // texts() reads the base once, when its static is first filled, so the table is rebuilt here;
    // otherwise the addresses of the first build would stay.
    texts() = buildTexts(g_httpBase);
}

std::vector<std::vector<EventCommand>> fuzzCommandLists(std::span<const std::uint8_t> bytes) {
    ByteReader in{bytes};
    std::vector<std::vector<EventCommand>> lists(1);
    while (!in.exhausted()) {
        const std::uint8_t codeByte = in.next();
        if (codeByte == 0xFF) {
            // A ninth list is not begun: at the eighth 0xFF decoding stops and the remaining bytes
            // are ignored.
            if (lists.size() >= kFuzzMaxLists) break;
            lists.emplace_back();
            continue;
        }
        const CommandShape& shape = kShapes[codeByte % std::size(kShapes)];
        const std::uint8_t form = in.next();
        const std::uint8_t extra = in.next();
        EventCommand command;
        command.args = {shape.code};
        command.indent = static_cast<std::int8_t>(form >> 5);
        // Form 0x62, for example, means indent 3 and count 2. Command 121 allows 7 arguments and
        // reads 2; command 101 allows 1, and 2 modulo 2 leaves none.
        const int argCount = (form & 0x1F) % (shape.maxArgs + 1);
        for (int k = 0; k < argCount; ++k) command.args.push_back(readInteger(in));
        const int textCount = (extra & 0x7) % (shape.maxTexts + 1);
        for (int k = 0; k < textCount; ++k) command.texts.push_back(readText(in));
        // For a command that takes no route the bit is ignored and no route bytes are consumed, so
        // the next byte begins the next command.
        if (shape.route && (extra & 0x8)) command.moveRoute = readRoute(in);
        std::vector<EventCommand>& list = lists.back();
        // A command past the limit has still been decoded above, which keeps the reader in step,
        // and is dropped here. The end command added below is not counted, so a list holds up to
        // 257.
        if (list.size() < kFuzzMaxCommands) list.push_back(std::move(command));
    }
    // Each list ends with its end command.
    for (auto& list : lists) list.push_back(endCommand());
    return lists;
}

// Event i gets list i. The lists must already carry their end commands, as those of
// fuzzCommandLists do, because none is added here.
std::vector<CommonEvent> fuzzCommonEvents(const std::vector<std::vector<EventCommand>>& lists) {
    std::vector<CommonEvent> events;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        events.push_back(emptyEvent(i));
        // The first event clears its own start condition, so it runs once unless the input sets it again.
        if (i == 0) {
            EventCommand once;
            once.args = {121, 2000000, 1, 0, 0x0C};
            events[0].commands.push_back(once);
        }
        events[i].commands.insert(events[i].commands.end(), lists[i].begin(), lists[i].end());
    }
    return events;
}

std::vector<CommonEvent> fuzzCommonEvents(std::span<const std::uint8_t> bytes) {
    return fuzzCommonEvents(fuzzCommandLists(bytes));
}

FuzzInputWriter& FuzzInputWriter::command(std::int32_t code, const std::vector<std::int32_t>& args,
                                          const std::vector<std::string>& texts, int indent) {
    return write(code, args, texts, nullptr, indent);
}

FuzzInputWriter& FuzzInputWriter::routed(std::int32_t code, const std::vector<std::int32_t>& args,
                                         const MoveRoute& route, int indent) {
    return write(code, args, {}, &route, indent);
}

// Emits one command in the decoder's order: code, form, extra, integers, texts, route. Command 121
// with the arguments 2000000 and 1 becomes 0D 02 00, then E0 80 84 1E 00, then C1.
FuzzInputWriter& FuzzInputWriter::write(std::int32_t code, const std::vector<std::int32_t>& args,
                                        const std::vector<std::string>& texts, const MoveRoute* route,
                                        int indent) {
    // The first match is taken, so a command listed twice is written with its lower index. When a
    // route is given, entries that cannot take one are passed over.
    const auto found = std::find_if(std::begin(kShapes), std::end(kShapes), [&](const CommandShape& s) {
        return s.code == code && (route == nullptr || s.route);
    });
    // A code the table lacks is written as entry 0, command 0, under that entry's limits of two
    // arguments and one text.
    const CommandShape& shape = found == std::end(kShapes) ? kShapes[0] : *found;
    const auto writeInteger = [this](std::int32_t value) {
        // Two of the decoder's four integer forms are used: 31 becomes DF, 32 becomes E0 20 00 00
        // 00 and -1 becomes E0 FF FF FF FF. Neither depends on what the value tables hold.
        if (value >= 0 && value < 32) {
            bytes_ += static_cast<char>(0xC0 + value);
            return;
        }
        bytes_ += static_cast<char>(0xE0);
        const auto raw = static_cast<std::uint32_t>(value);
        for (int b = 0; b < 4; ++b) bytes_ += static_cast<char>((raw >> (8 * b)) & 0xFF);
    };
    // The index stays below 91, so it cannot be taken for the 0xFF that ends a list.
    bytes_ += static_cast<char>(found == std::end(kShapes) ? 0 : found - std::begin(kShapes));
    // Held to the entry's limits, the counts pass the decoder's modulo unchanged.
    const std::size_t argCount = std::min<std::size_t>(args.size(), shape.maxArgs);
    const std::size_t textCount = std::min<std::size_t>(texts.size(), shape.maxTexts);
    bytes_ += static_cast<char>(argCount | static_cast<std::size_t>(indent & 7) << 5);
    bytes_ += static_cast<char>(textCount | (route ? 0x8 : 0));
    for (std::size_t k = 0; k < argCount; ++k) writeInteger(args[k]);
    for (std::size_t k = 0; k < textCount; ++k) {
        // A text of the table is written as its index, so that an address names the server of the run.
        const auto inTable = std::find(writerTexts().begin(), writerTexts().end(), texts[k]);
        if (inTable != writerTexts().end() && inTable - writerTexts().begin() < 0xF0) {
            bytes_ += static_cast<char>(inTable - writerTexts().begin());
            continue;
        }
        const std::size_t length = std::min<std::size_t>(texts[k].size(), 255);
        bytes_ += static_cast<char>(0xF0);
        bytes_ += static_cast<char>(length);
        bytes_.append(texts[k], 0, length);
    }
    if (route) {
        bytes_ += static_cast<char>(route->routeFlags);
        const std::size_t steps = std::min<std::size_t>(route->commands.size(), kMaxRouteSteps);
        bytes_ += static_cast<char>(steps);
        for (std::size_t s = 0; s < steps; ++s) {
            const RouteCommand& step = route->commands[s];
            bytes_ += static_cast<char>(step.code % kRouteCodes);
            // The decoder takes this count modulo 4, so operands past the third are dropped to
            // keep the count and the integers behind it in agreement.
            const std::size_t operands = std::min<std::size_t>(step.args.size(), 3);
            bytes_ += static_cast<char>(operands);
            for (std::size_t k = 0; k < operands; ++k) writeInteger(step.args[k]);
        }
    }
    return *this;
}

// Lists are not counted here. Seven calls give eight lists; at the mark of an eighth call the
// decoder stops and ignores whatever was written after it.
FuzzInputWriter& FuzzInputWriter::nextEvent() {
    bytes_ += static_cast<char>(0xFF);
    return *this;
}
