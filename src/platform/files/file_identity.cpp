/*
 * Turns a file's stat data into a comparable identity, and reads an open file into a shared buffer
 * sized from such a stat.
 */
#include "platform/files/file_identity.h"

#include <unistd.h>

#include <cerrno>
#include <new>

namespace platform {

FileIdentity identityOf(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool readOpenFile(int descriptor, const struct stat& info, std::int64_t maxBytes,
                  std::shared_ptr<LargeBuffer>& bytes) {
    if (info.st_size > maxBytes) return false;
    const size_t size = static_cast<size_t>(info.st_size);
    try {
        bytes = std::make_shared<LargeBuffer>(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t got = 0;
    while (got < size) {
        // Reading at an explicit offset leaves the descriptor's own position alone; bytes past the
        // size in `info` are never read.
        const ssize_t n = pread(descriptor, bytes->data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // End met early: of 100 bytes expected, 60 may have come.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes->shorten(got);
    return true;
}

}  // namespace platform
