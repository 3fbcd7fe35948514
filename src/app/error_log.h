#pragma once
// "Game_ErrorLog.txt", the error log of the game folder: deleted at every start, then added to one
// entry at a time (a report's lines, the count of a repeated report, a line of its own). Each entry
// goes in whole or not at all: one that a full disk cuts short is taken back, and its lines go to the
// standard error instead. Another program may append to the same file (a second run of the game, a
// tool writing into the log): its bytes are never taken back, so an entry cut short after such bytes
// came stays as far as it got, and the next entry this run writes begins with a line saying so. What
// this run wrote to the log is kept in memory too, up to kKeptErrorLogBytes, for a log that comes to
// share its file with another name (a hard link): such a log is never written, it is replaced by a new
// file holding what this run wrote and then the new entry, never the shared file's other bytes.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Past this many bytes of entries, the oldest entries this run wrote are forgotten (the log itself
// keeps them): a log replaced then starts with the newest entries that fit.
constexpr std::size_t kKeptErrorLogBytes = std::size_t{1} << 20;

// The log's path: the game folder's "Game_ErrorLog.txt".
std::string errorLogPath();

// Deletes the log and forgets what this run wrote to it (start-up).
void startErrorLog();
// Forgets what this run wrote to the log, the file left as it is (a harness that puts the game folder
// back between runs).
void forgetErrorLog();

// Appends the lines, each followed by CR LF (a line feed inside a line is written as CR LF too), to the
// log at the path as one entry, whole or not at all. A log that cannot be written (no descriptor left,
// a full disk, a link at its name leading out of the game folder, a named pipe there) is left as it
// is, and the lines go to the standard error instead, so that the report is not lost; false then.
bool appendErrorLogEntry(const std::string& path, std::initializer_list<std::string_view> lines);

// The bytes of the entries this run wrote to the log and keeps (tests look).
std::size_t keptErrorLogBytes();
