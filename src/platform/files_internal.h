#pragma once
// What the file calls of the platform share (files.cpp, file_replacement.cpp, real_place.cpp and the
// calls that reach a file below the game folder by its path); not for use outside the platform.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The game folder's descriptor (O_PATH), opened when the folder became the game folder; every path
// below the game folder is looked up from it, never by the game folder's own path. -1 when the game
// folder could not be told.
int gameFolderDescriptor();
// Opens a path with open(2) flags (O_CLOEXEC is added): one below the game folder from the game
// folder's descriptor, any other as written.
int openPath(const std::string& path, int flags, unsigned mode = 0);
// stat(2) of a path (links followed), one below the game folder looked up from the game folder's
// descriptor, any other as written.
bool statPath(const std::string& path, struct stat& info);
// The game folder through its descriptor ("/proc/self/fd/N/"), a prefix that a library which takes
// only paths can be given for a file below the game folder; "" when there is no descriptor. The calls of
// files.h take such a path as one below the game folder.
std::string gameFolderDescriptorPath();
// The path as the system can take it: the path itself where it fits the system's limit; a longer one
// below the game folder through the game folder's descriptor.
std::string systemPathOf(const std::string& path);
// The place a path relative to the game folder names once every symbolic link on it is followed, found
// as realpath(3) finds it, with a missing last component kept as named. True when the place lies inside
// the game folder: inside is then its path relative to the game folder without links ("" for the game
// folder itself) and, when asked for, *descriptor an O_PATH descriptor of the place (-1 when the place
// is missing), which the caller closes. False otherwise, errno set (EXDEV when the place lies outside).
// Walked from the game folder's descriptor one component at a time, whatever the length of the game
// folder's path. Counted for realPathResolutions().
bool realPlaceInGameFolder(const std::string& relative, std::string& inside, int* descriptor = nullptr);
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
