#include "platform/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/folder_events.h"
#include "platform/name_folding.h"

namespace platform {

namespace {

// What is kept of all folders together, and the most a folder keeps as names; past that a folder keeps
// the hashes of its names with their positions (16 bytes a name).
constexpr std::size_t kKeptBytesLimit = 16u * 1024 * 1024;
std::atomic<std::size_t> g_namesBound{kKeptBytesLimit};

// The order of the kept names: ignoring case, then by bytes.
bool namesBefore(std::string_view x, std::string_view y) {
    const int order = compareFoldedNames(x, y);
    return order != 0 ? order < 0 : x < y;
}

struct HashedName {
    std::int64_t position;  // where a listing of the folder reads the name (seekdir)
    std::uint32_t folded;   // the folded name's hash: what a lookup looks for
    std::uint32_t exact;    // the name's own hash: which of the names of one folded hash was removed
    bool operator<(const HashedName& other) const { return folded < other.folded; }
};

// The 32 bits of a hash that a folder past the bound keeps of a name.
std::uint32_t shortHash(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

HashedName hashedName(std::string_view name, std::int64_t position) {
    return {position, shortHash(foldedNameHash(name)), shortHash(nameHash(name))};
}

// A name added or removed, told while its folder was being listed.
struct HeldChange {
    std::string name;
    bool present;
};

struct FolderNames {
    int watch = -1;
    // Not 0 while the folder is listed: the number of that listing. Meanwhile the changes told are held,
    // and applied to the listing when it is kept; nothing is answered from the folder.
    std::uint64_t listing = 0;
    std::vector<HeldChange> held;
    bool hashed = false;
    // Names kept whole: each followed by a zero byte, and their offsets by name ignoring case, then by
    // bytes. Names taken out leave their bytes until they are a good part of the whole.
    std::string names;
    std::vector<std::uint32_t> order;
    std::size_t unusedBytes = 0;
    // Or, past the bound: the names' hashes with their positions, sorted by the folded hash, and the
    // names added since the listing.
    std::vector<HashedName> hashes;
    std::vector<std::string> addedNames;
    std::size_t addedBytes = 0;
    // Counts the changes applied, so that a lookup that read the folder outside the lock tells whether
    // the folder changed meanwhile.
    std::uint64_t changes = 0;
    std::uint64_t lastUse = 0;

    std::string_view nameAt(std::uint32_t offset) const { return std::string_view(names.c_str() + offset); }
    std::size_t bytes() const {
        return names.size() + order.size() * sizeof(std::uint32_t) + hashes.size() * sizeof(HashedName) +
               addedBytes;
    }
};

// Each kept folder holds a watch, which keeps the folder in the kernel's memory and counts against the
// user's limit of watches that every program shares: at most this many folders are kept.
constexpr std::size_t kKeptFoldersLimit = 256;
// The changes told while a folder is listed are held until the listing is kept; past this many the
// listing is not kept.
constexpr std::size_t kHeldChangesLimit = 4096;

using FolderKey = std::pair<dev_t, ino_t>;

std::mutex g_lock;
std::map<FolderKey, FolderNames> g_folders;  // guarded by g_lock
std::map<int, FolderKey> g_watches;          // the folder of each watch; guarded by g_lock
std::size_t g_keptBytes = 0;                 // guarded by g_lock
std::uint64_t g_useClock = 0;                // guarded by g_lock
std::uint64_t g_listingClock = 0;            // guarded by g_lock
std::size_t g_watchesAllowed = SIZE_MAX;     // guarded by g_lock
std::atomic<std::uint64_t> g_listings{0};
std::atomic<void (*)()> g_listedObserver{nullptr};

// A child made by fork shares the parent's descriptor for events: it forgets everything kept and makes
// its own (the lock is taken around the fork, so nothing is half changed).
void registerForkHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork([] { g_lock.lock(); }, [] { g_lock.unlock(); },
                       [] {
                           g_folders.clear();
                           g_watches.clear();
                           g_keptBytes = 0;
                           leaveFolderEventsToParent();
                           g_lock.unlock();
                       });
    });
}

using Kept = std::map<FolderKey, FolderNames>::iterator;

// Forgets what is kept of the folder and ends its watch (unless the kernel already has).
void dropKept(Kept at, bool watchEnded = false) {
    g_keptBytes -= at->second.bytes();
    g_watches.erase(at->second.watch);
    if (!watchEnded) unwatchFolder(at->second.watch);
    g_folders.erase(at);
}

