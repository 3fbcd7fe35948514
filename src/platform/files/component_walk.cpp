// The walk of a path below the game folder one component at a time from the game folder's descriptor:
// each folder on the way opened from the one before without following a link, each link's target read
// and walked in its place. No path handed to the system is longer than one name or one link's target,
// so the game folder's own path may come as near the system's limit as a folder that can be entered at
// all; and nothing is looked up twice, so what the walk found is what it opens.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

namespace {

std::atomic<std::uint64_t> g_realPathResolutions{0};
std::atomic<void (*)(const std::string&)> g_walkObserver{nullptr};

// As many links as the kernel follows on one walk.
constexpr int kMaxLinksFollowed = 40;

// Pushes the components of the path so that the first is walked first.
void pushComponents(std::vector<std::string>& pending, std::string_view path) {
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > start) pending.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        end = slash;
    }
}

void closeKeepingErrno(int descriptor) {
    const int saved = errno;
    close(descriptor);
    errno = saved;
}

// A walk down from the game folder: the folders reached below it, each opened from the one before.
class FolderWalk {
  public:
    explicit FolderWalk(const GameFolderPlace& place) : place_(place) {}
    ~FolderWalk() { backToRoot(); }
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Opens what the path names: the last component with `flags` (O_NOFOLLOW added, a link there read
    // and walked), or, with keepMissing, nothing where the last component is missing in a folder
    // reached (*missing set, -1 and ENOENT).
    int open(const std::string& relative, int flags, unsigned mode, bool keepMissing, bool* missing) {
        if (missing != nullptr) *missing = false;
        const bool wantsFolder = !relative.empty() && relative.back() == '/';
        if (wantsFolder && (flags & O_CREAT) != 0) {
            errno = EISDIR;
            return -1;
        }
        if (wantsFolder) flags |= O_DIRECTORY;
        // A link at the last name is walked unless the caller asked for O_NOFOLLOW, as open(2) does.
        const bool followLast = (flags & O_NOFOLLOW) == 0;
        std::vector<std::string> pending;
        pushComponents(pending, relative);
        while (!pending.empty()) {
            const std::string next = std::move(pending.back());
            pending.pop_back();
            if (next == ".") continue;
            if (next == "..") {
                // Never above the game folder, as the kernel's confined walk refuses it.
                if (folders_.empty()) {
                    errno = EXDEV;
                    return -1;
                }
                close(folders_.back());
                folders_.pop_back();
                names_.pop_back();
                continue;
            }
            const bool last = pending.empty();
            if (auto observer = g_walkObserver.load()) observer(next);
            if (!last) {
                const int entry = openat(at(), next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
                if (entry < 0) return -1;
                struct stat info;
                if (fstat(entry, &info) != 0) {
                    closeKeepingErrno(entry);
                    return -1;
                }
                if (S_ISLNK(info.st_mode)) {
                    const bool followed = follow(entry, "", pending);
                    closeKeepingErrno(entry);
                    if (!followed) return -1;
                    continue;
                }
                if (!S_ISDIR(info.st_mode)) {
                    close(entry);
                    errno = ENOTDIR;
                    return -1;
                }
                folders_.push_back(entry);
                names_.push_back(next);
                continue;
            }
            const int opened = openat(at(), next.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            if (opened >= 0) {
                struct stat info;
                // Only a path-only open takes a link itself.
                if (!followLast || (flags & O_PATH) == 0 || fstat(opened, &info) != 0 ||
                    !S_ISLNK(info.st_mode)) {
                    names_.push_back(next);
                    return opened;
                }
                const bool followed = follow(opened, "", pending);
                closeKeepingErrno(opened);
                if (!followed) return -1;
                continue;
            }
            // A link at the last name (refused by O_NOFOLLOW with ELOOP, or ENOTDIR where a folder is
            // asked for) is walked; any other failure stands.
            if (errno == ENOENT && keepMissing) {
                names_.push_back(next);
                if (missing != nullptr) *missing = true;
                return -1;
            }
            if (!followLast || (errno != ELOOP && errno != ENOTDIR)) return -1;
            const int saved = errno;
            if (!follow(at(), next.c_str(), pending)) {
                if (errno == EINVAL) errno = saved;  // not a link after all
                return -1;
            }
        }
        // The path ends in the folder reached ("", ".", "..").
        return openat(at(), ".", flags | O_CLOEXEC, mode);
    }

    // The path from the game folder to the place reached, without links ("" for the game folder).
    std::string inside() const {
        std::string path;
        for (const std::string& name : names_) {
            if (!path.empty()) path += '/';
            path += name;
        }
        return path;
    }

  private:
    int at() const { return folders_.empty() ? place_.descriptor : folders_.back(); }

    void backToRoot() {
        for (int folder : folders_) close(folder);
        folders_.clear();
        names_.clear();
    }

    // Reads the link (`name` in `folder`, "" for the link's own descriptor) and puts its target's
    // components before the rest: a relative target from the folder the link is in, an absolute one
    // from the game folder when it names a place inside it. False (errno set) when the target leads
    // outside, or too many links were followed.
    bool follow(int folder, const char* name, std::vector<std::string>& pending) {
        if (++linksFollowed_ > kMaxLinksFollowed) {
            errno = ELOOP;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t length = readlinkat(folder, name, target, sizeof target);
        if (length < 0) return false;
        if (length == 0 || static_cast<size_t>(length) >= sizeof target) {
            errno = ENOENT;
            return false;
        }
        const std::string_view text(target, static_cast<size_t>(length));
        if (text.front() != '/') {
            pushComponents(pending, text);
            return true;
        }
        // An absolute target is judged by the place it reaches, whatever folders or links it names
        // on the way: the rest of the path goes on from the game folder where the target passes
        // through it.
        std::vector<std::string> rest;
        if (!throughGameFolder(text, rest)) return false;
        backToRoot();
        pending.insert(pending.end(), rest.begin(), rest.end());
        return true;
    }

    // Walks an absolute link target from "/" as the kernel would, one component at a time (each
    // opened from the folder before without following a link, a link met on the way read and walked
    // in its place, ".." taken back to the folder before), until it reaches the game folder (the same
    // device and inode): true then, with the components of the target still to walk from there in
    // `rest` (the next one last). False (errno EXDEV) when the target ends, or cannot be walked on,
    // outside the game folder: the components the target spells are looked at one by one (never a
    // listing, never a file's bytes), and nothing below the place it reaches.
    bool throughGameFolder(std::string_view target, std::vector<std::string>& rest) {
        std::vector<int> folders;  // the folders reached from "/", the deepest last
        const auto closeAll = [&folders] {
            for (int folder : folders) close(folder);
            folders.clear();
        };
        const auto refuse = [&closeAll] {
            closeAll();
            errno = EXDEV;
            return false;
        };
        const auto isGameFolder = [this](const struct stat& info) {
            return S_ISDIR(info.st_mode) && info.st_dev == place_.device && info.st_ino == place_.inode;
        };
        rest.clear();
        pushComponents(rest, target);
        const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (top < 0) return refuse();
        folders.push_back(top);
        struct stat info;
        if (fstat(top, &info) != 0) return refuse();
        if (isGameFolder(info)) {
            closeAll();
            return true;
        }
        while (!rest.empty()) {
            const std::string next = std::move(rest.back());
            rest.pop_back();
            if (next == ".") continue;
            if (next == "..") {
                if (folders.size() > 1) {
                    close(folders.back());
                    folders.pop_back();
                }
                continue;
            }
            const int entry = openat(folders.back(), next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (entry < 0) return refuse();
            if (fstat(entry, &info) != 0) {
                close(entry);
                return refuse();
            }
            if (S_ISLNK(info.st_mode)) {
                if (++linksFollowed_ > kMaxLinksFollowed) {
                    close(entry);
                    closeAll();
                    errno = ELOOP;
                    return false;
                }
                char text[PATH_MAX];
                const ssize_t length = readlinkat(entry, "", text, sizeof text);
                close(entry);
                if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return refuse();
                if (text[0] == '/') {
                    while (folders.size() > 1) {
                        close(folders.back());
                        folders.pop_back();
                    }
                }
                pushComponents(rest, std::string_view(text, static_cast<size_t>(length)));
                continue;
            }
            if (isGameFolder(info)) {
                close(entry);
                closeAll();
                return true;
            }
            if (!S_ISDIR(info.st_mode) || rest.empty()) {
                close(entry);
                return refuse();
            }
            folders.push_back(entry);
        }
        return refuse();
    }

    const GameFolderPlace& place_;
    std::vector<int> folders_;  // the folders reached below the game folder, the deepest last
    std::vector<std::string> names_;
    int linksFollowed_ = 0;
};

}  // namespace

int openByWalkInGameFolder(const std::string& relative, int flags, unsigned mode) {
    g_realPathResolutions.fetch_add(1, std::memory_order_relaxed);
    const GameFolderPlace* place = gameFolderPlace();
    if (place == nullptr) {
        errno = ENOENT;
        return -1;
    }
    FolderWalk walk(*place);
    return walk.open(relative, flags, mode, false, nullptr);
}

bool realPlaceInGameFolder(const std::string& relative, std::string& inside, int* descriptor) {
    g_realPathResolutions.fetch_add(1, std::memory_order_relaxed);
    inside.clear();
    if (descriptor != nullptr) *descriptor = -1;
    const GameFolderPlace* place = gameFolderPlace();
    if (place == nullptr) {
        errno = ENOENT;
        return false;
    }
    FolderWalk walk(*place);
    bool missing = false;
    const int found = walk.open(relative, O_PATH, 0, true, &missing);
    if (found < 0 && !missing) return false;
    inside = walk.inside();
    if (descriptor != nullptr) {
        *descriptor = found;
    } else if (found >= 0) {
        close(found);
    }
    return true;
}

std::uint64_t realPathResolutions() {
    return g_realPathResolutions.load(std::memory_order_relaxed);
}

void setFolderWalkObserverForTests(void (*observer)(const std::string& name)) {
    g_walkObserver.store(observer);
}

}  // namespace platform
