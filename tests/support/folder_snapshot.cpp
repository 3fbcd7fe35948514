/*
 * Reads a folder tree into nested entries, compares a folder on disk with them and repairs the
 * differences. Reading, restoring and removing all recurse with one open descriptor per level and
 * name entries relative to it, so no full path is resolved again below the top. Restoring works on
 * each folder in two passes: what is there is removed, corrected or kept, then what is missing is
 * made. A failure is passed up as false or -1 and stops the restore, with the changes made so far
 * left in place.
 */
#include "support/folder_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {

using Entry = FolderSnapshot::Entry;
using Kind = Entry::Kind;

// With O_NOFOLLOW the open fails on a symbolic link, so the descent cannot leave the tree. The top
// folder is opened without it and may itself be reached through a link.
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The names in the folder, "." and ".." left out. Read through a descriptor of its own, into a buffer
// on the stack: a restore lists every folder of the game folder before each input.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    // Opening "." again gives a read position of its own; a duplicated descriptor would share the
    // caller's, and a second listing would start where the first one ended.
    const Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.fd < 0) return names;
    alignas(dirent64) char buffer[8192];
    for (;;) {
        const ssize_t length = ::getdents64(listing.fd, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // Records vary in length, so the step comes from the record itself.
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
    }
    return names;
}

// Sockets, pipes and devices give false and leave kind as it was.
bool kindOf(mode_t mode, Kind& kind) {
    if (S_ISREG(mode)) kind = Kind::File;
    else if (S_ISDIR(mode)) kind = Kind::Folder;
    else if (S_ISLNK(mode)) kind = Kind::Link;
    else return false;
    return true;
}

bool readFile(int folder, const std::string& name, std::string& bytes) {
    // O_NONBLOCK keeps the open from hanging should the name turn out to be a pipe with no writer.
    const Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) return false;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        // The bytes read so far stay in the string; readFolder drops them with the entry.
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool readLink(int folder, const std::string& name, std::string& target) {
    char buffer[4096];
    const ssize_t n = ::readlinkat(folder, name.c_str(), buffer, sizeof buffer);
    // A target that fills the buffer may have been cut short, so it counts as unreadable; the
    // longest one accepted is 4095 bytes. The call writes no closing zero, hence the length in the
    // assign.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
    target.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

// Adds the folder's entries to `into`, depth first. Whatever cannot be examined or opened is
// skipped and the rest is still read; a folder that cannot be opened is left out with all it
// holds.
void readFolder(int folder, Entry& into) {
    for (const std::string& name : namesIn(folder)) {
        struct stat info{};
        Kind kind{};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !kindOf(info.st_mode, kind)) continue;
        Entry entry;
        entry.kind = kind;
        // Keeps the set-user, set-group and sticky bits as well as the nine permission bits.
        entry.mode = info.st_mode & 07777;
        bool read = true;
        if (kind == Kind::File) read = readFile(folder, name, entry.data);
        if (kind == Kind::Link) read = readLink(folder, name, entry.data);
        if (kind == Kind::Folder) {
            const Descriptor inner(::openat(folder, name.c_str(), kOpenFolder));
            read = inner.fd >= 0;
            if (read) readFolder(inner.fd, entry);
        }
        if (read) into.children.emplace(name, std::move(entry));
    }
}

// The file's bytes are exactly these (it is read only as far as it agrees).
bool holdsBytes(int folder, const std::string& name, const std::string& bytes) {
    const Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) return false;
    char buffer[65536];
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) return false;
        // Reaching the end is not enough: a file that is only the beginning of the wanted bytes
        // must not pass.
        if (n == 0) return at == bytes.size();
        const auto count = static_cast<std::size_t>(n);
        // The length is checked first, so the comparison never reads past the end of the wanted
        // bytes.
        if (at + count > bytes.size() || std::memcmp(buffer, bytes.data() + at, count) != 0) return false;
        at += count;
    }
}

