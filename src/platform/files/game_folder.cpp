// The game folder: where it is kept for the run, as a place other threads may use at any time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

// The current folder, which is becoming the game folder, as a place: the one made before for the same
// folder at the same path, or a new one with the folder opened once. Null when the folder cannot be
// told. Called with g_gameFolderLock held.
const GameFolderPlace* placeOfCurrentFolder() {
    std::string path = currentFolder();
    if (path.empty()) return nullptr;
    if (path.back() != '/') path += '/';
    struct stat info;
    if (stat(".", &info) != 0) return nullptr;
    for (const GameFolderPlace* place : placesMade()) {
        if (place->device == info.st_dev && place->inode == info.st_ino && place->path == path) return place;
    }
    const int descriptor = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    if (fstat(descriptor, &info) != 0) {
        close(descriptor);
        return nullptr;
    }
    const GameFolderPlace* place = new GameFolderPlace{std::move(path), descriptor, info.st_dev, info.st_ino};
    placesMade().push_back(place);
    return place;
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
    if (path.empty()) return false;
    std::lock_guard<std::mutex> guard(g_gameFolderLock);
    const GameFolderPlace* current = g_gameFolderPlace.load(std::memory_order_acquire);
    struct stat info;
    if (current != nullptr && stat(path.c_str(), &info) == 0 && info.st_dev == current->device &&
        info.st_ino == current->inode) {
        // The game folder once more: it becomes the current folder again through the descriptor kept,
        // and nothing is opened or closed.
        return fchdir(current->descriptor) == 0;
    }
    if (chdir(path.c_str()) != 0) return false;
    const GameFolderPlace* place = placeOfCurrentFolder();
    if (place == nullptr) return false;
    g_gameFolderPlace.store(place, std::memory_order_release);
    return true;
}

bool returnToGameFolder() {
    const GameFolderPlace* place = g_gameFolderPlace.load(std::memory_order_acquire);
    return place != nullptr && fchdir(place->descriptor) == 0;
}

}  // namespace platform
