/*
 * Defines plain globals with constant start values: a 640 x 480 windowed screen, 32-pixel tiles
 * and test play off.
 */
#include "base/main_globals.h"

int g_tileSize = 32;
int g_screenWidth = 640;
int g_screenHeight = 480;
int g_screenScale = 1;
int g_frameStep = 1;
int g_frameSkipSetting = 0;
int g_isTestPlay = 0;
int g_isWindowed = 1;
int g_drawAreaWidth = 0;
int g_drawAreaHeight = 0;
int g_resetCause = 0;
bool g_resetRequested = false;
bool g_endedOnDamagedData = false;
int g_debugWindowOpen = 0;
int g_debugLogChanged = 0;
