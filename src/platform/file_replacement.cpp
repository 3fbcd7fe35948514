// Replacing files whole: a temporary file beside the target, filled, flushed when asked and renamed
// over it, and the removal of what writers killed on the way left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/name_folding.h"

namespace platform {

namespace {

// Copies what remains of the source to the target in pieces, so that a large file never stands whole
// in memory.
bool copyBytes(int source, int target) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(source, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) return true;
        if (!writeAll(target, std::string_view(buffer, static_cast<size_t>(count)))) return false;
    }
}

std::atomic<void (*)(AtomicWriteStep)> g_atomicWriteObserver{nullptr};
std::atomic<std::uint64_t> g_diskFlushes{0};

void reachedStep(AtomicWriteStep step) {
    if (auto observer = g_atomicWriteObserver.load(std::memory_order_relaxed)) observer(step);
}

}  // namespace

void setAtomicWriteObserver(void (*observer)(AtomicWriteStep step)) {
    g_atomicWriteObserver.store(observer, std::memory_order_relaxed);
}

bool flushToDisk(int descriptor) {
    g_diskFlushes.fetch_add(1, std::memory_order_relaxed);
    return fsync(descriptor) == 0;
}

std::uint64_t diskFlushes() {
    return g_diskFlushes.load(std::memory_order_relaxed);
}

