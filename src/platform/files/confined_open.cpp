// The confined open: a path below the game folder opened so that no link on the way leads out of it,
// by the kernel's confined walk (openat2 with RESOLVE_BENEATH) where it works and by the component walk
// (component_walk.cpp) where it does not; and the calls built on it that open, or only look at, one
// place below the game folder.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

namespace {

std::atomic<int> g_kernelWalk{-1};  // -1 not yet probed, 0 unavailable, 1 openat2 works
std::atomic<bool> g_forceRealPathCheck{false};
// Not 0: the error every kernel walk answers with instead of walking (tests).
std::atomic<int> g_kernelWalkFailure{0};
// Told each path a lookup found, before it is opened (tests).
std::atomic<void (*)(const std::string&)> g_lookupObserver{nullptr};

// The last component of a relative path and the folder before it ("" for the game folder).
void splitLast(const std::string& relative, std::string& folder, std::string& name) {
    std::string trimmed = relative;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    folder = slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
    name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// openat2 with the walk kept below the folder (RESOLVE_BENEATH) and no magic links of /proc followed.
long openat2Call(int folder, const char* name, int flags, unsigned mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long descriptor;
    do {
        descriptor = syscall(SYS_openat2, folder, name, &how, sizeof how);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int openWithKernelWalk(const std::string& relative, int flags, unsigned mode) {
    const int root = gameFolderDescriptor();
    if (root < 0) {
        errno = ENOENT;
        return -1;
    }
    if (const int failure = g_kernelWalkFailure.load(std::memory_order_relaxed); failure != 0) {
        errno = failure;
        return -1;
    }
    return static_cast<int>(openat2Call(root, relative.empty() ? "." : relative.c_str(), flags, mode));
}

// Whether the kernel's confined walk is to be used: probed once (tests may turn it off).
bool kernelWalkAvailable() {
    if (g_forceRealPathCheck.load()) return false;
    int state = g_kernelWalk.load();
    if (state < 0) {
        // Kernels before 5.6, and sandboxes that filter the call, refuse it for any path: "." from "/"
        // (never from the current folder) tells.
        const int top = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const long descriptor = top < 0 ? -1 : openat2Call(top, ".", O_PATH | O_DIRECTORY, 0);
        state = descriptor >= 0 ? 1 : 0;
        if (descriptor >= 0) close(static_cast<int>(descriptor));
        if (top >= 0) close(top);
        g_kernelWalk.store(state);
    }
    return state == 1;
}

}  // namespace

// The kernel's confined walk where it works; the component walk where the kernel lacks it, and where
// it refuses the path (EXDEV): it refuses every link with an absolute target, one that stays inside
// included, and the component walk tells the two apart (a path that does lead outside is refused there
// too). The kernel also gives up (EAGAIN) when a rename or a mount anywhere on the machine came while it
// walked a "..": the file may well be there, and the component walk, which holds the folders it went
// down through and goes back up through them, answers instead of a "missing" that is not so.
int openRelativeInGameFolder(const std::string& relative, int flags, unsigned mode) {
    if (kernelWalkAvailable()) {
        const int descriptor = openWithKernelWalk(relative, flags, mode);
        if (descriptor >= 0) return descriptor;
        // A filter installed after the probe (a seccomp sandbox answers ENOSYS or EPERM) takes the
        // call away: the component walk stands in for it.
        if (errno == ENOSYS) g_kernelWalk.store(0);
        if (errno != EXDEV && errno != ENOSYS && errno != EPERM && errno != EAGAIN) return -1;
    }
    return openByWalkInGameFolder(relative, flags, mode);
}

int openByKernelWalk(const std::string& relative, int flags) {
    if (!kernelWalkAvailable()) {
        errno = ENOSYS;
        return -1;
    }
    return openWithKernelWalk(relative, flags, 0);
}

KernelLookup lookUpByKernelWalk(const std::string& relative) {
    const int descriptor = openByKernelWalk(relative, O_PATH | O_NOFOLLOW);
    if (descriptor >= 0) {
        close(descriptor);
        return KernelLookup::Found;
    }
    return errno == ENOENT || errno == ENOTDIR ? KernelLookup::Missing : KernelLookup::Undecided;
}

namespace {

// Whether the path relative to the game folder names an entry (a link at its last component counts,
// not followed), looked at through the confined walks only: where a link on the way leads outside, the
// entry counts as missing and nothing outside is looked at.
bool entryExistsInGameFolder(const std::string& relative) {
    const KernelLookup kernel = lookUpByKernelWalk(relative);
    if (kernel != KernelLookup::Undecided) return kernel == KernelLookup::Found;
    std::string folder, name;
    splitLast(relative, folder, name);
    std::string inside;
    if (name.empty() || name == "." || name == "..") return realPlaceInGameFolder(relative, inside);
    int descriptor = -1;
    if (!realPlaceInGameFolder(folder, inside, &descriptor) || descriptor < 0) return false;
    struct stat info;
    const bool exists = fstatat(descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    close(descriptor);
    return exists;
}

// The last component of the path relative to the game folder opened from `folder`, the folder in which
// a lookup found it (or looked for it, to make it), which is closed: the name is not looked up again
// along the whole path. A link at the name is followed by the confined open of the whole path, which
// judges where it leads (unless the caller refuses links with O_NOFOLLOW).
int openFoundName(int folder, const std::string& relative, int flags, unsigned mode) {
    std::string folderPath, name;
    splitLast(relative, folderPath, name);
    const bool followLinks = (flags & O_NOFOLLOW) == 0;
    int descriptor = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    int error = errno;
    close(folder);
    if (descriptor >= 0 && followLinks && (flags & O_PATH) != 0) {
        // O_PATH with O_NOFOLLOW opens a link itself.
        struct stat info;
        if (fstat(descriptor, &info) == 0 && S_ISLNK(info.st_mode)) {
            close(descriptor);
            descriptor = -1;
            error = ELOOP;
        }
    }
    if (descriptor < 0 && followLinks && (error == ELOOP || error == ENOTDIR))
        return openRelativeInGameFolder(relative, flags, mode);
    errno = error;
    return descriptor;
}

}  // namespace

void setLookupObserverForTests(void (*observer)(const std::string& relative)) {
    g_lookupObserver.store(observer);
}

int openInGameFolder(std::string_view path, int flags, unsigned mode) {
    std::string relative;
    std::string asWritten;
    int missing = 0;  // what the open as written answered, where it found nothing
    // The usual case: the path is there as written, and is opened at once; one missing so may be there
    // in another letter case (and a file to be made is looked for in another letter case first).
    if ((flags & O_CREAT) == 0) {
        if (!gameRelativePathAsWritten(path, relative)) return -1;
        const int descriptor = openRelativeInGameFolder(relative, flags, mode);
        if (descriptor >= 0 || (errno != ENOENT && errno != ENOTDIR)) return descriptor;
        missing = errno;
        asWritten = std::move(relative);
    }
    // Where every name was found and one is gone at the open, another program replaced it meanwhile,
    // maybe by the same name in another letter case (and maybe back again): the names are looked up
    // once more, the changes told since applied, and opened, before the file is said to be missing;
    // twice more, for a file that another program renames without pause.
    for (int lookup = 0;; ++lookup) {
        bool onDisk = false;
        int folder = -1;
        if (!lookUpInGameFolder(path, relative, &onDisk, &folder)) return -1;
        // Found in no other letter case: the open as written has answered already.
        if (lookup == 0 && missing != 0 && !onDisk && relative == asWritten) {
            if (folder >= 0) close(folder);
            errno = missing;
            return -1;
        }
        if (const auto observer = g_lookupObserver.load(); observer != nullptr) observer(relative);
        const int descriptor = folder >= 0 ? openFoundName(folder, relative, flags, mode)
                                           : openRelativeInGameFolder(relative, flags, mode);
        if (descriptor >= 0 || errno != ENOENT || !onDisk || lookup == 2) return descriptor;
    }
}

bool existsInGameFolder(std::string_view path) {
    int descriptor = openInGameFolder(path, O_PATH);
    if (descriptor < 0) return false;
    close(descriptor);
    return true;
}

bool realPathInGameFolder(std::string_view path, std::string& relative) {
    std::string gameRelative;
    relative.clear();
    if (!gameRelativePath(path, gameRelative)) return false;
    return realPlaceInGameFolder(gameRelative, relative);
}

bool pathStaysInGameFolder(std::string_view path) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return false;
    // The deepest part that exists (looked at through the confined walk: nothing a link leads to outside
    // is looked at): its real path decides.
    std::string existing = relative;
    while (!existing.empty() && !entryExistsInGameFolder(existing)) {
        size_t slash = existing.rfind('/');
        existing = slash == std::string::npos ? std::string() : existing.substr(0, slash);
    }
    // A parent step among the missing parts could lead anywhere once they exist.
    std::string rest(1, '/');
    rest.append(relative, existing.size()).push_back('/');
    if (rest.find("/../") != std::string::npos) return false;
    std::string inside;
    return realPlaceInGameFolder(existing, inside);
}

int keepRegularFile(int descriptor, int refusal) {
    if (descriptor < 0) return -1;
    struct stat info;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) return descriptor;
    close(descriptor);
    errno = refusal;
    return -1;
}

int openWritableFileInGameFolder(std::string_view path, int extraFlags, unsigned mode) {
    // Non-blocking: opening a named pipe for writing then fails at once (ENXIO) when no reader holds
    // it, and is refused below when one does.
    return keepRegularFile(openInGameFolder(path, O_WRONLY | O_CREAT | O_NONBLOCK | extraFlags, mode),
                           EISDIR);
}

int openParentAsWrittenInGameFolder(std::string_view path, int flags, std::string& name) {
    const std::string normalized = normalizeSeparators(path);
    std::string folder;
    splitLast(normalized, folder, name);
    if (normalized.empty() || normalized[0] == '/' || normalized.back() == '/' || name.empty() ||
        name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    return openRelativeInGameFolder(folder, flags | O_DIRECTORY, 0);
}

int openParentInGameFolder(std::string_view path, int flags, std::string& name) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return -1;
    std::string folder;
    splitLast(relative, folder, name);
    if (name.empty() || name == "." || name == "..") {
        errno = EISDIR;
        return -1;
    }
    // The folder's components were found on the disk above: they are not looked up again.
    return openRelativeInGameFolder(folder, flags | O_DIRECTORY, 0);
}

void useRealPathContainmentForTests(bool on) {
    g_forceRealPathCheck.store(on);
}

void failKernelWalksForTests(int error) {
    g_kernelWalkFailure.store(error, std::memory_order_relaxed);
}

}  // namespace platform
