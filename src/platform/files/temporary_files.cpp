// The temporary files of replacements and the marks of files written in place of another: their
// names, their locks and the sweeps that remove what killed writers left.
//
// A temporary's name is "<stem>.tmp-<number><check>", a mark's "<stem>.own-<number><check>": the stem
// tells the target (its name, or its first bytes and a hash where the name is long), the number (ten
// digits) tells one name from another, and the check (ten digits, a hash of everything before it)
// tells this program's name from a file that merely looks like one. Only names with the check are ever
// swept, and with a mark the download temporary's name it stands for, where that is the same file: a
// game's or a player's file of any other name is never taken for a leftover. The check is worked out
// from the name alone, so another program can give a name the check too: a file at a download
// temporary's name ("x_tmp") that another program hard-links under a mark for it goes with the mark, as
// a killed download's temporary does; nothing the sweep can see tells the two apart. A temporary (or
// marked file) is locked (flock) from before it has a name until its writer closes it, so a sweep that
// can take the lock knows the writer is gone: killed, as a live writer of this process or of another
// running instance holds its lock.
//
// The folders that only the program writes into are swept at the start of a run (by the calls of
// files.h); every other folder is swept the first time the run writes into it, by a thread of its own,
// so that the writer never waits on a listing that grows with the folder.
#include "platform/files/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/name_folding.h"

