#pragma once
// Run-time errors in game data: shown in a box over the running game, appended to
// "Game_ErrorLog.txt" in the game folder and to the debug log, and confirmed by the player; then the
// game goes on.
#include <string>
#include <vector>

#include "base/error_report.h"

struct RunnerLocation;

// Installs the box, the log and the wait below as the program's error report (base/error_report.h).
// The global objects do it when they are constructed; tests that replace it call it again.
void installErrorReportBox();

// Appends one line and CR LF to "Game_ErrorLog.txt" as an entry of its own (app/error_log.h: a line
// feed inside the line is written as CR LF too); false when the log cannot be written (it is then left
// as it is, and the line goes to the standard error).
bool appendErrorLog(const char* line);

// A report identical to the one just logged, from the same command, is not written again but counted;
// this writes the count (a line and the separator) after it, and forgets the report. Called when the
// game ends; a different report does it by itself.
void flushRepeatedErrorReport();
// Forgets the report held for its repeat count without writing the count: for a log that is no longer
// the game's (tests that start a game folder of their own).
void dropRepeatedErrorReport();

// The call chain of runners as text: `chain` holds a runner followed by its callers, outermost last.
// Upward lists the given runner first, joined by " <- \r\n"; downward the outermost caller first,
// joined by " -> \r\n".
std::string describeLocationChain(const std::vector<RunnerLocation>& chain, bool upward);

// The game folder removed from the parts of a report: from part 1 its first occurrence anywhere, from
// parts 2 and 3 only when the part begins with it.
void stripGameFolder(const std::string& folder, std::string& part1, std::string& part2, std::string& part3);

// The split of a part too wide for one line: the byte position nearest half its length that starts a
// UTF-8 character.
size_t reportLineSplit(const std::string& text);
