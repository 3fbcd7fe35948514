#pragma once
// A folder tree held in memory (its files with their bytes, its folders and symbolic links, and the
// permission bits of each), and the folder brought back to it: what the snapshot does not hold is
// removed, a file whose bytes or bits differ is written again, what is missing is made. Only what
// differs is touched, and no link in the folder is followed, so nothing outside it is read or changed.
// The command fuzz target brings its game folder back to the start between two inputs this way.
#include <sys/types.h>
#include <functional>
#include <map>
#include <string>

class FolderSnapshot {
  public:
    FolderSnapshot() = default;
    // The folder as it stands now. Entries that are neither files, folders nor links, and files that
    // cannot be read, are left out (a restore removes them).
    explicit FolderSnapshot(const std::string& folder);

    // False when the folder could not be read.
    bool ok() const { return ok_; }

    // The file at the path (relative to the folder, "/" between its parts) holds these bytes from now
    // on; the folders on its path are added where the snapshot has none. A file or link standing at the
    // path is replaced.
    void setFile(const std::string& relativePath, std::string bytes);

    // Brings the folder back to the snapshot. The number of entries removed, written or made (0 when the
    // folder was as the snapshot holds it); -1 when the folder cannot be opened or a change failed.
    int restore(const std::string& folder) const;

    // The bytes the listing gives for a file, given its bytes: a file that holds something that
    // follows the clock, or the process, can be listed by what does not.
    using ListedBytes = std::function<std::string(const std::string& bytes)>;

    // One line per entry, in name order: its path, kind, permission bits and, for a file, the size and
    // a hash of its bytes, or of what `listed` makes of them (for a link, its target). Two snapshots of
    // the same tree give the same text.
    std::string listing(const ListedBytes& listed = {}) const;

    struct Entry {
        enum class Kind { File, Folder, Link };
        Kind kind = Kind::Folder;
        mode_t mode = 0755;   // the permission bits
        std::string data;     // a file's bytes, a link's target
        std::map<std::string, Entry> children;  // a folder's entries by name
    };

  private:
    Entry root_;
    bool ok_ = false;
};
