#pragma once
// A scratch folder outside every game folder, for tests that put a link leading out of the game folder
// and check that nothing out here changed. Removed with everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

class OutsideFolder {
  public:
    OutsideFolder() {
        char pattern[] = "/tmp/quorvel-outside-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path_ = std::string(pattern) + "/";
    }
    ~OutsideFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    OutsideFolder(const OutsideFolder&) = delete;
    OutsideFolder& operator=(const OutsideFolder&) = delete;

    bool made() const { return !path_.empty(); }
    // The folder, ending in "/".
    const std::string& path() const { return path_; }
    // Writes "untouched" into a file of the folder and gives its path.
    std::string untouchedFile(const std::string& name) const {
        std::ofstream(path_ + name, std::ios::binary) << "untouched";
        return path_ + name;
    }
    // The file still holds what untouchedFile wrote.
    bool stillUntouched(const std::string& name) const {
        std::ifstream in(path_ + name, std::ios::binary);
        if (!in) return false;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes == "untouched";
    }

  private:
    std::string path_;
};
