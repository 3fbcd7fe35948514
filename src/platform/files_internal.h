#pragma once
// What the file calls of files.cpp and file_replacement.cpp share; not for use outside the platform.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Writes every byte, going on after interruptions; false (errno set) on the first failure.
bool writeAll(int descriptor, std::string_view bytes);
// The folder before the last component of a path below the game folder, opened through the confined
// open with the given flags, and that last component; -1 when the path names no entry or leads outside.
int openParentInGameFolder(std::string_view path, int flags, std::string& name);
// The same with the path's components taken as written (no other letter case looked for): the cheap
// first try when the path names an existing file. -1 also for an absolute path, one ending in a
// separator, or a last component "." or "..".
int openParentAsWrittenInGameFolder(std::string_view path, int flags, std::string& name);
// Flushes the file or folder to the disk (fsync), counted for diskFlushes(); false when it failed.
bool flushToDisk(int descriptor);
// Counts entries that a folder walk looked at one by one (folderEntriesExamined).
void noteEntriesExamined(std::uint64_t count = 1);

}  // namespace platform
