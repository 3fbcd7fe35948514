#pragma once
// Where the game's data lives: g_gameDataPath and DataFolderPrefix, set by the main routine.
#include "base/main_globals.h"
