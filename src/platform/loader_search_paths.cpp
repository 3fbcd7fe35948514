#include "platform/loader_search_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/files/files_internal.h"

namespace platform {

namespace {

// Calls `each` with every entry of the list, split at any of the separators (empty entries included
// where `keepEmpty` is set) until it returns true; true then.
template <typename Each>
bool anyEntry(std::string_view list, std::string_view separators, bool keepEmpty, Each each) {
    size_t start = 0;
    for (;;) {
        const size_t end = list.find_first_of(separators, start);
        const std::string_view entry = list.substr(start, end == std::string_view::npos ? end : end - start);
        if ((keepEmpty || !entry.empty()) && each(entry)) return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

bool relativeFolder(std::string_view entry) {
    if (entry.empty()) return true;
    if (entry.substr(0, 7) == "$ORIGIN" || entry.substr(0, 9) == "${ORIGIN}") return false;
    return entry.front() != '/';
}

bool relativePath(std::string_view entry) {
    return entry.front() != '/' && entry.find('/') != std::string_view::npos;
}

}  // namespace

bool loaderSearchReachesCurrentFolder(const char* libraryPath, const char* preload) {
    // An empty LD_LIBRARY_PATH is no list at all to the loader; "" between separators is the current
    // folder.
    if (libraryPath != nullptr && libraryPath[0] != '\0' && anyEntry(libraryPath, ":;", true, relativeFolder))
        return true;
    return preload != nullptr && anyEntry(preload, ": ", false, relativePath);
}

bool currentFolderInGameFolder() {
    const GameFolderPlace* game = gameFolderPlace();
    if (game == nullptr) return false;
    int folder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // From the current folder up to the root, one folder at a time (a bound against a loop).
    for (int depth = 0; folder >= 0 && depth < 4096; ++depth) {
        struct stat info;
        struct stat above;
        const int parent = openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool known = fstat(folder, &info) == 0 && parent >= 0 && fstat(parent, &above) == 0;
        close(folder);
        folder = parent;
        if (!known) break;
        if (info.st_dev == game->device && info.st_ino == game->inode) {
            close(folder);
            return true;
        }
        if (above.st_dev == info.st_dev && above.st_ino == info.st_ino) break;  // the root
    }
    if (folder >= 0) close(folder);
    return false;
}

std::string loaderReachNote() {
    if (!loaderSearchReachesCurrentFolder(std::getenv("LD_LIBRARY_PATH"), std::getenv("LD_PRELOAD")) ||
        !currentFolderInGameFolder())
        return std::string();
    return "quorvel: started inside the game folder with an empty or relative entry in LD_LIBRARY_PATH or "
           "LD_PRELOAD: the system's dynamic loader may have loaded libraries from the game folder before "
           "quorvel ran. Start quorvel from another folder with the game folder named (cd / && quorvel "
           "GAME_FOLDER), or leave such entries out.\n";
}

}  // namespace platform
