// Writing a cached state to its save file: the image is built in memory, then written to a temporary
// file in the same folder, flushed and renamed over the old file, so that a failure at any step (or a
// crash) leaves the old save as it was.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "base/error_report.h"
#include "base/path_helpers.h"
#include "base/save_cursor.h"
#include "base/shared_globals.h"
#include "data/data_file_scrambler.h"
#include "platform/files/files.h"
#include "platform/system_info.h"
#include "save/save_file_format.h"
#include "save/save_header.h"
#include "save/save_manager.h"
#include "uitext/ui_text.h"

namespace {

void runBothPasses(SaveState& state) {
    SaveBufferCursor& c = g_saveCursor;
    c.writeU8(kSaveMarker);
    writeSaveHeader();
    writeSaveStateParts(state);
    c.writeU8(kSaveMarker);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A write that failed for want of room: a full disk, a quota or the file-size limit.
bool wantedRoom(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

void reportAccessFailure(const std::string& path) {
    showErrorReport(
        false,
        translateUiText(
            u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
        path, currentEventLocationText());
}

}  // namespace

std::vector<uint8_t> buildSaveFileImage(SaveState& state, uint32_t seed) {
    SaveBufferCursor& c = g_saveCursor;
    // Pass 1 measures from offset 20, where the body starts.
    c.beginMeasure();
    c.measureOnly = true;
    c.position = kSaveHeadSize;
    runBothPasses(state);
    const int32_t size = c.position;

    std::vector<uint8_t> image(static_cast<size_t>(size) + 100, 0);
    c.beginWrite(image.data(), size);
    c.measureOnly = false;
    c.position = kSaveHeadSize;
    runBothPasses(state);
    c.buffer = nullptr;
    c.size = 0;
    c.position = 0;
    image.resize(static_cast<size_t>(size));

    SaveKeyRandom random{seed};
    uint8_t keys[3];
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (uint8_t& key : keys) key = static_cast<uint8_t>(random.next() >> 4);
        if (keys[0] != 0 || keys[1] != 0 || keys[2] != 0) break;
    }
    uint8_t check = 0;
    unscrambleDataFile(image.data(), kSaveHeadSize, size, 3, keys, -1, &check, nullptr);
    for (int i = 0; i < kSaveHeadSize; ++i)
        image[static_cast<size_t>(i)] = static_cast<uint8_t>(random.next() >> 8);
    for (int k = 0; k < 3; ++k) image[static_cast<size_t>(kSaveKeyOffsets[k])] = keys[k];
    image[kSaveCheckOffset] = check;
    image[8] = 0;
    image[kSaveUtf8Offset] = kSaveUtf8Mark;
    return image;
}

void descrambleSaveFile(std::vector<uint8_t>& file) {
    if (file.size() <= static_cast<size_t>(kSaveHeadSize)) return;
    uint8_t keys[3];
    for (int k = 0; k < 3; ++k) keys[k] = file[static_cast<size_t>(kSaveKeyOffsets[k])];
    unscrambleDataFile(file.data(), kSaveHeadSize, static_cast<int64_t>(file.size()), 3, keys, 0, nullptr,
                       nullptr);
}

void reportSaveOutOfRoom(bool flushPendingSaves) {
    showErrorReport(flushPendingSaves,
                    translateUiText(u"セーブ処理エラー：ハードディスク容量が足りませんでした"),
                    translateUiText(u"不要なデータを削除して、ファイル容量を増やしてください"),
                    currentEventLocationText());
}

bool SaveManager::writeSaveFile(bool report, const std::string& path, bool* outOfRoom) {
    if (outOfRoom != nullptr) *outOfRoom = false;
    SaveState& state = entry(path);
    const std::vector<uint8_t> image = buildSaveFileImage(state, static_cast<uint32_t>(std::time(nullptr)));

    std::string relative = path;
    if (!g_exeFolder.empty() && relative.starts_with(g_exeFolder)) relative.erase(0, g_exeFolder.size());
    // The folders and the file only below the game folder: a "Save" folder that links out is refused.
    createGameFolderPath(relative);

    const int64_t freeBytes = platform::availableDiskBytes(folderOf(path));
    if (freeBytes >= 0 && freeBytes < static_cast<int64_t>(image.size())) {
        if (outOfRoom != nullptr) *outOfRoom = true;
        if (report) reportSaveOutOfRoom(true);
        return false;
    }
    // A save file the player made read-only stays as it is, although a rename could replace it; a named
    // pipe or a device at the name is no save, and the new save replaces it.
    const bool writable =
        !platform::existsInGameFolder(path) || !platform::fileExists(path) || platform::isWritableFile(path);
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    if (!writable || !platform::writeFileAtomicInGameFolder(path, bytes)) {
        const bool room = writable && wantedRoom(errno);
        if (outOfRoom != nullptr) *outOfRoom = room;
        if (report && room) {
            reportSaveOutOfRoom(true);
        } else if (report && writable && errno == EXDEV) {
            reportRefusedGamePath(path);
        } else if (report) {
            reportAccessFailure(path);
        }
        return false;
    }
    loadedPaths[path] = true;
    missingPaths[path] = false;
    pendingWrites[path] = 0;
    return true;
}
