#pragma once
// Searching one folder of an archive by a pattern: "?" matches one character, "*" any run of
// characters (letters a to z match either case).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/archive_file.h"

struct ArchiveFindResult {
    std::string name;  // the stored name, UTF-8
    bool isFolder = false;
    uint64_t size = 0;
    uint64_t creationTime = 0;  // Windows file times; 0 for "." and ".."
    uint64_t lastWriteTime = 0;
};

// Whether the name matches the pattern; both in search form, in the archive's code page.
bool matchArchivePattern(std::string_view pattern, std::string_view name, int codePage);

class ArchiveFind {
  public:
    // Starts a search: the pattern's folder part names the folder (a missing folder fails) and its last
    // component is matched against the folder's entries, then "." and, below the root, "..". Null when
    // nothing matches; otherwise the first match is in `first`.
    static std::unique_ptr<ArchiveFind> start(const ArchiveFile& archive, std::string_view pattern,
                                              ArchiveFindResult& first);
    // The next match; false when no candidate is left.
    bool next(ArchiveFindResult& out);

  private:
    ArchiveFind() = default;
    const ArchiveFile* archive_ = nullptr;
    uint64_t folder_ = 0;
    std::string pattern_;
    uint64_t candidate_ = 0;  // the folder's entries, then ".", then ".."
};