namespace platform {

namespace {

constexpr std::string_view kTemporaryTag = ".tmp-";
constexpr std::string_view kMarkTag = ".own-";
// The longest name a folder entry may have on the usual file systems, in bytes.
constexpr size_t kLongestName = 255;
// The number and the check: each a 32-bit number in ten digits. Both tags have one length.
constexpr size_t kNumberDigits = 10;
constexpr size_t kTemporarySuffix = kTemporaryTag.size() + 2 * kNumberDigits;
static_assert(kMarkTag.size() == kTemporaryTag.size());

std::string_view tagOf(CheckedName kind) {
    return kind == CheckedName::Mark ? kMarkTag : kTemporaryTag;
}

std::string tenDigits(std::uint32_t value) {
    char digits[kNumberDigits + 1];
    std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(value));
    return std::string(digits, kNumberDigits);
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The check of a name: a hash of the name up to it, folded to 32 bits.
std::uint32_t nameCheck(std::string_view before) {
    const std::uint64_t hash = nameHash(before);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// What a name of the target starts with: the target's name when the checked name fits beside it, else
// the name's first bytes (whole UTF-8 characters), "~" and a hash of the whole name (FNV-1a, in 16
// hexadecimal digits), so that a name for every name the folder allows fits too and still tells whose
// it is.
std::string temporaryStem(std::string_view target) {
    if (target.size() + kTemporarySuffix <= kLongestName) return std::string(target);
    const std::uint64_t hash = nameHash(target);
    constexpr char kDigits[] = "0123456789abcdef";
    std::string mark = "~";
    for (int shift = 60; shift >= 0; shift -= 4) mark += kDigits[(hash >> shift) & 0xF];
    size_t kept = kLongestName - kTemporarySuffix - mark.size();
    while (kept > 0 && (static_cast<unsigned char>(target[kept]) & 0xC0) == 0x80) --kept;
    return std::string(target.substr(0, kept)) + mark;
}

// Whether a stem may be a long target's: it ends in "~" and 16 hexadecimal digits, and its first bytes
// are at most as many as such a stem keeps (fewer where the cut fell inside a character).
bool mayBeHashedStem(std::string_view stem) {
    constexpr size_t kHashPart = 17;
    if (stem.size() < kHashPart || stem.size() > kLongestName - kTemporarySuffix) return false;
    const std::string_view hash = stem.substr(stem.size() - kHashPart);
    return hash[0] == '~' && std::all_of(hash.begin() + 1, hash.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A number for a name. Each thread draws from its own generator, seeded once from the system's random
// source: asking that source for every name cost more than the rest of a small write.
std::uint32_t temporaryNumber() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint32_t>(generator());
}

// A new name of the kind for the target, with its check.
std::string checkedName(std::string_view target, CheckedName kind) {
    std::string name = temporaryStem(target) + std::string(tagOf(kind)) + tenDigits(temporaryNumber());
    return name + tenDigits(nameCheck(name));
}

// The kind of a name this program gives its temporaries and marks (its check holds), into `kind`;
// false for any other name.
bool isCheckedName(std::string_view name, CheckedName& kind) {
    if (name.size() <= kTemporarySuffix) return false;
    const size_t tag = name.size() - kTemporarySuffix;
    const std::string_view text = name.substr(tag, kTemporaryTag.size());
    if (text == kTemporaryTag) {
        kind = CheckedName::Temporary;
    } else if (text == kMarkTag) {
        kind = CheckedName::Mark;
    } else {
        return false;
    }
    if (!allDigits(name.substr(tag + kTemporaryTag.size()))) return false;
    const size_t check = name.size() - kNumberDigits;
    return name.substr(check) == tenDigits(nameCheck(name.substr(0, check)));
}

std::atomic<bool> g_refuseReadOnlyLocks{false};

// Takes the lock of a file found by a sweep, opened read-only: a writer that still lives holds it.
// Where an exclusive lock is granted only to a file opened for writing (NFS, and the file systems that
// lock as it does), the file is opened again for writing, which changes nothing in it, and locked
// through that descriptor, which then takes the place of `file`. A file this process may not open for
// writing stays unlocked there. False when the lock cannot be had.
bool lockForSweep(int parent, const char* name, int& file, const struct stat& info) {
    const bool refused = g_refuseReadOnlyLocks.load(std::memory_order_relaxed);
    if (!refused && flock(file, LOCK_EX | LOCK_NB) == 0) return true;
    if (!refused && errno == EWOULDBLOCK) return false;
    const int writable = openat(parent, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (writable < 0) return false;
    struct stat now;
    if (fstat(writable, &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino ||
        flock(writable, LOCK_EX | LOCK_NB) != 0) {
        close(writable);
        return false;
    }
    close(file);
    file = writable;
    return true;
}

// Removes the file a killed writer's mark stands for (`info`, which the sweep holds locked): the name
// of its target, where that is a name a mark may stand for and still holds the same file. Any other
// name of the file stays, as does a player's file of any other name that a forged mark links (one at a
// download temporary's name is taken: the check does not tell who made the mark). The stem of a long
// target's name is a hash of it, so such a target is looked for among the folder's names that give the
// same stem. True when a name was removed.
bool removeMarkedFile(DIR* directory, std::string_view mark, const struct stat& info) {
    const int parent = dirfd(directory);
    const std::string stem(mark.substr(0, mark.size() - kTemporarySuffix));
    noteEntriesExamined();
    if (isMarkableName(stem) && nameHolds(parent, stem.c_str(), info))
        return unlinkat(parent, stem.c_str(), 0) == 0;
    if (!mayBeHashedStem(stem)) return false;
    rewinddir(directory);
    while (dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name.size() + kTemporarySuffix <= kLongestName || temporaryStem(name) != stem ||
            !isMarkableName(name))
            continue;
        noteEntriesExamined();
        if (nameHolds(parent, entry->d_name, info)) return unlinkat(parent, entry->d_name, 0) == 0;
    }
    return false;
}

// Removes from the open folder the regular files whose names carry the program's check and that no
// live writer holds locked (with what a mark among them stands for); closes the folder. The number of
// names removed.
int removeAbandonedFiles(int descriptor) {
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) {
        close(descriptor);
        return 0;
    }
    std::vector<std::pair<std::string, CheckedName>> candidates;
    CheckedName found;
    while (dirent* entry = readdir(directory)) {
        if (isCheckedName(entry->d_name, found)) candidates.emplace_back(entry->d_name, found);
    }
    // Only the candidates are opened; the other names are not looked at.
    noteEntriesExamined(candidates.size());
    int removed = 0;
    const int parent = dirfd(directory);
    for (const auto& [name, kind] : candidates) {
        // Only a regular file, not followed through a link, and only when no live writer holds it. The
        // name must still be the file locked when it is removed: a writer that renamed it away
        // meanwhile (or, for a mark, removed it before letting the file go) has left it to a file this
        // sweep did not look at.
        int file = openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) continue;
        struct stat info;
        if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
            lockForSweep(parent, name.c_str(), file, info) && nameHolds(parent, name.c_str(), info)) {
            if (kind == CheckedName::Mark && info.st_nlink > 1 && removeMarkedFile(directory, name, info))
                ++removed;
            if (unlinkat(parent, name.c_str(), 0) == 0) ++removed;
        }
        close(file);
    }
    closedir(directory);
    return removed;
}

// The folders this run has swept (or has a sweep waiting for), by device and inode, and the folders
// waiting for the sweeper thread. The state is made once and never destroyed, as a sweeper may still
// run while the program ends.
using FolderKey = std::pair<dev_t, ino_t>;

struct Sweeps {
    std::mutex lock;
    std::condition_variable idle;
    std::set<FolderKey> swept;     // guarded by lock
    std::vector<int> waiting;      // open folders, guarded by lock
    bool sweeperRunning = false;   // guarded by lock
    bool held = false;             // tests: sweeps wait until released; guarded by lock
    // Raised whenever `swept` is forgotten, so that a thread's note of the last folder it saw swept
    // is not taken for true in a new run.
    std::atomic<std::uint64_t> run{0};
};

Sweeps& sweeps() {
    static Sweeps* const state = [] {
        auto* made = new Sweeps;
        // A child made by fork has no sweeper thread: the folders waiting are its parent's to sweep.
        // The lock is taken around the fork, so nothing is half changed.
        pthread_atfork([] { sweeps().lock.lock(); }, [] { sweeps().lock.unlock(); },
                       [] {
                           Sweeps& s = sweeps();
                           for (const int folder : s.waiting) close(folder);
                           s.waiting.clear();
                           s.sweeperRunning = false;
                           s.lock.unlock();
                       });
        return made;
    }();
    return *state;
}

// The last folder this thread found swept in the run numbered `run`: a writer that writes into one
// folder again and again takes no lock.
struct LastSwept {
    std::uint64_t run = 0;
    FolderKey folder{};
    bool known = false;
};
thread_local LastSwept t_lastSwept;

// Sweeps the waiting folders one after another until none waits, then ends.
void runSweeper() {
    Sweeps& s = sweeps();
    for (;;) {
        int folder;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.waiting.empty()) {
                s.sweeperRunning = false;
                s.idle.notify_all();
                return;
            }
            folder = s.waiting.back();
            s.waiting.pop_back();
        }
        removeAbandonedFiles(folder);
    }
}

