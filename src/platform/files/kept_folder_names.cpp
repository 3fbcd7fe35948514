#include "platform/files/kept_folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/folder_change_events.h"
#include "platform/files/name_folding.h"

namespace platform {

namespace {

// What is kept of all folders together, and the most a folder keeps as names; past that a folder keeps
// the hashes of its names with their positions (24 bytes a name).
constexpr std::size_t kKeptBytesLimit = 16u * 1024 * 1024;
std::atomic<std::size_t> g_namesBound{kKeptBytesLimit};
// What a kept folder costs besides its names: its entries here, and the watch and the folder's inode
// that the kernel keeps for it.
constexpr std::size_t kFolderCost = 1024;

// The order of the kept names: ignoring case, then by bytes.
bool namesBefore(std::string_view x, std::string_view y) {
    const int order = compareFoldedNames(x, y);
    return order != 0 ? order < 0 : x < y;
}

// Two hashes of unrelated functions, 64 bits each: a pair of names that both match is not found by
// trying names. Where two kept entries match all the same, a removal drops the folder's names rather
// than guess which one went.
struct HashedName {
    std::int64_t position;  // where a listing of the folder reads the name (seekdir)
    std::uint64_t folded;   // the folded name's hash: what a lookup looks for
    std::uint64_t exact;    // the name's own hash: which of the names of one folded hash was removed
    bool operator<(const HashedName& other) const { return folded < other.folded; }
};

// How many bits of each hash are kept (tests narrow them, so that pairs are found).
std::atomic<unsigned> g_hashBits{64};

// The name's hashes without a position: what a search of a folder's hashes looks for (they are ordered
// by the folded hash alone), and what a name read back from its position is checked against.
HashedName hashSearchKey(std::string_view name) {
    const unsigned bits = g_hashBits.load(std::memory_order_relaxed);
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    return {0, foldedNameHash(name) & mask, nameMixHash(name) & mask};
}

// The name's hashes kept for a name listed at the position.
HashedName hashedName(std::string_view name, std::int64_t position) {
    HashedName hashed = hashSearchKey(name);
    hashed.position = position;
    return hashed;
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

// The two orders a search of a folder's kept names goes by: the order they are kept in (letter case
// ignored, then bytes), which places one name exactly; or letter case ignored alone, which places the
// first in byte order of the names equal apart from letter case.
enum class SearchOrder { Exact, IgnoringCase };

// Where the name stands in the folder's kept names: the first kept name that does not come before it.
std::vector<std::uint32_t>::const_iterator searchNames(const FolderNames& folder, std::string_view name,
                                                       SearchOrder order) {
    return std::lower_bound(
        folder.order.begin(), folder.order.end(), name, [&](std::uint32_t offset, std::string_view key) {
            const std::string_view kept = folder.nameAt(offset);
            return order == SearchOrder::Exact ? namesBefore(kept, key) : compareFoldedNames(kept, key) < 0;
        });
}

// What a lookup answers when several names of a folder match the wanted one: the first in byte order,
// so that the answer does not hang on the order a folder lists its names in.
struct FirstInByteOrder {
    bool any = false;
    std::string name;

    void offer(std::string_view candidate) {
        if (any && !(candidate < name)) return;
        name = std::string(candidate);
        any = true;
    }
    // The lookup's answer: true, and `found` set, when a name was offered.
    bool answer(std::string& found) const {
        if (any) found = name;
        return any;
    }
};

// Each kept folder holds a watch, which counts against the user's limit of watches that every program
// shares: at most a quarter of that limit is taken.
std::size_t keptFoldersLimit() {
    static const std::size_t limit = [] {
        long watches = 8192;  // the kernel's default before it scaled the limit with the memory
        if (FILE* file = std::fopen("/proc/sys/fs/inotify/max_user_watches", "re")) {
            if (std::fscanf(file, "%ld", &watches) != 1) watches = 8192;
            std::fclose(file);
        }
        return static_cast<std::size_t>(std::max(watches / 4, 16l));
    }();
    return limit;
}
// After a watch could not be had (the system's limits reached, no descriptor for events left), so many
// lookups that list a folder keep nothing before a watch is tried again.
constexpr std::uint32_t kWatchRetryAfter = 64;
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
std::uint32_t g_watchRetryIn = 0;            // guarded by g_lock
std::atomic<std::uint64_t> g_listings{0};
std::atomic<void (*)()> g_listedObserver{nullptr};
std::atomic<std::size_t> g_listingFailsAfter{SIZE_MAX};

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
                           g_watchRetryIn = 0;
                           leaveFolderEventsToParent();
                           g_lock.unlock();
                       });
    });
}

