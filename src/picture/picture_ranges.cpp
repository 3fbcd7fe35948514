#include "picture/picture_ranges.h"

#include <algorithm>
#include <cstdlib>

#include "base/error_report.h"
#include "interp/runner_globals.h"
#include "map/map_state.h"
#include "picture/picture.h"
#include "picture/picture_list.h"
#include "uitext/ui_text.h"

namespace {

// Ranges from this size on are reported; from RangeLimit on only the first RangeLimit numbers are
// shown, so a mistyped range cannot create billions of pictures.
constexpr int64_t RangeWarning = 10000;
constexpr int64_t RangeLimit = 100000;

// Runs `show` on every number of the range, inserting the pictures that are missing.
template <typename Show>
void forRange(int32_t from, int32_t to, Show show) {
    const int64_t span = int64_t(to) - from;
    if (std::llabs(span) >= RangeWarning) {
        showErrorReport(true,
                        translateUiText(u"[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                        std::to_string(from) + " - " + std::to_string(to), currentEventLocationText());
    }
    const int64_t count = std::min<int64_t>(span + 1, RangeLimit);
    std::vector<Picture>& pictures = g_pictureList.pictures;
    const int32_t first = g_pictureList.findIndex(from);
    for (int64_t k = 0; k < count; ++k) {
        const size_t i = static_cast<size_t>(first + k);
        const int32_t number = static_cast<int32_t>(from + k);
        if (i >= pictures.size() || pictures[i].number != number) {
            Picture created;
            created.number = number;
            pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), std::move(created));
        }
        show(pictures[i]);
        pictures[i].shownAt = {g_mapState.mapId, g_currentMapEventId, g_currentCommonEventId, g_currentCommandLine};
    }
    g_pictureList.rebuildIndex();
}

}  // namespace

void showPictureRange(int32_t from, int32_t to, const std::string& name, const PictureShowArguments& a, int32_t delay,
                      bool relative, bool window) {
    forRange(from, to, [&](Picture& p) {
        p.show(a.divX, a.divY, a.x, a.y, a.pattern, a.opacity, a.option, a.frames, a.zoomX, a.zoomY, a.angle, a.anchor,
               a.tone, delay, relative, window ? 4 : 0, name);
    });
}

void showPictureQuadRange(int32_t from, int32_t to, const std::string& name, const PictureQuadArguments& a,
                          int32_t delay, bool relative) {
    forRange(from, to, [&](Picture& p) {
        p.showQuad(a.divX, a.divY, a.x1, a.y1, a.x2, a.y2, a.x3, a.y3, a.x4, a.y4, a.pattern, a.opacity, a.option,
                   a.frames, a.zoomX, a.zoomY, a.angle, a.anchor, a.tone, delay, relative, 5, name);
    });
}

void showStringPictureRange(int32_t from, int32_t to, const std::string& text, const PictureShowArguments& a,
                            int32_t delay, bool relative) {
    forRange(from, to, [&](Picture& p) {
        p.showString(a.x, a.y, a.pattern, a.opacity, a.option, a.frames, a.zoomX, a.zoomY, a.angle, a.anchor, a.tone,
                     delay, relative, text);
    });
}
