/*
 * Reads and writes one shared object, g_systemValueStandIns, through free functions. The numbered
 * accessors turn a value number into an array index by subtracting the first number of its range;
 * outside the range, reads give 0 or an empty string and writes are dropped. Reload and abort
 * calls add to a counter there, while clearFontCache acts on g_fontCache and frameTickMs reads the
 * system clock.
 */
#include "interp/system_value_links.h"

#include "text/font_cache.h"

#include <chrono>

SystemValueStandIns g_systemValueStandIns;

namespace {
SystemValueStandIns& s = g_systemValueStandIns;
}

// Event runner.
bool mainRunnerHasCommands() {
    return s.mainRunnerBusy;
}
int commandsThisFrame() {
    return s.commandsThisFrame;
}
std::string runningEventCallPath() {
    return std::string();
}

// Map scene.
int playerBetweenCells() {
    return s.playerBetweenCells;
}

MapScrollAccess liveMapScroll() {
    MapScrollAccess access;
    // Without a map of positive size the default-constructed access is returned, so callers must
    // allow for its scroll pointers not being set here.
    if (s.mapWidthTiles <= 0 || s.mapHeightTiles <= 0) return access;
    // The scroll positions are handed out as pointers into the shared state, so a write through
    // them takes effect at once; sizes and loop flags are copies from the time of the call.
    access.scrollX = &s.scrollX;
    access.scrollY = &s.scrollY;
    access.widthTiles = s.mapWidthTiles;
    access.heightTiles = s.mapHeightTiles;
    access.loopsHorizontally = s.mapLoopsHorizontally;
    access.loopsVertically = s.mapLoopsVertically;
    return access;
}

std::string characterGraphicName(int index) {
    return index >= 0 && index < 6 ? s.characterGraphics[index] : std::string();
}

void setCharacterGraphicName(int index, const std::string& name) {
    if (index >= 0 && index < 6) s.characterGraphics[index] = name;
}

void reloadFogLayer() {
    ++s.fogReloads;
}
void reloadPanoramaLayer() {
    ++s.panoramaReloads;
}

// Download.
int downloadValue(int n) {
    // Numbers 43 to 51 map to elements 0 to 8, so 45 reads element 2.
    return n >= 43 && n <= 51 ? s.downloadValues[n - 43] : 0;
}
void abortDownload() {
    ++s.downloadAborts;
}
std::string downloadProxySetting(int n) {
    return n == 20 || n == 21 ? s.proxy[n - 20] : std::string();
}
void setDownloadProxySetting(int n, const std::string& value) {
    if (n == 20 || n == 21) s.proxy[n - 20] = value;
}

// Sound.
int soundSystemValue(int n) {
    return n >= 95 && n <= 98 ? s.soundValues[n - 95] : 0;
}
void setSoundSystemValue(int n, int value) {
    if (n >= 95 && n <= 98) s.soundValues[n - 95] = value;
    // 100 and 101 go to an array of their own, which soundSystemValue does not read: it gives 0
    // for both.
    if (n == 100 || n == 101) s.soundCorrections[n - 100] = value;
}

// Fonts.
void clearFontCache() {
    g_fontCache.clear();
}

// Application shell: the "SoftModeFlag" of "Game.ini".
int softwareDrawing() {
    return 0;
}

// Application shell: the graphics reload after a screen-mode switch.
void reloadAllGraphics() {
    ++s.graphicsReloads;
}

// The monotonic clock in milliseconds, wrapping like a 32-bit tick count.
uint32_t frameTickMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; an unsigned
    // difference of two readings stays right across one wrap, a greater-than comparison does not.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
