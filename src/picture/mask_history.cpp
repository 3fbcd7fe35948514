/*
 * Draws mask files onto the platform's mask plane and logs what was drawn, so that rebuild can
 * replay it. A draw creates the plane if needed, gets its mask from the cache by way of maskFor,
 * and is logged with its final screen position. A fill restarts the log, which keeps it from
 * growing across clears.
 */
#include "picture/mask_history.h"

#include <algorithm>
#include <cstdint>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "platform/graphics/graphics_mask.h"
#include "uitext/ui_text.h"

namespace {

int loadMaskFile(const std::string& file) {
    std::string bytes;
    const std::string path = g_gameDataPath + file;
    if (readWholeDataFile(path.c_str(), bytes, kMaxImageFileBytes) != WholeFileRead::Done) return -1;
    return platform::loadMaskFromMemory(bytes.data(), bytes.size());
}

int32_t scaled(int32_t value) {
    // The product is formed in 64 bits and then limited, as a large game coordinate times the
    // scale can exceed 32 bits.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} * g_screenScale, INT32_MIN, INT32_MAX));
}

}  // namespace

void MaskHistory::record(int32_t kind, int32_t x, int32_t y, int32_t value, const std::string& file) {
    if (recording <= 0) return;
    if (kind == -1) {
        // A fill covers whatever was drawn before it, so the older entries are not needed for a
        // replay. Both lists get an entry, which keeps their indices paired.
        ops.clear();
        files.clear();
        ops.push_back({kFillMark, -1, value});
        files.emplace_back();
    } else if (kind == 1) {
        ops.push_back({x, y, value});
        files.push_back(file);
    }
}

int MaskHistory::maskFor(const std::string& file) {
    auto found = masks.find(file);
    if (found != masks.end()) return found->second;
    const int mask = loadMaskFile(file);
    // A failed load is stored as -1 as well, so later draws of the file neither read the disk nor
    // report again until the cache is cleared.
    masks[file] = mask;
    if (mask == -1) {
        showErrorReport(true, translateUiTextCopy(u"■LoadGraphic error:以下のファイルが見つかりません"), file,
                        translateUiTextCopy(
                            u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    }
    return mask;
}

void MaskHistory::drawMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& file) {
    if (created == 0) {
        platform::createMaskPlane();
        created = 1;
        record(-1, 0, 0, 0, std::string());
    }
    const int mask = maskFor(file);
    int32_t sx = scaled(x);
    int32_t sy = scaled(y);
    if (centred == 1) {
        int width = 0, height = 0;
        if (platform::maskSize(mask, &width, &height)) {
            // Integer halving: at 100 with a width of 41 the left edge is 100 - 20 = 80.
            sx = static_cast<int32_t>(std::max<int64_t>(int64_t{sx} - width / 2, INT32_MIN));
            sy = static_cast<int32_t>(std::max<int64_t>(int64_t{sy} - height / 2, INT32_MIN));
        }
    }
    // Keeps a far-left draw from being taken for a fill on replay: -9999 or less becomes -9998.
    sx = std::max(sx, kFillMark + 1);
    if (mode != 0 && mode != 1) return;
    platform::drawMask(sx, sy, mask, mode == 0);
    record(1, sx, sy, mode, file);
}

void MaskHistory::rebuild() {
    recording = 0;
    // An empty cache makes maskFor load the files again instead of returning handles that are no
    // longer valid.
    masks.clear();  // the kit has dropped them already
    platform::deleteMaskPlane();
    platform::deleteAllMasks();
    created = 0;
    platform::createMaskPlane();
    created = 1;
    for (size_t i = 0; i < ops.size(); ++i) {
        const std::array<int32_t, 3>& op = ops[i];
        if (op[0] == kFillMark) {
            platform::fillMaskPlane(op[2]);
        } else {
            const int mask = maskFor(i < files.size() ? files[i] : std::string());
            // The logged position is already scaled and centred, so it is used as it stands.
            platform::drawMask(op[0], op[1], mask, op[2] == 0);
        }
    }
    recording = 1;
}

void clearMasks() {
    for (const auto& [file, mask] : g_maskHistory.masks) platform::deleteMask(mask);
    g_maskHistory.masks.clear();
    if (g_maskHistory.created == 1) {
        platform::fillMaskPlane(0);
        g_maskHistory.record(-1, 0, 0, 0, std::string());
    }
}
