#pragma once
// Files on disk. Paths may use "\" or "/" as separators. A relative path is relative to the game
// folder, never to the process's current folder, which the program never makes the game folder (so that
// nothing a library or the dynamic loader looks up by a relative name finds the game's files), and
// every path below it is looked up from the game folder's descriptor, so that only its part below
// the game folder counts against the system's limit on a path's length: a game folder whose own path
// comes near that limit plays. Before a game folder is set, a relative path names nothing.
// The calls before the section "Files that game data names" take paths anywhere: they are for the
// system's own files and the paths the player gives, never for a name from game data. A path below the
// game folder (a relative one, or an absolute one that starts with the game folder's path) is still
// taken through the confined walk, as a name from game data is: a link there that leads out of the game
// folder is not followed, and nothing it leads to is opened, listed or looked at. Only an absolute path
// elsewhere is taken as the system finds it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The current folder however long its path (no "/" added); empty when it cannot be told (it was
// removed, or a folder above it cannot be read).
std::string currentFolder();

// The game folder: absolute, ending in "/"; empty until a game folder is set. The string stays valid
// and unchanged for the run, whatever the game folder becomes later.
const std::string& gameFolder();
// The game folder's path as a folder is named in messages and to the game: without its last "/" ("/"
// itself stays "/"); empty until a game folder is set.
std::string gameFolderName();
// Makes the folder the game folder, at start-up (tests switch between folders); false (and nothing
// changed, errno set) when it cannot be opened or searched: ENOENT or ENOTDIR only when no folder
// stands at the path; ENAMETOOLONG for a folder whose path (with its last "/") is longer than the
// system takes in one call (4,095 bytes). Its path is the system's and is taken as it stands: a "\" in
// it is part of a name, and a relative one is the current folder's (the command line's game folder;
// "." is the current folder itself). The path is looked up once: the descriptor that lookup opened is
// kept as the game folder's place, so a folder put at the path meanwhile is never listed or kept. The
// game folder's path (gameFolder) is the kernel's name of the folder opened, told after it was opened
// and without entering it: text only, every path that starts with it is looked up from the place. The
// current folder is left as it is. The game folder once more (the same device and inode) changes
// nothing: its place, which other threads use, is kept as it is. Another folder becomes the game
// folder with a place of its own (made once for each folder); a place once made stays open for the run.
bool setGameFolder(std::string_view folder);
// Makes "/" the process's current folder, as the program does once its game folder is kept: a library,
// the dynamic loader or a program that looks a name up through a relative or empty entry of a search
// path (PATH, LD_LIBRARY_PATH, ...) then never finds the game's files. False when it could not.
bool leaveCurrentFolder();

// The restart hands the game folder to the program started again as an inherited descriptor, named on
// its command line by an argument of the program's own (in place of the game folder's path) that also
// tells the game folder's path as this run knew it, for messages only. The argument for the
// descriptor and the path.
std::string gameFolderHandOverArgument(int descriptor, std::string_view path);
// Whether the argument has the form of one that gameFolderHandOverArgument makes.
bool isGameFolderHandOverArgument(std::string_view argument);
enum class HandOver {
    Kept,        // the folder handed over is the game folder
    NotOne,      // the argument is no hand-over argument
    NotAFolder,  // the descriptor it names is no open folder
    Unusable     // the folder cannot be told or searched (it was removed, say; errno set)
};
// Makes the folder that the argument hands over the game folder, through its descriptor alone (never
// its path), which is then closed at any later exec. `path` receives the path the argument tells (for
// messages), whatever the result but NotOne.
HandOver setGameFolderHandedOver(std::string_view argument, std::string& path);

// The path with every "\" turned into "/", but for the game folder's own path where the path starts
// with it (a "\" there is part of a folder's name).
std::string normalizeSeparators(std::string_view path);

// The rule for paths that come from game data: refused when absolute (starting with a separator, or a
// drive such as "C:") or holding "..".
bool isSafeRelativePath(std::string_view path);

// The path as it exists on disk: separators normalised, and each component that does not exist under
// its exact name replaced by an entry of the same name in another letter case (letters of every script,
// as name_folding.h folds them; the first in byte order when several match). Components that do not
// exist in any case are kept as given, so the result also names a file about to be created.
std::string resolvePath(std::string_view path);

