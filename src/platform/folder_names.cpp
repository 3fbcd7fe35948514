#include "platform/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

// What is kept of all folders together: names and their index.
constexpr std::size_t kKeptBytesLimit = 16u * 1024 * 1024;

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Orders by the names with ASCII letters lowered; 0 when they are equal apart from letter case.
int compareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = static_cast<unsigned char>(asciiLower(a[i]));
        const unsigned char y = static_cast<unsigned char>(asciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct FolderNames {
    timespec modified{};
    // The inode's change time as well: a folder removed and another made with the same inode number
    // (as temporary folders are) is told apart even when both carry the same modification time.
    timespec changed{};
    std::string names;                 // each name followed by a zero byte
    std::vector<std::uint32_t> order;  // offsets of the names, by name ignoring case, then by bytes
    std::uint64_t lastUse = 0;

    std::string_view nameAt(std::uint32_t offset) const { return std::string_view(names.c_str() + offset); }
    std::size_t bytes() const { return names.size() + order.size() * sizeof(std::uint32_t); }
};

using FolderKey = std::pair<dev_t, ino_t>;

std::mutex g_lock;
std::map<FolderKey, FolderNames> g_folders;  // guarded by g_lock
std::size_t g_keptBytes = 0;                 // guarded by g_lock
std::uint64_t g_useClock = 0;                // guarded by g_lock
// Counts every forgetting, so that a listing made while the program changed a folder is not kept.
std::atomic<std::uint64_t> g_forgetCount{0};
std::atomic<std::uint64_t> g_listings{0};

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder changed within the last seconds (or stamped in the future, by a clock ahead of ours) may
// change again within the same tick of the file system's clock, which would leave its time as it is:
// its names are not kept until it has been still for a while.
constexpr time_t kSettledSeconds = 2;

bool settled(const timespec& modified) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return modified.tv_sec + kSettledSeconds <= now.tv_sec;
}

// Lists the open folder (the descriptor is taken over) into names sorted for the lookup.
bool listNames(int descriptor, FolderNames& folder) {
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) {
        close(descriptor);
        return false;
    }
    g_listings.fetch_add(1, std::memory_order_relaxed);
    while (dirent* entry = readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        folder.order.push_back(static_cast<std::uint32_t>(folder.names.size()));
        folder.names.append(name).push_back('\0');
        if (folder.names.size() > UINT32_MAX) break;
    }
    closedir(directory);
    std::sort(folder.order.begin(), folder.order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::string_view x = folder.nameAt(a), y = folder.nameAt(b);
        const int order = compareIgnoringCase(x, y);
        return order != 0 ? order < 0 : x < y;
    });
    return true;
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

// Keeps the listing, dropping the least recently used folders while the whole is past its bound. A
// folder larger than the bound on its own is not kept.
void keep(const FolderKey& key, FolderNames&& folder) {
    if (auto old = g_folders.find(key); old != g_folders.end()) {
        g_keptBytes -= old->second.bytes();
        g_folders.erase(old);
    }
    if (folder.bytes() > kKeptBytesLimit) return;
    while (g_keptBytes + folder.bytes() > kKeptBytesLimit && !g_folders.empty()) {
        auto oldest = std::min_element(g_folders.begin(), g_folders.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        g_keptBytes -= oldest->second.bytes();
        g_folders.erase(oldest);
    }
    g_keptBytes += folder.bytes();
    g_folders.emplace(key, std::move(folder));
}

void forget(const struct stat& info) {
    g_forgetCount.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> guard(g_lock);
    if (auto at = g_folders.find({info.st_dev, info.st_ino}); at != g_folders.end()) {
        g_keptBytes -= at->second.bytes();
        g_folders.erase(at);
    }
}

}  // namespace

bool findNameIgnoringCase(const std::string& folder, std::string_view wanted, std::string& found) {
    const char* path = folder.empty() ? "." : folder.c_str();
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto at = g_folders.find({info.st_dev, info.st_ino});
        if (at != g_folders.end() && sameTime(at->second.modified, info.st_mtim) &&
            sameTime(at->second.changed, info.st_ctim)) {
            at->second.lastUse = ++g_useClock;
            return findIn(at->second, wanted, found);
        }
    }
    // Listed outside the lock. The time is read from the folder opened, before its names: a change
    // made while they are read gives the folder a newer time, so the next lookup lists it again.
    const std::uint64_t forgetsBefore = g_forgetCount.load(std::memory_order_acquire);
    const int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    if (fstat(descriptor, &info) != 0) {
        close(descriptor);
        return false;
    }
    FolderNames names;
    names.modified = info.st_mtim;
    names.changed = info.st_ctim;
    if (!listNames(descriptor, names)) return false;
    const bool any = findIn(names, wanted, found);
    std::lock_guard<std::mutex> guard(g_lock);
    const FolderKey key{info.st_dev, info.st_ino};
    if (g_forgetCount.load(std::memory_order_acquire) == forgetsBefore && settled(names.modified)) {
        names.lastUse = ++g_useClock;
        keep(key, std::move(names));
    } else if (auto old = g_folders.find(key); old != g_folders.end()) {
        // What was kept is out of date whatever the folder's time says later.
        g_keptBytes -= old->second.bytes();
        g_folders.erase(old);
    }
    return any;
}

void forgetFolderNames(int folderDescriptor) {
    struct stat info;
    if (fstat(folderDescriptor, &info) == 0) forget(info);
}

void forgetFolderNamesAbove(const std::string& path) {
    std::string_view trimmed(path);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    const std::string folder = slash == std::string_view::npos
                                   ? std::string(".")
                                   : std::string(trimmed.substr(0, slash == 0 ? 1 : slash));
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) forget(info);
}

std::uint64_t folderListingsForLookups() {
    return g_listings.load(std::memory_order_relaxed);
}

}  // namespace platform
