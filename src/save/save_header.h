#pragma once
// The save header of this game: base/save_cursor.h's header with the game's title.
#include "base/save_cursor.h"

// Writes the save header with the game's title (text 0 of "Game.dat").
bool writeSaveHeader();
