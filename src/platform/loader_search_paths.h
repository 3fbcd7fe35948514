#pragma once
// What the system's dynamic loader read before this program ran. The loader looks for libraries along
// LD_LIBRARY_PATH and loads LD_PRELOAD's libraries before any code of the program runs; an empty or
// relative entry there names the folder the program was started in. Started inside the game folder,
// such an entry has the loader look into the game folder, which nothing the program does afterwards
// can undo: the program can only say so.
#include <string>

namespace platform {

// Whether the loader's variables, as given (null: unset), have it look into the current folder: an
// empty or relative entry of LD_LIBRARY_PATH (":" or ";" between entries; one starting with "$ORIGIN"
// names the program's own folder; an empty value is no list at all), or an LD_PRELOAD entry that is a
// relative path (" " or ":" between entries; a bare file name is looked for along the library path,
// which the first case covers).
bool loaderSearchReachesCurrentFolder(const char* libraryPath, const char* preload);

// Whether the current folder is the game folder or lies below it (before the program leaves it).
bool currentFolderInGameFolder();

// The note written to the standard error stream when the program starts inside the game folder with
// such an entry in the environment; "" otherwise. Looked at once, before the program leaves the current
// folder.
std::string loaderReachNote();

}  // namespace platform
