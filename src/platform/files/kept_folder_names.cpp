#include "platform/files/kept_folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/folder_change_events.h"
#include "platform/files/kept_name_tables.h"
#include "platform/files/name_folding.h"

namespace platform {

namespace {

// The most a folder keeps, and what is kept of all folders together, which leaves room for other
// folders beside one that keeps its most (so that a game reading it and a few more every frame does not
// drop one for another). A folder keeps its names up to the names bound; past that, the hashes of its
// names with their positions.
constexpr std::size_t kFolderBytesLimit = 16u * 1024 * 1024;
constexpr std::size_t kKeptBytesLimit = 20u * 1024 * 1024;
std::atomic<std::size_t> g_namesBound{kFolderBytesLimit};
// What a kept folder costs besides its names: its entries here, and the watch and the folder's inode
// that the kernel keeps for it.
constexpr std::size_t kFolderCost = 1024;

// Names equal to one wanted name apart from letter case are few; more than this many differ in case
// on purpose. So many names a listing lookup follows the changes of.
constexpr std::size_t kFewNames = 64;

// What is known of a name from the changes told while its folder is listed: the last change told wins.
// A name is unsure where the changes may be an exchange of two names, which leaves both in place, or
// two renames, which leave one.
enum class Presence : std::uint8_t { Present, Absent, Unsure };

// A lookup that lists a folder whose changes are told: the changes told meanwhile to the names that
// match the wanted one, the last of each name, so that the lookup answers with them.
struct ListingLookup {
    std::uint64_t listing;
    std::string wanted;
    std::vector<std::pair<std::string, Presence>> matching;
    bool lost = false;  // more names matched than are followed: what changed is not known
};

struct FolderNames {
    int watch = -1;
    // True while the names are kept (and then no listing of the folder is to be kept).
    bool kept = false;
    KeptNames names;
    // Not 0 while the folder is listed to be kept: the number of that listing. Meanwhile the changes
    // told are held (the last of each name) and applied to the listing when it is kept; past the bound
    // on their bytes the listing is not kept.
    std::uint64_t keeping = 0;
    std::unordered_map<std::string, Presence> held;
    std::size_t heldBytes = 0;
    bool heldLost = false;
    // The lookups listing the folder now.
    std::vector<ListingLookup> lookups;
    // Counts the changes applied, so that a lookup that read the folder outside the lock tells whether
    // the folder changed meanwhile.
    std::uint64_t changes = 0;
    std::uint64_t lastUse = 0;

