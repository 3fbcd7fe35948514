#pragma once
// The records that hold a game's logic: event commands, move routes, map-event pages and map events,
// with their stored forms in map files and the common-event file (read through g_fileReadCursor) and
// the save form of a move route (through g_saveCursor). All are plain values copied member by member.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/command_args.h"

struct MoveRoute;

// One step of a move route.
struct RouteCommand {
    std::uint8_t code = 0;
    CommandArgs args;
    std::string text;  // kept exactly as stored

    // Reads one route command from the data-file cursor (fromSave false) or the save cursor. False
    // when the save cursor runs out of data, or when the data file is damaged.
    bool read(bool fromSave);

    bool operator==(const RouteCommand&) const = default;
};

// A route with the movement settings that go with it.
struct MoveRoute {
    std::uint8_t movementType = 0;
    std::uint8_t animationSpeed = 3;
    std::uint8_t moveSpeed = 3;
    std::uint8_t moveFrequency = 3;
    std::uint8_t optionBits = 3;
    std::uint8_t routeFlags = 2;
    std::vector<RouteCommand> commands;

    // Most route commands a stored route may hold.
    static constexpr std::int32_t kMaxCommands = 65536;

    // Reads a route (six bytes, count, route commands) from the data-file cursor or the save cursor.
    // False when the save cursor runs out of data or the data file is damaged; a count above
    // kMaxCommands is damage too (the file is marked damaged, or the save cursor's read error set).
    bool serialize(bool fromSave);
    // Writes the route into the save cursor (the measuring pass only advances). A text longer than 254
    // bytes is cut to 254 and at most 255 arguments are written, so the field always reads back.
    bool writeToSave() const;

    bool operator==(const MoveRoute&) const = default;
};

// What the common-event compilation adds to a command (see runner/common_event_compiler.h).
struct CompiledCommandParts {
    std::vector<std::int32_t> jumpTargets;
    // A null entry stands for a literal operand, read from args by value. The other entries are
    // cells of the variable store or a database, valid only while both layout generations still hold
    // the values recorded here; the fast handlers resolve them again otherwise.
    std::vector<std::int32_t*> operandCells;
    std::uint64_t cellStoreGeneration = 0;
    std::uint64_t cellDbGeneration = 0;
    // The code as loaded when the compilation rewrote args[0]; 0 when it did not.
    std::int32_t plainCode = 0;
    // Every argument as loaded when the compilation rewrote more than the code (database names
    // resolved into numbers); empty when it did not.
    std::vector<std::int32_t> plainArgs;

    bool operator==(const CompiledCommandParts&) const = default;
};

// The compiled parts of one command, held behind a pointer: map events are never compiled, so the
// tens of thousands of commands of a map pay 8 bytes for them instead of their whole size. Copies are
// deep; absent parts read and compare as empty ones.
class CompiledPartsSlot {
  public:
    CompiledPartsSlot() noexcept = default;
    CompiledPartsSlot(const CompiledPartsSlot& other)
        : parts_(other.parts_ ? std::make_unique<CompiledCommandParts>(*other.parts_) : nullptr) {}
    CompiledPartsSlot(CompiledPartsSlot&&) noexcept = default;
    CompiledPartsSlot& operator=(const CompiledPartsSlot& other) {
        if (this != &other) parts_ = other.parts_ ? std::make_unique<CompiledCommandParts>(*other.parts_) : nullptr;
        return *this;
    }
    CompiledPartsSlot& operator=(CompiledPartsSlot&&) noexcept = default;

    const CompiledCommandParts& get() const { return parts_ ? *parts_ : empty(); }
    CompiledCommandParts& edit() {
        if (!parts_) parts_ = std::make_unique<CompiledCommandParts>();
        return *parts_;
    }
    void reset() { parts_.reset(); }

    bool operator==(const CompiledPartsSlot& other) const { return get() == other.get(); }

  private:
    static const CompiledCommandParts& empty() {
        static const CompiledCommandParts none;
        return none;
    }
    std::unique_ptr<CompiledCommandParts> parts_;
};

// One event command: the code in args[0], its integer and text arguments and an optional route.
struct EventCommand {
    CommandArgs args{0};
    std::vector<std::string> texts;
    // The command's own route, kept inside the command (no allocation of its own).
    std::optional<MoveRoute> moveRoute;
    // Filled by the common-event compilation; loading leaves it absent.
    CompiledPartsSlot compiledParts;
    std::int8_t indent = 0;

    // The compiled parts, empty ones when the command was never compiled.
    const CompiledCommandParts& compiled() const { return compiledParts.get(); }
    // The compiled parts for the compilation to fill, made when absent.
    CompiledCommandParts& editCompiled() { return compiledParts.edit(); }
    void clearCompiled() { compiledParts.reset(); }

    EventCommand() = default;
    // A command for a reader to fill: no arguments yet, so reading allocates them once at their
    // stored count (the default command holds the code 0).
    struct Unread {};
    explicit EventCommand(Unread) : args() {}

    // Integer argument k (args[0] is the code); 0 when the command has none there.
    std::int32_t arg(std::size_t k) const { return k < args.size() ? args[k] : 0; }

    // Reads one command at the data-file cursor.
    void read();

    bool operator==(const EventCommand&) const = default;
};

// One page of a map event.
struct EventPage {
    std::int32_t tileGraphic = -1;
    std::string graphicFile;
    std::uint8_t direction = 2;
    std::uint8_t pattern = 1;
    std::uint8_t opacity = 255;
    std::uint8_t blendMode = 0;
    std::uint8_t triggerKind = 0;
    std::uint8_t conditionOps[4] = {0x20, 0x20, 0x20, 0x20};
    std::int32_t conditionLeft[4] = {0, 0, 0, 0};
    std::int32_t conditionRight[4] = {0, 0, 0, 0};
    MoveRoute moveRoute;
    std::int32_t commandCount = 0;
    std::vector<EventCommand> commands = std::vector<EventCommand>(1);
    std::vector<std::uint8_t> extraBytes{0, 0, 0};

    EventPage() = default;
    // A page for a reader to fill: no default command and no default extra bytes to throw away.
    struct Unread {};
    explicit EventPage(Unread) : commands(), extraBytes() {}

    // Reads a page at the data-file cursor; its last command gets the code -1.
    void read();
    // Reads the fields from the tile graphic to the blend mode.
    void readGraphic();

    bool operator==(const EventPage&) const = default;
};

// One map event as stored in a map file.
struct MapEvent {
    std::int32_t id = -1;
    std::string name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t pageCount = 1;
    std::vector<std::uint8_t> extraBytes;
    std::vector<EventPage> pages = std::vector<EventPage>(1);

    MapEvent() = default;
    // An event for a reader to fill: no default page yet (the reader adds the pages it reads, or the
    // default page when the event stores none).
    struct Unread {};
    explicit MapEvent(Unread) : pages() {}

    // Reads the event's head (not its pages) at the data-file cursor.
    void read();

    bool operator==(const MapEvent&) const = default;
};

// Smallest stored sizes, used to check counts against the bytes that remain.
inline constexpr std::int32_t kMinStoredCommandBytes = 4;
inline constexpr std::int32_t kMinStoredPageBytes = 69;

// Reads count stored commands at the data-file cursor into commands (resized to exactly count) and
// gives the last one the code -1. A count of 0 leaves one command of code -1, so every list read from
// a file ends with -1. A negative count, or one the remaining bytes cannot hold, marks the file damaged.
void readStoredCommandList(std::vector<EventCommand>& commands, std::int32_t count);
