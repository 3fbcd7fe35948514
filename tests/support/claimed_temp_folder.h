#pragma once
// Folders of the temporary folder that a process claims for its life (the guarded game folders of the
// command fuzz target, the fuzz targets' scratch folders), and the sweep of those that ended runs left
// behind (a killed run cannot remove its own).
//
// A folder is named "<prefix><process id>_XXXXXX" and holds the file "lock", which its process keeps
// locked (flock) from the folder's making until it ends; the kernel lets go of the lock however the
// process ends. The sweep removes a folder named so only when it can take that lock itself. A process
// ID says nothing of a process in another pid namespace or on another machine sharing the temporary
// folder (there the ID of a live process may be free, or taken by another), a lock does.
#include <string>

class ClaimedTempFolder {
  public:
    // Makes and claims a folder named with the prefix; path() is empty when that failed.
    explicit ClaimedTempFolder(const std::string& prefix);
    // Removes the folder, then lets go of its lock.
    ~ClaimedTempFolder();
    ClaimedTempFolder(const ClaimedTempFolder&) = delete;
    ClaimedTempFolder& operator=(const ClaimedTempFolder&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int lock_ = -1;
};

// The name of the lock file in a claimed folder.
inline constexpr char kClaimLockName[] = "lock";

// Removes the folders of this user in the temporary folder named with the prefix whose lock this
// process can take: those whose process has ended. A folder in use stays, and so does one that holds
// no lock file (it is being claimed), a link named like one, and anything not named with the prefix.
// The number removed.
int removeUnclaimedTempFolders(const std::string& prefix);