using Kept = std::map<FolderKey, FolderNames>::iterator;

// Changes what a kept folder holds, so that g_keptBytes stays the sum of what every kept folder holds:
// the bound on it is only as true as that sum.
template <typename Change>
void changeKept(FolderNames& folder, const Change& change) {
    g_keptBytes -= folder.bytes();
    change(folder);
    g_keptBytes += folder.bytes();
}

// Forgets what is kept of the folder and ends its watch (unless the kernel already has).
void dropKept(Kept at, bool watchEnded = false) {
    const int watch = at->second.watch;
    changeKept(at->second, [](FolderNames& kept) { kept = FolderNames{}; });
    g_watches.erase(watch);
    if (!watchEnded) unwatchFolder(watch);
    g_folders.erase(at);
}

void dropEverything() {
    while (!g_folders.empty()) dropKept(g_folders.begin());
}

// Makes room for the folder of the key among the kept folders, by dropping the least recently used
// folders, all but that one.
void makeRoom(const FolderKey& spared) {
    while (g_keptBytes + g_folders.size() * kFolderCost > kKeptBytesLimit ||
           g_folders.size() > keptFoldersLimit()) {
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
    const auto at = searchNames(folder, name, SearchOrder::Exact);
    if (at != folder.order.end() && folder.nameAt(*at) == name) return;
    const std::uint32_t offset = static_cast<std::uint32_t>(folder.names.size());
    folder.names.append(name).push_back('\0');
    folder.order.insert(at, offset);
}

// A name taken out of the hashes: the entry whose hashes are both the name's (the name itself, listed;
// none when it was added since). False when two entries match: which one went cannot be told.
bool removeHashedName(FolderNames& folder, std::string_view name) {
    const auto added = std::find(folder.addedNames.begin(), folder.addedNames.end(), name);
    if (added != folder.addedNames.end()) {
        folder.addedBytes -= added->size() + sizeof(std::string);
        folder.addedNames.erase(added);
    }
    const HashedName removed = hashSearchKey(name);
    const auto range = std::equal_range(folder.hashes.begin(), folder.hashes.end(), removed);
    const auto matches = [&](const HashedName& entry) { return entry.exact == removed.exact; };
    const auto first = std::find_if(range.first, range.second, matches);
    if (first == range.second) return true;
    if (std::find_if(first + 1, range.second, matches) != range.second) return false;
    folder.hashes.erase(first);
    return true;
}

// False when the folder's names are no longer known.
bool removeName(FolderNames& folder, std::string_view name) {
    if (folder.hashed) return removeHashedName(folder, name);
    const auto at = searchNames(folder, name, SearchOrder::Exact);
    if (at == folder.order.end() || folder.nameAt(*at) != name) return true;
    folder.order.erase(at);
    folder.unusedBytes += name.size() + 1;
    if (folder.unusedBytes * 2 <= folder.names.size()) return true;
    std::string packed;
    packed.reserve(folder.names.size() - folder.unusedBytes);
    for (std::uint32_t& offset : folder.order) {
        const std::string_view kept = folder.nameAt(offset);
        offset = static_cast<std::uint32_t>(packed.size());
        packed.append(kept).push_back('\0');
    }
    folder.names = std::move(packed);
    folder.unusedBytes = 0;
    return true;
}

// False when the folder's names are no longer known.
bool changeName(FolderNames& folder, std::string_view name, bool present) {
    if (!present) return removeName(folder, name);
    addName(folder, name);
    return true;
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
            bool known = true;
            changeKept(folder, [&](FolderNames& kept) {
                known = changeName(kept, event.name, present);
                ++kept.changes;
            });
            if (!known || !withinBound(folder)) {
                dropKept(at);
                return;
            }
            makeRoom(at->first);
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

// Lists the open folder (the descriptor is taken over): every name, where a listing reads it, and the
// names that match the wanted one apart from letter case. False when the folder cannot be read to its
// end: an error part-way (EIO, ENOMEM, ...) ends the listing but is no end of the folder.
bool listNames(int descriptor, std::string_view wanted, FolderNames& folder, std::vector<std::int64_t>& positions,
               std::vector<std::string>& matches) {
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) {
        close(descriptor);
        return false;
    }
    g_listings.fetch_add(1, std::memory_order_relaxed);
    const std::size_t failAfter = g_listingFailsAfter.load(std::memory_order_relaxed);
    bool complete = true;
    // An entry is read at the position the entry before it ends at; the first at the start.
    std::int64_t position = 0;
    for (std::size_t entries = 0;; ++entries) {
        errno = 0;
        dirent* entry = nullptr;
        if (entries == failAfter) {
            errno = EIO;
        } else {
            entry = readdir(directory);
        }
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        const std::string_view name(entry->d_name);
        const std::int64_t at = position;
        position = static_cast<std::int64_t>(entry->d_off);
        if (name == "." || name == "..") continue;
        folder.order.push_back(static_cast<std::uint32_t>(folder.names.size()));
        positions.push_back(at);
        folder.names.append(name).push_back('\0');
        if (sameFoldedName(name, wanted)) matches.emplace_back(name);
        if (folder.names.size() > UINT32_MAX) {
            complete = false;
            break;
        }
    }
    closedir(directory);
    return complete;
}

// A change told while the folder was listed, applied to the names of the listing that match.
void changeMatches(std::vector<std::string>& matches, std::string_view wanted, const HeldChange& change) {
    if (!sameFoldedName(change.name, wanted)) return;
    const auto at = std::find(matches.begin(), matches.end(), change.name);
    if (change.present && at == matches.end()) matches.push_back(change.name);
    if (!change.present && at != matches.end()) matches.erase(at);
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
    const auto at = searchNames(folder, wanted, SearchOrder::IgnoringCase);
    if (at == folder.order.end() || !sameFoldedName(folder.nameAt(*at), wanted)) return false;
    found = std::string(folder.nameAt(*at));
    return true;
}

// What a lookup found of a folder kept as hashes: the entries with the wanted name's folded hash, and
// the first matching name among those added since the listing.
struct HashedCandidates {
    std::vector<HashedName> entries;
    FirstInByteOrder added;
    std::uint64_t changes = 0;
};

void collectCandidates(const FolderNames& folder, std::string_view wanted, HashedCandidates& out) {
    const auto range = std::equal_range(folder.hashes.begin(), folder.hashes.end(), hashSearchKey(wanted));
    out.entries.assign(range.first, range.second);
    out.added = FirstInByteOrder{};
    for (const std::string& name : folder.addedNames) {
        if (sameFoldedName(name, wanted)) out.added.offer(name);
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
                         const HashedCandidates& candidates, FirstInByteOrder& first) {
    first = candidates.added;
    if (candidates.entries.empty()) return true;
    std::vector<std::string> names;
    if (!readNamesAt(base, path, key, candidates.entries, names)) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const HashedName read = hashSearchKey(names[i]);
        if (read.folded != candidates.entries[i].folded || read.exact != candidates.entries[i].exact)
            return false;
        // Names of one hash are told apart by the names themselves.
        if (sameFoldedName(names[i], wanted)) first.offer(names[i]);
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
        changeKept(at->second, [watch](FolderNames& kept) {
            kept = FolderNames{};
            kept.watch = watch;
        });
    } else {
        // A watch that could not be had is tried again only after some lookups, not at each one.
        if (g_watchRetryIn > 0) {
            --g_watchRetryIn;
            return 0;
        }
        const int watch = g_watchesAllowed == 0 ? -1 : watchFolder(descriptor);
        if (watch < 0) {
            g_watchRetryIn = kWatchRetryAfter;
            return 0;
        }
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
    makeRoom(key);
    return at->second.listing;
}

// Keeps the listing with the changes told meanwhile, and applies them to the listing's names that match
// the wanted one, so that the lookup answers the folder as the kernel last told it. False when the
// folder was dropped since (its events overflowed, it was removed or moved, its names became unknown, or
// too many changes came): what changed while it was listed is not known.
bool keepListing(const FolderKey& key, std::uint64_t listing, FolderNames& names, std::string_view wanted,
                 std::vector<std::string>& matches) {
    std::lock_guard<std::mutex> guard(g_lock);
    applyPendingEvents();
    const Kept at = g_folders.find(key);
    if (at == g_folders.end() || at->second.listing != listing) return false;
    bool known = true;
    for (const HeldChange& change : at->second.held) {
        changeMatches(matches, wanted, change);
        if (!changeName(names, change.name, change.present)) known = false;
    }
    names.watch = at->second.watch;
    names.lastUse = ++g_useClock;
    changeKept(at->second, [&](FolderNames& kept) { kept = std::move(names); });
    if (!known || !withinBound(at->second)) {
        dropKept(at);
        return true;
    }
    makeRoom(key);
    return true;
}

void abandonListing(const FolderKey& key, std::uint64_t listing) {
    std::lock_guard<std::mutex> guard(g_lock);
    const Kept at = g_folders.find(key);
    if (at != g_folders.end() && at->second.listing == listing) dropKept(at);
}

// Lists the folder at the path (from the base folder) and answers from the listing, which is kept where
// the folder's changes can be followed. When the folder is dropped while it is listed, what changed
// meanwhile is not known: it is listed once more, and that listing answers as it was read.
bool listAndFind(int base, const char* path, std::string_view wanted, std::string& found) {
    for (int attempt = 0;; ++attempt) {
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
        std::vector<std::string> matches;
        if (!listNames(descriptor, wanted, names, positions, matches)) {
            if (listing != 0) abandonListing(key, listing);
            return false;
        }
        if (listing != 0) {
            if (names.bytes() <= g_namesBound.load(std::memory_order_relaxed)) {
                sortNames(names);
            } else {
                hashNames(names, positions);
            }
        }
        if (auto observer = g_listedObserver.load(std::memory_order_relaxed)) observer();
        if (listing == 0 || keepListing(key, listing, names, wanted, matches) || attempt > 0) {
            FirstInByteOrder first;
            for (const std::string& match : matches) first.offer(match);
            return first.answer(found);
        }
    }
}

}  // namespace

bool findNameIgnoringCase(int base, const std::string& folder, std::string_view wanted, std::string& found) {
    registerForkHandlers();
    const char* path = folder.empty() ? "." : folder.c_str();
    struct stat info;
    if (fstatat(base, path, &info, 0) != 0 || !S_ISDIR(info.st_mode)) return false;
    const FolderKey key{info.st_dev, info.st_ino};
    // A folder kept as hashes has its candidates' names read back from the folder outside the lock, so a
    // name read there may not be the one kept at its position, for one of two reasons. The folder changed
    // after its events were last read: the second try applies the events now pending and looks again at
    // what they left. Or its positions moved (a file system may pack a folder's entries anew), which no
    // event tells: the second try then finds no change applied since the first, or fails again, and the
    // folder is listed again, which keeps the new positions. Never more than two tries, so that a folder
    // that changes without pause costs one listing, not a loop.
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
        FirstInByteOrder first;
        if (answerFromPositions(base, path, key, wanted, candidates, first)) return first.answer(found);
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

void failFolderListingsForTests(std::size_t afterEntries) {
    g_listingFailsAfter.store(afterEntries, std::memory_order_relaxed);
}

void narrowKeptNameHashesForTests(unsigned bits) {
    g_hashBits.store(bits == 0 || bits > 64 ? 64 : bits, std::memory_order_relaxed);
}

std::pair<std::uint64_t, std::uint64_t> keptNameHashesForTests(std::string_view name) {
    const HashedName hashed = hashSearchKey(name);
    return {hashed.folded, hashed.exact};
}

std::uint64_t folderListingsForLookups() {
    return g_listings.load(std::memory_order_relaxed);
}

}  // namespace platform
