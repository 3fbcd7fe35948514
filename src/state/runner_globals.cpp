/*
 * Defines the event runners' shared globals, starting with no current runner and event IDs at -1.
 */
#include "state/runner_globals.h"

int g_commandsThisFrame = 0;
int g_currentMapEventId = -1;
int g_currentCommonEventId = -1;
int g_currentCommandLine = 0;
EventRunner* g_currentRunner = nullptr;
int g_reservedCommonEvent = -1;
bool g_stopRunners = false;
int g_textInputActive = 0;
int g_textInputState = 0;
