#include "platform/files/exclusive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/temporary_files.h"

namespace platform {

namespace {

// The errors of a folder that gives no file a second name (FAT, some network shares).
bool noHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK;
}

// Takes the lock of the regular file at the name: opened for writing (which changes nothing in it, and
// which NFS needs to grant an exclusive lock), locked, and the name checked to hold it still. The
// descriptor, or -1 with errno: EWOULDBLOCK when its owner holds it, EISDIR for anything but a regular
// file, EACCES when it may not be written, EAGAIN when the name changed meanwhile (to be looked at
// again).
int lockFileAtName(int folder, const std::string& name) {
    const int file = openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        // A name that went, or became a link or a named pipe, since it was looked at.
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO) errno = EAGAIN;
        return -1;
    }
    struct stat info;
    int error = 0;
    if (fstat(file, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = EISDIR;
    } else if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
    } else if (!nameHolds(folder, name.c_str(), info)) {
        error = EAGAIN;
    }
    if (error == 0) return file;
    close(file);
    errno = error;
    return -1;
}

// Puts the new file, which its mark names, at the name: as a second name where nothing stands there,
// or in place of a regular file there that no other owner holds, by a rename over it (from a temporary
// name of the new file), so that the old file's other names keep its bytes. Where the folder gives no
// file a second name, the file takes the name in place of its mark and `mark` is emptied. 0 or the
// error.
int placeAtName(int folder, const std::string& name, std::string& mark) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        struct stat info;
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return errno;
            if (linkat(folder, mark.c_str(), folder, name.c_str(), 0) == 0) return 0;
            if (errno == EEXIST) continue;
            if (!noHardLinks(errno)) return errno;
            if (renameat2(folder, mark.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
                mark.clear();
                return 0;
            }
            if (errno == EEXIST) continue;
            return errno;
        }
        if (!S_ISREG(info.st_mode)) return EISDIR;
        const int old = lockFileAtName(folder, name);
        if (old < 0 && errno == EAGAIN) continue;
        if (old < 0) return errno;
        std::string temporary;
        int error = 0;
        if (linkTemporary(folder, mark, name, temporary)) {
            if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
                error = errno;
                unlinkat(folder, temporary.c_str(), 0);
            }
        } else if (!noHardLinks(errno)) {
            error = errno;
        } else if (renameat(folder, mark.c_str(), folder, name.c_str()) == 0) {
            mark.clear();
        } else {
            error = errno;
        }
        close(old);
        return error;
    }
    return EAGAIN;
}

}  // namespace

ExclusiveWriteFile::~ExclusiveWriteFile() {
    close();
}

int ExclusiveWriteFile::open(std::string_view path) {
    close();
    const std::string text(path);
    if (text.empty() || text.find('\0') != std::string::npos) return EINVAL;
    // The folder through the game folder's confined open; the name itself is looked at only from it, so
    // that a link at the name is never followed and a named pipe or a device there is never opened.
    std::string name;
    const int folder = openParentInGameFolder(text, O_PATH, name);
    if (folder < 0) return errno != 0 ? errno : EIO;
    // A sweep takes a marked file only at such a name.
    if (!isMarkableName(name)) {
        ::close(folder);
        return EINVAL;
    }
    // The new file is made under its mark, locked from the start, and then takes the name.
    std::string mark;
    const int file = createNamedTemporary(folder, name, mark, CheckedName::Mark);
    int error = file < 0 ? (errno != 0 ? errno : EIO) : 0;
    if (error == 0 && fchmod(file, 0644) != 0) error = errno;
    if (error == 0) error = placeAtName(folder, name, mark);
    if (error != 0) {
        if (!mark.empty()) unlinkat(folder, mark.c_str(), 0);
        if (file >= 0) ::close(file);
        ::close(folder);
        return error;
    }
    fd_ = file;
    folder_ = folder;
    name_ = name;
    mark_ = mark;
    return 0;
}

bool ExclusiveWriteFile::write(std::string_view bytes) {
    return fd_ >= 0 && writeAll(fd_, bytes);
}

bool ExclusiveWriteFile::flush() {
    return fd_ >= 0 && flushToDisk(fd_);
}

bool ExclusiveWriteFile::close() {
    return fd_ < 0 || unmarkAndClose();
}

void ExclusiveWriteFile::remove() {
    if (fd_ < 0) return;
    // The name goes before the mark: a writer killed between the two leaves the mark alone, which a
    // sweep takes as any name with the program's check.
    struct stat own;
    if (fstat(fd_, &own) == 0 && nameHolds(folder_, name_.c_str(), own)) unlinkat(folder_, name_.c_str(), 0);
    unmarkAndClose();
}

bool ExclusiveWriteFile::unmarkAndClose() {
    // The mark goes while the file is still locked, so that no sweep finds it standing for a file that
    // its writer let go of; only the mark that still names this file.
    struct stat own;
    if (!mark_.empty() && fstat(fd_, &own) == 0 && nameHolds(folder_, mark_.c_str(), own))
        unlinkat(folder_, mark_.c_str(), 0);
    const int result = ::close(fd_);
    const int error = errno;
    ::close(folder_);
    fd_ = -1;
    folder_ = -1;
    name_.clear();
    mark_.clear();
    errno = error;
    return result == 0;
}

}  // namespace platform