    std::size_t bytes() const { return names.bytes(); }
    // Nothing kept, listed or followed: the folder and its watch can go.
    bool idle() const { return !kept && keeping == 0 && lookups.empty(); }
};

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
// of the user shares: at most a quarter of that limit is taken (none under a limit of 4). The limit that
// holds for this process is the smallest of its user namespace's (/proc/sys/user/max_inotify_watches)
// and the initial namespace's (fs.inotify.max_user_watches), since a watch counts against both; a file
// that cannot be read says nothing, and where neither can be, the kernel's default before it scaled the
// limit with the memory is taken.
std::size_t watchShareFrom(const char* const* limitFiles, std::size_t count) {
    long watches = -1;
    for (std::size_t i = 0; i < count; ++i) {
        FILE* file = std::fopen(limitFiles[i], "re");
        if (file == nullptr) continue;
        long limit = -1;
        if (std::fscanf(file, "%ld", &limit) == 1 && limit >= 0 && (watches < 0 || limit < watches))
            watches = limit;
        std::fclose(file);
    }
    if (watches < 0) watches = 8192;
    return static_cast<std::size_t>(watches / 4);
}

std::size_t keptFoldersLimit() {
    static const std::size_t limit = [] {
        const char* const files[] = {"/proc/sys/user/max_inotify_watches",
                                     "/proc/sys/fs/inotify/max_user_watches"};
        return watchShareFrom(files, 2);
    }();
    return limit;
}
// After a watch could not be had (the system's limits reached, no descriptor for events), so many
// lookups that list a folder keep nothing before a watch is tried again.
constexpr std::uint32_t kWatchRetryAfter = 64;
// The changes told while a folder is listed to be kept are held until the listing is kept; past so
// many bytes (each name counted with what holding it costs) the listing is not kept. As much as a
// folder keeps: a big folder takes a while to list, and another program may add many names meanwhile.
constexpr std::size_t kHeldBytesLimit = kFolderBytesLimit;
constexpr std::size_t kHeldChangeCost = 64;
// A lookup lists a folder at most so many times: once, and again where what changed while it was read
// is not known (the folder's events overflowed, it was moved, or it has no watch and its change time
// moved).
constexpr int kListingsPerLookup = 3;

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

// Forgets the folder and ends its watch (unless the kernel already has): the lookups listing it no
// longer learn its changes.
void dropFolder(Kept at, bool watchEnded = false) {
    const int watch = at->second.watch;
    changeKept(at->second, [](FolderNames& folder) { folder.names = KeptNames{}; });
    g_watches.erase(watch);
    if (!watchEnded) unwatchFolder(watch);
    g_folders.erase(at);
}

void dropEverything() {
    while (!g_folders.empty()) dropFolder(g_folders.begin());
}

// Forgets the folder's names, which are no longer known; the watch stays while the folder is listed.
void forgetNames(Kept at) {
    changeKept(at->second, [](FolderNames& folder) {
        folder.kept = false;
        folder.names = KeptNames{};
    });
    if (at->second.idle()) dropFolder(at);
}

// Makes room for the folder of the key among the kept folders, by dropping the least recently used
// folders that no lookup is listing, all but that one.
void makeRoom(const FolderKey& spared) {
    while (g_keptBytes + g_folders.size() * kFolderCost > kKeptBytesLimit ||
           g_folders.size() > keptFoldersLimit()) {
        auto oldest = g_folders.end();
        for (auto at = g_folders.begin(); at != g_folders.end(); ++at) {
            const FolderNames& folder = at->second;
            if (at->first == spared || folder.keeping != 0 || !folder.lookups.empty()) continue;
            if (oldest == g_folders.end() || folder.lastUse < oldest->second.lastUse) oldest = at;
        }
        if (oldest == g_folders.end()) return;
        dropFolder(oldest);
    }
}

// True when what the folder keeps stays within its bound.
bool withinBound(const KeptNames& names) {
    return names.bytes() <= (names.hashed ? kFolderBytesLimit : g_namesBound.load(std::memory_order_relaxed));
}

// Follows a change told while the folder is listed: for each lookup listing it whose wanted name
// matches, and for the listing to be kept.
void followChange(FolderNames& folder, std::string_view name, Presence presence) {
    for (ListingLookup& lookup : folder.lookups) {
        if (lookup.lost || !sameFoldedName(name, lookup.wanted)) continue;
        const auto at = std::find_if(lookup.matching.begin(), lookup.matching.end(),
                                     [&](const auto& change) { return change.first == name; });
        if (at != lookup.matching.end()) {
            at->second = presence;
        } else if (lookup.matching.size() < kFewNames) {
            lookup.matching.emplace_back(std::string(name), presence);
        } else {
            lookup.lost = true;
        }
    }
    if (folder.keeping == 0 || folder.heldLost) return;
    const auto [at, added] = folder.held.try_emplace(std::string(name), presence);
    if (!added) {
        at->second = presence;
        return;
    }
    folder.heldBytes += name.size() + kHeldChangeCost;
    if (folder.heldBytes > kHeldBytesLimit) {
        folder.heldLost = true;
        // Its memory too: a cleared table keeps the buckets of its most names.
        folder.held = decltype(folder.held)();
        folder.heldBytes = 0;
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
            followChange(folder, event.name, present ? Presence::Present : Presence::Absent);
            if (!folder.kept) return;
            bool known = true;
            changeKept(folder, [&](FolderNames& kept) {
                known = kept.names.change(event.name, present);
                ++kept.changes;
            });
            if (!known || !withinBound(folder.names)) {
                forgetNames(at);
                return;
            }
            makeRoom(at->first);
            return;
        }
        case FolderEventKind::NamesUnknown:
            followChange(folder, event.name, Presence::Unsure);
            if (folder.kept && !folder.names.markUnsure(event.name)) forgetNames(at);
            return;
        case FolderEventKind::WatchEnded:
            dropFolder(at, true);
            return;
        default:
            dropFolder(at);
            return;
    }
}

// Applies the events queued. Called with the lock held, before anything kept is used.
void applyPendingEvents() {
    readFolderEvents(applyEvent);
}

// While a big folder whose changes are followed is listed, the events are applied every so many
// entries, so that the kernel's queue does not run over meanwhile while another program changes it.
constexpr std::size_t kEntriesBetweenEvents = 4096;

// Lists the open folder (the descriptor is taken over): the names that match the wanted one apart from
// letter case, and every name for what is kept when asked; the events queued are applied now and then
// when `followed`. False when the folder cannot be read to its end: an error part-way (EIO, ENOMEM,
// ...) ends the listing but is no end of the folder.
bool listNames(int descriptor, std::string_view wanted, ListingKept* kept, bool followed,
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
        if (followed && entries % kEntriesBetweenEvents == kEntriesBetweenEvents - 1) {
            std::lock_guard<std::mutex> guard(g_lock);
            applyPendingEvents();
        }
        if (name == "." || name == "..") continue;
        if (sameFoldedName(name, wanted)) matches.emplace_back(name);
        if (kept != nullptr) kept->add(name, at);
    }
    closedir(directory);
    return complete;
}

