#include "platform/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/name_folding.h"

namespace platform {

namespace {

// What is kept of all folders together, and the most a folder keeps as names; past that a folder keeps
// the hashes of its folded names with their positions (16 bytes a name).
constexpr std::size_t kKeptBytesLimit = 16u * 1024 * 1024;
std::atomic<std::size_t> g_namesBound{kKeptBytesLimit};

// Orders by the folded names; 0 when they are equal apart from letter case.
int compareIgnoringCase(std::string_view a, std::string_view b) {
    return compareFoldedNames(a, b);
}

// The order of the kept names: ignoring case, then by bytes.
bool namesBefore(std::string_view x, std::string_view y) {
    const int order = compareIgnoringCase(x, y);
    return order != 0 ? order < 0 : x < y;
}

// The hash of the folded name: names equal apart from letter case hash alike.
std::uint64_t foldedHash(std::string_view name) {
    return foldedNameHash(name);
}

struct HashedName {
    std::uint64_t hash;
    std::int64_t position;  // where a listing of the folder reads the name (seekdir)
    bool operator<(const HashedName& other) const { return hash < other.hash; }
};

struct FolderNames {
    FolderStamp stamp;
    // The folder's time was older than the clock when it was listed: any later change moves it. A
    // listing that is not settled is used only while the clock is in the time's tick, then made again.
    bool settled = false;
    bool hashed = false;
    // The program took a name out of the hashes: the folder is listed again at the next lookup, and
    // that listing is as settled as this one was (nothing but the program's change came between).
    bool relist = false;
    // Names kept whole: each followed by a zero byte, and their offsets by name ignoring case, then by
    // bytes. Names taken out leave their bytes until they are a good part of the whole.
    std::string names;
    std::vector<std::uint32_t> order;
    std::size_t unusedBytes = 0;
    // Or, past the bound: the folded names' hashes with their positions, sorted by hash, and the names
    // this program has added since the listing.
    std::vector<HashedName> hashes;
    std::vector<std::string> ownNames;
    std::size_t ownBytes = 0;
    std::uint64_t lastUse = 0;

