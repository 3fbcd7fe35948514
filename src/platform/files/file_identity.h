#pragma once
// A regular file already open: what tells one state of it from another (a file replaced, rewritten,
// grown or cut since it was last read), and its read whole into a buffer of the large-block module.
// For the readers that keep a file's bytes and read it again only once it has changed.
#include <sys/stat.h>

#include <cstdint>
#include <memory>

#include "platform/large_blocks.h"

namespace platform {

// The file's device, inode, size and times of last change of its bytes and of its inode: a file
// rewritten in place or replaced by another differs in one of them.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;  // -1: no file
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& other) const {
        return size >= 0 && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileIdentity identityOf(const struct stat& info);

// Reads an open regular file (`info` its state) whole from its start into `bytes`, a buffer that is not
// filled before the read fills it; false when it cannot be read or holds more than maxBytes (then
// `bytes` may hold the buffer of a read that failed, for the caller to free). A file cut short while it
// is read gives what is left.
bool readOpenFile(int descriptor, const struct stat& info, std::int64_t maxBytes,
                  std::shared_ptr<LargeBuffer>& bytes);

}  // namespace platform
