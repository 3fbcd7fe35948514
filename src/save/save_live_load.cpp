#include "save/save_live_load.h"

#include <algorithm>
#include <cstddef>

#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "base/shared_globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/database_names.h"
#include "data/database_report.h"
#include "data/image_cache.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "picture/picture_list.h"
#include "platform/graphics/graphics.h"
#include "runner/common_event_compiler.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "text/font_cache.h"
#include "text/text_icons.h"

namespace {

// Test play reads the common events again, so that edits made in the editor take effect.
void reloadCommonEvents() {
    g_callByNameCache.clear();
    if (g_commonEvents.empty()) g_commonEvents.assign(1, CommonEvent{});
    loadCommonEventFile("BasicData/CommonEvent.dat");
    rebuildCommonEventNameIndex();
    compileCommonEvents(g_variableStore);
}

}  // namespace

void loadSaveIntoLiveGame() {
    // The sounds of the running game stop; the frame step starts the saved music afterwards.
    g_soundManager.play(SoundBgm, -1, 0, 0, -1);
    g_soundManager.play(SoundBgs, -1, 0, 0, -1);
    releaseCachedGraphics();
    platform::deleteAllImages();
    g_sceneControl.makeScreenBuffers();
    // The running events stop at once; the restart refresh of the next frame step lets them run again.
    g_resetRequested = true;
    g_mapState.reset();
    selectDefaultFonts();
    g_fontCache.clear();
    loadTextIcons();

    g_gameSystemState.releaseCaptures();
    g_gameSystemState = GameSystemState();
    g_variableStore = Game_VariableStore();
    g_variableStore.systemState = &g_gameSystemState;
    g_player = Game_Player();
    g_pictureList.clear(true);
    g_variableDatabase = Database();
    if (g_isTestPlay) reloadCommonEvents();

    // The player's frame-skip choice survives the load: the saved values are stepped over.
    g_frameSkipSetting = std::clamp(g_gameSystemState.frameSkipMode, 0, 2);
    g_gameSystemState.frameSkipMode = g_frameSkipSetting;
    g_gameSystemState.frameSkipFactor = frameSkipFactorForMode(g_frameSkipSetting);

    g_bgmFileCache.clear();
    g_seFileCache.clear();
    g_soundManager.seQueue.clear();
    g_soundManager.detachedSoundEffects.clear();
    loadAllDatabases(false);
    linkDatabases();

    g_mapState.load(true);
    g_gameSystemState.readFromSave();
    g_variableStore.load(true);
    g_variableStore.systemState = &g_gameSystemState;
    g_player.load();
    g_pictureList.readFromSave(true);
    restoreVariableDatabase(g_variableDatabase);

    // The player's property 5 follows the saved system value at once: a command that runs in the
    // next frame before the player's own update must read the loaded value, not the new player's.
    if (g_player.extraGraphic.empty()) g_player.extraGraphic.resize(1);
    g_player.extraGraphic[0] = static_cast<uint8_t>(g_gameSystemState.sysValue36 & 0xFF);
    g_mapState.refreshRequested = 1;
    g_sceneControl.setTransitionImage(g_gameSystemState.transitionId, g_gameSystemState.transitionFrames,
                                      g_gameSystemState.transitionFlag != 0);
    for (size_t i = 0; i < g_gameSystemState.fontFaceList.size(); ++i)
        setFontFace(static_cast<int>(i), g_gameSystemState.fontFaceList[i]);
    if (!g_isTestPlay) g_sceneControl.g_infoDisplayMode = -10;
    g_replayRecorder.readFromSave();
    // Database reads of the load itself (font slots whose System DB row is missing, say) are not the
    // running event's: the next command must not report them as its own.
    g_dbMissingReadCount = 0;
}
