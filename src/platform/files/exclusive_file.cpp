#include "platform/files/exclusive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

ExclusiveWriteFile::~ExclusiveWriteFile() {
    close();
}

int ExclusiveWriteFile::open(std::string_view path) {
    close();
    const std::string name(path);
    if (name.empty() || name.find('\0') != std::string::npos) return EINVAL;
    // Through the game folder's writing open: a named pipe or a device in the file's place does not
    // hold the caller in open(), only a regular file is taken, and a link in its place is refused.
    const int fd = openWritableFileInGameFolder(name, O_NOFOLLOW, 0644);
    if (fd < 0) return errno != 0 ? errno : EIO;
    // Empty the file only once it is ours: another owner's bytes stay untouched.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return error != 0 ? error : EIO;
    }
    fd_ = fd;
    return 0;
}

bool ExclusiveWriteFile::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool ExclusiveWriteFile::flush() {
    return fd_ >= 0 && flushToDisk(fd_);
}

bool ExclusiveWriteFile::close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
}

}  // namespace platform
