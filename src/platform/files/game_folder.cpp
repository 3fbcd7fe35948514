// The game folder: where it is kept for the run, as a place other threads may use at any time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// The game folder's place, set once it is first told and replaced only when another folder becomes the
// game folder (at start-up; tests switch between folders).
std::atomic<const GameFolderPlace*> g_gameFolderPlace{nullptr};
// Taken by whoever sets the game folder (setGameFolder, the first look at it); readers only load the
// place.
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

// Told between the entering of a folder and the keeping of its place (tests; null: nobody).
void (*g_enteredObserver)() = nullptr;

// The folder open at `descriptor` (O_PATH), already made the current folder, as a place: the one made
// before for the same folder under the same path (the descriptor is then closed), or a new one that
// keeps the descriptor. Its path is the kernel's name of the current folder, told after it was
// entered, and only ever used as text: the place is the descriptor. Null (the descriptor closed) when
// the folder cannot be told. Called with g_gameFolderLock held.
const GameFolderPlace* placeOfEnteredFolder(int descriptor, size_t longestPath = SIZE_MAX) {
    std::string path = currentFolder();
    struct stat info;
    if (!path.empty() && path.back() != '/') path += '/';
    if (path.empty() || path.size() > longestPath || fstat(descriptor, &info) != 0) {
        if (path.size() > longestPath) errno = ENAMETOOLONG;
        close(descriptor);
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

// The current folder, which is becoming the game folder, as a place. Null when the folder cannot be
// told. Called with g_gameFolderLock held.
const GameFolderPlace* placeOfCurrentFolder() {
    const int descriptor = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    return descriptor < 0 ? nullptr : placeOfEnteredFolder(descriptor);
}

}  // namespace

std::string currentFolder() {
    char* folder = getcwd(nullptr, 0);
    if (folder == nullptr) return std::string();
    std::string result(folder);
    std::free(folder);
    return result;
}

const GameFolderPlace* gameFolderPlace() {
    const GameFolderPlace* place = g_gameFolderPlace.load(std::memory_order_acquire);
    if (place != nullptr) return place;
    // A current folder that cannot be told leaves the game folder empty, so that every confined open
    // fails instead of taking "/" for the game folder; it is asked again at the next look.
    std::lock_guard<std::mutex> guard(g_gameFolderLock);
    place = g_gameFolderPlace.load(std::memory_order_acquire);
    if (place == nullptr) {
        place = placeOfCurrentFolder();
        if (place != nullptr) g_gameFolderPlace.store(place, std::memory_order_release);
    }
    return place;
}

const std::string& gameFolder() {
    static const std::string none;
    const GameFolderPlace* place = gameFolderPlace();
    return place != nullptr ? place->path : none;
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
    // The path is looked up once: the folder it names now is entered and kept, whatever stands at the
    // path a moment later.
    const int descriptor = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    std::lock_guard<std::mutex> guard(g_gameFolderLock);
    const GameFolderPlace* current = g_gameFolderPlace.load(std::memory_order_acquire);
    struct stat info;
    if (current != nullptr && fstat(descriptor, &info) == 0 && info.st_dev == current->device &&
        info.st_ino == current->inode) {
        // The game folder once more: it becomes the current folder again through the descriptor kept,
        // and its place stays as it is.
        close(descriptor);
        if (current->path.size() > kLongestGameFolderPath) {
            errno = ENAMETOOLONG;
            return false;
        }
        return fchdir(current->descriptor) == 0;
    }
    // The current folder as it was, given back when the folder entered cannot be kept.
    const int previous = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const GameFolderPlace* place = nullptr;
    if (fchdir(descriptor) != 0) {
        const int error = errno;
        close(descriptor);
        errno = error;
    } else {
        if (g_enteredObserver != nullptr) g_enteredObserver();
        place = placeOfEnteredFolder(descriptor, kLongestGameFolderPath);
        // The folder was there (ENOENT here means it went away after it was entered).
        if (place == nullptr && (errno == ENOENT || errno == ENOTDIR)) errno = ESTALE;
        const int error = errno;
        if (place == nullptr && previous >= 0 && fchdir(previous) != 0) {
            // The folder left is gone: the current folder stays where it is.
        }
        errno = error;
    }
    if (previous >= 0) close(previous);
    if (place == nullptr) return false;
    g_gameFolderPlace.store(place, std::memory_order_release);
    return true;
}

bool returnToGameFolder() {
    const GameFolderPlace* place = g_gameFolderPlace.load(std::memory_order_acquire);
    return place != nullptr && fchdir(place->descriptor) == 0;
}

void setGameFolderEnteredObserverForTests(void (*observer)()) {
    g_enteredObserver = observer;
}

}  // namespace platform
