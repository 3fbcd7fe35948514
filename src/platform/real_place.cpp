// The real place of a path below the game folder, found as realpath(3) finds it but walked from the game
// folder's descriptor one component at a time: no path handed to the system is longer than one name or
// one link's target, so the game folder's own path may come as near the system's limit as a folder
// that can be entered at all. It stands in for the kernel's confined walk where that is missing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_internal.h"

namespace platform {

namespace {

std::atomic<std::uint64_t> g_realPathResolutions{0};

// As many links as the kernel follows on one walk.
constexpr int kMaxLinksFollowed = 40;

// A component still to be walked, and whether a link's target gave it (the path's own last component
// may be missing, one that a link leads to may not).
struct Pending {
    std::string name;
    bool fromLink;
};

// Pushes the components of the path so that the first is walked first.
void pushComponents(std::vector<Pending>& pending, std::string_view path, bool fromLink) {
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > start) pending.push_back({std::string(path.substr(start, end - start)), fromLink});
        if (slash == std::string_view::npos) break;
        end = slash;
    }
}

std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<Pending> pending;
    pushComponents(pending, path, false);
    std::vector<std::string> components;
    for (auto at = pending.rbegin(); at != pending.rend(); ++at) components.push_back(std::move(at->name));
    return components;
}

// Moves the walk to the descriptor, closing the one it leaves.
void moveTo(int& at, int next) {
    close(at);
    at = next;
}

}  // namespace

bool realPlaceInGameFolder(const std::string& relative, std::string& inside, int* descriptor) {
    g_realPathResolutions.fetch_add(1, std::memory_order_relaxed);
    inside.clear();
    if (descriptor != nullptr) *descriptor = -1;
    const int root = gameFolderDescriptor();
    if (root < 0) {
        errno = ENOENT;
        return false;
    }
    // The game folder's path is its real path (the kernel's name of the current folder).
    const std::vector<std::string> rootParts = componentsOf(gameFolder());
    std::vector<std::string> parts = rootParts;  // the real path of the place reached
    int at = openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return false;
    std::vector<Pending> pending;
    pushComponents(pending, relative, false);
    int linksFollowed = 0;
    bool ok = true;
    bool missing = false;
    while (ok && !pending.empty()) {
        const Pending next = std::move(pending.back());
        pending.pop_back();
        if (next.name == ".") continue;
        if (next.name == "..") {
            // The place reached has no links on its way: its parent is the real one.
            if (!parts.empty()) parts.pop_back();
            const int parent = openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            ok = parent >= 0;
            if (ok) moveTo(at, parent);
            continue;
        }
        const int entry = openat(at, next.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (entry < 0) {
            // Only the path's own last component may be missing: it names a file about to be made. A
            // link whose target is missing names a place this walk cannot see.
            missing = errno == ENOENT && pending.empty() && !next.fromLink;
            if (missing) parts.push_back(next.name);
            ok = missing;
            continue;
        }
        struct stat info;
        ok = fstat(entry, &info) == 0;
        if (ok && S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = readlinkat(entry, "", target, sizeof target);
            close(entry);
            ok = length > 0 && static_cast<size_t>(length) < sizeof target;
            if (ok && ++linksFollowed > kMaxLinksFollowed) {
                ok = false;
                errno = ELOOP;
            }
            if (!ok) continue;
            const std::string_view text(target, static_cast<size_t>(length));
            if (text.front() == '/') {
                parts.clear();
                const int top = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                ok = top >= 0;
                if (ok) moveTo(at, top);
            }
            pushComponents(pending, text, true);
            continue;
        }
        if (ok && !pending.empty() && !S_ISDIR(info.st_mode)) {
            ok = false;
            errno = ENOTDIR;
        }
        if (!ok) {
            const int saved = errno;
            close(entry);
            errno = saved;
            continue;
        }
        parts.push_back(next.name);
        moveTo(at, entry);
    }
    const bool contained = ok && parts.size() >= rootParts.size() &&
                           std::equal(rootParts.begin(), rootParts.end(), parts.begin());
    if (ok && !contained) errno = EXDEV;
    if (contained) {
        for (size_t i = rootParts.size(); i < parts.size(); ++i) {
            if (!inside.empty()) inside += '/';
            inside += parts[i];
        }
    }
    if (contained && !missing && descriptor != nullptr) {
        *descriptor = at;
    } else {
        const int saved = errno;
        close(at);
        errno = saved;
    }
    return contained;
}

std::uint64_t realPathResolutions() {
    return g_realPathResolutions.load(std::memory_order_relaxed);
}

}  // namespace platform
