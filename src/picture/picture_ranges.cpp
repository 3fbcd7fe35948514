#include "picture/picture_ranges.h"

#include <algorithm>
#include <cstdlib>

#include "base/error_report.h"
#include "map/map_state.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "state/runner_globals.h"
#include "uitext/ui_text.h"

namespace {

// Ranges from this size on are reported; from RangeLimit on only the first RangeLimit numbers are
// shown, so a mistyped range cannot create billions of pictures.
constexpr int64_t RangeWarning = 10000;
constexpr int64_t RangeLimit = 100000;

// Notes where the picture was put on: map, map event, common event and command line.
void markShown(Picture& p) {
    p.shownAt = {g_mapState.mapId, g_currentMapEventId, g_currentCommonEventId, g_currentCommandLine};
}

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
    // Room for the pictures the range adds, made once: the list would otherwise move every picture it
    // holds each time it grows.
    if (count > 0) {
        const int64_t last = from + count - 1;
        size_t present = 0;
        for (size_t i = static_cast<size_t>(first); i < pictures.size() && pictures[i].number <= last; ++i) ++present;
        pictures.reserve(pictures.size() + static_cast<size_t>(count) - present);
    }
    // A new picture is a copy of one blank picture made once per command: making each afresh would run
    // the text object's start-up (the default font settings) and the field resets 100,000 times.
    const Picture blank;
    for (int64_t k = 0; k < count; ++k) {
        const size_t i = static_cast<size_t>(first + k);
        const int32_t number = static_cast<int32_t>(from + k);
        if (i >= pictures.size() || pictures[i].number != number) {
            pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), blank);
            pictures[i].number = number;
        }
        show(pictures[i]);
        markShown(pictures[i]);
    }
    g_pictureList.rebuildIndex();
}

}  // namespace

void showPictureRange(int32_t from, int32_t to, const std::string& name, const PictureShowArguments& a, int32_t delay,
                      bool relative, bool window) {
    const PictureLoadFailureMemo failedOnce;
    forRange(from, to, [&](Picture& p) {
        p.show(a.divX, a.divY, a.x, a.y, a.pattern, a.opacity, a.option, a.frames, a.zoomX, a.zoomY, a.angle, a.anchor,
               a.tone, delay, relative, window ? 4 : 0, name);
    });
}

void showPictureQuadRange(int32_t from, int32_t to, const std::string& name, const PictureQuadArguments& a,
                          int32_t delay, bool relative) {
    const PictureLoadFailureMemo failedOnce;
    forRange(from, to, [&](Picture& p) {
        p.showQuad(a.divX, a.divY, a.x1, a.y1, a.x2, a.y2, a.x3, a.y3, a.x4, a.y4, a.pattern, a.opacity, a.option,
                   a.frames, a.zoomX, a.zoomY, a.angle, a.anchor, a.tone, delay, relative, 5, name);
    });
}

void showStringPictureRange(int32_t from, int32_t to, const std::string& text, const PictureShowArguments& a,
                            int32_t delay, bool relative) {
    // The text is laid out once per command, not once per number.
    StringPictureLayout layout;
    forRange(from, to, [&](Picture& p) {
        p.showString(a.x, a.y, a.pattern, a.opacity, a.option, a.frames, a.zoomX, a.zoomY, a.angle, a.anchor, a.tone,
                     delay, relative, text, &layout);
    });
}

void copyPictureRange(int32_t from, int32_t to, int32_t source, bool move) {
    std::vector<Picture>& pictures = g_pictureList.pictures;
    if (pictures.empty()) return;
    if (from > to) std::swap(from, to);
    const size_t s = std::min<size_t>(static_cast<size_t>(g_pictureList.findIndex(source)), pictures.size() - 1);
    if (pictures[s].number != source) return;
    const Picture taken = pictures[s];
    if (move) pictures[s].erase(0, 0, 0);

    const int64_t count = std::min<int64_t>(int64_t(to) - from + 1, RangeLimit);
    size_t i = static_cast<size_t>(std::max(0, g_pictureList.findIndex(from) - 1));
    for (int64_t k = 0; k < count && i <= pictures.size();) {
        const int32_t number = static_cast<int32_t>(from + k);
        size_t placed = 0;
        if (i < pictures.size() && pictures[i].number == number) {
            // The old picture vanishes and stays behind its replacement until the update removes it.
            pictures[i].erase(0, 0, 0);
            placed = i;
            pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), taken);
            i += 2;
        } else if (i >= pictures.size() || pictures[i].number > to || pictures[i].number >= from) {
            placed = i;
            pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), taken);
            i += 1;
        } else {
            ++i;
            continue;
        }
        Picture& copy = pictures[placed];
        copy.number = number;
        // The source's filtered image stays the source's: the copy filters an image of its own.
        copy.remakePrivateImage();
        markShown(copy);
        ++k;
    }
    g_pictureList.rebuildIndex();
}

void applyPictureEffectRange(int32_t from, int32_t to, int32_t op, int32_t p1, int32_t p2, int32_t p3, int32_t frames) {
    if (op == 15 || op == 16) {
        copyPictureRange(from, to, p1, op == 16);
        return;
    }
    std::vector<Picture>& pictures = g_pictureList.pictures;
    for (size_t i = static_cast<size_t>(g_pictureList.findIndex(from)); i < pictures.size(); ++i) {
        Picture& p = pictures[i];
        if (p.number > to) break;
        if (p.number < from) continue;
        if (op == 1001 || op == 1002) {
            p.drawModeFlag = op == 1001 ? 1 : 0;
        } else {
            p.startEffect(op, p1, p2, p3, frames);
        }
    }
}