    std::string_view nameAt(std::uint32_t offset) const { return std::string_view(names.c_str() + offset); }
    std::size_t bytes() const {
        return names.size() + order.size() * sizeof(std::uint32_t) + hashes.size() * sizeof(HashedName) +
               ownBytes;
    }
};

using FolderKey = std::pair<dev_t, ino_t>;

std::mutex g_lock;
std::map<FolderKey, FolderNames> g_folders;  // guarded by g_lock
std::size_t g_keptBytes = 0;                 // guarded by g_lock
std::uint64_t g_useClock = 0;                // guarded by g_lock
// Counts every change this program makes to a folder, so that a listing made meanwhile is not kept.
std::atomic<std::uint64_t> g_changeCount{0};
std::atomic<std::uint64_t> g_listings{0};

FolderStamp stampFrom(const struct stat& info) {
    FolderStamp stamp;
    stamp.valid = S_ISDIR(info.st_mode);
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    stamp.size = info.st_size;
    stamp.links = info.st_nlink;
    return stamp;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameState(const FolderStamp& a, const FolderStamp& b) {
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode &&
           sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed) && a.size == b.size &&
           a.links == b.links;
}

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The clock that stamps changes: the kernel takes a file's times from the coarse clock (or a finer one,
// never behind it), so a change made after this reading is stamped at this reading or later.
timespec coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// The longest tick of the file system's clock that the time can come from. File systems keep times in
// steps of a power of ten nanoseconds (most in single nanoseconds, some in microseconds or hundreds of
// them) or of whole seconds (two of them on FAT): the nanoseconds of a time are a multiple of its step,
// so the largest power of ten dividing them bounds it, and a time without nanoseconds may be anywhere
// in two seconds.
std::int64_t longestTick(const timespec& t) {
    if (t.tv_nsec == 0) return 2000000000;
    std::int64_t tick = 1;
    for (long rest = t.tv_nsec; rest % 10 == 0; rest /= 10) tick *= 10;
    return tick;
}

// True when no change made at the clock's reading or later can be stamped with the modification time:
// that time's tick ended before the reading. A folder listed then keeps its names until its time moves.
// One changed later within the same tick keeps its time, so a listing made earlier is used only until
// the tick has passed, then made again once (a change from outside is seen that much late; at most two
// seconds on a file system of whole seconds, a clock tick of a few milliseconds elsewhere).
bool tickPassed(const timespec& modified, const timespec& clock) {
    return nanoseconds(modified) + longestTick(modified) <= nanoseconds(clock);
}

void dropKept(std::map<FolderKey, FolderNames>::iterator at) {
    g_keptBytes -= at->second.bytes();
    g_folders.erase(at);
}

void dropKept(const FolderKey& key) {
    if (auto at = g_folders.find(key); at != g_folders.end()) dropKept(at);
}

// Makes room for the bytes by dropping the least recently used folders, all but the one of the key.
void makeRoom(std::size_t bytes, const FolderKey& spared) {
    while (g_keptBytes + bytes > kKeptBytesLimit) {
        auto oldest = g_folders.end();
        for (auto at = g_folders.begin(); at != g_folders.end(); ++at) {
            if (at->first != spared &&
                (oldest == g_folders.end() || at->second.lastUse < oldest->second.lastUse))
                oldest = at;
        }
        if (oldest == g_folders.end()) return;
        dropKept(oldest);
    }
}

// Lists the open folder (the descriptor is taken over): every name and where a listing reads it.
bool listNames(int descriptor, FolderNames& folder, std::vector<std::int64_t>& positions) {
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) {
        close(descriptor);
        return false;
    }
    g_listings.fetch_add(1, std::memory_order_relaxed);
    // An entry is read at the position the entry before it ends at; the first at the start.
    std::int64_t position = 0;
    while (dirent* entry = readdir(directory)) {
        const std::string_view name(entry->d_name);
        const std::int64_t at = position;
        position = static_cast<std::int64_t>(entry->d_off);
        if (name == "." || name == "..") continue;
        folder.order.push_back(static_cast<std::uint32_t>(folder.names.size()));
        positions.push_back(at);
        folder.names.append(name).push_back('\0');
        if (folder.names.size() > UINT32_MAX) break;
    }
    closedir(directory);
    return true;
}

void sortNames(FolderNames& folder) {
    std::sort(folder.order.begin(), folder.order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return namesBefore(folder.nameAt(a), folder.nameAt(b));
    });
}

// Keeps the folded hashes and positions in place of the names.
void hashNames(FolderNames& folder, const std::vector<std::int64_t>& positions) {
    folder.hashed = true;
    folder.hashes.reserve(folder.order.size());
    for (std::size_t i = 0; i < folder.order.size(); ++i)
        folder.hashes.push_back({foldedHash(folder.nameAt(folder.order[i])), positions[i]});
    std::sort(folder.hashes.begin(), folder.hashes.end());
    std::string().swap(folder.names);
    std::vector<std::uint32_t>().swap(folder.order);
}

bool findIn(const FolderNames& folder, std::string_view wanted, std::string& found) {
    const auto at = std::lower_bound(folder.order.begin(), folder.order.end(), wanted,
                                     [&](std::uint32_t offset, std::string_view key) {
                                         return compareIgnoringCase(folder.nameAt(offset), key) < 0;
                                     });
    if (at == folder.order.end() || compareIgnoringCase(folder.nameAt(*at), wanted) != 0) return false;
    found = std::string(folder.nameAt(*at));
    return true;
}

