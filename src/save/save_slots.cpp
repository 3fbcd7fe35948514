// Saving the running game into a slot, the variables of save slots read and written without loading
// the save, and the flush that writes the slots those writes changed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/path_helpers.h"
#include "base/replay_recorder.h"
#include "base/shared_globals.h"
#include "platform/files/files.h"
#include "platform/system_info.h"
#include "save/save_manager.h"
#include "state/variable_ids.h"
#include "uitext/ui_text.h"

namespace {

// The self variables of the running map event and common event: a save slot has no running event.
bool isRunningMapEventSelf(int32_t id) {
    return id >= 1100000 && id <= 1199999;
}
bool isRunningCommonSelf(int32_t id) {
    return id >= 1600000 && id <= 1699999;
}

}  // namespace

bool saveGameToSlot(int32_t slot, const std::string& name) {
    if (g_replayPlaying) return true;
    if (slot < 0) return false;
    if (slot == 0 && (name.find(':') != std::string::npos || name.find("..") != std::string::npos)) {
        if (g_isTestPlay) {
            showErrorReport(
                true,
                translateUiText(
                    u"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                translateUiText(u"ゲームフォルダ外部にはファイル出力できません。"),
                currentEventLocationText());
        }
        return false;
    }
    const std::string path = savePathFor(slot, name);
    if (path.empty()) {
        // A name too long for a file name is refused, and said so as any save that cannot be written.
        showErrorReport(
            false,
            translateUiText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を"
                            u"確認してください"),
            g_exeFolder + name, currentEventLocationText());
        return false;
    }
    SaveState& state = g_saveManager.entry(path);
    state.copyFromLiveGame();
    lastSaveSlot(g_gameSystemState) = slot;
    return g_saveManager.writeSaveFile(true, path);
}

int32_t SaveManager::readSlotNumber(int32_t slot, int32_t variableId, const std::string& name) {
    if (slot < 0) return 0;
    if (isRunningMapEventSelf(variableId) || isRunningCommonSelf(variableId)) return 0;
    if (!loadSlot(slot, false, false, name)) return 0;
    SaveState& state = entry(savePathFor(slot, name));
    return state.variables.getNumber(variableId, &state.variableDatabase);
}

std::string SaveManager::readSlotString(int32_t slot, int32_t variableId, const std::string& name) {
    if (slot < 0) return translateUiText(u"ERROR -1番目以下のデータを読みに行っています");
    if (isRunningCommonSelf(variableId)) return std::string();
    if (!loadSlot(slot, false, false, name)) return std::string();
    SaveState& state = entry(savePathFor(slot, name));
    return state.variables.getString(variableId, &state.variableDatabase);
}

void SaveManager::prepareSlotWrite(int32_t slot, const std::string& name, std::string& path) {
    loadSlot(slot, false, false, name);
    path = savePathFor(slot, name);
    if (path.empty()) return;
    if (loadedPaths[path]) return;
    // The file is absent or unusable: the slot starts from a new game state.
    SaveState& state = entry(path);
    state.resetParts();
    std::string relative = path;
    if (!g_exeFolder.empty() && relative.starts_with(g_exeFolder)) relative.erase(0, g_exeFolder.size());
    createGameFolderPath(relative);
    // Whether the file can be written: only a regular file inside the game folder, created when missing.
    // What it held did not load, and the flush writes it anew: a file with bytes is emptied meanwhile by
    // a new empty file put at its name, never written into, so that another name of it (a hard link)
    // keeps its bytes and a link at the name leads no write to its target.
    const int descriptor = platform::openWritableFileInGameFolder(path);
    struct stat info {};
    bool ok = descriptor >= 0 && fstat(descriptor, &info) == 0;
    if (descriptor >= 0) close(descriptor);
    if (ok && info.st_size > 0) ok = platform::emptyFileInGameFolder(path);
    if (ok) return;
    if (errno == EXDEV) {
        reportRefusedGamePath(path);
    } else {
        showErrorReport(
            false,
            translateUiText(
                u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
            path, currentEventLocationText());
    }
}

void SaveManager::writeSlotNumber(int32_t slot, int32_t variableId, int32_t value, const std::string& name) {
    if (isRunningMapEventSelf(variableId) || isRunningCommonSelf(variableId)) return;
    if (slot < 0) return;
    std::string path;
    prepareSlotWrite(slot, name, path);
    if (path.empty()) return;
    SaveState& state = entry(path);
    state.variables.setNumber(variableId, value, &state.variableDatabase);
    pendingWrites[path] = 1;
    missingPaths[path] = false;
    loadedPaths[path] = true;
}

void SaveManager::writeSlotString(int32_t slot, int32_t variableId, const std::string& text,
                                  const std::string& name) {
    if (isRunningCommonSelf(variableId)) return;
    if (slot < 0) return;
    std::string path;
    prepareSlotWrite(slot, name, path);
    if (path.empty()) return;
    SaveState& state = entry(path);
    state.variables.setString(variableId, &state.variableDatabase, text);
    pendingWrites[path] = 1;
    missingPaths[path] = false;
    loadedPaths[path] = true;
}

namespace {

// The room a save in the path's folder has: the free bytes there or the file-size limit, the smaller;
// -1 when neither is known.
int64_t roomForSave(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    int64_t room = platform::availableDiskBytes(slash == std::string::npos ? "." : path.substr(0, slash + 1));
    const int64_t cap = platform::fileSizeLimit();
    if (cap >= 0) room = room < 0 ? cap : std::min(room, cap);
    return room;
}

}  // namespace

void writePendingSaveSlots() {
    // A report made here flushes the pending saves itself: that flush is this one.
    static bool flushing = false;
    if (flushing) return;
    flushing = true;
    SaveManager& manager = g_saveManager;
    // The paths first: a write never adds or removes a pending entry, but the walk stays independent
    // of the map all the same.
    std::vector<std::string> due;
    for (const auto& [path, pending] : manager.pendingWrites)
        if (pending == 1) due.push_back(path);
    std::vector<std::string> kept;
    // A full disk is reported once, however many writes wait for room: not again while a write
    // reported before still waits, nor for a second write that wants room in this flush.
    bool roomReported = std::any_of(due.begin(), due.end(), [&](const std::string& path) {
        return manager.writesAwaitingRoom.contains(path);
    });
    for (const std::string& path : due) {
        const auto awaiting = manager.writesAwaitingRoom.find(path);
        const bool reported = awaiting != manager.writesAwaitingRoom.end();
        // A write that wanted room is tried again only once the room has changed (or cannot be told).
        if (reported && awaiting->second >= 0 && roomForSave(path) == awaiting->second) {
            kept.push_back(path);
            continue;
        }
        bool outOfRoom = false;
        if (manager.writeSaveFile(false, path, &outOfRoom)) {
            manager.writesAwaitingRoom.erase(path);
        } else if (outOfRoom) {
            manager.writesAwaitingRoom[path] = roomForSave(path);
            kept.push_back(path);
            if (!reported && !roomReported) reportSaveOutOfRoom(false);
            roomReported = true;
        } else {
            manager.writesAwaitingRoom.erase(path);
        }
    }
    manager.pendingWrites.clear();
    for (const std::string& path : kept) manager.pendingWrites[path] = 1;
    // A write no longer pending (a save command wrote its slot meanwhile) waits for nothing.
    std::erase_if(manager.writesAwaitingRoom,
                  [&](const auto& awaiting) { return !manager.pendingWrites.contains(awaiting.first); });
    flushing = false;
}
