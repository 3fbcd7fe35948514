#pragma once
// A hostile game folder under guard, for the command fuzz target and its replay tests.
//
// The game folder "game" is written by the test writers inside a fresh folder from a plan, with the
// extra files given (saves, say); beside it lies "outside" with bait files (a text, a CSV file, a
// ".common" file). The game folder ships symbolic links that lead out of it: "link"
// (relative) and "abs" (absolute) to "outside", "Data/up" to the fresh folder, "dangling.txt" to a file
// in "outside" that does not exist; and "Data/Basic", which stays inside and names "Data/BasicData".
// The guard notes every file or folder outside the game folder that is created, changed, removed, or
// opened by this process from the moment it is armed (what other processes on the machine do there
// is none of its business); only the listing of the folder that holds the game folder is the
// runtime's own (its archive lookup looks there for an archive named like the game folder).
//
// The fresh folder is "quorvel_guarded_<process id>_XXXXXX" in the temporary folder, claimed by its
// process for its life (claimed_temp_folder.h), so that one left behind by a killed run can be told
// from one in use: the first guarded folder a process makes removes those whose claim has ended.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/claimed_temp_folder.h"
#include "support/runtime_harness.h"

class GuardedGameFolder {
  public:
    // extraFiles: paths relative to the game folder and their bytes.
    explicit GuardedGameFolder(const GameFolderPlan& plan,
                               const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& extraFiles = {});
    ~GuardedGameFolder();
    GuardedGameFolder(const GuardedGameFolder&) = delete;
    GuardedGameFolder& operator=(const GuardedGameFolder&) = delete;

    // False when the folders or the game could not be written.
    bool ok() const { return ok_; }
    const std::string& gameFolder() const { return game_; }
    const std::string& root() const { return root_; }

    // Takes the picture of everything outside the game folder and starts watching it.
    void arm();
    // What happened outside the game folder since arm, one line per finding; empty when nothing did.
    std::string outsideTouches();
    // True when the guard tells this process's accesses from those of others (fanotify); false when
    // it had to fall back to inotify, which sees every process's alike.
    bool seesOnlyOwnAccesses() const { return fanotify_ >= 0; }

  private:
    struct FileState {
        std::string bytes;
        bool isFolder = false;
    };
    std::map<std::string, FileState> picture() const;
    void watchWithFanotify();
    void watchWithInotify();
    std::string fanotifyFindings();
    std::string inotifyFindings();
    // A finding for an access of name (empty for the folder itself) in folder, or none.
    std::string finding(const std::string& folder, const std::string& name, std::uint64_t mask,
                        bool isFolder) const;

    ClaimedTempFolder claim_;
    bool ok_ = false;
    std::string root_, game_;
    std::map<std::string, FileState> before_;
    int fanotify_ = -1;
    int inotify_ = -1;
    // The watched folders: root and "outside", by file handle (fanotify) or watch descriptor (inotify).
    std::vector<std::pair<std::string, std::string>> handles_;
    std::map<int, std::string> watched_;
};

// Removes the guarded folders in the temporary folder whose process has ended (killed runs leave
// theirs behind): those whose lock it can take. Folders in use, in whatever process namespace or on
// whatever machine, and anything not named like a guarded folder, stay. The number removed.
int removeStaleGuardedFolders();
