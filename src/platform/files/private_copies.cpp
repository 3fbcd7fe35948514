// Copies of files written for another program to read (the desktop's opener), kept in a folder of the
// user's own: no other user can rename, replace or link anything on the way to them.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

namespace {

// Every folder on the path (a real path, without links), the last included, is owned by root or this
// user and, unless it has the sticky bit, writable by no one else: nothing below it can be renamed or
// replaced by another user. And none of them is the game folder, so that the copies never lie where
// the game's own commands list, replace and write files.
bool onlyOursToChange(const std::string& path) {
    const GameFolderPlace* game = gameFolderPlace();
    auto safe = [game](const std::string& folder) {
        struct stat info;
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
        if (game && info.st_dev == game->device && info.st_ino == game->inode) return false;
        if (info.st_uid != 0 && info.st_uid != geteuid()) return false;
        return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
    };
    if (path.empty() || path[0] != '/' || !safe("/")) return false;
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        if (!safe(path.substr(0, end))) return false;
        if (end == std::string::npos) return true;
    }
}

// The folder the copies are kept in: made once (and again when it was removed), below the user's
// runtime folder where that is the user's alone, else below the temporary folder, else below /tmp; a
// base that is the game folder or lies inside it is passed over for the next.
struct CopyFolder {
    std::mutex lock;
    std::string path;  // ends in "/"
    int descriptor = -1;
};

CopyFolder& copyFolder() {
    static auto* folder = new CopyFolder;  // never destroyed: a save may run while the program ends
    return *folder;
}

// Makes a new folder of the user's own below the first usable base. Called with the lock held.
bool makeCopyFolder(CopyFolder& folder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temporary = std::getenv("TMPDIR");
    for (const char* base : {runtime, temporary, "/tmp"}) {
        if (base == nullptr || base[0] != '/') continue;
        char* real = ::realpath(base, nullptr);
        if (real == nullptr) continue;
        std::string pattern(real);
        std::free(real);
        if (!onlyOursToChange(pattern)) continue;
        if (pattern.back() != '/') pattern += '/';
        pattern += "quorvel-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) continue;
        const int descriptor = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (descriptor >= 0 && fstat(descriptor, &info) == 0 && info.st_uid == geteuid() &&
            (info.st_mode & 077) == 0) {
            if (folder.descriptor >= 0) close(folder.descriptor);
            folder.descriptor = descriptor;
            folder.path = pattern + "/";
            return true;
        }
        if (descriptor >= 0) close(descriptor);
        rmdir(pattern.c_str());
    }
    return false;
}

}  // namespace

std::string writePrivateCopy(std::string_view name, std::string_view bytes) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return {};
    CopyFolder& folder = copyFolder();
    std::lock_guard<std::mutex> guard(folder.lock);
    struct stat info;
    const bool folderGone = folder.descriptor < 0 || fstat(folder.descriptor, &info) != 0 || info.st_nlink == 0;
    if (folderGone && !makeCopyFolder(folder)) return {};
    // Written whole under a name of its own, then put in place of the copy before, which a program may
    // still be reading.
    const std::string target(name);
    const std::string temporary = "." + target + ".part";
    unlinkat(folder.descriptor, temporary.c_str(), 0);
    const int file =
        openat(folder.descriptor, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return {};
    const bool written = writeAll(file, bytes);
    const bool closed = close(file) == 0;
    if (!written || !closed || renameat(folder.descriptor, temporary.c_str(), folder.descriptor, target.c_str()) != 0) {
        unlinkat(folder.descriptor, temporary.c_str(), 0);
        return {};
    }
    return folder.path + target;
}

}  // namespace platform
