#pragma once
// A unique temporary folder for one test, removed with everything in it at the end. It is the game
// folder while it lives (data files are read only inside the game folder), while the current folder
// stays where it was (fixtures are found from there); the game folder set before comes back afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"

class ScratchFolder {
  public:
    ScratchFolder() : previousGameFolder_(platform::gameFolder()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel_data_XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        std::error_code ec;
        const std::filesystem::path current = std::filesystem::current_path(ec);
        if (!path_.empty()) platform::setGameFolder(path_);
        if (!ec) std::filesystem::current_path(current, ec);
    }
    ~ScratchFolder() {
        std::error_code ec;
        const std::filesystem::path current = std::filesystem::current_path(ec);
        platform::setGameFolder(previousGameFolder_);
        if (!ec) std::filesystem::current_path(current, ec);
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
    std::string previousGameFolder_;
    std::string path_;
};