// Applies the changes told while the folder was listed to the listing's names that match the wanted
// one. An unsure name is looked for in the open folder: the events read since say nothing of it.
void applyMatching(const ListingLookup& lookup, int descriptor, std::vector<std::string>& matches) {
    for (const auto& [name, told] : lookup.matching) {
        struct stat info;
        const bool present = told == Presence::Unsure
                                 ? fstatat(descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                                 : told == Presence::Present;
        const auto at = std::find(matches.begin(), matches.end(), name);
        if (present && at == matches.end()) matches.push_back(name);
        if (!present && at != matches.end()) matches.erase(at);
    }
}

// Applies the changes held while the folder was listed to what the listing keeps; false when the
// folder's names are not known.
bool applyHeld(const FolderNames& folder, KeptNames& kept) {
    if (folder.heldLost) return false;
    for (const auto& [name, told] : folder.held) {
        const bool known =
            told == Presence::Unsure ? kept.markUnsure(name) : kept.change(name, told == Presence::Present);
        if (!known) return false;
    }
    return true;
}

// A lookup's listing of a folder whose changes are told (number 0: no watch could be had, nothing is
// told), and whether it is the listing to be kept.
struct Listing {
    std::uint64_t number = 0;
    bool keeping = false;
};

// Starts a lookup's listing of the open folder: the folder is watched before its names are read, so
// that every change from then on is told. The listing that is to be kept is the one started when no
// other was (another thread's listing may be under way).
Listing startListing(const FolderKey& key, int descriptor, std::string_view wanted) {
    std::lock_guard<std::mutex> guard(g_lock);
    applyPendingEvents();
    Kept at = g_folders.find(key);
    if (at == g_folders.end()) {
        // A watch that could not be had is tried again only after some lookups, not at each one.
        if (g_watchRetryIn > 0) {
            --g_watchRetryIn;
            return {};
        }
        const int watch = g_watchesAllowed == 0 || keptFoldersLimit() == 0 ? -1 : watchFolder(descriptor);
        if (watch < 0) {
            g_watchRetryIn = kWatchRetryAfter;
            return {};
        }
        // The kernel's watch of a folder kept under another device number (one folder seen through two
        // file systems): not kept twice.
        if (g_watches.count(watch) != 0) return {};
        if (g_watchesAllowed != SIZE_MAX) --g_watchesAllowed;
        at = g_folders.emplace(key, FolderNames{}).first;
        at->second.watch = watch;
        g_watches.emplace(watch, key);
    }
    FolderNames& folder = at->second;
    const std::uint64_t number = ++g_listingClock;
    if (folder.keeping == 0) {
        // Kept names listed again (their positions moved), or a folder only other lookups list.
        changeKept(folder, [](FolderNames& names) {
            names.kept = false;
            names.names = KeptNames{};
        });
        folder.keeping = number;
        folder.heldLost = false;
    }
    folder.lookups.push_back(ListingLookup{number, std::string(wanted), {}, false});
    folder.lastUse = ++g_useClock;
    makeRoom(key);
    return {number, folder.keeping == number};
}

// Ends the lookup's listing: applies the changes told meanwhile to the names it found that match, so
// that the lookup answers the folder as the kernel last told it, and keeps the listing to be kept with
// the changes held. False when what changed meanwhile is not known: the folder was dropped (its events
// overflowed, it was removed or moved) or too many names matched.
bool finishListing(const FolderKey& key, const Listing& listing, int descriptor, KeptNames* kept,
                   std::vector<std::string>& matches) {
    std::lock_guard<std::mutex> guard(g_lock);
    applyPendingEvents();
    const Kept at = g_folders.find(key);
    if (at == g_folders.end()) return false;
    FolderNames& folder = at->second;
    const auto lookup = std::find_if(folder.lookups.begin(), folder.lookups.end(),
                                     [&](const ListingLookup& l) { return l.listing == listing.number; });
    if (lookup == folder.lookups.end()) return false;
    const bool known = !lookup->lost;
    if (known && descriptor >= 0) applyMatching(*lookup, descriptor, matches);
    folder.lookups.erase(lookup);
    if (folder.keeping == listing.number) {
        folder.keeping = 0;
        if (kept != nullptr && applyHeld(folder, *kept) && withinBound(*kept)) {
            changeKept(folder, [&](FolderNames& names) {
                names.kept = true;
                names.names = std::move(*kept);
            });
        }
        // A kept folder stays: what a storm of changes while it was listed made its table take is given
        // back now, not when the folder goes.
        folder.held = decltype(folder.held)();
        folder.heldBytes = 0;
    }
    if (folder.idle()) {
        dropFolder(at);
    } else {
        makeRoom(key);
    }
    return known;
}

// Ends a listing that failed (no folder to look in, no names to keep).
void abandonListing(const FolderKey& key, const Listing& listing) {
    std::vector<std::string> none;
    finishListing(key, listing, -1, nullptr, none);
}

// The folder at the path from the base folder, open for the holder's life (descriptor -1 when it
// cannot be opened).
class OpenedFolder {
  public:
    OpenedFolder(int base, const char* path, int flags)
        : descriptor_(openat(base, path, flags | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenedFolder() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;
    int descriptor() const { return descriptor_; }

  private:
    int descriptor_;
};

// The times that tell a folder changed.
bool sameChangeTimes(const struct stat& a, const struct stat& b) {
    return a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool notBefore(const timespec& time, const timespec& start) {
    return time.tv_sec != start.tv_sec ? time.tv_sec > start.tv_sec : time.tv_nsec >= start.tv_nsec;
}

// Lists the folder at the path (from the base folder) and answers from the listing, which is kept where
// the folder's changes can be followed. The lookup answers the folder as it is after its listing: where
// its changes are told, with those told while it was read; where what changed is not known (no watch,
// or its events lost), from a listing during which its change time stood still. Otherwise it is listed
// again, at most three times in all, and then answers from the matching names any listing found that
// are in the folder now.
bool listAndFind(int base, const char* path, std::string_view wanted, std::string& found) {
    std::vector<std::string> seen;
    for (int attempt = 0; attempt < kListingsPerLookup; ++attempt) {
        // The file system stamps changes with this clock: a change made in the same tick as the one the
        // folder shows may leave its times as they were.
        timespec start{};
        clock_gettime(CLOCK_REALTIME_COARSE, &start);
        const OpenedFolder folder(base, path, O_RDONLY);
        const int descriptor = folder.descriptor();
        if (descriptor < 0) return false;
        struct stat before;
        if (fstat(descriptor, &before) != 0) return false;
        const FolderKey key{before.st_dev, before.st_ino};
        const bool everyChangeTold = folderReportsEveryChange(descriptor);
        // A listing started is ended on every way out, so that the folder is not held as listed.
        struct Started {
            FolderKey key;
            Listing listing;
            bool ended = false;
            ~Started() {
                if (!ended && listing.number != 0) abandonListing(key, listing);
            }
        } started{key, everyChangeTold ? startListing(key, descriptor, wanted) : Listing{}};
        std::optional<ListingKept> keeping;
        if (started.listing.keeping)
            keeping.emplace(before.st_size, g_namesBound.load(std::memory_order_relaxed), kFolderBytesLimit);
        std::vector<std::string> matches;
        const int reading = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (reading < 0 ||
            !listNames(reading, wanted, keeping ? &*keeping : nullptr, started.listing.number != 0, matches))
            return false;
        std::optional<KeptNames> kept;
        if (keeping) kept = keeping->finish();
        if (auto observer = g_listedObserver.load(std::memory_order_relaxed)) observer();
        bool exact = false;
        if (started.listing.number != 0) {
            started.ended = true;
            exact = finishListing(key, started.listing, descriptor, kept ? &*kept : nullptr, matches);
        }
        if (!exact) {
            struct stat after;
            exact = fstat(descriptor, &after) == 0 && sameChangeTimes(before, after) &&
                    !(everyChangeTold && notBefore(before.st_ctim, start));
        }
        if (exact) {
            FirstInByteOrder first;
            for (const std::string& match : matches) first.offer(match);
            return first.answer(found);
        }
        for (std::string& match : matches) {
            if (std::find(seen.begin(), seen.end(), match) == seen.end()) seen.push_back(std::move(match));
        }
    }
    const OpenedFolder folder(base, path, O_PATH);
    FirstInByteOrder first;
    for (const std::string& name : seen) {
        struct stat info;
        if (folder.descriptor() >= 0 &&
            fstatat(folder.descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            first.offer(name);
    }
    return first.answer(found);
}

// What a lookup found of a kept folder: the first matching name kept by name, the entries of the
// listing's hashes to read back, and the matching names whose presence is unsure.
struct Candidates {
    FirstInByteOrder named;
    std::vector<HashedNames::Entry> entries;
    std::vector<std::string> unsure;
    std::uint64_t changes = 0;
};

void collectCandidates(const FolderNames& folder, std::string_view wanted, Candidates& out) {
    const KeptNames& kept = folder.names;
    for (const std::string& name : kept.unsure) {
        if (sameFoldedName(name, wanted)) out.unsure.push_back(name);
    }
    kept.names.forEachMatch(wanted, [&](std::string_view name) {
        if (!kept.isUnsure(name)) out.named.offer(name);
    });
    if (kept.hashed) {
        kept.hashes.forEachWithFolded(hashesOf(wanted).folded,
                                      [&](const HashedNames::Entry& entry) { out.entries.push_back(entry); });
    }
    out.changes = folder.changes;
}

// Answers from the folder at the path (from the base folder), while it is the folder of the key: the
// names read back at the entries' positions, each read alone into a buffer that holds one entry of the
// longest name, not a listing's worth; and the unsure names that are there. False when the folder is no
// longer the folder kept, or a name read back is not the one kept at its position (the folder changed
// since the events were read, or its positions moved).
bool answerFromFolder(int base, const char* path, const FolderKey& key, std::string_view wanted,
                      const Candidates& candidates, FirstInByteOrder& first) {
    first = candidates.named;
    if (candidates.entries.empty() && candidates.unsure.empty()) return true;
    const OpenedFolder folder(base, path, O_RDONLY);
    const int descriptor = folder.descriptor();
    struct stat info;
    if (descriptor < 0 || fstat(descriptor, &info) != 0 || FolderKey{info.st_dev, info.st_ino} != key)
        return false;
    alignas(struct dirent64) char buffer[sizeof(struct dirent64) + 256];
    for (const HashedNames::Entry& entry : candidates.entries) {
        if (lseek(descriptor, static_cast<off_t>(entry.position), SEEK_SET) < 0 ||
            getdents64(descriptor, buffer, sizeof buffer) <= 0)
            return false;
        const std::string_view name(reinterpret_cast<const struct dirent64*>(buffer)->d_name);
        const NameHashes read = hashesOf(name);
        if (read.folded != entry.folded || read.exact != entry.exact) return false;
        // Names of one hash are told apart by the names themselves.
        if (sameFoldedName(name, wanted) &&
            std::find(candidates.unsure.begin(), candidates.unsure.end(), name) == candidates.unsure.end())
            first.offer(name);
    }
    for (const std::string& name : candidates.unsure) {
        if (fstatat(descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) first.offer(name);
    }
    return true;
}

}  // namespace

bool findNameIgnoringCase(int base, const std::string& folder, std::string_view wanted, std::string& found) {
    registerForkHandlers();
    const char* path = folder.empty() ? "." : folder.c_str();
    struct stat info;
    if (fstatat(base, path, &info, 0) != 0 || !S_ISDIR(info.st_mode)) return false;
    const FolderKey key{info.st_dev, info.st_ino};
    // A folder kept as hashes has its candidates' names read back from the folder outside the lock (and
    // any folder has its unsure names looked for there), so a name read there may not be the one kept at
    // its position, for one of two reasons. The folder changed after its events were last read: the
    // second try applies the events now pending and looks again at what they left. Or its positions moved
    // (a file system may pack a folder's entries anew), which no event tells: the second try then finds
    // no change applied since the first, or fails again, and the folder is listed again, which keeps the
    // new positions. Never more than two tries, so that a folder that changes without pause costs one
    // listing, not a loop.
    std::uint64_t seenChanges = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Candidates candidates;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            applyPendingEvents();
            const Kept at = g_folders.find(key);
            if (at == g_folders.end() || !at->second.kept) break;
            if (attempt > 0 && at->second.changes == seenChanges) break;
            at->second.lastUse = ++g_useClock;
            collectCandidates(at->second, wanted, candidates);
        }
        FirstInByteOrder first;
        if (answerFromFolder(base, path, key, wanted, candidates, first)) return first.answer(found);
        seenChanges = candidates.changes;
    }
    return listAndFind(base, path, wanted, found);
}

void setFolderNamesBoundForTests(std::size_t bytes) {
    g_namesBound.store(bytes == 0 ? kFolderBytesLimit : bytes, std::memory_order_relaxed);
}

void allowFolderWatchesForTests(std::size_t more) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_watchesAllowed = more;
}

void setFolderListedObserverForTests(void (*observer)()) {
    g_listedObserver.store(observer, std::memory_order_relaxed);
}

std::size_t folderWatchShareForTests(const std::vector<std::string>& limitFiles) {
    std::vector<const char*> files;
    for (const std::string& file : limitFiles) files.push_back(file.c_str());
    return watchShareFrom(files.data(), files.size());
}

void failFolderListingsForTests(std::size_t afterEntries) {
    g_listingFailsAfter.store(afterEntries, std::memory_order_relaxed);
}

std::uint64_t folderListingsForLookups() {
    return g_listings.load(std::memory_order_relaxed);
}

}  // namespace platform
