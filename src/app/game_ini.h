#pragma once
// "Game.ini" in the game folder: the player's settings. Read once at start-up; rewritten whole from a
// template before the window opens (start flag 1: a start is in progress), after a failed window
// start-up and after start-up has finished (start flag 0), and at shutdown with the player's
// frame-skip choice.
#include <string>
#include <string_view>

#include "base/shared_globals.h"

// The settings that readGameIni fills directly are in base/shared_globals.h.

// The values of one "Game.ini" text (exposed for tests; readGameIni uses it).
struct GameIniValues {
    int start = 0;
    int softModeFlag = 0;
    int windowModeFlag = 1;
    int soundSwitch = 3;
    int frameSkip = 0;
    std::string proxy;
    std::string proxyPort;
    int screenShotFlag = 1;
    int f12Reset = 1;
    int displayNumber = 0;
    int oldDirectXUse = 0;
    int clipboardUse = 1;
    int mainTextToClipboard = 0;
    int selectedTextToClipboardF2 = 0;
};
GameIniValues parseGameIniText(std::string_view text);

// Reads g_exeFolder + "Game.ini": the start flag and the four settings into the outputs, the others
// into their globals. A missing, empty or unreadable file gives every default.
void readGameIni(int* startFlag, int* softModeFlag, int* windowModeFlag, int* soundSwitch, int* frameSkip);

// The file's text for the current settings (UTF-8, LF line ends; the file gets CR LF).
std::string formatGameIniText(int startFlag, int frameSkip);
// Writes g_exeFolder + "Game.ini" from the current settings with the given start flag and frame-skip
// choice. False, after a message box, when the file cannot be written.
bool writeGameIni(int startFlag, int frameSkip);
