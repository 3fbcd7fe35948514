#pragma once
// A chain of nested folders below a base folder, for game folders whose path comes near the system's
// limit on a path's length (4,096 bytes) or passes it. No single call may be handed a path past that
// limit, so the chain is made one folder at a time, each by its name in the one before, and removed
// the same way, from its deepest end, with everything in it.
#include <cstddef>
#include <string>

class DeepFolder {
  public:
    // Folders whose names are at most 250 bytes, below the base until the whole path has pathBytes
    // bytes.
    DeepFolder(const std::string& base, std::size_t pathBytes);
    ~DeepFolder();
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    // The deepest folder's path; empty when the chain could not be made.
    const std::string& path() const { return path_; }
    // The same relative to the base.
    std::string relativeToBase() const;

  private:
    std::string base_, path_;
    std::string first_;  // the first folder of the chain, once made
};
