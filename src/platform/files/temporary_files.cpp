// The temporary files of replacements: their names, their locks and the sweeps that remove what killed
// writers left.
//
// A temporary's name is "<stem>.tmp-<number><check>": the stem tells the target (its name, or its
// first bytes and a hash where the name is long), the number (ten digits) tells one temporary from
// another, and the check (ten digits, a hash of everything before it) tells this program's temporary
// from a file that merely looks like one. A temporary is locked (flock) from before it has a name
// until its writer closes it, so a sweep that can take the lock knows the writer is gone: killed, as a
// live writer of this process or of another running instance holds its lock.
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
#include <functional>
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

constexpr std::string_view kTemporaryMark = ".tmp-";
// The longest name a folder entry may have on the usual file systems, in bytes.
constexpr size_t kLongestName = 255;
// The number and the check: each a 32-bit number in ten digits.
constexpr size_t kNumberDigits = 10;
constexpr size_t kTemporarySuffix = kTemporaryMark.size() + 2 * kNumberDigits;

std::string tenDigits(std::uint32_t value) {
    char digits[kNumberDigits + 1];
    std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(value));
    return std::string(digits, kNumberDigits);
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The check of a temporary name: a hash of the name up to it, folded to 32 bits.
std::uint32_t nameCheck(std::string_view before) {
    const std::uint64_t hash = nameHash(before);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// What a temporary name of the target starts with: the target's name when the temporary's name fits
// beside it, else the name's first bytes (whole UTF-8 characters), "~" and a hash of the whole name
// (FNV-1a, in 16 hexadecimal digits), so that a temporary of every name the folder allows fits too
// and still tells whose it is.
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

// A number for a temporary file's name. Each thread draws from its own generator, seeded once from the
// system's random source: asking that source for every name cost more than the rest of a small write.
std::uint32_t temporaryNumber() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint32_t>(generator());
}

// A new temporary name for the target, with its check.
std::string temporaryName(std::string_view target) {
    std::string name = temporaryStem(target) + std::string(kTemporaryMark) + tenDigits(temporaryNumber());
    return name + tenDigits(nameCheck(name));
}

// A name this program gives its temporaries: its check holds.
bool isOurTemporaryName(std::string_view name) {
    if (name.size() <= kTemporarySuffix) return false;
    const size_t mark = name.size() - kTemporarySuffix;
    if (name.substr(mark, kTemporaryMark.size()) != kTemporaryMark) return false;
    if (!allDigits(name.substr(mark + kTemporaryMark.size()))) return false;
    const size_t check = name.size() - kNumberDigits;
    return name.substr(check) == tenDigits(nameCheck(name.substr(0, check)));
}

// A name shaped as a temporary's of the target (of any target when none is given): "<stem>.tmp-"
// and digits, with or without the check. Only the folders and names that the program alone writes are
// swept by this looser rule.
bool isTemporaryFileName(std::string_view name, std::string_view target) {
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    if (!target.empty() && name.substr(0, mark) != temporaryStem(target)) return false;
    return allDigits(name.substr(mark + kTemporaryMark.size()));
}

// Removes from the open folder the regular files whose names match (empty ones only when asked) that
// no live writer holds locked; closes the folder. The number removed.
int removeAbandonedFiles(int descriptor, const std::function<bool(std::string_view)>& matches, bool onlyEmpty) {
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
        // Only a regular file, not followed through a link, and only when no live writer holds it. The
        // name must still be the file locked when it is removed: a writer that renamed it away
        // meanwhile has left it to a file this sweep did not look at.
        const int file = openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) continue;
        struct stat info;
        struct stat now;
        if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) && (!onlyEmpty || info.st_size == 0) &&
            flock(file, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == info.st_dev &&
            now.st_ino == info.st_ino && unlinkat(parent, name.c_str(), 0) == 0) {
            ++removed;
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
        removeAbandonedFiles(folder, isOurTemporaryName, false);
    }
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

bool lockTemporary(int file) {
    return flock(file, LOCK_EX | LOCK_NB) == 0;
}

bool nameTemporary(int file, int parent, std::string_view name, std::string& temporary) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = temporaryName(name);
        if (linkat(AT_FDCWD, self.c_str(), parent, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

int createNamedTemporary(int parent, std::string_view name, std::string& temporary) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = temporaryName(name);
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
        if (!s.sweeperRunning) {
            try {
                std::thread(runSweeper).detach();
                s.sweeperRunning = true;
            } catch (const std::system_error&) {
                // No thread to be had: the folder is forgotten, so that a later write asks again.
                s.waiting.pop_back();
                close(readable);
                s.swept.erase({folder.st_dev, folder.st_ino});
                t_lastSwept.known = false;
            }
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

void waitForTemporarySweepsForTests() {
    Sweeps& s = sweeps();
    std::unique_lock<std::mutex> guard(s.lock);
    s.idle.wait(guard, [&] { return !s.sweeperRunning && s.waiting.empty(); });
}

int removeStaleTemporaryFilesInGameFolder(std::string_view folder, std::string_view target) {
    const int descriptor = openInGameFolder(folder, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return 0;
    struct stat info;
    if (fstat(descriptor, &info) == 0) noteSwept(info);
    return removeAbandonedFiles(
        descriptor,
        [target](std::string_view name) { return isOurTemporaryName(name) || isTemporaryFileName(name, target); },
        false);
}

int removeEmptyUnlockedFilesInGameFolder(std::string_view folder, bool (*matches)(std::string_view name)) {
    const int descriptor = openInGameFolder(folder, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return 0;
    return removeAbandonedFiles(descriptor, matches, true);
}

}  // namespace platform
