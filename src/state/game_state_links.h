#pragma once
// What the game-system state and the scene control read of the game's settings and databases and ask of
// the window: one body each in game_state_links.cpp.
#include <string>

#include "data/game_settings.h"  // gameDataVersion

// The tile-size setting byte of "Game.dat" (setting byte 0), sign-extended.
int gameSettingsTileSizeByte();
// Rows of a System DB type; -1 when the type is missing or has none.
int systemDbDataCount(int type);
// The text of a System DB cell; "<<ERROR>>" when it does not exist.
std::string systemDbString(int type, int row, int item);
// Shows or hides the mouse cursor over the window.
void setKitMouseCursorVisible(bool visible);