// The first name in byte order that matches, looked through unsorted names (a folder past the bound).
bool findAmongUnsorted(const FolderNames& folder, std::string_view wanted, std::string& found) {
    bool any = false;
    for (std::uint32_t offset : folder.order) {
        const std::string_view name = folder.nameAt(offset);
        if (compareIgnoringCase(name, wanted) == 0 && (!any || name < found)) {
            found = std::string(name);
            any = true;
        }
    }
    return any;
}

// Enters a name in kept names, or takes it out.
void addName(FolderNames& folder, std::string_view name) {
    if (folder.hashed) {
        if (std::find(folder.ownNames.begin(), folder.ownNames.end(), name) != folder.ownNames.end()) return;
        folder.ownNames.emplace_back(name);
        folder.ownBytes += name.size() + sizeof(std::string);
        return;
    }
    const auto at = std::lower_bound(
        folder.order.begin(), folder.order.end(), name,
        [&](std::uint32_t offset, std::string_view key) { return namesBefore(folder.nameAt(offset), key); });
    if (at != folder.order.end() && folder.nameAt(*at) == name) return;
    const std::uint32_t offset = static_cast<std::uint32_t>(folder.names.size());
    folder.names.append(name).push_back('\0');
    folder.order.insert(at, offset);
}

void removeName(FolderNames& folder, std::string_view name) {
    const auto at = std::lower_bound(
        folder.order.begin(), folder.order.end(), name,
        [&](std::uint32_t offset, std::string_view key) { return namesBefore(folder.nameAt(offset), key); });
    if (at == folder.order.end() || folder.nameAt(*at) != name) return;
    folder.order.erase(at);
    folder.unusedBytes += name.size() + 1;
    if (folder.unusedBytes * 2 <= folder.names.size()) return;
    std::string packed;
    packed.reserve(folder.names.size() - folder.unusedBytes);
    for (std::uint32_t& offset : folder.order) {
        const std::string_view kept = folder.nameAt(offset);
        offset = static_cast<std::uint32_t>(packed.size());
        packed.append(kept).push_back('\0');
    }
    folder.names = std::move(packed);
    folder.unusedBytes = 0;
}

// Reads the names at the positions in the folder at the path, while it is still in the given state.
// Each is read alone, into a buffer that holds one entry of the longest name, not a listing's worth.
bool readNamesAt(const char* path, const FolderStamp& stamp, const std::vector<std::int64_t>& positions,
                 std::vector<std::string>& names) {
    const int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info;
    bool ok = fstat(descriptor, &info) == 0 && sameState(stampFrom(info), stamp);
    alignas(struct dirent64) char buffer[sizeof(struct dirent64) + 256];
    for (std::size_t i = 0; ok && i < positions.size(); ++i) {
        ok = lseek(descriptor, static_cast<off_t>(positions[i]), SEEK_SET) >= 0 &&
             getdents64(descriptor, buffer, sizeof buffer) > 0;
        if (ok) names.emplace_back(reinterpret_cast<const struct dirent64*>(buffer)->d_name);
    }
    close(descriptor);
    return ok;
}

// What a lookup found of a folder kept as hashes: the positions of the names with the wanted hash and
// the first matching name among those this program added.
struct HashedCandidates {
    std::uint64_t hash = 0;
    std::vector<std::int64_t> positions;
    std::string ownMatch;
    bool anyOwn = false;
};

void collectCandidates(const FolderNames& folder, std::string_view wanted, HashedCandidates& out) {
    out.hash = foldedHash(wanted);
    const auto range = std::equal_range(folder.hashes.begin(), folder.hashes.end(), HashedName{out.hash, 0});
    for (auto at = range.first; at != range.second; ++at) out.positions.push_back(at->position);
    for (const std::string& name : folder.ownNames) {
        if (compareIgnoringCase(name, wanted) == 0 && (!out.anyOwn || name < out.ownMatch)) {
            out.ownMatch = name;
            out.anyOwn = true;
        }
    }
}

