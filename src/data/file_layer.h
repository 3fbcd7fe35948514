#pragma once
// Archive-aware file layer: every read of game data goes through these calls. They hide whether a
// file comes from the disk or from a packed archive. Writes never go through this layer. Disk files
// (and archives) are opened only inside the game folder (platform::openInGameFolder): a file that a
// symbolic link or an absolute name puts outside it is refused with the program's refusal report and
// counts as missing, and a find does not see it.
//
// Paths are UTF-8; "\" and "/" are both separators. On the disk each path component is looked up
// case-insensitively when the exact name is missing.
//
// The layer sits on a table of fourteen stream operations (`g_streamFunctions`). Two default sets
// exist: the disk set (plain read-only files) and the archive-aware set, which decides per open
// between an archive entry and a disk file. The archive-aware set asks the archive module through
// `ArchiveHooks` (below); until an archive module registers its hooks every path is served from disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/large_blocks.h"

// A stream of the installed operation set; 0 means none.
using StreamValue = std::uintptr_t;

struct DataFileDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Result of a find: one matching file or folder.
struct DataFileInfo {
    std::string name;  // file name without its folder, UTF-8
    int isDirectory = 0;
    std::int64_t size = 0;
    DataFileDate creationTime;
    DataFileDate lastWriteTime;
};

// The fourteen stream operations, in slot order.
struct StreamFunctionTable {
    // 0: open a file for reading; 0 on failure. The cache and block flags are accepted and ignored.
    StreamValue (*open)(const char* path, int cacheFlag, int blockFlag, int asyncFlag);
    // 1: close; 0, -1 on failure.
    int (*close)(StreamValue stream);
    // 2: position; -1 for an unknown stream.
    std::int64_t (*tell)(StreamValue stream);
    // 3: seek from origin 0 start, 1 current, 2 end; 0, -1 on failure.
    int (*seek)(StreamValue stream, std::int64_t offset, int origin);
    // 4: read up to count elements; returns the number of whole elements read.
    std::size_t (*read)(void* buffer, std::size_t elementSize, std::size_t count, StreamValue stream);
    // 5: -1 at the end of the file, 0 otherwise.
    int (*endTest)(StreamValue stream);
    // 6: 1 when no asynchronous read is pending.
    int (*idleTest)(StreamValue stream);
    // 7: 1 archive entry, 0 disk file, -1 unknown stream.
    int (*archivedTest)(StreamValue stream);
    // 8-10: the folder relative paths are taken from, which is always the game folder: setting it
    // changes nothing, getting it gives the game folder's path as it was kept (no last separator).
    void (*setCurrentFolder)(const char* path);
    void (*getCurrentFolder)(std::string* out);
    void (*getCurrentFolderWithSize)(char* buffer, std::size_t bufferSize);
    // 11-13: find files by a path or a pattern with "*" and "?" in its last component.
    std::intptr_t (*findFirst)(const char* pattern, DataFileInfo* out);  // -1 when nothing matches
    int (*findNext)(std::intptr_t findValue, DataFileInfo* out);         // -1 when no further match
    int (*findClose)(std::intptr_t findValue);                           // 0
};

// The installed table. Callers that fill it with their own operations are left alone by
// `enableArchiveAccess`.
extern StreamFunctionTable g_streamFunctions;

// Archive access switch: 0 (initially) uses the archive-aware set, non-zero the disk set.
extern int g_archiveAccessOff;

const StreamFunctionTable& diskStreamFunctions();
const StreamFunctionTable& archiveAwareStreamFunctions();

// Installs the default set for the current switch.
void installDefaultStreamFunctions();
// True when the installed table holds exactly one of the two default sets (slots 6 and 7 ignored).
bool streamFunctionTableIsDefault();

// ---- Seam for the archive module ------------------------------------------------------------------
//
// The archive-aware set keeps the open-file table and the archive-first/disk-first order; the
// archive module answers which archive a path lies in and serves its entries. Every hook receives the
// caller's path as given (use `makeAbsoluteDataPath` to resolve it).
struct ArchiveHooks {
    // Opens the entry for path when the path lies in an archive and the entry exists there; returns
    // the archive module's own non-zero stream value, or 0 (the layer then tries the disk). An entry
    // stored compressed is decoded now only when its declared size is at most maxDecodedBytes (what
    // the caller accepts); a larger one opens undecoded, with its size known and nothing to read.
    StreamValue (*openEntry)(const char* path, std::int64_t maxDecodedBytes);
    int (*close)(StreamValue entry);
    std::int64_t (*tell)(StreamValue entry);
    int (*seek)(StreamValue entry, std::int64_t offset, int origin);
    std::size_t (*read)(void* buffer, std::size_t elementSize, std::size_t count, StreamValue entry);
    int (*endTest)(StreamValue entry);
    // Find inside an archive. Returns kFindNotInArchive when the pattern lies in no archive (the layer
    // then searches the disk), -1 when it lies in an archive and nothing matches, otherwise the
    // module's find value (>= 0).
    std::intptr_t (*findFirst)(const char* pattern, DataFileInfo* out);
    int (*findNext)(std::intptr_t findValue, DataFileInfo* out);
    int (*findClose)(std::intptr_t findValue);
    // Called once on the first archive-aware open (closes archives whose use count is 0).
    void (*firstUse)();
};
constexpr std::intptr_t kFindNotInArchive = -2;

