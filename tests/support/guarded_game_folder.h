#pragma once
// A hostile game folder under guard, for the command fuzz target and its replay tests.
//
// The game folder "game" is written by the test writers inside a fresh folder; beside it lies "outside"
// with bait files (a text, a CSV file, a ".common" file). The game folder ships symbolic links that
// lead out of it: "link" (relative) and "abs" (absolute) to "outside", "Data/up" to the fresh folder,
// "dangling.txt" to a file in "outside" that does not exist; and "Data/Basic", which stays inside
// and names "Data/BasicData". The guard notes every file or folder outside the game folder that is
// created, changed, removed or opened from the moment it is armed; only the listing of the folder that
// holds the game folder is the runtime's own (its archive lookup looks there for an archive named like
// the game folder).
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "support/runtime_harness.h"

class GuardedGameFolder {
  public:
    explicit GuardedGameFolder(const GameFolderPlan& plan);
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

  private:
    struct FileState {
        std::string bytes;
        bool isFolder = false;
    };
    std::map<std::string, FileState> picture() const;

    bool ok_ = false;
    std::string root_, game_;
    std::map<std::string, FileState> before_;
    int watch_ = -1;
    int rootWatch_ = -1;
    std::map<int, std::string> watched_;  // watch descriptor to folder
};

// Runs the common events that the bytes describe (fuzzCommonEvents) in a guarded game folder for a
// number of frames; the findings of the guard, empty when nothing outside the game folder was touched.
std::string runGuardedCommands(std::span<const std::uint8_t> bytes, int frames);
