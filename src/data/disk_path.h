#pragma once
// Disk paths of game data: "\" and "/" both separate components, and a component whose exact name is
// missing is looked up without regard to letter case.
#include <string>

#include "platform/files/files.h"

// The path with "/" separators and every component replaced by the name that exists on the disk
// (exact name first, then a case-insensitive match); components that exist in no form are kept.
inline std::string resolveDiskPath(const std::string& path) {
    return platform::resolvePath(path);
}
