// Making, removing and renaming files and folders below the game folder, each through the confined open
// of the folder the name stands in, so that the change is made on that folder and never through a link
// out of the game folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

bool makeDirectoryInGameFolder(std::string_view path) {
    std::string name;
    const int parent = openParentInGameFolder(path, O_PATH, name);
    if (parent < 0) return false;
    // mkdirat never follows a link in the last component: a link there is an existing name, and only
    // an existing folder counts as made, one that the confined open reaches: a link there that leads
    // out of the game folder is refused (errno EXDEV), as the path would be.
    bool ok = mkdirat(parent, name.c_str(), 0777) == 0;
    int saved = errno;
    close(parent);
    if (!ok && saved == EEXIST) {
        const int folder = openInGameFolder(path, O_PATH | O_DIRECTORY);
        ok = folder >= 0;
        saved = errno;
        if (ok) close(folder);
    }
    errno = saved;
    return ok;
}

namespace {

bool unlinkInGameFolder(std::string_view path, int flags) {
    std::string name;
    const int parent = openParentInGameFolder(path, O_PATH, name);
    if (parent < 0) return false;
    const bool ok = unlinkat(parent, name.c_str(), flags) == 0;
    const int saved = errno;
    close(parent);
    errno = saved;
    return ok;
}

}  // namespace

RenameResult renameNoReplace(std::string_view from, std::string_view to) {
    std::string sourceName, targetName;
    const int sourceFolder = openParentInGameFolder(from, O_PATH, sourceName);
    if (sourceFolder < 0) return RenameResult::Failed;
    const int targetFolder = openParentInGameFolder(to, O_PATH, targetName);
    if (targetFolder < 0) {
        close(sourceFolder);
        return RenameResult::Failed;
    }
    const char* source = sourceName.c_str();
    const char* target = targetName.c_str();
    RenameResult result = RenameResult::Failed;
    if (renameat2(sourceFolder, source, targetFolder, target, RENAME_NOREPLACE) == 0) {
        result = RenameResult::Done;
    } else if (errno == EEXIST) {
        result = RenameResult::TargetExists;
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // The file system cannot rename without replacing: a hard link fails when the target exists.
        if (linkat(sourceFolder, source, targetFolder, target, 0) == 0) {
            unlinkat(sourceFolder, source, 0);
            result = RenameResult::Done;
        } else if (errno == EEXIST) {
            result = RenameResult::TargetExists;
        }
    }
    const int saved = errno;
    close(sourceFolder);
    close(targetFolder);
    errno = saved;
    return result;
}

bool removeFileInGameFolder(std::string_view path) {
    return unlinkInGameFolder(path, 0);
}

bool removeEmptyDirectoryInGameFolder(std::string_view path) {
    return unlinkInGameFolder(path, AT_REMOVEDIR);
}

bool makeDirectoriesInGameFolder(std::string_view path) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return false;
    bool ok = true;
    size_t start = 0;
    while (start < relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > start) {
            std::string folder = relative.substr(0, start);
            std::string name = relative.substr(start, slash - start);
            int parent = openInGameFolder(folder, O_PATH | O_DIRECTORY);
            if (parent < 0) return false;
            // mkdirat never follows a link in the last component: a link there is an existing name.
            const bool made = mkdirat(parent, name.c_str(), 0777) == 0;
            ok = made || errno == EEXIST;
            close(parent);
            if (!ok) return false;
        }
        start = slash + 1;
    }
    int descriptor = openInGameFolder(relative, O_PATH | O_DIRECTORY);
    if (descriptor < 0) return false;
    close(descriptor);
    return ok;
}

}  // namespace platform
