#pragma once
// What system values and system strings read from and do to other subsystems (event runner, map
// scene, sound, download, fonts, application shell). Every call of that kind goes through one
// operation here; its body in system_value_links.cpp names the subsystem that completes it.
#include <cstdint>
#include <string>

// The live map's scroll as system values 104 and 105 see it; null scroll fields mean no map.
struct MapScrollAccess {
    int32_t* scrollX = nullptr;  // quarter pixels
    int32_t* scrollY = nullptr;
    int widthTiles = 0;
    int heightTiles = 0;
    bool loopsHorizontally = false;
    bool loopsVertically = false;
};

// Event runner: the main runner has a command list (system value 13).
bool mainRunnerHasCommands();
// Event runner: the call path of the running event (system string 55).
std::string runningEventCallPath();
// Map scene: whether the player stands between cells; also stores the answer in the player's moving
// flag (system value 35).
int playerBetweenCells();
// Map scene: the live map's scroll.
MapScrollAccess liveMapScroll();
// Map scene: reload a back layer's image at once (system values 61 and 66).
void reloadFogLayer();
void reloadPanoramaLayer();
// Download: published values 43..48 and the HTTP status 51; abort; proxy address and port (20, 21),
// the "Proxy" and "ProxyPort" settings of "Game.ini".
int downloadValue(int n);
void abortDownload();
std::string downloadProxySetting(int n);
void setDownloadProxySetting(int n, const std::string& value);
// Sound: system values 96 and 98 (95 and 97 are the game-system state's), and what writes of 95..98
// and the live part of 100 and 101 do to the sound manager.
int soundSystemValue(int n);
void setSoundSystemValue(int n, int value);
// Fonts: empty the font cache (system value 125).
void clearFontCache();
// Application shell: reload every image after the screen mode changed.
void reloadAllGraphics();
// Application shell: milliseconds since the frame loop's last whole-second mark, at most 1999
// (system value 30).
int msSinceFrameSecond();
