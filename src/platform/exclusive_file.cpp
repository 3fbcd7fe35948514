#include "platform/exclusive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform {

ExclusiveWriteFile::~ExclusiveWriteFile() {
    close();
}

int ExclusiveWriteFile::open(std::string_view path) {
    close();
    const std::string name(path);
    if (name.empty() || name.find('\0') != std::string::npos) return EINVAL;
    // Through the game folder's confined open, and non-blocking: a named pipe in the file's place must
    // not hold the caller in open() (nor a device); only a regular file is taken.
    const int fd = openInGameFolder(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return errno != 0 ? errno : EIO;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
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
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

bool ExclusiveWriteFile::close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
}

}  // namespace platform
