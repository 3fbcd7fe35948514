#pragma once
// Error reports of database access: shown over the running game through the error report, with
// pending saves written first. Tests install a sink of their own.
#include <cstdint>
#include <string>

// Set to 1 by every reported access error of the cell getters and setters (and by reads of cells that
// have no stored value); the event runner reports it once with the event location and clears it.
extern int32_t g_dbMissingReadCount;

using DbReportSink = void (*)(const std::string& part1, const std::string& part2, const std::string& part3);
// Installs where database reports go; null restores the error report. Returns the sink before.
DbReportSink setDbReportSink(DbReportSink sink);

// Sends one report of three parts to the installed sink.
void reportDbError(const std::string& part1, const std::string& part2, const std::string& part3);


// The database's name in messages by its kind: "ユーザDB", "可変DB", "システムDB" (looked up), or
// "Error DB" for any other kind.
std::string dbKindName(int32_t kind);
