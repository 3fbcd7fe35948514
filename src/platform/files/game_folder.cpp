// The game folder: where it is kept for the run, as a place other threads may use at any time, and how
// the restart hands it to the program started again. The game folder is never the process's current
// folder: its files are reached through the place's descriptor alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

namespace {

// The game folder's place, null until a folder is first made the game folder, and replaced only when
// another folder becomes the game folder (at start-up; tests switch between folders).
std::atomic<const GameFolderPlace*> g_gameFolderPlace{nullptr};
// Taken by whoever sets the game folder; readers only load the place.
std::mutex g_gameFolderLock;

// Every place made, kept for the run: a thread may still use one after the game folder changed, and a
// folder that becomes the game folder again takes its place back rather than another descriptor.
// (Allocated once and never destroyed, so that no place is freed at exit while a thread runs.)
std::vector<const GameFolderPlace*>& placesMade() {
    static auto* places = new std::vector<const GameFolderPlace*>();
    return *places;
}

// The longest path of a game folder (with its last "/"), the longest the system takes in one call: a
// folder whose path is longer cannot be named by the paths built on it.
constexpr size_t kLongestGameFolderPath = PATH_MAX - 1;

// Told between the opening of a folder and the keeping of its place (tests; null: nobody).
void (*g_openedObserver)() = nullptr;

// What the kernel appends to the name of a folder that was removed.
constexpr std::string_view kRemovedSuffix = " (deleted)";

// The kernel's name of the folder open at `descriptor` (its entry in /proc), told without entering it:
// empty, errno set, when the folder was removed (ENOENT), lies where this process cannot name it, or
// has a path longer than the kernel tells (ENAMETOOLONG).
std::string pathOfFolder(int descriptor, const struct stat& info) {
    if (info.st_nlink == 0) {
        errno = ENOENT;
        return std::string();
    }
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink(link.c_str(), path.data(), path.size());
    if (length < 0) return std::string();
    if (static_cast<size_t>(length) >= path.size()) {
        errno = ENAMETOOLONG;
        return std::string();
    }
    path.resize(static_cast<size_t>(length));
    if (path.empty() || path[0] != '/') {
        errno = ENOENT;  // a folder outside this process's root has no name here
        return std::string();
    }
    if (path.ends_with(kRemovedSuffix)) {
        // A removed folder, unless the name truly ends so: then it names the folder itself.
        struct stat named;
        if (stat(path.c_str(), &named) != 0 || named.st_dev != info.st_dev || named.st_ino != info.st_ino) {
            errno = ENOENT;
            return std::string();
        }
    }
    return path;
}

// The folder open at `descriptor` as a place: the one made before for the same folder under the same
// path (the descriptor is then closed), or a new one that keeps the descriptor. Its path is the kernel's
// name of the folder, told after it was opened, and only ever used as text: the place is the
// descriptor. Null (the descriptor closed, errno set) when the folder cannot be told, or its path is
// too long. Called with g_gameFolderLock held.
const GameFolderPlace* placeOfFolder(int descriptor, const struct stat& info) {
    std::string path = pathOfFolder(descriptor, info);
    if (!path.empty() && path.back() != '/') path += '/';
    if (path.empty() || path.size() > kLongestGameFolderPath) {
        const int error = path.empty() ? errno : ENAMETOOLONG;
        close(descriptor);
        errno = error;
        return nullptr;
    }
    for (const GameFolderPlace* place : placesMade()) {
        if (place->device == info.st_dev && place->inode == info.st_ino && place->path == path) {
            close(descriptor);
            return place;
        }
    }
    const GameFolderPlace* place = new GameFolderPlace{std::move(path), descriptor, info.st_dev, info.st_ino};
    placesMade().push_back(place);
    return place;
}

// Makes the folder open at `descriptor` (owned: kept or closed) the game folder. The folder must be one
// this process may search (enter), as every file below it is looked up from it.
bool keepFolder(int descriptor) {
    struct stat info;
    const int inside = openat(descriptor, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (inside < 0 || fstat(descriptor, &info) != 0) {
        const int error = errno;
        if (inside >= 0) close(inside);
        close(descriptor);
        errno = error;
        return false;
    }
    close(inside);
    std::lock_guard<std::mutex> guard(g_gameFolderLock);
    const GameFolderPlace* current = g_gameFolderPlace.load(std::memory_order_acquire);
    if (current != nullptr && info.st_dev == current->device && info.st_ino == current->inode) {
        // The game folder once more: its place, which other threads use, stays as it is.
        close(descriptor);
        return true;
    }
    if (g_openedObserver != nullptr) g_openedObserver();
    const GameFolderPlace* place = placeOfFolder(descriptor, info);
    if (place == nullptr) {
        // The folder was there when it was opened (ENOENT here means it went away since).
        if (errno == ENOENT || errno == ENOTDIR) errno = ESTALE;
        return false;
    }
    g_gameFolderPlace.store(place, std::memory_order_release);
    return true;
}

// The start of the argument that hands the game folder over at a restart.
constexpr std::string_view kHandOverPrefix = "--quorvel-kept-game-folder=";

}  // namespace

std::string currentFolder() {
    char* folder = getcwd(nullptr, 0);
    if (folder == nullptr) return std::string();
    std::string result(folder);
    std::free(folder);
    return result;
}

const GameFolderPlace* gameFolderPlace() {
    return g_gameFolderPlace.load(std::memory_order_acquire);
}

const std::string& gameFolder() {
    static const std::string none;
    const GameFolderPlace* place = gameFolderPlace();
    return place != nullptr ? place->path : none;
}

std::string gameFolderName() {
    std::string name = gameFolder();
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

int gameFolderDescriptor() {
    const GameFolderPlace* place = gameFolderPlace();
    return place != nullptr ? place->descriptor : -1;
}

bool setGameFolder(std::string_view folder) {
    // The folder's path is the system's: used as it stands, a "\" in it included.
    const std::string path(folder);
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // The path is looked up once: the folder it names now is kept, whatever stands at the path a moment
    // later.
    const int descriptor = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    return keepFolder(descriptor);
}

bool leaveCurrentFolder() {
    return chdir("/") == 0;
}

std::string gameFolderHandOverArgument(int descriptor, std::string_view path) {
    std::string argument(kHandOverPrefix);
    argument += std::to_string(descriptor);
    argument += ':';
    argument += path;
    return argument;
}

bool isGameFolderHandOverArgument(std::string_view argument) {
    return argument.starts_with(kHandOverPrefix);
}

HandOver setGameFolderHandedOver(std::string_view argument, std::string& path) {
    path.clear();
    if (!argument.starts_with(kHandOverPrefix)) return HandOver::NotOne;
    argument.remove_prefix(kHandOverPrefix.size());
    const size_t colon = argument.find(':');
    int descriptor = -1;
    const char* const digits = argument.data();
    const char* const digitsEnd = digits + (colon == std::string_view::npos ? argument.size() : colon);
    const auto [end, error] = std::from_chars(digits, digitsEnd, descriptor);
    if (colon == std::string_view::npos || digits == digitsEnd || error != std::errc() || end != digitsEnd ||
        descriptor < 0) {
        return HandOver::NotOne;
    }
    path = std::string(argument.substr(colon + 1));
    // The descriptor must be an open folder; it stays open for this run only (closed at any later exec).
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISDIR(info.st_mode)) return HandOver::NotAFolder;
    if (fcntl(descriptor, F_SETFD, FD_CLOEXEC) != 0) return HandOver::NotAFolder;
    return keepFolder(descriptor) ? HandOver::Kept : HandOver::Unusable;
}

void forgetGameFolderForTests() {
    std::lock_guard<std::mutex> guard(g_gameFolderLock);
    g_gameFolderPlace.store(nullptr, std::memory_order_release);
}

void setGameFolderOpenedObserverForTests(void (*observer)()) {
    g_openedObserver = observer;
}

}  // namespace platform
