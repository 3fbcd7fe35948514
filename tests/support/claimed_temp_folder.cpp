#include "support/claimed_temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

ClaimedTempFolder::ClaimedTempFolder(const std::string& prefix) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return;
    std::string pattern = (temp / (prefix + std::to_string(::getpid()) + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    // Until the lock file exists a sweep leaves the folder alone; from then on the lock is held.
    const std::string lockPath = pattern + "/" + kClaimLockName;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) ::close(fd);
        fs::remove_all(pattern, ec);
        return;
    }
    path_ = pattern;
    lock_ = fd;
}

ClaimedTempFolder::~ClaimedTempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
    if (lock_ >= 0) ::close(lock_);
}

int removeUnclaimedTempFolders(const std::string& prefix) {
    int removed = 0;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec || prefix.empty()) return 0;
    for (auto it = fs::directory_iterator(temp, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        // Only a folder of this user (not a link named like one).
        struct stat info{};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        const std::string lockPath = (it->path() / kClaimLockName).string();
        const int fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // The lock is held while the folder is removed, so that nothing claims it meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            if (fs::remove_all(it->path(), ignored) > 0) ++removed;
        }
        ::close(fd);
    }
    return removed;
}
