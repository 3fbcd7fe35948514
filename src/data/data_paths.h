#pragma once
// Where the game's data lives: g_gameDataPath and DataFolderPrefix, set by the main routine.
#include "app/main_globals.h"