// A file or link that is already gone counts as removed. A folder is emptied depth first, since
// the system removes only empty ones, and the first child that cannot be removed ends the attempt.
bool removeEntry(int folder, const std::string& name, bool isFolder) {
    if (!isFolder) return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
    {
        // A folder made unreadable or unwritable is opened up first, so that it can be emptied.
        ::fchmodat(folder, name.c_str(), 0700, 0);
        const Descriptor inner(::openat(folder, name.c_str(), kOpenFolder));
        if (inner.fd < 0) return false;
        for (const std::string& child : namesIn(inner.fd)) {
            struct stat info{};
            if (::fstatat(inner.fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!removeEntry(inner.fd, child, S_ISDIR(info.st_mode))) return false;
        }
    }
    return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

bool writeFile(int folder, const std::string& name, const Entry& entry) {
    // A new file, never the old one rewritten: a reader that still holds the old one keeps its bytes.
    const Descriptor file(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode));
    if (file.fd < 0) return false;
    for (std::size_t at = 0; at < entry.data.size();) {
        // A write may take only part of the data; the loop goes on from where it stopped.
        const ssize_t n = ::write(file.fd, entry.data.data() + at, entry.data.size() - at);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    // The mode given at the open is narrowed by the process's umask (0666 under 022 becomes 0644),
    // so the bits are set again here. Doing it through the open descriptor also works for a file
    // whose bits forbid writing.
    return ::fchmod(file.fd, entry.mode) == 0;
}

// Declared ahead because it and makeEntry call each other.
int restoreFolder(int folder, const Entry& wanted);

// Makes the entry, which is missing: 1 change plus those made inside a new folder, -1 on failure.
int makeEntry(int folder, const std::string& name, const Entry& entry) {
    switch (entry.kind) {
        case Kind::File:
            return writeFile(folder, name, entry) ? 1 : -1;
        case Kind::Link:
            return ::symlinkat(entry.data.c_str(), folder, name.c_str()) == 0 ? 1 : -1;
        case Kind::Folder: {
            // Made with full owner rights so that it can be filled; the wanted bits come last,
            // since a folder of mode 0500 would refuse its own children.
            if (::mkdirat(folder, name.c_str(), 0700) != 0) return -1;
            const Descriptor inner(::openat(folder, name.c_str(), kOpenFolder));
            // The new folder is empty, so this goes straight to making every child.
            const int changes = inner.fd >= 0 ? restoreFolder(inner.fd, entry) : -1;
            if (changes < 0 || ::fchmod(inner.fd, entry.mode) != 0) return -1;
            // A missing folder with two files in it counts as 3.
            return 1 + changes;
        }
    }
    return -1;
}

// Returns the number of changes in this folder and below, or -1 at the first failure. The bits of
// the folder itself are left to the caller, so those of the top folder are neither compared nor
// set.
int restoreFolder(int folder, const Entry& wanted) {
    int changes = 0;
    // Names that stay. One removed for being of the wrong kind is not entered, so the second pass
    // makes it anew, and the replacement counts as two changes or more.
    std::set<std::string> present;
    for (const std::string& name : namesIn(folder)) {
        struct stat info{};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const auto found = wanted.children.find(name);
        Kind kind{};
        if (found == wanted.children.end() || !kindOf(info.st_mode, kind) || kind != found->second.kind) {
            // Not in the snapshot, or of another kind: it goes (and one of the right kind is made below).
            if (!removeEntry(folder, name, S_ISDIR(info.st_mode))) return -1;
            // A removed folder counts once, whatever was in it.
            ++changes;
            continue;
        }
        present.insert(name);
        const Entry& entry = found->second;
        const bool modeDiffers = (info.st_mode & 07777) != entry.mode;
        if (kind == Kind::File) {
            // The size comes first because it settles many cases without reading. A file that
            // cannot be opened counts as different and is replaced.
            if (static_cast<std::size_t>(info.st_size) != entry.data.size() || !holdsBytes(folder, name, entry.data)) {
                // Writing anew also sets the bits, so they need a branch of their own only when
                // the bytes agree.
                if (::unlinkat(folder, name.c_str(), 0) != 0 || !writeFile(folder, name, entry)) return -1;
                ++changes;
            } else if (modeDiffers) {
                if (::fchmodat(folder, name.c_str(), entry.mode, 0) != 0) return -1;
                ++changes;
            }
        } else if (kind == Kind::Link) {
            std::string target;
            // Only the target is compared; the bits of a link are neither checked nor set.
            if (!readLink(folder, name, target) || target != entry.data) {
                if (::unlinkat(folder, name.c_str(), 0) != 0 ||
                    ::symlinkat(entry.data.c_str(), folder, name.c_str()) != 0)
                    return -1;
                ++changes;
            }
        } else {
            // Its own bits first, so that a folder made unreadable can be read and changed.
            if (modeDiffers) {
                if (::fchmodat(folder, name.c_str(), entry.mode, 0) != 0) return -1;
                ++changes;
            }
            const Descriptor inner(::openat(folder, name.c_str(), kOpenFolder));
            if (inner.fd < 0) return -1;
            const int inside = restoreFolder(inner.fd, entry);
            if (inside < 0) return -1;
            changes += inside;
        }
    }
    // Makes what the first pass did not find, or removed.
    for (const auto& [name, entry] : wanted.children) {
        if (present.count(name)) continue;
        const int made = makeEntry(folder, name, entry);
        if (made < 0) return -1;
        changes += made;
    }
    return changes;
}

void listEntries(const Entry& folder, const std::string& prefix, const FolderSnapshot::ListedBytes& listed,
                 std::string& out) {
    // The map is sorted by name, so the text does not depend on the order the system lists entries
    // in. A folder's line comes before those of its contents.
    for (const auto& [name, entry] : folder.children) {
        const std::string path = prefix + name;
        char mode[16];
        std::snprintf(mode, sizeof mode, " %04o", static_cast<unsigned>(entry.mode));
        out += path;
        out += mode;
        if (entry.kind == Kind::File) {
            // When a function is given, both the size and the hash describe its result; otherwise
            // the stored bytes are used without a copy.
            const std::string relisted = listed ? listed(entry.data) : std::string();
            const std::string& bytes = listed ? relisted : entry.data;
            std::uint64_t hash = 14695981039346656037ull;
            // The cast matters: a char of 0x80 or above could be negative and would then flip the
            // upper bits of the hash too. The product wraps at 64 bits.
            for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            char digest[48];
            std::snprintf(digest, sizeof digest, " file %zu %016llx\n", bytes.size(),
                          static_cast<unsigned long long>(hash));
            out += digest;
        } else if (entry.kind == Kind::Link) {
            out += " link " + entry.data + "\n";
        } else {
            out += " folder\n";
            listEntries(entry, path + "/", listed, out);
        }
    }
}

}  // namespace

// On failure the tree stays empty and ok() false. Check ok() before a restore: an empty snapshot
// removes everything in the folder.
FolderSnapshot::FolderSnapshot(const std::string& folder) {
    const Descriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.fd < 0) return;
    readFolder(top.fd, root_);
    ok_ = true;
}

// Walks the path part by part: for "a/b.txt" the first turn enters or makes folder "a", the second
// sets the file "b.txt". Empty parts, as in "a//b.txt", are skipped.
void FolderSnapshot::setFile(const std::string& relativePath, std::string bytes) {
    Entry* folder = &root_;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = relativePath.find('/', at);
        const std::string name = relativePath.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (slash == std::string::npos) {
            Entry& file = folder->children[name];
            // A name just added starts out as a folder, so it lands here too and gets mode 0644; a
            // file already held keeps its bits.
            if (file.kind != Entry::Kind::File) file = Entry{Entry::Kind::File, 0644, {}, {}};
            file.data = std::move(bytes);
            return;
        }
        if (!name.empty()) {
            Entry& inner = folder->children[name];
            // A file or link in the middle of the path gives way to an empty folder.
            if (inner.kind != Entry::Kind::Folder) inner = Entry{};
            folder = &inner;
        }
        at = slash + 1;
    }
}

int FolderSnapshot::restore(const std::string& folder) const {
    const Descriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.fd < 0) return -1;
    return restoreFolder(top.fd, root_);
}

std::string FolderSnapshot::listing(const ListedBytes& listed) const {
    std::string out;
    listEntries(root_, "", listed, out);
    return out;
}
