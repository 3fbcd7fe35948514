#pragma once
// Handing a file to the desktop's program for its type ("xdg-open"), without the game folder's say in
// which program runs: the opener is found only through the absolute folders of the search path (an
// empty or relative entry names a folder by the current folder, which the player may have started the
// program in: the game folder, or a folder inside it), and it runs
// from the file's own folder with a search path of those absolute folders only.
#include <string>
#include <string_view>

namespace platform {

// The search path's absolute folders, in order, joined by ':' (empty and relative entries left out).
std::string absoluteSearchPath(std::string_view searchPath);
// The program's path in the first absolute folder of the search path that holds it as an executable
// regular file; "" when none does.
std::string findInAbsoluteSearchPath(std::string_view program, std::string_view searchPath);
// Starts "xdg-open" on the file (its absolute path) and does not wait for it: found through the
// absolute folders of the search path, run from the file's folder (or the home folder, or "/", where that
// cannot be entered) with the environment's PATH cut to those folders. False when no opener was found
// or it could not be started.
bool openWithDesktopOpener(const std::string& path, std::string_view searchPath);

}  // namespace platform