// Answers from the names read back at the candidates' positions; false when a name read there is not
// one of the hash (the positions are out of date: the folder must be listed again).
bool answerFromPositions(const char* path, const FolderStamp& stamp, std::string_view wanted,
                         const HashedCandidates& candidates, bool& any, std::string& found) {
    any = candidates.anyOwn;
    if (any) found = candidates.ownMatch;
    if (candidates.positions.empty()) return true;
    std::vector<std::string> names;
    if (!readNamesAt(path, stamp, candidates.positions, names)) return false;
    for (const std::string& name : names) {
        if (foldedHash(name) != candidates.hash) return false;
        // Two names of the same hash are told apart by the names themselves.
        if (compareIgnoringCase(name, wanted) == 0 && (!any || name < found)) {
            found = name;
            any = true;
        }
    }
    return true;
}

// The folder that holds the path ("." when it has no folder part).
std::string folderAbove(const std::string& path) {
    std::string_view trimmed(path);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string_view::npos ? std::string(".")
                                           : std::string(trimmed.substr(0, slash == 0 ? 1 : slash));
}

// Applies a change this program made, from the folder's state before it to the state after it.
void applyOwnChange(const FolderStamp& before, const FolderStamp& after,
                    std::initializer_list<std::string_view> present,
                    std::initializer_list<std::string_view> absent) {
    g_changeCount.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> guard(g_lock);
    if (after.valid && (!before.valid || before.device != after.device || before.inode != after.inode))
        dropKept({after.device, after.inode});
    if (!before.valid) return;
    const FolderKey key{before.device, before.inode};
    const auto at = g_folders.find(key);
    if (at == g_folders.end()) return;
    FolderNames& folder = at->second;
    // A change not seen (from outside, or one of this program's without its note yet) came between
    // what is kept and this one.
    if (!sameState(folder.stamp, before) || !after.valid || after.device != before.device ||
        after.inode != before.inode) {
        dropKept(at);
        return;
    }
    // Taking a name out of the hashes would need the names of the same hash read back: the folder is
    // listed again instead, once for this change.
    if (folder.hashed && absent.size() > 0) {
        folder.relist = true;
        folder.stamp = after;
        return;
    }
    g_keptBytes -= folder.bytes();
    for (std::string_view name : absent) removeName(folder, name);
    for (std::string_view name : present) addName(folder, name);
    const std::size_t bytes = folder.bytes();
    const std::size_t bound = folder.hashed ? kKeptBytesLimit : g_namesBound.load(std::memory_order_relaxed);
    if (bytes > bound) {
        g_folders.erase(at);
        return;
    }
    folder.stamp = after;
    g_keptBytes += bytes;
    makeRoom(0, key);
}

}  // namespace

FolderStamp folderStampOf(int folderDescriptor) {
    struct stat info;
    return fstat(folderDescriptor, &info) == 0 ? stampFrom(info) : FolderStamp{};
}

FolderStamp folderStampFrom(const struct stat& info) {
    return stampFrom(info);
}

FolderStamp folderStampAt(const std::string& folder) {
    struct stat info;
    return stat(folder.empty() ? "." : folder.c_str(), &info) == 0 ? stampFrom(info) : FolderStamp{};
}

// A change from outside made in the same tick of the file system's clock as one of this program's own
// changes, after it, leaves the times as the program recorded them: it is still seen where the folder's
// size or link count tells it (file systems whose folder size follows its entries, such as tmpfs and
// btrfs; a new or removed subfolder anywhere), and otherwise at the folder's next change. Listing the
// folder again after each of the program's own changes would make a game that writes a file a frame
// list its folder every frame.
void noteOwnFolderChange(int folderDescriptor, const FolderStamp& before,
                         std::initializer_list<std::string_view> present,
                         std::initializer_list<std::string_view> absent) {
    // Nothing kept of the folder: its state after the change is not needed (the descriptor is the same
    // folder before and after). The change is counted first, so that a listing made meanwhile is not
    // kept.
    if (before.valid) {
        g_changeCount.fetch_add(1, std::memory_order_acq_rel);
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_folders.find({before.device, before.inode}) == g_folders.end()) return;
    }
    applyOwnChange(before, folderStampOf(folderDescriptor), present, absent);
}