bool fileExists(std::string_view path);       // a regular file (after resolvePath)
bool directoryExists(std::string_view path);  // a folder (after resolvePath)
// The file exists and this process may write to it (its permissions allow it); nothing is opened.
bool isWritableFile(std::string_view path);

// Creates one folder; an existing folder is no error.
bool makeDirectory(std::string_view path);
// Creates the folder and every missing parent.
bool makeDirectories(std::string_view path);
bool removeFile(std::string_view path);
bool removeEmptyDirectory(std::string_view path);

bool readFile(std::string_view path, std::string& bytes);
// The steps of an atomic replacement (writeFileAtomicInGameFolder, copyFileInGameFolder). An observer
// (none by default) is called after each; a crash test kills the writing process there and checks what
// the crash left on disk. The temporary file has no name until it is complete (TemporaryNamed comes
// right before the rename) where the file system offers unnamed files; elsewhere it is named from the
// start and TemporaryNamed is not told. TemporarySynced is told only by the replacements that flush
// (writeFileAtomicInGameFolder). An append to a file with no other links (appendFileInGameFolder)
// tells AppendBegun once, before its first write, and AppendWritten after each write that added bytes,
// where a test lets another writer append to the same file.
enum class AtomicWriteStep {
    TemporaryCreated,
    TemporaryFilled,
    TemporarySynced,
    TemporaryNamed,
    Renamed,
    AppendBegun,
    AppendWritten
};
void setAtomicWriteObserver(void (*observer)(AtomicWriteStep step));

// Writes the bytes as the file `name` (one name, no folder) into a folder of this user's own, made once
// for the run with a name chosen at random (mode 0700, below $XDG_RUNTIME_DIR where only the user and
// the system may change the folders on its way, else below $TMPDIR or /tmp; never in the game folder
// or below it), in place of the copy of that name written before, and gives the copy's path; "" when it
// could not be written. For handing a file to another program: no other user and no game command can
// put anything at that path, so the program reads these bytes whatever happens to the file they came
// from. Not a game file; it stays after the run.
std::string writePrivateCopy(std::string_view name, std::string_view bytes);

// Every line feed not already preceded by a carriage return becomes CR LF.
std::string toCrLf(std::string_view text);
// Writes a text file below the game folder with CR LF line ends, through links inside the folder
// (writeFileInGameFolder) or replacing a link at the name (writeFileAtomicInGameFolder, atomic set).
bool writeTextFileCrLf(std::string_view path, std::string_view text, bool atomic);

struct DirectoryEntry {
    std::string name;
    // A folder, or a symbolic link to one (below the game folder, a link that leads out of it is neither
    // a folder nor a regular file: nothing behind it is looked at).
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool isRegularFile = false;  // a regular file, or a symbolic link to one
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;  // modification time, seconds since 1970
};
// Tells which names of a folder a walk is after.
using NameFilter = std::function<bool(std::string_view name)>;
// The entries of a folder without "." and "..", sorted by name (byte order), so the result is the same
// on every machine. False (and no entries) when the folder cannot be read, also when reading it fails
// part-way: a listing is whole or none. With a filter only the names it accepts are
// listed, and only they are looked at: a walk after a few names in a big folder makes a stat for each
// of those, none for the others (the kind the folder itself tells saves a second one for links).
bool listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries,
                   const NameFilter& wanted = {});
// How many entries the folder walks (listings, the sweeps of files left behind) have looked at one by
// one, with a stat or an open each; tests count them.
std::uint64_t folderEntriesExamined();

// The path made absolute, with "\" turned into "/", "." and empty components dropped and ".." taken
// lexically (never above "/"). A relative path is made absolute with the game folder's path as it was
// kept (gameFolder), never told again: a game folder renamed or moved during play keeps its path, and
// every path below it is still looked up from its place. Before a game folder is set a relative path
// stays relative (its "." and ".." taken as above), naming nothing.
std::string absolutePath(std::string_view path);

// Case-insensitive comparison of two paths' texts (as name_folding.h folds them), with "\" and "/"
// counted equal.
bool samePathIgnoringCase(std::string_view a, std::string_view b);

