#pragma once
// Globals of static storage that the main routine sets and that every layer may read. They are
// defined by the application shell: the objects among them in global_objects.cpp, with the other
// globals whose construction order matters, and the "Game.ini" settings in game_ini.cpp.
#include <map>
#include <string>
#include <vector>

#include "base/debug_log.h"

// The game folder, which stands for the executable's folder: UTF-8, ending in "/".
extern std::string g_exeFolder;
// The command line the program was started with (tokens joined by blanks).
extern std::string g_commandLine;
// Font files registered for this process, relative to the game folder.
extern std::vector<std::u16string> g_privateFontFiles;
// Full paths of the archives preloaded at start-up.
extern std::vector<std::string> g_preloadedArchives;
// Common-event name to its index in g_commonEvents; rebuilt at every restart.
extern std::map<std::string, int> g_commonEventNameIndex;
// The ".common" files already inserted by the call-by-name command, by name; emptied at every restart.
extern std::map<std::string, int> g_callByNameCache;
// The debug window's log: the game's legacy code page, lines ended by CR LF; bounded (debug_log.h).
extern DebugLog g_debugLogText;
// The extension of the game's archives, with its dot.
extern std::string ArchiveExtension;
// Debug options (bit set); bit 0 is set in test play when "Game_PosErrorStop.txt" exists.
extern int g_debugOptions;
// 1 after start-up unless the MIDI library could not be used.
extern int g_midiAvailable;

// The settings of "Game.ini" that its reader fills directly.
extern int g_screenShotFlag;             // "ScreenShotFlag": Print Screen saves a screenshot
extern int g_f12ResetFlag;               // "F12_Reset": F12 resets the game
extern int g_displayNumber;              // "Display_Number": 1-based display, 0 the one under the mouse
extern int g_oldDirectXUse;              // "Old_DirectX_Use"
extern int g_clipboardUse;               // "ClipBoard_Use"
extern int g_mainTextToClipboard;        // "MainText_to_ClipBoard"
extern int g_selectedTextToClipboardF2;  // "SelectedText_to_ClipBoard_F2"
extern int g_softModeFlag;               // "SoftModeFlag": software drawing
extern int g_soundSwitch;                // "SEandBGM": 0 none, 1 SE only, 2 BGM only, 3 both
extern std::string g_proxyHost;          // "Proxy"
extern std::string g_proxyPort;          // "ProxyPort"

