#pragma once
// A folder where writes run out of room, for tests of what a full disk leaves behind. Where the test
// may mount file systems (as root), a small tmpfs is mounted on the folder and fill() takes every free
// byte; elsewhere fill() lowers the process's file-size limit (RLIMIT_FSIZE) instead, so that a write
// past it fails with EFBIG. Either way a write of more than a few bytes then fails, and everything is
// put back when the object goes (the file system unmounted, the limit and SIGXFSZ's handling restored).
#include <sys/resource.h>

#include <csignal>
#include <string>

class SmallDisk {
  public:
    // The folder must exist and be empty.
    explicit SmallDisk(std::string folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // From now on a write of more than the given bytes (in all, for a full disk; past that offset of a
    // file, for the file-size limit) fails.
    void fill(size_t bytesLeft = 0);
    // Makes room again: the filler removed, the limit restored.
    void empty();

  private:
    std::string folder_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit savedLimit_{};
    void (*savedHandler_)(int) = SIG_DFL;
};