// How many times a folder has been listed to look a name up in another letter case (resolvePath and
// the game folder's calls keep each folder's names; tests count the listings).
std::uint64_t folderListingsForLookups();
// How many times a file or folder has been flushed to the disk (fsync) by the calls below (tests count
// them: the game's command writes flush nothing).
std::uint64_t diskFlushes();
// The same for the flushes made by the calling thread alone (a harness that counts the work of the
// game's thread, whatever other threads write meanwhile).
std::uint64_t diskFlushesOnThisThread();
// How many times the real path of a place has been resolved, each of its links followed, for the calls
// below (tests count them: where the kernel confines the walk, rewriting a file that is not a link
// resolves none).
std::uint64_t realPathResolutions();

// ---- Files that game data names -------------------------------------------------------------------
//
// Every file opened because game data named it (data files, images, sounds, movies, text and CSV
// files, ".common" imports, saves, download targets, archives) is opened through these calls, so that
// no such file lies outside the game folder, symbolic links included; links that stay inside keep
// working. A relative path is taken from the game folder (each component looked up case-insensitively
// as resolvePath does); an absolute path must name a place inside the game folder as written. The walk
// is made by openat2 with RESOLVE_BENEATH where the kernel offers it; where it does not (an old
// kernel, or a sandbox that filters the call with ENOSYS or EPERM), where it refuses a link with an
// absolute target (which may stay inside), and where it gives up (EAGAIN: a rename or a mount
// elsewhere on the machine came while it walked a ".."), a walk of one component at a time from the
// game folder's descriptor opens each folder on the way from the one before, so that a path gives the
// same file on every kernel: a link whose target (absolute or relative) stays inside the game folder is
// followed, one leading out is refused. An absolute target is judged by the place it reaches, not by
// its spelling: one that names the game folder through a linked folder above it stays inside.
// On failure errno is set; EXDEV means that the path leads outside the game folder.

// Opens the path below the game folder with open(2) flags (O_CLOEXEC is added); a descriptor or -1.
int openInGameFolder(std::string_view path, int flags, unsigned mode = 0666);
// Opens a regular file below the game folder for reading, without blocking: a named pipe, a device or
// a folder never holds the caller and gives -1 (errno EINVAL); a path that leads outside gives -1
// (errno EXDEV). A descriptor.
int openRegularFileInGameFolder(std::string_view path);
// The same for a file anywhere (the system's own files); extraFlags are added to the open (O_NOFOLLOW).
int openRegularFile(std::string_view path, int extraFlags = 0);
// True when the path exists and lies inside the game folder after links are followed.
bool existsInGameFolder(std::string_view path);
// The path relative to the game folder of the place that path names once symbolic links are followed
// (a missing last part is kept as named, so a file about to be created has one too); false when that
// place is outside the game folder or its folder does not exist. "" stands for the game folder.
bool realPathInGameFolder(std::string_view path, std::string& relative);
// True when the deepest part of the path that exists lies inside the game folder once links are
// followed (and the rest takes no parent step): a lookup of the path, in archives too, stays inside.
// Nothing is opened to tell.
bool pathStaysInGameFolder(std::string_view path);
// The path made absolute below the game folder, components found in another letter case only in
// folders inside it (nothing outside is listed); "" for an absolute path outside the game folder.
std::string resolvePathInGameFolder(std::string_view path);
// The whole file; false when it cannot be read, lies outside, or is larger than maxBytes (errno EFBIG,
// told before anything is read).
bool readFileInGameFolder(std::string_view path, std::string& bytes, std::uint64_t maxBytes = UINT64_MAX);
// Every file the program writes, whoever chose its name, is opened through this call (but for the copies
// of writePrivateCopy, which lie outside the game folder): a regular file
// below the game folder opened for writing (O_WRONLY | O_CREAT | O_NONBLOCK and the extra flags, such as
// O_APPEND or O_NOFOLLOW; never O_TRUNC, which would act before the file is known to be regular). A
// named pipe, a device or a folder at the name never holds the caller and gives -1 (errno EISDIR); a
// path that leads outside gives -1 (errno EXDEV). A descriptor, the file's bytes untouched.
int openWritableFileInGameFolder(std::string_view path, int extraFlags = 0, unsigned mode = 0666);
// Replaces the file's bytes (creating it when missing), as the game's commands write their files: the
// bytes go to a temporary file that is renamed over the file once complete (as writeFileAtomicInGameFolder
// does), so a full disk or a file-size limit leaves the old file whole and no partial new one; nothing is
// flushed to the disk, so the caller never waits for it (after a power cut the file may hold its old
// bytes, or on some file systems be empty). The owner, group and mode are kept. Links
// inside the game folder are followed, so the file they lead to is replaced and the links stay; a link
// out of it is refused (errno EXDEV), and so is a name taken by a folder, a named pipe or a device
// (EISDIR) or a file this process may not write (EACCES). Its folder must exist. Where the folder
// refuses the rename over the file while the file itself may be written (another user's file in a
// folder open to all with the sticky bit), the file is written in place instead: not whole, a failure
// half way leaves old and new bytes mixed.
bool writeFileInGameFolder(std::string_view path, std::string_view bytes);
// Adds the bytes at the end of a file of the caller's own (a log), creating it when it is missing; its
// folder must exist. Other programs may append to the same file meanwhile, and what they add is never
// taken back. The bytes go in whole or not at all where this call alone can tell: bytes that would pass
// the file-size limit are not begun (EFBIG); a write that falls short (a full disk, the limit reached
// because another writer grew the file) is taken back when the bytes this call wrote stand in one piece
// at the file's end, the file cut back to where they began, and the call fails. When another writer's
// bytes came in between or after them, they stay: the call fails and sets *partLeft (when given), so
// that the caller can say in its next bytes that these were cut short. `earlier` is what the caller
// wrote to the file before, which it keeps: a file with other hard links is never written, it is
// replaced by a new file at its name (as writeFileInGameFolder makes one) holding `earlier` and then
// the bytes, and nothing of the shared file, so that its other names keep their bytes and none of them
// are copied; where the folder refuses that rename (another user's file in a folder open to all with
// the sticky bit), nothing is written.
bool appendFileInGameFolder(std::string_view path, std::string_view bytes, std::string_view earlier,
                            bool* partLeft = nullptr);