void noteOwnFolderChangeAt(const std::string& folder, const FolderStamp& before,
                           std::initializer_list<std::string_view> present,
                           std::initializer_list<std::string_view> absent) {
    applyOwnChange(before, folderStampAt(folder), present, absent);
}

bool findNameIgnoringCase(const std::string& folder, std::string_view wanted, std::string& found) {
    const char* path = folder.empty() ? "." : folder.c_str();
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const FolderStamp current = stampFrom(info);
    HashedCandidates candidates;
    bool hashedLookup = false;
    bool settledBefore = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto at = g_folders.find({info.st_dev, info.st_ino});
        if (at != g_folders.end() && sameState(at->second.stamp, current) && at->second.relist) {
            settledBefore = at->second.settled;
        } else if (at != g_folders.end() && sameState(at->second.stamp, current) &&
                   (at->second.settled || !tickPassed(current.modified, coarseNow()))) {
            at->second.lastUse = ++g_useClock;
            if (!at->second.hashed) return findIn(at->second, wanted, found);
            collectCandidates(at->second, wanted, candidates);
            hashedLookup = true;
        }
    }
    if (hashedLookup) {
        bool any = false;
        std::string match;
        if (answerFromPositions(path, current, wanted, candidates, any, match)) {
            if (any) found = std::move(match);
            return any;
        }
    }
    // Listed outside the lock. The state is read from the folder opened, before its names: a change
    // made while they are read gives the folder another state, so the next lookup lists it again.
    const std::uint64_t changesBefore = g_changeCount.load(std::memory_order_acquire);
    const timespec clock = coarseNow();
    const int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    if (fstat(descriptor, &info) != 0) {
        close(descriptor);
        return false;
    }
    FolderNames names;
    names.stamp = stampFrom(info);
    names.settled = tickPassed(info.st_mtim, clock) || (settledBefore && sameState(names.stamp, current));
    std::vector<std::int64_t> positions;
    if (!listNames(descriptor, names, positions)) return false;
    bool any;
    if (names.bytes() > g_namesBound.load(std::memory_order_relaxed)) {
        any = findAmongUnsorted(names, wanted, found);
        hashNames(names, positions);
    } else {
        sortNames(names);
        any = findIn(names, wanted, found);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    const FolderKey key{info.st_dev, info.st_ino};
    dropKept(key);
    // A listing made while the program changed a folder may have missed the change: not kept.
    if (g_changeCount.load(std::memory_order_acquire) == changesBefore && names.bytes() <= kKeptBytesLimit) {
        names.lastUse = ++g_useClock;
        makeRoom(names.bytes(), key);
        g_keptBytes += names.bytes();
        g_folders.emplace(key, std::move(names));
    }
    return any;
}

void forgetFolderNames(int folderDescriptor) {
    g_changeCount.fetch_add(1, std::memory_order_acq_rel);
    const FolderStamp stamp = folderStampOf(folderDescriptor);
    std::lock_guard<std::mutex> guard(g_lock);
    if (stamp.valid) dropKept({stamp.device, stamp.inode});
}

void forgetFolderNamesAbove(const std::string& path) {
    g_changeCount.fetch_add(1, std::memory_order_acq_rel);
    const FolderStamp stamp = folderStampAt(folderAbove(path));
    std::lock_guard<std::mutex> guard(g_lock);
    if (stamp.valid) dropKept({stamp.device, stamp.inode});
}

void setFolderNamesBoundForTests(std::size_t bytes) {
    g_namesBound.store(bytes == 0 ? kKeptBytesLimit : bytes, std::memory_order_relaxed);
}

std::uint64_t folderListingsForLookups() {
    return g_listings.load(std::memory_order_relaxed);
}

}  // namespace platform
