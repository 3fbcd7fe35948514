/*
 * Builds and removes a folder chain through directory descriptors, handing each call a single
 * name. The constructor descends while it creates; the destructor reopens the base and deletes
 * recursively from the first folder.
 */
#include "support/deep_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t kLongestName = 250;

// Removes the entry of the open folder with everything below it, each entry by its name in its own
// folder.
void removeTree(int folder, const std::string& name) {
    // O_NOFOLLOW makes a symbolic link fail to open, so the link itself is unlinked, like a plain
    // file, and its target is left alone.
    const int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) {
        unlinkat(folder, name.c_str(), 0);
        return;
    }
    if (DIR* listing = fdopendir(inner)) {
        // Names are collected first so that the folder does not change while it is being read.
        std::vector<std::string> names;
        while (const dirent* entry = readdir(listing)) {
            const std::string entryName = entry->d_name;
            if (entryName != "." && entryName != "..") names.push_back(entryName);
        }
        for (const std::string& entryName : names) removeTree(dirfd(listing), entryName);
        // This also closes inner, which the listing took over.
        closedir(listing);
    } else {
        close(inner);
    }
    unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

DeepFolder::DeepFolder(const std::string& base, std::size_t pathBytes) : base_(base) {
    std::string path = base;
    int folder = open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (folder >= 0 && path.size() + 1 < pathBytes) {
        // Each step adds "/" and a name; the last name is never left a byte short of room.
        std::size_t length = std::min(kLongestName, pathBytes - path.size() - 1);
        // With 252 bytes left, a 250-byte name would leave one, enough for "/" but no name; 249
        // leaves two.
        if (pathBytes - path.size() - 1 - length == 1) --length;
        const std::string name(length, 'd');
        const bool made = mkdirat(folder, name.c_str(), 0777) == 0;
        // Recorded at once, so the destructor can also remove a chain that broke off halfway.
        if (made && first_.empty()) first_ = name;
        const int next = made ? openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
        close(folder);
        folder = next;
        path += "/" + name;
    }
    if (folder < 0) return;
    close(folder);
    path_ = path;
}

DeepFolder::~DeepFolder() {
    if (first_.empty()) return;
    const int base = open(base_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return;
    removeTree(base, first_);
    close(base);
}

std::string DeepFolder::relativeToBase() const {
    return path_.size() > base_.size() ? path_.substr(base_.size() + 1) : std::string();
}
