#pragma once
// A unique temporary folder for one test, removed with everything in it at the end. It is the game
// folder while it lives (data files are read only inside the game folder); the game folder set before
// comes back afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "support/previous_game_folder.h"

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel_data_XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        if (!path_.empty()) platform::setGameFolder(path_);
    }
    ~ScratchFolder() {
        previousGameFolder_.giveBack();
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes bytes to a file below the folder, creating its folders.
    void write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

  private:
    PreviousGameFolder previousGameFolder_;
    std::string path_;
};
