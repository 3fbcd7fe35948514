#pragma once
// Reading a checked save into the running game: the game is torn down to a new state (sounds stopped,
// images, fonts, map, variables, player, pictures and the variable database released or replaced,
// the databases read again) and rebuilt from the parts at g_saveCursor's position. Sets the restart
// request g_resetRequested, so that the running events stop at once and the frame step's restart
// refresh runs before the next commands.
void loadSaveIntoLiveGame();
