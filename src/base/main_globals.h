#pragma once
// Globals the main routine sets at start-up and that every subsystem reads: screen size and scale,
// tile size, frame step, test play and the window state. Plain ints, constant-initialised, so they
// hold their start values before any constructor of static storage runs.
#include <string>

extern int g_tileSize;     // tile size in pixels: 16, 32, 40 or 48
extern int g_screenWidth;  // drawn screen size in pixels (game size times g_screenScale)
extern int g_screenHeight;
extern int g_screenScale;       // 2 for a 320 x 240 game drawn at double size, else 1
extern int g_frameStep;         // 60 divided by the game's frame rate
extern int g_frameSkipSetting;  // the "FrameSkip" setting of "Game.ini": 0, 1 or 2
extern int g_isTestPlay;        // non-zero in test play
extern int g_isWindowed;        // non-zero while the game runs in a window

// The data folder: the game folder followed by the data folder prefix, ending in "/".
extern std::string g_gameDataPath;
// The data folder prefix, "Data/" unless the command line names another; ends in "/".
extern std::string DataFolderPrefix;
// The drawing area in game pixels that game data asked for (system values 71, 72); 0 until set.
extern int g_drawAreaWidth;
extern int g_drawAreaHeight;
// How the game was last reset: 0 not, 1 by the reset key, 2 by a command.
extern int g_resetCause;
// Set by a restart, a reset or a save load; every event runner stops at once.
extern bool g_resetRequested;
// Set when the game ends because a data file it needed in play was damaged: the program then exits
// with status 1, as a failed start-up does.
extern bool g_endedOnDamagedData;
// The debug window: open (1 or more) and whether its log changed since it was last shown. The log
// itself, g_debugLogText, is in base/shared_globals.h.
extern int g_debugWindowOpen;
extern int g_debugLogChanged;