// Registers the archive module's hooks (nullptr removes them). The table is copied.
void setArchiveHooks(const ArchiveHooks* hooks);

// ---- Public operations ----------------------------------------------------------------------------

// Opens a file for reading; the file handle, or 0 when neither an archive entry nor a disk file can
// be opened or no handle is free. asyncFlag must be 0 (asynchronous reads are not offered).
int openDataFile(const char* path, int asyncFlag = 0);
// Reads up to byteCount bytes; the number of bytes read, -1 for an invalid handle.
std::int64_t readDataFile(void* buffer, std::int64_t byteCount, int handle);
// Closes a handle; 0, -1 for an invalid handle. Handle numbers are never reused.
int closeDataFile(int handle);
// Size in bytes (an archive entry's unpacked size, as its archive declares it: nothing is decoded);
// -1 when the file cannot be opened.
std::int64_t getDataFileSize(const char* path);

// Find by path or pattern; the find value, -1 when nothing matches. out may be null.
std::intptr_t findFirstDataFile(const char* pattern, DataFileInfo* out);
int findNextDataFile(std::intptr_t findValue, DataFileInfo* out);
int closeDataFileFind(std::intptr_t findValue);

enum class WholeFileRead { Done, Missing, TooLarge };
// Reads a whole file into out through the layer (out's earlier storage is reused). Missing, with out
// empty, when it cannot be opened or read whole; TooLarge, with nothing read, when it holds more than
// maxBytes (the largest file of its kind, data/file_size_limits.h). An archived file counts by the size
// its entry declares, checked before anything of it is decoded.
WholeFileRead readWholeDataFile(const char* path, std::string& out, std::int64_t maxBytes);
// The same into large blocks (platform/large_blocks.h), for a file read only to be looked at once: its
// memory goes back to the system off the thread that frees it, whatever its size.
WholeFileRead readWholeDataFile(const char* path, platform::LargeBuffer& out, std::int64_t maxBytes);
// The same for a caller that reads a disk file elsewhere (on another thread, without this layer): a
// disk file is opened, not read, and Done gives a descriptor of it in `descriptor` (the caller closes
// it; it reads from offset 0 with pread, and checks the size again, as the file may change); an
// archive entry, or any file of a stream table that is not one of the two default sets, is read into
// out (large blocks) as readWholeDataFile does, with `descriptor` -1. Missing and TooLarge as
// readWholeDataFile.
WholeFileRead openOrReadWholeDataFile(const char* path, platform::LargeBuffer& out, int& descriptor,
                                      std::int64_t maxBytes);

// ---- Settings (made once, before the first data read) ---------------------------------------------

// The archive extension without the dot; empty, or 64 or more UTF-16 units, restores "DXA". 0.
int setArchiveExtension(const char* extension);
// The key text, cut to 63 bytes; null clears it (archives then use the default key). 0.
int setArchiveKeyText(const char* keyText);
// 0 tries the archive entry first, any other value the disk file first. 0.
int setArchiveFilePriority(int priority);
// Non-zero switches archive access on. Nothing happens when the state is unchanged; a table that a
// caller filled with its own operations is left alone (only the switch changes). 0.
int enableArchiveAccess(int on);

// Read by the archive module.
const std::string& archiveExtension();  // "DXA" when none is set
const char* archiveKeyText();           // null when no key text is set
int archiveFilePriority();

// ---- Paths ----------------------------------------------------------------------------------------

// The absolute form of a path: "\" and "/" separate components, empty and "." components vanish,
// ".." removes the previous component (never above the root); a relative path is taken from the
// game folder (platform::absolutePath). The result uses "/" and has no trailing separator (except the root
// "/").
std::string makeAbsoluteDataPath(const std::string& path);

// ---- Lifecycle ------------------------------------------------------------------------------------

// Closes every open file handle (the kit's end). Handle numbers keep counting up.
void closeAllDataFiles();
// Number of file handles open now.
int openDataFileCount();
