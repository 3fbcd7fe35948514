// Loading a save file into its cache entry, into the running game, or as the start of a replay.
//
// The whole file is read, descrambled and checked before anything of the running game changes: its
// parts are first read into a scratch state, and only a file that passed every test (markers, header,
// parts, trailing bytes, check byte) is read again into the live game. A damaged file is set aside
// under a new name that never replaces another file.
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/error_report.h"
#include "base/replay_recorder.h"
#include "base/save_cursor.h"
#include "data/data_file_scrambler.h"
#include "data/data_message.h"
#include "data/file_size_limits.h"
#include "data/game_settings.h"
#include "map/map_state.h"
#include "platform/files/files.h"
#include "runner/runner_links.h"
#include "save/save_file_format.h"
#include "save/save_live_load.h"
#include "save/save_manager.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

namespace {

constexpr int kMaxAsideNames = 64;

// Leaves the cursor without a buffer: an error report may write pending saves through it.
void releaseCursor() {
    g_saveCursor.buffer = nullptr;
    g_saveCursor.size = 0;
    g_saveCursor.position = 0;
    g_saveCursor.databaseOnSave = 0;
}

// Gives the file the path plus suffix as its name, "x" appended while that name is taken, never
// replacing a file; a bounded number of tries. The name tried last.
std::string setFileAside(const std::string& path, const char* suffix) {
    std::string target = path + suffix;
    for (int attempt = 0; attempt < kMaxAsideNames; ++attempt) {
        const platform::RenameResult result = platform::renameNoReplace(path, target);
        if (result != platform::RenameResult::TargetExists) break;
        target += 'x';
    }
    return target;
}

void reportBroken(const std::string& path, bool withPath) {
    showErrorReport(true, translateUiText(u"セーブデータが破損しています、.brokenファイルに置き換えました"),
                    withPath ? path : std::string(), std::string());
}

}  // namespace

bool SaveManager::checkSaveHeader() {
    SaveBufferCursor& c = g_saveCursor;
    std::string title;
    int16_t version = 0;
    if (!c.readText16(title) || !c.readI16(version)) return false;
    c.version = version;
    const std::string gameTitle = g_gameSettings.texts.empty() ? std::string() : g_gameSettings.texts[0];
    if (title != gameTitle || version > kSaveFormatVersion) {
        const std::string path = currentLoadPath;
        releaseCursor();
        const std::string newName = setFileAside(path, ".anotherGame");
        const std::string second =
            title != gameTitle
                ? formatUiText(
                      u"異なるゲーム「%"
                      u"s」のセーブデータをロードしようとしました。セーブファイル名を変更します",
                      title.c_str())
                : std::string(translateUiText(
                      u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n"
                      u"読み込めないためセーブファイル名を変更します。"));
        showErrorReport(true, translateUiText(u"【セーブエラー】"), second,
                        formatUiText(u"ファイル 「%s」 を削除して下さい", newName.c_str()));
        return false;
    }
    return true;
}

bool SaveManager::loadSlot(int32_t slot, bool apply, bool replay, const std::string& name) {
    if (slot < 0) return false;
    const std::string path = savePathFor(slot, name);
    if (path.empty()) return false;
    if (!apply && !replay) {
        if (loadedPaths[path]) return true;
        if (missingPaths[path]) return false;
    }
    currentLoadPath = path;
    g_saveCursor.overrun = 0;
    std::string bytes;
    // A save is read only inside the game folder (a "Save" folder that links out holds no save of
    // this game), and never past the largest save there can be.
    if (!platform::readFileInGameFolder(path, bytes, kMaxSaveFileBytes)) {
        if (errno == EFBIG) {
            entry(path) = SaveState();
            loadedPaths[path] = false;
            missingPaths[path] = false;
            renameDamagedFile(path.c_str());
            reportBroken(path, true);
            return false;
        }
        if (errno == EXDEV) reportRefusedGamePath(path);
        missingPaths[path] = true;
        return false;
    }
    missingPaths[path] = false;
    SaveState& cached = entry(path);
    if (bytes.size() < static_cast<size_t>(kSaveHeadSize) + 1 ||
        bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        g_saveCursor.overrun = 1;
        return false;
    }
    std::vector<uint8_t> file(bytes.begin(), bytes.end());
    bytes.clear();
    const uint8_t storedCheck = file[kSaveCheckOffset];
    const bool scrambled = file[0] != 0 || file[3] != 0 || file[9] != 0;
    descrambleSaveFile(file);

    SaveBufferCursor& c = g_saveCursor;
    c.beginRead(file.data(), static_cast<int32_t>(file.size()), file[kSaveUtf8Offset] == kSaveUtf8Mark);
    c.position = kSaveHeadSize;
    auto damaged = [&](bool withPath) {
        releaseCursor();
        cached = SaveState();
        loadedPaths[path] = false;
        renameDamagedFile(path.c_str());
        reportBroken(path, withPath);
        return false;
    };
    uint8_t marker = 0;
    if (!c.readU8(marker) || marker != kSaveMarker) return damaged(false);
    if (!checkSaveHeader()) {
        releaseCursor();
        return false;
    }
    const int32_t partsStart = c.position;

    // Every part into a scratch state first; the running game and the cache entry are untouched.
    SaveState scratch;
    scratch.replay = cached.replay;
    const bool partsRead = scratch.read(false, replay);
    if (c.overrun != 0 || !partsRead || c.remaining() > kSaveMaxTrailingBytes) return damaged(true);
    if (!c.readU8(marker)) {
        releaseCursor();
        return false;
    }
    if (marker != kSaveMarker) return damaged(false);
    if (scrambled && dataFileCheckSum(file.data(), kSaveHeadSize, c.position) != storedCheck) {
        releaseCursor();
        cached = SaveState();
        loadedPaths[path] = false;
        renameDamagedFile(path.c_str());
        showErrorReport(
            true,
            formatUiText(
                u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。",
                path.c_str()),
            std::string(), std::string());
        return false;
    }

    if (apply) {
        if (scratch.variableDatabase.typeCount() == 0) {
            // A save made only by slot writes holds no map and no variable database: the game cannot
            // go on from it. Nothing of the running game was changed.
            releaseCursor();
            g_resetRequested = false;
            g_sceneControl.g_sceneState = 1;
            showErrorReport(true,
                            translateUiText(u"マップならびに可変DB情報が保存されていないセーブデータをロード"
                                            u"しました、ゲームを終了します"),
                            currentEventLocationText(), std::string());
            g_sceneControl.g_sceneState = -1;
            exitOnUnusableData();
        }
        // The file is sound: tear the running game down and read the parts into it. The runners of
        // the map events go with it, so none of them is named as running any more.
        g_currentRunner = nullptr;
        g_mapState.events.clear();
        g_mapState.dropParallelCommons();
        c.position = partsStart;
        c.overrun = 0;
        loadSaveIntoLiveGame();
        releaseCursor();
        lastSaveSlot(g_gameSystemState) = slot;
        clearSlots();
        return true;
    }

    releaseCursor();
    cached = std::move(scratch);
    cached.linkVariables();
    saveStateHasData(cached.systemState) = 1;
    loadedPaths[path] = true;
    if (replay) {
        g_sceneControl.g_sceneState = 0;
        g_replayPlaying = true;
        g_replayStopped = false;
        g_replayRecorder = cached.replay;
    }
    return true;
}