// Starts the thread that sweeps the waiting folders (s.lock held); false when the system refuses it.
bool startSweeper(Sweeps& s) {
    try {
        std::thread(runSweeper).detach();
    } catch (const std::system_error&) {
        return false;
    }
    s.sweeperRunning = true;
    return true;
}

// Notes the open folder as swept in this run; false when it already was.
bool noteSwept(const struct stat& folder) {
    Sweeps& s = sweeps();
    const FolderKey key{folder.st_dev, folder.st_ino};
    std::lock_guard<std::mutex> guard(s.lock);
    const bool fresh = s.swept.insert(key).second;
    t_lastSwept = {s.run.load(std::memory_order_relaxed), key, true};
    return fresh;
}

}  // namespace

bool isMarkableName(std::string_view name) {
    constexpr std::string_view kTag = "_tmp";
    const size_t tag = name.rfind(kTag);
    if (tag == std::string_view::npos || tag == 0) return false;
    const std::string_view number = name.substr(tag + kTag.size());
    return number.empty() || (number.size() <= kNumberDigits && allDigits(number));
}

bool nameHolds(int parent, const char* name, const struct stat& info) {
    struct stat now;
    return fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == info.st_dev &&
           now.st_ino == info.st_ino;
}

bool lockTemporary(int file) {
    return flock(file, LOCK_EX | LOCK_NB) == 0;
}

