#pragma once
// The database CSV command (code 251: a CSV file of the game folder read into consecutive rows of a
// type, or rows written out to one) and the row command (code 252: rows of a variable-database type
// inserted, removed or copied), and the event runner's handlers of codes 250 to 252.
#include <cstdint>

#include "data/database.h"
#include "data/event_records.h"
#include "runner/database_command.h"

class EventRunner;

// Runs one CSV command; the file name is relative to the game folder.
void runDatabaseCsvCommand(const EventCommand& command, const CommandValueAccess& access);
// Runs one row command on the variable database.
void runDatabaseRowCommand(const EventCommand& command, const CommandValueAccess& access);

// Removes rows position .. position + count - 1 of a type with their data names, later rows (and
// names) moving down. The name indexes are left to the caller (shiftDatabaseIndices). Nothing happens for
// negative numbers, a missing or empty type, or a position at or beyond its rows; count is cut to the rows
// there are. False when nothing was removed.
bool removeDbDataRows(Database& database, int32_t type, int32_t position, int32_t count);

// The value access of a runner: its operand access, its text expansion and the runner's report sink.
CommandValueAccess runnerValueAccess(EventRunner& runner);
