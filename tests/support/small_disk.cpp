#include "support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace {

constexpr const char* kFiller = "filler.bin";

}  // namespace

SmallDisk::SmallDisk(std::string folder) : folder_(std::move(folder)) {
    mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") == 0;
}

SmallDisk::~SmallDisk() {
    empty();
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::fill(size_t bytesLeft) {
    if (mounted_) {
        // Page by page until the disk refuses, then the pages of the bytes left given back.
        const std::string path = folder_ + "/" + kFiller;
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0) return;
        static const char page[4096] = {};
        while (write(file, page, sizeof page) == static_cast<ssize_t>(sizeof page)) {
        }
        const off_t end = lseek(file, 0, SEEK_END);
        const off_t given = static_cast<off_t>((bytesLeft + sizeof page - 1) / sizeof page * sizeof page);
        // Should the pages not come back, the disk stays full: the writes that follow fail all the same.
        [[maybe_unused]] const int givenBack = given > 0 ? ftruncate(file, end > given ? end - given : 0) : 0;
        close(file);
        return;
    }
    if (limited_) return;
    getrlimit(RLIMIT_FSIZE, &savedLimit_);
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit lowered{static_cast<rlim_t>(bytesLeft), savedLimit_.rlim_max};
    limited_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    if (!limited_) std::signal(SIGXFSZ, savedHandler_);
}

void SmallDisk::empty() {
    if (mounted_) unlink((folder_ + "/" + kFiller).c_str());
    if (limited_) {
        setrlimit(RLIMIT_FSIZE, &savedLimit_);
        std::signal(SIGXFSZ, savedHandler_);
        limited_ = false;
    }
}