void dropEverything() {
    while (!g_folders.empty()) dropKept(g_folders.begin());
}

// Makes room for the bytes, and for the folder of the key among the kept folders, by dropping the
// least recently used folders, all but that one.
void makeRoom(std::size_t bytes, const FolderKey& spared) {
    while (g_keptBytes + bytes > kKeptBytesLimit || g_folders.size() > kKeptFoldersLimit) {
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

// True when what the folder keeps stays within its bound.
bool withinBound(const FolderNames& folder) {
    return folder.bytes() <= (folder.hashed ? kKeptBytesLimit : g_namesBound.load(std::memory_order_relaxed));
}

// Enters a name in kept names, or takes it out.
void addName(FolderNames& folder, std::string_view name) {
    if (folder.hashed) {
        if (std::find(folder.addedNames.begin(), folder.addedNames.end(), name) != folder.addedNames.end())
            return;
        folder.addedNames.emplace_back(name);
        folder.addedBytes += name.size() + sizeof(std::string);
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

// A name taken out of the hashes: the entries of its folded hash whose own hash is the name's (the name
// itself, listed; none when it was added since).
void removeHashedName(FolderNames& folder, std::string_view name) {
    const auto added = std::find(folder.addedNames.begin(), folder.addedNames.end(), name);
    if (added != folder.addedNames.end()) {
        folder.addedBytes -= added->size() + sizeof(std::string);
        folder.addedNames.erase(added);
    }
    const HashedName removed = hashedName(name, 0);
    const auto range = std::equal_range(folder.hashes.begin(), folder.hashes.end(), removed);
    const auto kept = std::remove_if(range.first, range.second,
                                     [&](const HashedName& entry) { return entry.exact == removed.exact; });
    folder.hashes.erase(kept, range.second);
}

void removeName(FolderNames& folder, std::string_view name) {
    if (folder.hashed) {
        removeHashedName(folder, name);
        return;
    }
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

void changeName(FolderNames& folder, std::string_view name, bool present) {
    if (present) {
        addName(folder, name);
    } else {
        removeName(folder, name);
    }
}

// Applies one event to the folder it names.
void applyEvent(const FolderEvent& event) {
    if (event.kind == FolderEventKind::Overflow) {
        dropEverything();
        return;
    }
    const auto watched = g_watches.find(event.watch);
    if (watched == g_watches.end()) return;  // a watch ended already
    const Kept at = g_folders.find(watched->second);
    if (at == g_folders.end()) return;
    FolderNames& folder = at->second;
    switch (event.kind) {
        case FolderEventKind::NameAdded:
        case FolderEventKind::NameRemoved: {
            const bool present = event.kind == FolderEventKind::NameAdded;
            if (folder.listing != 0) {
                if (folder.held.size() < kHeldChangesLimit) {
                    folder.held.push_back({std::string(event.name), present});
                } else {
                    dropKept(at);
                }
                return;
            }
            g_keptBytes -= folder.bytes();
            changeName(folder, event.name, present);
            ++folder.changes;
            g_keptBytes += folder.bytes();
            if (!withinBound(folder)) {
                dropKept(at);
                return;
            }
            makeRoom(0, at->first);
            return;
        }
        case FolderEventKind::WatchEnded:
            dropKept(at, true);
            return;
        default:
            dropKept(at);
            return;
    }
}

// Applies every event pending. Called with the lock held, before anything kept is used.
void applyPendingEvents() {
    readFolderEvents(applyEvent);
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

// Keeps the hashes and positions in place of the names.
void hashNames(FolderNames& folder, const std::vector<std::int64_t>& positions) {
    folder.hashed = true;
    folder.hashes.reserve(folder.order.size());
    for (std::size_t i = 0; i < folder.order.size(); ++i)
        folder.hashes.push_back(hashedName(folder.nameAt(folder.order[i]), positions[i]));
    std::sort(folder.hashes.begin(), folder.hashes.end());
    std::string().swap(folder.names);
    std::vector<std::uint32_t>().swap(folder.order);
}

bool findIn(const FolderNames& folder, std::string_view wanted, std::string& found) {
    const auto at = std::lower_bound(folder.order.begin(), folder.order.end(), wanted,
                                     [&](std::uint32_t offset, std::string_view key) {
                                         return compareFoldedNames(folder.nameAt(offset), key) < 0;
                                     });
    if (at == folder.order.end() || !sameFoldedName(folder.nameAt(*at), wanted)) return false;
    found = std::string(folder.nameAt(*at));
    return true;
}

// The first name in byte order that matches, looked through unsorted names (a folder past the bound).
bool findAmongUnsorted(const FolderNames& folder, std::string_view wanted, std::string& found) {
    bool any = false;
    for (std::uint32_t offset : folder.order) {
        const std::string_view name = folder.nameAt(offset);
        if (sameFoldedName(name, wanted) && (!any || name < found)) {
            found = std::string(name);
            any = true;
        }
    }
    return any;
}

// What a lookup found of a folder kept as hashes: the entries with the wanted name's folded hash, and
// the first matching name among those added since the listing.
struct HashedCandidates {
    std::vector<HashedName> entries;
    std::string addedMatch;
    bool anyAdded = false;
    std::uint64_t changes = 0;
};

void collectCandidates(const FolderNames& folder, std::string_view wanted, HashedCandidates& out) {
    const auto range = std::equal_range(folder.hashes.begin(), folder.hashes.end(), hashedName(wanted, 0));
    out.entries.assign(range.first, range.second);
    out.anyAdded = false;
    for (const std::string& name : folder.addedNames) {
        if (sameFoldedName(name, wanted) && (!out.anyAdded || name < out.addedMatch)) {
            out.addedMatch = name;
            out.anyAdded = true;
        }
    }
    out.changes = folder.changes;
}

// Reads the names at the entries' positions in the folder at the path (from the base folder), while it
// is the folder of the key. Each is read alone, into a buffer that holds one entry of the longest name,
// not a listing's worth.
bool readNamesAt(int base, const char* path, const FolderKey& key, const std::vector<HashedName>& entries,
                 std::vector<std::string>& names) {
    const int descriptor = openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info;
    bool ok = fstat(descriptor, &info) == 0 && FolderKey{info.st_dev, info.st_ino} == key;
    alignas(struct dirent64) char buffer[sizeof(struct dirent64) + 256];
    for (std::size_t i = 0; ok && i < entries.size(); ++i) {
        ok = lseek(descriptor, static_cast<off_t>(entries[i].position), SEEK_SET) >= 0 &&
             getdents64(descriptor, buffer, sizeof buffer) > 0;
        if (ok) names.emplace_back(reinterpret_cast<const struct dirent64*>(buffer)->d_name);
    }
    close(descriptor);
    return ok;
}

// Answers from the names read back at the candidates' positions; false when a name read there is not
// the one kept there (the folder changed since the events were read, or its positions moved).
bool answerFromPositions(int base, const char* path, const FolderKey& key, std::string_view wanted,
                         const HashedCandidates& candidates, bool& any, std::string& found) {
    any = candidates.anyAdded;
    if (any) found = candidates.addedMatch;
    if (candidates.entries.empty()) return true;
    std::vector<std::string> names;
    if (!readNamesAt(base, path, key, candidates.entries, names)) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const HashedName read = hashedName(names[i], 0);
        if (read.folded != candidates.entries[i].folded || read.exact != candidates.entries[i].exact)
            return false;
        // Names of one hash are told apart by the names themselves.
        if (sameFoldedName(names[i], wanted) && (!any || names[i] < found)) {
            found = names[i];
            any = true;
        }
    }
    return true;
}

// Starts a listing of the open folder that is to be kept: the folder is watched before its names are
// read, so that every change from then on is told. The listing's number, or 0 when it cannot be kept
// (another thread lists the folder, or no watch can be set).
std::uint64_t startListing(const FolderKey& key, int descriptor) {
    std::lock_guard<std::mutex> guard(g_lock);
    applyPendingEvents();
    Kept at = g_folders.find(key);
    if (at != g_folders.end()) {
        if (at->second.listing != 0) return 0;
        // Listed again (its positions moved): the watch stays.
        const int watch = at->second.watch;
        g_keptBytes -= at->second.bytes();
        at->second = FolderNames{};
        at->second.watch = watch;
    } else {
        if (g_watchesAllowed == 0) return 0;
        const int watch = watchFolder(descriptor);
        if (watch < 0) return 0;
        // The kernel's watch of a folder kept under another device number (one folder seen through two
        // file systems): not kept twice.
        if (g_watches.count(watch) != 0) return 0;
        if (g_watchesAllowed != SIZE_MAX) --g_watchesAllowed;
        at = g_folders.emplace(key, FolderNames{}).first;
        at->second.watch = watch;
        g_watches.emplace(watch, key);
    }
    at->second.listing = ++g_listingClock;
    at->second.lastUse = ++g_useClock;
    makeRoom(0, key);
    return at->second.listing;
}

// Keeps the listing with the changes told meanwhile; nothing when the folder was dropped since (its
// events overflowed, it was removed or moved, or too many changes came).
void keepListing(const FolderKey& key, std::uint64_t listing, FolderNames& names) {
    std::lock_guard<std::mutex> guard(g_lock);
    applyPendingEvents();
    const Kept at = g_folders.find(key);
    if (at == g_folders.end() || at->second.listing != listing) return;
    for (const HeldChange& change : at->second.held) changeName(names, change.name, change.present);
    names.watch = at->second.watch;
    names.lastUse = ++g_useClock;
    at->second = std::move(names);
    g_keptBytes += at->second.bytes();
    if (!withinBound(at->second)) {
        dropKept(at);
        return;
    }
    makeRoom(0, key);
}

void abandonListing(const FolderKey& key, std::uint64_t listing) {
    std::lock_guard<std::mutex> guard(g_lock);
    const Kept at = g_folders.find(key);
    if (at != g_folders.end() && at->second.listing == listing) dropKept(at);
}

// Lists the folder at the path (from the base folder) and answers from the listing, which is kept where
// the folder's changes can be followed.
bool listAndFind(int base, const char* path, std::string_view wanted, std::string& found) {
    const int descriptor = openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info;
    if (fstat(descriptor, &info) != 0) {
        close(descriptor);
        return false;
    }
    const FolderKey key{info.st_dev, info.st_ino};
    const std::uint64_t listing = folderReportsEveryChange(descriptor) ? startListing(key, descriptor) : 0;
    FolderNames names;
    std::vector<std::int64_t> positions;
    if (!listNames(descriptor, names, positions)) {
        if (listing != 0) abandonListing(key, listing);
        return false;
    }
    bool any;
    if (listing != 0 && names.bytes() <= g_namesBound.load(std::memory_order_relaxed)) {
        sortNames(names);
        any = findIn(names, wanted, found);
    } else {
        any = findAmongUnsorted(names, wanted, found);
        if (listing != 0) hashNames(names, positions);
    }
    if (auto observer = g_listedObserver.load(std::memory_order_relaxed)) observer();
    if (listing != 0) keepListing(key, listing, names);
    return any;
}

}  // namespace

bool findNameIgnoringCase(int base, const std::string& folder, std::string_view wanted, std::string& found) {
    registerForkHandlers();
    const char* path = folder.empty() ? "." : folder.c_str();
    struct stat info;
    if (fstatat(base, path, &info, 0) != 0 || !S_ISDIR(info.st_mode)) return false;
    const FolderKey key{info.st_dev, info.st_ino};
    // A folder kept as hashes has its candidates read back outside the lock. When a name read is not the
    // one kept at its place, the folder changed meanwhile (its events are applied and the names looked
    // at again, once) or its positions moved (it is listed again).
    std::uint64_t seenChanges = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        HashedCandidates candidates;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            applyPendingEvents();
            const Kept at = g_folders.find(key);
            if (at == g_folders.end() || at->second.listing != 0) break;
            if (attempt > 0 && at->second.changes == seenChanges) break;
            at->second.lastUse = ++g_useClock;
            if (!at->second.hashed) return findIn(at->second, wanted, found);
            collectCandidates(at->second, wanted, candidates);
        }
        bool any = false;
        std::string match;
        if (answerFromPositions(base, path, key, wanted, candidates, any, match)) {
            if (any) found = std::move(match);
            return any;
        }
        seenChanges = candidates.changes;
    }
    return listAndFind(base, path, wanted, found);
}

void setFolderNamesBoundForTests(std::size_t bytes) {
    g_namesBound.store(bytes == 0 ? kKeptBytesLimit : bytes, std::memory_order_relaxed);
}

void allowFolderWatchesForTests(std::size_t more) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_watchesAllowed = more;
}

void setFolderListedObserverForTests(void (*observer)()) {
    g_listedObserver.store(observer, std::memory_order_relaxed);
}

std::uint64_t folderListingsForLookups() {
    return g_listings.load(std::memory_order_relaxed);
}

}  // namespace platform
