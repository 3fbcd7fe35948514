#pragma once
// Where the game's data lives; set by the main routine before the first data file is read.
#include <string>

// The data-folder prefix of every data path.
inline constexpr const char* DataFolderPrefix = "Data/";
// The game folder followed by DataFolderPrefix ("Data/" while the game folder is current).
extern std::string g_gameDataPath;
