#pragma once
// What the sources of the platform's files on disk (platform/files/) share, and what the rest of the
// platform uses to reach a file by a path it did not get from game data; not for use outside the
// platform.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The game folder as a place: its path and the descriptor every path below it is looked up from. A
// place is made once for a folder and kept for the run, never changed, freed or closed, so that a
// thread may go on using the one it loaded whatever the game folder becomes meanwhile (a process plays
// from one folder; tests switch between a few).
struct GameFolderPlace {
    std::string path;  // absolute, the kernel's name of the folder, ending in "/"
    int descriptor;    // O_PATH, opened when the folder first became the game folder
    dev_t device;
    ino_t inode;
};
// The game folder's place; null until a game folder is set. One operation loads it once,
// so that the path it compares and the descriptor it walks from are the same folder's.
const GameFolderPlace* gameFolderPlace();
// The game folder's descriptor (O_PATH); every path below the game folder is looked up from it, never
// by the game folder's own path. -1 until a game folder is set.
int gameFolderDescriptor();
// Opens a path anywhere with open(2) flags (O_CLOEXEC is added), for paths that do not come from game
// data: one below the game folder (isBelowGameFolder) through the confined open, so that a link there
// that leads out is refused (EXDEV) as for game data; any other as the system finds it, links followed.
int openUnconfined(const std::string& path, int flags, unsigned mode = 0);
// The same with each component looked up in another letter case where it is missing as written
// (resolvePath), as the calls on paths anywhere of files.h take their paths.
int openResolved(std::string_view path, int flags);
// The path relative to the game folder, components found as on the disk; false for an absolute path
// outside the game folder (errno EXDEV). Each component is looked at (and, missing, looked for in
// another letter case) in the folder reached before it through the confined walk, so that nothing a
// link leads to outside the game folder is looked at or listed: the components after such a link are
// kept as written. What the confined open walks. *onDisk, when asked for, tells whether every
// component was found on the disk.
bool gameRelativePath(std::string_view path, std::string& relative, bool* onDisk = nullptr);
// gameRelativePath that also hands over, where lastFolder is given, the folder in which its walk found
// the last component (or looked for it in vain, every component before it found), held open (O_PATH),
// which the caller closes; -1 where the walk did not reach that folder, found the whole path as written
// in one call, or the last component is "." or "..". A name the lookup found is opened from there, in
// the same walk, not by walking the path again: a folder on the way exchanged meanwhile for another
// does not make it missing.
bool lookUpInGameFolder(std::string_view path, std::string& relative, bool* onDisk, int* lastFolder);
// The same path with its components as written, nothing looked at (its separators normalised, empty
// components dropped).
bool gameRelativePathAsWritten(std::string_view path, std::string& written);
// The place a path relative to the game folder names once every symbolic link on it is followed, by
// the component walk below, with a missing last component kept as named. True when the place lies
// inside the game folder: inside is then its path relative to the game folder without links ("" for the
// game folder itself) and, when asked for, *descriptor an O_PATH descriptor of the place (-1 when the
// place is missing), which the caller closes. False otherwise, errno set (EXDEV when the place lies
// outside). Counted for realPathResolutions().
bool realPlaceInGameFolder(const std::string& relative, std::string& inside, int* descriptor = nullptr);
// Opens a path relative to the game folder with open(2) flags (O_CLOEXEC is added) by a walk of one
// component at a time from the game folder's descriptor: each folder on the way is opened from the one
// before without following a link, a link's target is read and walked in its place (a relative one from
// the folder the link is in; an absolute one is walked from "/" as the kernel would, until it passes
// through the game folder, and goes on from there: judged by the place it reaches, not by its
// spelling), ".." never goes above the game folder and at most 40 links are followed; the
// last name is opened from its folder's descriptor. Nothing is looked up twice, so a folder on the way
// swapped for a link meanwhile never leads outside. A descriptor, or -1 with errno set (EXDEV when the
// path leads outside). It gives what openat2 with RESOLVE_BENEATH gives, but follows absolute links
// that stay inside, and stands in for it where the kernel lacks it. Counted for realPathResolutions().
int openByWalkInGameFolder(const std::string& relative, int flags, unsigned mode);
// Opens a path relative to the game folder, its components already found as on the disk
// (gameRelativePath), with open(2) flags (O_CLOEXEC is added): the confined open itself, by the
// kernel's confined walk where it works and by the component walk otherwise. A descriptor, or -1 with
// errno set (EXDEV when the path leads outside).
int openRelativeInGameFolder(const std::string& relative, int flags, unsigned mode);
// Opens a path relative to the game folder, taken as written, by the kernel's confined walk alone
// (openat2 with RESOLVE_BENEATH; O_CLOEXEC is added); -1 with errno set where there is no such walk,
// where it refuses a link (an absolute one may stay inside) or gives up, or where the path is not there.
int openByKernelWalk(const std::string& relative, int flags);
// What the kernel's confined walk tells, in one call, of a path relative to the game folder taken as
// written, its last component not followed: the entry is there, or a component is missing; undecided
// where there is no such walk, where it refuses a link or gives up, and the caller looks one component
// at a time.
enum class KernelLookup { Found, Missing, Undecided };
KernelLookup lookUpByKernelWalk(const std::string& relative);
// Whether a path names a place below the game folder as written: a relative one (which names nothing
// before a game folder is set: the confined calls then fail), or an absolute one that starts with the
// game folder's path. The calls on paths anywhere take such a path through the confined walk, so that
// no link leads them out of the game folder; any other path (absolute) as the system finds it.
bool isBelowGameFolder(std::string_view path);
// The descriptor when it is open on a regular file; else closes it and gives -1 with errno `refusal`
// (a named pipe, a device or a folder opened without blocking is refused before anything is read or
// written).
int keepRegularFile(int descriptor, int refusal);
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
// Tests have the listings (listDirectory, listDirectoryInGameFolder) read a folder's entries through
// their own stand-in for readdir(3), to fail a listing part-way; null gives readdir back.
void setFolderEntryReaderForTests(dirent* (*reader)(DIR* folder));

}  // namespace platform
