/*
 * Answers questions about the running game and carries out small requests by passing each to the
 * global object that owns the matter: event runner, map, layers, download job, sound, font cache
 * or frame clock. The file keeps no state of its own. The numbered getters and setters choose by
 * value number; an unknown number reads as 0 or an empty string and is ignored when set.
 */
#include "state/system_value_links.h"

#include <algorithm>

#include "app/error_report_links.h"
#include "app/frame_pacing.h"
#include "app/game_ini.h"
#include "app/system_keys.h"
#include "map/back_layer.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "net/download_job.h"
#include "platform/clock.h"
#include "runner/event_runner.h"
#include "sound/sound_manager.h"
#include "sound/sound_values.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "text/font_cache.h"

// Event runner.
bool mainRunnerHasCommands() {
    return g_mainEventRunner.commandList() != nullptr;
}
// From the running runner up through its callers, as the error location shows the chain.
std::string runningEventCallPath() {
    return describeEventLocation(g_currentRunner, true);
}

// Map scene.
int playerBetweenCells() {
    return g_player.isMoving() ? 1 : 0;
}

// The pointers lead into g_mapState, so a write through them moves the live scroll, while sizes
// and loop flags are copies from the time of the call.
MapScrollAccess liveMapScroll() {
    MapScrollAccess access;
    // Without a map of positive size the access goes back as constructed, before any pointer is
    // set.
    if (g_mapState.width() <= 0 || g_mapState.height() <= 0) return access;
    access.scrollX = &g_mapState.scrollX;
    access.scrollY = &g_mapState.scrollY;
    access.widthTiles = g_mapState.width();
    access.heightTiles = g_mapState.height();
    access.loopsHorizontally = g_mapState.loopX != 0;
    access.loopsVertically = g_mapState.loopY != 0;
    return access;
}

void reloadFogLayer() {
    if (g_sceneControl.fogLayer != nullptr) g_sceneControl.fogLayer->loadFog();
}
void reloadPanoramaLayer() {
    if (g_sceneControl.panoramaLayer != nullptr) g_sceneControl.panoramaLayer->loadPanorama();
}

// Download.
int downloadValue(int n) {
    // Numbers 43 to 48 become published values 0 to 5, so 45 reads value 2.
    if (n >= 43 && n <= 48) return g_downloadJob.publishedValue(n - 43);
    if (n == 51) return g_lastHttpStatus;
    return 0;
}
void abortDownload() {
    g_downloadJob.abort();
}
std::string downloadProxySetting(int n) {
    if (n == 20) return g_proxyHost;
    if (n == 21) return g_proxyPort;
    return std::string();
}
void setDownloadProxySetting(int n, const std::string& value) {
    if (n == 20) g_proxyHost = value;
    if (n == 21) g_proxyPort = value;
}

// Sound.
int soundSystemValue(int n) {
    if (n == 96) return playingSoundPitch(SoundBgm);
    if (n == 98) return playingSoundPitch(SoundBgs);
    return 0;
}
void setSoundSystemValue(int n, int value) {
    // Each pair shares one action, and the number picks the channel: 97 sets the volume of
    // SoundBgs, 95 that of SoundBgm.
    switch (n) {
        case 95:
        case 97:
            setPlayingSoundVolume(n == 95 ? SoundBgm : SoundBgs, value);
            break;
        case 96:
        case 98:
            setPlayingSoundPitch(n == 96 ? SoundBgm : SoundBgs, value);
            break;
        case 100:
        case 101:
            applySoundMasterVolume(n == 100 ? SoundBgm : SoundBgs, value);
            break;
        default:
            break;
    }
}

// Fonts.
void clearFontCache() {
    g_fontCache.clear();
}

// Application shell: the graphics reload after a screen-mode switch.
void reloadAllGraphics() {
    reloadGraphicsAfterModeSwitch();
}

// Application shell: the frame loop publishes the start of its current second on the platform clock.
int msSinceFrameSecond() {
    const int64_t elapsed = platform::nowMilliseconds() - g_currentSecondStartMs;
    // Clamping in 64 bits before the cast keeps a long stall from overflowing int: 2500 ms gives
    // 1999, and a clock behind the second's start gives 0.
    return static_cast<int>(std::clamp<int64_t>(elapsed, 0, 1999));
}