namespace {

std::atomic<bool> g_forceNamedTemporaries{false};

constexpr std::string_view kTemporaryMark = ".tmp-";
// The longest name a folder entry may have on the usual file systems, in bytes.
constexpr size_t kLongestName = 255;
// The mark and the digits of a 32-bit number.
constexpr size_t kLongestTemporarySuffix = kTemporaryMark.size() + 10;

// What a temporary name of the target starts with: the target's name when the temporary's name fits
// beside it, else the name's first bytes (whole UTF-8 characters), "~" and a hash of the whole name
// (FNV-1a, in 16 hexadecimal digits), so that a temporary of every name the folder allows fits too
// and still tells whose it is.
std::string temporaryStem(std::string_view target) {
    if (target.size() + kLongestTemporarySuffix <= kLongestName) return std::string(target);
    const std::uint64_t hash = nameHash(target);
    constexpr char kDigits[] = "0123456789abcdef";
    std::string mark = "~";
    for (int shift = 60; shift >= 0; shift -= 4) mark += kDigits[(hash >> shift) & 0xF];
    size_t kept = kLongestName - kLongestTemporarySuffix - mark.size();
    while (kept > 0 && (static_cast<unsigned char>(target[kept]) & 0xC0) == 0x80) --kept;
    return std::string(target.substr(0, kept)) + mark;
}

// A name that a replacement gives its temporary file: the target's stem, ".tmp-" and digits.
bool isTemporaryFileName(std::string_view name, std::string_view target) {
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    if (!target.empty() && name.substr(0, mark) != temporaryStem(target)) return false;
    const std::string_view digits = name.substr(mark + kTemporaryMark.size());
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number for a temporary file's name. Each thread draws from its own generator, seeded once from the
// system's random source: asking that source for every name cost more than the rest of a small write.
std::uint32_t temporaryNumber() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint32_t>(generator());
}

// Gives the unnamed file the first free temporary name beside the target. The file is linked through
// its /proc entry, which needs no privilege (a link by the descriptor itself does).
bool nameTemporary(int file, int parent, const std::string& name, std::string& temporary) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = temporaryStem(name) + std::string(kTemporaryMark) + std::to_string(temporaryNumber());
        if (linkat(AT_FDCWD, self.c_str(), parent, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// A new temporary file beside the target, named from the start (file systems without unnamed files).
int createNamedTemporary(int parent, const std::string& name, std::string& temporary) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = temporaryStem(name) + std::string(kTemporaryMark) + std::to_string(temporaryNumber());
        const int file =
            openat(parent, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) return file;
        if (errno != EEXIST) break;
    }
    // No name of ours: the caller must not remove the one tried last.
    temporary.clear();
    return -1;
}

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
// where the file system offers unnamed files, else named from the start (`temporary`, its name).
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
// False when the file cannot be opened for writing (the error given is kept) or a write fails (its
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
// nothing behind; a named one is locked while it is written, so that the start-up sweep tells it from
// one whose writer was killed. An unnamed one has a name only between its naming and the rename that
// takes that name away: it is locked all the same where it is flushed (saves and "Game.ini", whose
// folders the sweep clears, so that another instance starting in that moment leaves it alone), and
// not for the game's command writes, whose folders no sweep clears.
// With onlyFile set, a name taken by anything but a regular file this process may write (a link, a
// folder, a named pipe, a device, a read-only file) is refused (errno EISDIR or EACCES), as an open for
// writing would refuse it. An unflushed rewrite whose rename the folder refuses is written in place.
// Closes the folder.
bool replaceInFolder(int parent, const std::string& name, const Existing& existing,
                     const std::function<bool(int)>& fill, Durability durability, bool onlyFile) {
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
    // The owner and group a new file in the folder gets; the old file's are given back when they differ.
    const gid_t newGroup =
        folderKnown && (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : processIds().group;
    const bool sameOwner = folderKnown && regular && existing.info.st_uid == processIds().user &&
                           existing.info.st_gid == newGroup;
    const mode_t mode = regular ? existing.info.st_mode & 07777 : 0644;
    std::string temporary;
    bool unnamed = false;
    const int target = createTemporary(parent, name, folderKnown ? &folder : nullptr, unnamed, temporary);
    bool ok = target >= 0 && ((unnamed && !flushed) || flock(target, LOCK_EX) == 0);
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
    if (ok && flushed) flushToDisk(parent);
    // A folder that lets this process make files but not replace this one (a folder open to all with
    // the sticky bit, holding another user's file): a command write goes into the file itself where the
    // file may be written, as a plain write would, instead of being lost. Saves and settings, which must
    // be whole, are not written in place.
    if (renameRefused && regular && !flushed) ok = rewriteInPlace(parent, name, fill, saved);
    close(parent);
    errno = saved;
    return ok;
}

// The same for a path below the game folder: its folder is opened through the confined open.
bool replaceAtomicallyInGameFolder(std::string_view path, const std::function<bool(int)>& fill,
                                   Durability durability, bool onlyFile = false) {
    std::string name;
    // Read access, not a path only, where the folder is flushed after the rename.
    const int parent =
        openParentInGameFolder(path, durability == Durability::Flushed ? O_RDONLY : O_PATH, name);
    if (parent < 0) return false;
    return replaceInFolder(parent, name, existingAt(parent, name), fill, durability, onlyFile);
}

}  // namespace

bool writeFileAtomicInGameFolder(std::string_view path, std::string_view bytes) {
    return replaceAtomicallyInGameFolder(
        path, [&](int target) { return writeAll(target, bytes); }, Durability::Flushed);
}

bool writeFileInGameFolder(std::string_view path, std::string_view bytes) {
    const auto fill = [&](int target) { return writeAll(target, bytes); };
    // The usual case, a file rewritten under the name it has: its folder opened as written and the
    // name looked at there, with no lookup in another letter case.
    std::string name;
    int parent = openParentAsWrittenInGameFolder(path, O_PATH, name);
    bool linkAtName = false;
    if (parent >= 0) {
        const Existing existing = existingAt(parent, name);
        if (existing.exists && !S_ISLNK(existing.info.st_mode))
            return replaceInFolder(parent, name, existing, fill, Durability::Unflushed, true);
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
            return replaceInFolder(parent, name, existing, fill, Durability::Unflushed, true);
        close(parent);
    }
    // A link at the name, or a folder the confined open would not walk into (a link on the way whose
    // target is absolute): the place the path names once links inside the game folder are followed.
    // The file a link leads to is the one replaced, and the links stay.
    std::string relative;
    if (!realPathInGameFolder(path, relative)) return false;
    return replaceAtomicallyInGameFolder(relative, fill, Durability::Unflushed, true);
}

bool copyFileInGameFolder(std::string_view from, std::string_view to) {
    const int source = openRegularFileInGameFolder(from);
    if (source < 0) return false;
    const bool ok = replaceAtomicallyInGameFolder(
        to, [source](int target) { return lseek(source, 0, SEEK_SET) == 0 && copyBytes(source, target); },
        Durability::Unflushed);
    const int saved = errno;
    close(source);
    errno = saved;
    return ok;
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
    bool unnamed = false;
    std::string temporary;
    const int file = createTemporary(parent, first, folderKnown ? &folderInfo : nullptr, unnamed, temporary);
    bool ok = file >= 0 && (unnamed || flock(file, LOCK_EX) == 0);
    if (file >= 0) reachedStep(AtomicWriteStep::TemporaryCreated);
    ok = ok && fchmod(file, 0644) == 0 && writeAll(file, bytes);
    if (ok) reachedStep(AtomicWriteStep::TemporaryFilled);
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

namespace {

// Removes from the folder below the game folder the regular files whose names match (empty ones only
// when asked) that no live writer holds locked. The number removed.
int removeAbandonedFiles(std::string_view folder, const std::function<bool(std::string_view)>& matches,
                         bool onlyEmpty) {
    const int descriptor = openInGameFolder(folder, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return 0;
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) {
        close(descriptor);
        return 0;
    }
    std::vector<std::string> candidates;
    while (dirent* entry = readdir(directory)) {
        if (matches(entry->d_name)) candidates.emplace_back(entry->d_name);
    }
    // Only the candidates are opened; the other names are not looked at.
    noteEntriesExamined(candidates.size());
    int removed = 0;
    const int parent = dirfd(directory);
    for (const std::string& name : candidates) {
        // Only a regular file, not followed through a link, and only when no live writer holds it.
        const int file = openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) continue;
        struct stat info;
        if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) && (!onlyEmpty || info.st_size == 0) &&
            flock(file, LOCK_EX | LOCK_NB) == 0 && unlinkat(parent, name.c_str(), 0) == 0) {
            ++removed;
        }
        close(file);
    }
    closedir(directory);
    return removed;
}

}  // namespace

int removeStaleTemporaryFilesInGameFolder(std::string_view folder, std::string_view target) {
    return removeAbandonedFiles(
        folder, [target](std::string_view name) { return isTemporaryFileName(name, target); }, false);
}

int removeEmptyUnlockedFilesInGameFolder(std::string_view folder, bool (*matches)(std::string_view name)) {
    return removeAbandonedFiles(folder, matches, true);
}

void useNamedTemporaryFilesForTests(bool on) {
    g_forceNamedTemporaries.store(on);
}

}  // namespace platform