// Creates one folder below the game folder (not its parents); an existing folder is no error.
bool makeDirectoryInGameFolder(std::string_view path);
// Removes a file (or a link itself) below the game folder; a link on the way out of it is not followed.
bool removeFileInGameFolder(std::string_view path);
// Removes an empty folder below the game folder (not a link to one).
bool removeEmptyDirectoryInGameFolder(std::string_view path);
enum class RenameResult { Done, TargetExists, Failed };
// Renames a file or folder below the game folder without ever replacing an existing target. Both
// folders are opened through the confined open and the rename made on them: no link on the way leads
// it out of the game folder, and a link at the name is renamed itself.
RenameResult renameNoReplace(std::string_view from, std::string_view to);
// Creates the folder and every missing parent, each below the game folder; an existing folder is no
// error.
bool makeDirectoriesInGameFolder(std::string_view path);
// The folder's entries as listDirectory gives them.
bool listDirectoryInGameFolder(std::string_view path, std::vector<DirectoryEntry>& entries,
                               const NameFilter& wanted = {});
// True when the folder below the game folder can be opened and read (one entry is read, none looked at).
bool canReadDirectoryInGameFolder(std::string_view path);
// Writes a temporary file beside the target, flushes it to disk and renames it over the target (whose
// mode, owner and group are kept), so the target holds either the old or the new bytes, never a mix,
// even after a power cut; the steps are told to
// the observer. The target's folder must exist. A link in the target's place is replaced, never written
// through. The temporary file is unnamed until it is complete where the file system allows. Once named
// ("<name>.tmp-<digits>", the name shortened and marked with its hash where that would pass 255 bytes,
// so that every name a folder takes can be written; the last digits a check that tells the
// program's temporaries from other files) it is locked until it is renamed, so that a sweep tells it
// from one left by a writer that was killed. Every replacement below (and every new file) is closed
// once before it takes its name, where network and FUSE file systems tell a failure to write its bytes
// back: such a failure leaves the old file and fails the write. A failed flush of the folder after the
// rename fails the write too (the new file then stands at the name, but may not survive a power cut).
bool writeFileAtomicInGameFolder(std::string_view path, std::string_view bytes);
// Copies a file over another, both inside the game folder; the target is replaced atomically, without a
// flush to the disk, or written in place where the rename is refused (as writeFileInGameFolder).
// keepGoing, when given, is asked before each piece of the copy: false drops the copy (errno
// ECANCELED), and the target stays as it was.
bool copyFileInGameFolder(std::string_view from, std::string_view to,
                          const std::function<bool()>& keepGoing = nullptr);
