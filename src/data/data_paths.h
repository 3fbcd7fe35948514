#pragma once
// Where the game's data lives: g_gameDataPath (set by the main routine) and the data-folder prefix.
#include "app/main_globals.h"

// The data-folder prefix of every data path.
inline constexpr const char* DataFolderPrefix = "Data/";
