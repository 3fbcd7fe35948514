#pragma once
// The database operation command (code 250): writes a database cell from a variable or a text, reads
// a cell, a name, a number by name or a count into a variable through an arithmetic operator, and
// resets rows of the variable database. The command runs over a `CommandValueAccess`, through which
// the running event reads and writes values by variable ID; the row commands of
// database_csv_commands.h share it and the helpers here.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/database.h"
#include "data/event_records.h"

// What a command handler uses of its running event.
struct CommandValueAccess {
    std::function<int32_t(int32_t id)> getNumber;
    std::function<void(int32_t id, int32_t value)> setNumber;
    std::function<std::string(int32_t id)> getString;
    std::function<void(int32_t id, const std::string& text)> setString;
    // Text codes expanded in the event's context without option flags; the text itself when unset.
    std::function<std::string(std::string_view text)> expandText;
    // Text escapes turned back into their source form; the text itself when unset.
    std::function<std::string(std::string_view text)> escapesToSource;
    // A run-time report of three parts (pending saves written first); showErrorReport when unset.
    std::function<void(const std::string&, const std::string&, const std::string&)> report;

    std::string expand(std::string_view text) const;
    std::string sourceForm(std::string_view text) const;
    void reportError(const std::string& part1, const std::string& part2, const std::string& part3) const;
};

// The flag word of the database commands.
struct DbCommandFlags {
    int operandKind = 0;  // bits 0-3: 0 direct, 1 indirect, 2 literal text
    int op = 0;  // bits 4-7: 0 assign, 1 add, 2 subtract, 3 multiply, 4 divide, 5 remainder, 6 max, 7 min
    int selector = 0;         // bits 8-11: 0 variable, 1 system, 2 user database
    int direction = 0;        // bits 12-15
    bool typeByName = false;  // bit 16
    bool dataByName = false;  // bit 17
    bool itemByName = false;  // bit 18
};
DbCommandFlags decodeDbCommandFlags(int32_t word);

// The database a selector names, null for selectors other than 0, 1 and 2.
Database* databaseOfSelector(int selector);
// The cell ID of (type, data, item) in the selector's database, in wrapping 32-bit arithmetic.
int32_t dbCommandCellId(int selector, int32_t type, int32_t data, int32_t item);
// current op value for operators 0-7, wrapping at 32 bits, a divisor of 0 counting as 1. False for
// any other operator (nothing to store).
bool applyDbOperator(int op, int32_t current, int32_t value, int32_t* result);
// Every numbered code "\d[N]" of an item name replaced by the decimal text of N + item. A "\d[" without
// a "]" after it loses its "\d" and keeps the rest.
std::string expandNumberedItemCodes(std::string_view name, int32_t item);

// Resolves the type, data and (when wanted) item numbers by name when the flags ask for it and the
// command has at least four texts; a name that is not found is reported. False after a report.
bool resolveDbCommandNames(const EventCommand& command, const DbCommandFlags& flags, bool withItem,
                           const CommandValueAccess& access, int32_t& type, int32_t& data, int32_t& item);

// Runs one database operation command.
void runDatabaseCommand(const EventCommand& command, const CommandValueAccess& access);

// The command's text, empty when it has none there.
std::string commandText(const EventCommand& command, std::size_t index);