// Puts a new empty file at the name, in place of what stands there (a file, a link, a named pipe or a
// device; a folder stays and fails the call), without writing into the old file: its other hard links
// keep its bytes, and a link's target stays as it is. The mode, owner and group of a file there are
// kept. Nothing is flushed to the disk, and nothing is written in place where the folder refuses the
// rename. Its folder must exist.
bool emptyFileInGameFolder(std::string_view path);
// Writes a new file below the game folder, never in place of anything: under the first of the names
// nameFor(0), nameFor(1), ... (in the folder, "" for the game folder) at which no entry stands; nameFor
// gives "" when there is no more to try. The file is written whole first (unnamed where the file system
// allows, else under a temporary name) and then takes the name in one step that fails where an entry
// stands, so a name another writer takes meanwhile is passed over, and nothing is ever replaced or
// written through (a link, a named pipe or a device at a name takes it as any file does). Nothing is
// flushed to the disk. `written` receives the name used. False when the file could not be written, or
// (errno EEXIST) when every name was taken.
bool writeNewFileInGameFolder(std::string_view folder, const std::function<std::string(int attempt)>& nameFor,
                              std::string_view bytes, std::string& written);
// Removes what killed writers left in the folder below the game folder: the regular files whose names
// carry the program's check that no live writer holds locked (the temporaries of replacements, and the
// marks of download temporaries together with the temporary a mark names, where that is the same
// file). Nothing else is taken, whatever its name. The folder counts as swept in
// this run (see startTemporarySweeps). The number of names removed.
int removeStaleTemporaryFilesInGameFolder(std::string_view folder);
// Begins a run's sweeps: every folder is swept again the first time the run writes into it. That
// sweep removes the temporary files (carrying the program's check) that killed writers left there,
// off the writing thread, so that no write waits on a listing of its folder.
void startTemporarySweeps();
// Tests wait until no sweep started by a write is waiting or running (release held sweeps first).
void waitForTemporarySweepsForTests();
// Tests hold the sweeps that writes start (true): each folder waits, noted as swept, until they are
// released (false), so that a sweep runs at a point of the test's choosing instead of racing the
// write that started it.
void holdTemporarySweepsForTests(bool hold);
// Tests make atomic replacements use named temporary files from the start (true), as on a file system
// without unnamed files, or unnamed ones again where possible (false).
void useNamedTemporaryFilesForTests(bool on);
// Tests have the sweeps refused an exclusive lock on a file opened only for reading (true), as NFS
// refuses it, or granted it again (false).
void refuseReadOnlyLocksForTests(bool on);
// Tests have the close that tells whether a new file's bytes were written back (see
// writeFileAtomicInGameFolder) fail with the error, and the flush of a replaced file's folder fail with
// its own (0: no longer).
void failWriteBacksForTests(int atClose, int atFolderFlush);
// Tests choose the component walk that stands in for openat2 (true), or the kernel's walk again (false).
void useRealPathContainmentForTests(bool on);
// Tests make the kernel's confined walk answer with the error (EAGAIN, as when a rename elsewhere on the
// machine came while it walked a "..") instead of walking; 0 gives the walk back.
void failKernelWalksForTests(int error);
// Tests are told when setGameFolder has opened a new folder, before its place is kept (null: no
// longer), so that they can put another folder at its path at that moment.
void setGameFolderOpenedObserverForTests(void (*observer)());
// Tests leave the process without a game folder, as it starts (the places made stay open).
void forgetGameFolderForTests();
// Tests are told the path relative to the game folder that a lookup (openInGameFolder) has just found,
// before it is opened (null: no longer), so that they can exchange the folders on the way at that
// moment.
void setLookupObserverForTests(void (*observer)(const std::string& relative));
// Tests are told each name that the component walk is about to open from the folder it has reached
// (null: no longer), so that they can change the folders on the way at that moment.
void setFolderWalkObserverForTests(void (*observer)(const std::string& name));

}  // namespace platform
