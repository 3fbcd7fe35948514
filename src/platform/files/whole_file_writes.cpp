// Writing files whole: a replacement fills a temporary file beside the target, flushes it when asked
// and renames it over the target; a new file is written whole and then takes the first free name, never
// replacing anything (the temporaries' names, locks and sweeps are in temporary_files.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/temporary_files.h"
#include "platform/system_info.h"

namespace platform {

bool writeAll(int descriptor, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t result = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(result);
    }
    return true;
}

std::string toCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
        result += text[i];
    }
    return result;
}

bool writeTextFileCrLf(std::string_view path, std::string_view text, bool atomic) {
    std::string bytes = toCrLf(text);
    return atomic ? writeFileAtomicInGameFolder(path, bytes) : writeFileInGameFolder(path, bytes);
}

namespace {

// Copies what remains of the source to the target in pieces, so that a large file never stands whole
// in memory.
bool copyBytes(int source, int target, const std::function<bool()>& keepGoing) {
    char buffer[65536];
    for (;;) {
        if (keepGoing && !keepGoing()) {
            errno = ECANCELED;
            return false;
        }
        const ssize_t count = read(source, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) return true;
        if (!writeAll(target, std::string_view(buffer, static_cast<size_t>(count)))) return false;
    }
}

std::atomic<void (*)(AtomicWriteStep)> g_atomicWriteObserver{nullptr};
std::atomic<std::uint64_t> g_diskFlushes{0};
thread_local std::uint64_t t_diskFlushes = 0;

void reachedStep(AtomicWriteStep step) {
    if (auto observer = g_atomicWriteObserver.load(std::memory_order_relaxed)) observer(step);
}

std::atomic<int> g_failCloseWith{0};
std::atomic<int> g_failFolderFlushWith{0};

// Whether the new file's bytes were written back, told before the file takes a name. Network and FUSE
// file systems (NFS, SMB, sshfs and the like) write a file back when a descriptor of it is closed and
// tell a failure there (a full disk on the server, a lost connection), at every close. The descriptor
// is closed and a duplicate of it takes its place: the same open file, so the same lock. On local file
// systems the close waits for nothing, so the check adds no wait on the disk. False (errno set) when
// the close tells a failure.
bool writtenBack(int& file) {
    const int kept = fcntl(file, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return false;
    const int result = close(file);
    const int error = errno;
    file = kept;
    if (const int failure = g_failCloseWith.load(std::memory_order_relaxed)) {
        errno = failure;
        return false;
    }
    errno = error;
    return result == 0;
}

// Flushes the folder of a replaced file, so that the rename survives a power cut. A folder whose file
// system cannot flush folders (EINVAL) has nothing to flush. False (errno set) when the flush failed.
bool folderFlushed(int folder) {
    if (const int failure = g_failFolderFlushWith.load(std::memory_order_relaxed)) {
        errno = failure;
        return false;
    }
    return flushToDisk(folder) || errno == EINVAL;
}

}  // namespace

void failWriteBacksForTests(int atClose, int atFolderFlush) {
    g_failCloseWith.store(atClose);
    g_failFolderFlushWith.store(atFolderFlush);
}

void setAtomicWriteObserver(void (*observer)(AtomicWriteStep step)) {
    g_atomicWriteObserver.store(observer, std::memory_order_relaxed);
}

bool flushToDisk(int descriptor) {
    g_diskFlushes.fetch_add(1, std::memory_order_relaxed);
    ++t_diskFlushes;
    return fsync(descriptor) == 0;
}

std::uint64_t diskFlushes() {
    return g_diskFlushes.load(std::memory_order_relaxed);
}

std::uint64_t diskFlushesOnThisThread() {
    return t_diskFlushes;
}

namespace {

std::atomic<bool> g_forceNamedTemporaries{false};

// How a replacement reaches the disk. Flushed: the temporary file is flushed before the rename and the
// folder after it, so that even a power cut leaves the old bytes or the new ones (saves, "Game.ini").
// Unflushed: the files the game's commands write, which the game may write many times a frame: the
// rename still makes the replacement whole against a crash of the program or a full disk, but the
// game's thread never waits for the disk; after a power cut such a file may hold its old bytes, or on
// some file systems be empty.
enum class Durability { Flushed, Unflushed };

// Whether unnamed files can be given a name through /proc/self/fd: -1 not yet known, 0 no, 1 yes. The
// answer does not change while the process runs.
std::atomic<int> g_procFdUsable{-1};

bool procFdUsable() {
    int state = g_procFdUsable.load(std::memory_order_relaxed);
    if (state < 0) {
        state = access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
        g_procFdUsable.store(state, std::memory_order_relaxed);
    }
    return state == 1;
}

// The file systems (by device) that refused an unnamed file: their replacements go straight to a named
// temporary instead of asking again each time.
std::mutex g_noUnnamedLock;
std::vector<dev_t> g_noUnnamedDevices;

bool unnamedRefusedOn(dev_t device) {
    std::lock_guard<std::mutex> guard(g_noUnnamedLock);
    return std::find(g_noUnnamedDevices.begin(), g_noUnnamedDevices.end(), device) !=
           g_noUnnamedDevices.end();
}

void noteUnnamedRefusedOn(dev_t device) {
    std::lock_guard<std::mutex> guard(g_noUnnamedLock);
    if (std::find(g_noUnnamedDevices.begin(), g_noUnnamedDevices.end(), device) == g_noUnnamedDevices.end())
        g_noUnnamedDevices.push_back(device);
}

// A new temporary file in the folder for a file to be named `name` (-1 when none can be made): unnamed
// where the file system offers unnamed files, else named and locked from the start (`temporary`, its
// name).
// `folder` is what fstat told of the folder, or null.
int createTemporary(int parent, const std::string& name, const struct stat* folder, bool& unnamed,
                    std::string& temporary) {
    unnamed = false;
    temporary.clear();
    if (!g_forceNamedTemporaries.load() && procFdUsable() && !(folder && unnamedRefusedOn(folder->st_dev))) {
        const int file = openat(parent, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        unnamed = file >= 0;
        if (unnamed) return file;
        // File systems without unnamed files refuse them with one of these (kernels that do not know
        // the flag take it for O_DIRECTORY).
        if (folder && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
            noteUnnamedRefusedOn(folder->st_dev);
    }
    return createNamedTemporary(parent, name, temporary);
}

// This process's user and group, which new files get: the program never changes them.
struct ProcessIds {
    uid_t user;
    gid_t group;
};

const ProcessIds& processIds() {
    static const ProcessIds ids{geteuid(), getegid()};
    return ids;
}

// What the target's name held before the replacement: nothing, or what fstatat found there without
// following a link.
struct Existing {
    bool exists = false;
    struct stat info {};
};

Existing existingAt(int parent, const std::string& name) {
    Existing existing;
    existing.exists = fstatat(parent, name.c_str(), &existing.info, AT_SYMLINK_NOFOLLOW) == 0;
    return existing;
}

// Writes the file at the name in the open folder in place: fill writes from its start and what was
// beyond the new end is cut off. Not whole: a failure half way leaves a mix of the old and new bytes.
// A file with other hard links is never written so: its other names keep their bytes. False when the
// file cannot be opened for writing or has other links (the error given is kept) or a write fails (its
// error given back).
bool rewriteInPlace(int parent, const std::string& name, const std::function<bool(int)>& fill, int& error) {
    const int file = openat(parent, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return false;
    struct stat info;
    bool ok = fstat(file, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        ok = false;
        errno = EISDIR;
    }
    if (ok && info.st_nlink > 1) {
        close(file);
        return false;
    }
    ok = ok && fill(file);
    const off_t end = ok ? lseek(file, 0, SEEK_CUR) : -1;
    ok = ok && end >= 0 && ftruncate(file, end) == 0;
    if (!ok) error = errno;
    if (close(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok;
}

// Writes a temporary file in the open folder through fill, flushes it (when asked) and renames it over
// the name there, whose mode, owner and group are kept (the owner and group where the system lets this
// process give them; a file of another owner becomes this process's when it may not). A file with
// other hard links becomes a new file at this name: its other names keep the old bytes. A link in the
// target's place is replaced, never written through. The temporary file is unnamed until it is complete
// where the file system offers unnamed files (O_TMPFILE), so that a writer killed meanwhile leaves
// nothing behind; it has a name only between its naming and the rename that takes that name away. A
// temporary is locked from before it has a name until it is closed, so that a sweep (of this run, at
// the first write into the folder, or of another instance) tells it from one whose writer was killed
// in that moment, which the sweep removes. The temporary's bytes are known to be written back before it
// takes the name (writtenBack): a failure told at its close leaves the old file and fails the write.
// A flushed replacement whose folder's flush fails is reported as failed, the new file in place.
// With onlyFile set, a name taken by anything but a regular file this process may write (a link, a
// folder, a named pipe, a device, a read-only file) is refused (errno EISDIR or EACCES), as an open for
// writing would refuse it. An unflushed rewrite whose rename the folder refuses is written in place,
// unless inPlaceWhenRefused is false. Closes the folder.
bool replaceInFolder(int parent, const std::string& name, const Existing& existing,
                     const std::function<bool(int)>& fill, Durability durability, bool onlyFile,
                     bool inPlaceWhenRefused = true) {
    const bool flushed = durability == Durability::Flushed;
    const bool regular = existing.exists && S_ISREG(existing.info.st_mode);
    // A file of this process's user with the owner's write bit is writable: only the others are asked.
    const bool ownWritable =
        regular && existing.info.st_uid == processIds().user && (existing.info.st_mode & S_IWUSR) != 0;
    if (onlyFile && existing.exists &&
        (!regular || (!ownWritable && faccessat(parent, name.c_str(), W_OK, AT_EACCESS) != 0))) {
        close(parent);
        errno = regular ? EACCES : EISDIR;
        return false;
    }
    struct stat folder {};
    const bool folderKnown = fstat(parent, &folder) == 0;
    if (folderKnown) sweepFolderOnFirstWrite(parent, folder);
    // The owner and group a new file in the folder gets; the old file's are given back when they differ.
    const gid_t newGroup =
        folderKnown && (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : processIds().group;
    const bool sameOwner = folderKnown && regular && existing.info.st_uid == processIds().user &&
                           existing.info.st_gid == newGroup;
    const mode_t mode = regular ? existing.info.st_mode & 07777 : 0644;
    std::string temporary;
    bool unnamed = false;
    int target = createTemporary(parent, name, folderKnown ? &folder : nullptr, unnamed, temporary);
    // A named temporary comes locked.
    bool ok = target >= 0 && (!unnamed || lockTemporary(target));
    if (target >= 0) reachedStep(AtomicWriteStep::TemporaryCreated);
    // The owner first: a change of owner clears the set-user and set-group bits that the mode then
    // gives back. A refusal (a file of another user, when this process may not give files away) leaves
    // the file this process's, as any file it makes.
    if (ok && regular && !sameOwner) (void)fchown(target, existing.info.st_uid, existing.info.st_gid);
    ok = ok && fchmod(target, mode) == 0 && fill(target);
    if (ok) reachedStep(AtomicWriteStep::TemporaryFilled);
    if (flushed) {
        ok = ok && flushToDisk(target);
        if (ok) reachedStep(AtomicWriteStep::TemporarySynced);
    }
    ok = ok && writtenBack(target);
    if (ok && unnamed) {
        ok = nameTemporary(target, parent, name, temporary);
        if (ok) reachedStep(AtomicWriteStep::TemporaryNamed);
    }
    const bool named = !temporary.empty() && (!unnamed || ok);
    bool renameRefused = false;
    if (ok) {
        ok = renameat(parent, temporary.c_str(), parent, name.c_str()) == 0;
        renameRefused = !ok && (errno == EPERM || errno == EACCES);
    }
    if (ok) reachedStep(AtomicWriteStep::Renamed);
    int saved = errno;
    // A named temporary's lock is held until its name is gone.
    if (!ok && named) unlinkat(parent, temporary.c_str(), 0);
    if (target >= 0 && close(target) != 0 && !ok) saved = errno;
    if (ok && flushed && !folderFlushed(parent)) {
        ok = false;
        saved = errno;
    }
    // A folder that lets this process make files but not replace this one (a folder open to all with
    // the sticky bit, holding another user's file): a command write goes into the file itself where the
    // file may be written, as a plain write would, instead of being lost. Saves and settings, which must
    // be whole, are not written in place.
    if (renameRefused && regular && !flushed && inPlaceWhenRefused)
        ok = rewriteInPlace(parent, name, fill, saved);
    close(parent);
    errno = saved;
    return ok;
}

// The same for a path below the game folder: its folder is opened through the confined open.
bool replaceAtomicallyInGameFolder(std::string_view path, const std::function<bool(int)>& fill,
                                   Durability durability, bool onlyFile = false,
                                   bool inPlaceWhenRefused = true) {
    std::string name;
    // Read access, not a path only, where the folder is flushed after the rename.
    const int parent =
        openParentInGameFolder(path, durability == Durability::Flushed ? O_RDONLY : O_PATH, name);
    if (parent < 0) return false;
    return replaceInFolder(parent, name, existingAt(parent, name), fill, durability, onlyFile,
                           inPlaceWhenRefused);
}

}  // namespace

bool writeFileAtomicInGameFolder(std::string_view path, std::string_view bytes) {
    return replaceAtomicallyInGameFolder(
        path, [&](int target) { return writeAll(target, bytes); }, Durability::Flushed);
}

namespace {

// Replaces the file at the path below the game folder with what fill writes (see writeFileInGameFolder);
// where the folder refuses the rename, the file is written in place only when inPlaceWhenRefused is set.
bool rewriteInGameFolder(std::string_view path, const std::function<bool(int)>& fill,
                         bool inPlaceWhenRefused = true) {
    // The usual case, a file rewritten under the name it has: its folder opened as written and the
    // name looked at there, with no lookup in another letter case.
    std::string name;
    int parent = openParentAsWrittenInGameFolder(path, O_PATH, name);
    bool linkAtName = false;
    if (parent >= 0) {
        const Existing existing = existingAt(parent, name);
        if (existing.exists && !S_ISLNK(existing.info.st_mode))
            return replaceInFolder(parent, name, existing, fill, Durability::Unflushed, true,
                                   inPlaceWhenRefused);
        linkAtName = existing.exists;
        close(parent);
    }
    // A new file, or a name in another letter case: the path looked up as game paths are. When the name
    // holds a file or nothing, in a folder the confined open reaches, what the open and the look at
    // the name found is used as it is. (A path ending in a separator is left to the check below.)
    const bool endsInSeparator = !path.empty() && (path.back() == '/' || path.back() == '\\');
    parent = endsInSeparator || linkAtName ? -1 : openParentInGameFolder(path, O_PATH, name);
    if (parent >= 0) {
        const Existing existing = existingAt(parent, name);
        if (!existing.exists || !S_ISLNK(existing.info.st_mode))
            return replaceInFolder(parent, name, existing, fill, Durability::Unflushed, true,
                                   inPlaceWhenRefused);
        close(parent);
    }
    // A link at the name (or a path ending in a separator): the place the path names once links inside
    // the game folder are followed. The file a link leads to is the one replaced, and the links stay.
    std::string relative;
    if (!realPathInGameFolder(path, relative)) return false;
    return replaceAtomicallyInGameFolder(relative, fill, Durability::Unflushed, true, inPlaceWhenRefused);
}

// Adds the bytes at the end of the file (open for appending, its size `size` when last looked at) and
// closes it, keeping the first error's errno. Whole or not at all as far as this call alone can tell:
// other programs may append to the same file meanwhile (another instance of the game, a tool writing
// into the log), and their bytes are never taken back. A report that would pass the file-size limit is
// not begun, as the kernel would cut it short there. A write that falls short (a full disk, the limit
// reached because another writer grew the file), or whose write-back a network file system reports
// failed at the close, is taken back only when this call wrote something, all in one piece, and the
// file still ends where its last write left it; then the file is cut back to where that piece began.
// Otherwise what was written stays, and partLeft says so. (No system call cuts a file only if it still
// ends at a given place: a writer that appends in the moment between the look at the end and the cut
// is the one case left, and a report that would pass the limit is not begun, so under a file-size
// limit that moment hardly ever comes.)
bool appendWholeAndClose(int descriptor, off_t size, std::string_view bytes, bool& partLeft) {
    partLeft = false;
    const std::int64_t limit = fileSizeLimit();
    if (limit >= 0 && static_cast<std::int64_t>(size) + static_cast<std::int64_t>(bytes.size()) > limit) {
        close(descriptor);
        errno = EFBIG;
        return false;
    }
    // Where this call's bytes begin and end in the file, and whether they stand in one piece: with
    // O_APPEND each write goes to the file's end at that moment, after whatever another writer added.
    off_t first = -1;
    off_t last = -1;
    bool onePiece = true;
    bool ok = true;
    size_t written = 0;
    reachedStep(AtomicWriteStep::AppendBegun);
    while (ok && written < bytes.size()) {
        const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            ok = errno == EINTR;
            continue;
        }
        if (count == 0) {
            // A file that takes nothing more without saying why: as full as a full disk.
            errno = ENOSPC;
            ok = false;
            continue;
        }
        const off_t end = lseek(descriptor, 0, SEEK_CUR);
        // Where the bytes went is not known, or they came after another writer's: none of them is
        // taken back.
        if (end < 0 || (first >= 0 && end - count != last)) onePiece = false;
        if (first < 0) first = end - count;
        last = end;
        written += static_cast<size_t>(count);
        reachedStep(AtomicWriteStep::AppendWritten);
    }
    ok = ok && writtenBack(descriptor);
    int error = errno;
    if (!ok && written > 0) {
        struct stat now;
        const bool stillOurs = onePiece && first >= 0 && fstat(descriptor, &now) == 0 && now.st_size == last;
        int cut = -1;
        if (stillOurs) {
            while ((cut = ftruncate(descriptor, first)) != 0 && errno == EINTR) {
            }
        }
        partLeft = cut != 0;
    }
    if (close(descriptor) != 0 && ok) {
        ok = false;
        error = errno;
    }
    errno = error;
    return ok;
}

}  // namespace

bool writeFileInGameFolder(std::string_view path, std::string_view bytes) {
    return rewriteInGameFolder(path, [&](int target) { return writeAll(target, bytes); });
}

bool appendFileInGameFolder(std::string_view path, std::string_view bytes, std::string_view earlier,
                            bool* partLeft) {
    if (partLeft) *partLeft = false;
    const int file = openWritableFileInGameFolder(path, O_APPEND);
    if (file < 0) return false;
    struct stat info;
    if (fstat(file, &info) != 0) {
        const int saved = errno;
        close(file);
        errno = saved;
        return false;
    }
    if (info.st_nlink == 1) {
        bool left = false;
        const bool ok = appendWholeAndClose(file, info.st_size, bytes, left);
        if (partLeft) *partLeft = left;
        return ok;
    }
    close(file);
    // A file with other hard links (another program's file linked at this name, or the file linked from
    // elsewhere), or one whose name went meanwhile: a new file takes the name, holding what the caller
    // wrote before and then the new bytes. Nothing of the shared file is read or copied, whatever its
    // size, and it is never written: where the folder refuses the rename, nothing is written at all.
    return rewriteInGameFolder(
        path, [&](int target) { return writeAll(target, earlier) && writeAll(target, bytes); }, false);
}

bool copyFileInGameFolder(std::string_view from, std::string_view to,
                          const std::function<bool()>& keepGoing) {
    const int source = openRegularFileInGameFolder(from);
    if (source < 0) return false;
    const bool ok = replaceAtomicallyInGameFolder(
        to,
        [source, &keepGoing](int target) {
            return lseek(source, 0, SEEK_SET) == 0 && copyBytes(source, target, keepGoing);
        },
        Durability::Unflushed);
    const int saved = errno;
    close(source);
    errno = saved;
    return ok;
}

bool emptyFileInGameFolder(std::string_view path) {
    return replaceAtomicallyInGameFolder(
        path, [](int) { return true; }, Durability::Unflushed, false, false);
}

bool writeNewFileInGameFolder(std::string_view folder, const std::function<std::string(int attempt)>& nameFor,
                              std::string_view bytes, std::string& written) {
    written.clear();
    const std::string first = nameFor(0);
    const int parent =
        openInGameFolder(folder.empty() ? std::string_view(".") : folder, O_PATH | O_DIRECTORY);
    if (parent < 0) return false;
    struct stat folderInfo {};
    const bool folderKnown = fstat(parent, &folderInfo) == 0;
    if (folderKnown) sweepFolderOnFirstWrite(parent, folderInfo);
    bool unnamed = false;
    std::string temporary;
    int file = createTemporary(parent, first, folderKnown ? &folderInfo : nullptr, unnamed, temporary);
    // An unnamed file takes its final name at once, so it needs no lock; a named one comes locked.
    bool ok = file >= 0;
    if (file >= 0) reachedStep(AtomicWriteStep::TemporaryCreated);
    ok = ok && fchmod(file, 0644) == 0 && writeAll(file, bytes);
    if (ok) reachedStep(AtomicWriteStep::TemporaryFilled);
    ok = ok && writtenBack(file);
    // The complete file takes a name only where no entry stands, in one step: a name that another
    // writer takes meanwhile stays theirs, and the next is tried. A named temporary is renamed
    // without replacing. (The folder's kept names see the new name as they see any change made from
    // outside.)
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    const std::string prefix = folder.empty() ? std::string() : normalizeSeparators(folder) + "/";
    bool placed = false;
    for (int attempt = 0; ok && !placed; ++attempt) {
        const std::string name = attempt == 0 ? first : nameFor(attempt);
        if (name.empty()) {
            errno = EEXIST;
            ok = false;
        } else if (unnamed) {
            placed = linkat(AT_FDCWD, self.c_str(), parent, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
            ok = placed || errno == EEXIST;
        } else {
            const RenameResult result = renameNoReplace(prefix + temporary, prefix + name);
            placed = result == RenameResult::Done;
            ok = result != RenameResult::Failed;
        }
        if (placed) written = name;
    }
    int saved = errno;
    if (placed) reachedStep(AtomicWriteStep::Renamed);
    if (!placed && !temporary.empty()) unlinkat(parent, temporary.c_str(), 0);
    if (file >= 0 && close(file) != 0 && !placed) saved = errno;
    close(parent);
    errno = saved;
    return placed;
}

void useNamedTemporaryFilesForTests(bool on) {
    g_forceNamedTemporaries.store(on);
}

}  // namespace platform