namespace {

// Links the file at `from` (from the folder `fromFolder`, with linkat's flags) under the first free
// temporary name for the target `name` in the folder.
bool linkUnderCheckedName(int fromFolder, const char* from, int flags, int parent, std::string_view name,
                          std::string& temporary) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = checkedName(name, CheckedName::Temporary);
        if (linkat(fromFolder, from, parent, temporary.c_str(), flags) == 0) return true;
        if (errno != EEXIST) break;
    }
    temporary.clear();
    return false;
}

}  // namespace

bool nameTemporary(int file, int parent, std::string_view name, std::string& temporary) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    return linkUnderCheckedName(AT_FDCWD, self.c_str(), AT_SYMLINK_FOLLOW, parent, name, temporary);
}

bool linkTemporary(int parent, const std::string& from, std::string_view name, std::string& temporary) {
    return linkUnderCheckedName(parent, from.c_str(), 0, parent, name, temporary);
}

int createNamedTemporary(int parent, std::string_view name, std::string& temporary, CheckedName kind) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = checkedName(name, kind);
        const int file =
            openat(parent, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0 && errno == EEXIST) continue;
        if (file < 0) break;
        // A sweep that opened the new file before it was locked may have taken it: the lock is then
        // refused, or the file has already lost its name. That name is the sweep's to remove; another is
        // tried.
        struct stat info;
        if (lockTemporary(file)) {
            if (fstat(file, &info) == 0 && info.st_nlink > 0) return file;
            close(file);
            continue;
        }
        const int error = errno;
        close(file);
        if (error == EWOULDBLOCK) continue;
        unlinkat(parent, temporary.c_str(), 0);
        errno = error;
        break;
    }
    // No name of ours: the caller must not remove the one tried last.
    temporary.clear();
    return -1;
}

void sweepFolderOnFirstWrite(int parent, const struct stat& folder) {
    Sweeps& s = sweeps();
    const LastSwept& last = t_lastSwept;
    if (last.known && last.run == s.run.load(std::memory_order_relaxed) && last.folder.first == folder.st_dev &&
        last.folder.second == folder.st_ino)
        return;
    if (!noteSwept(folder)) return;
    const int saved = errno;
    // A folder that cannot be read cannot be swept; it is not asked again in this run.
    const int readable = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) {
        std::lock_guard<std::mutex> guard(s.lock);
        s.waiting.push_back(readable);
        if (!s.sweeperRunning && !s.held && !startSweeper(s)) {
            // No thread to be had: the folder is forgotten, so that a later write asks again.
            s.waiting.pop_back();
            close(readable);
            s.swept.erase({folder.st_dev, folder.st_ino});
            t_lastSwept.known = false;
        }
    }
    errno = saved;
}

void startTemporarySweeps() {
    Sweeps& s = sweeps();
    std::lock_guard<std::mutex> guard(s.lock);
    s.swept.clear();
    s.run.fetch_add(1, std::memory_order_relaxed);
}

void holdTemporarySweepsForTests(bool hold) {
    Sweeps& s = sweeps();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.held = hold;
        if (hold || s.sweeperRunning || s.waiting.empty() || startSweeper(s)) return;
        // No thread to be had: the waiting folders are swept here, below.
        s.sweeperRunning = true;
    }
    runSweeper();
}

void waitForTemporarySweepsForTests() {
    Sweeps& s = sweeps();
    std::unique_lock<std::mutex> guard(s.lock);
    s.idle.wait(guard, [&] { return !s.sweeperRunning && s.waiting.empty(); });
}

int removeStaleTemporaryFilesInGameFolder(std::string_view folder) {
    const int descriptor = openInGameFolder(folder, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return 0;
    struct stat info;
    if (fstat(descriptor, &info) == 0) noteSwept(info);
    return removeAbandonedFiles(descriptor);
}

void refuseReadOnlyLocksForTests(bool on) {
    g_refuseReadOnlyLocks.store(on);
}

}  // namespace platform
