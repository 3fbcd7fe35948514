#include "picture/picture_ranges.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "base/error_report.h"
#include "map/map_state.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "state/runner_globals.h"
#include "uitext/ui_text.h"

namespace {

// Ranges from this size on are reported; from the limit on only the first numbers up to the limit are
// shown, so a mistyped range cannot create billions of pictures.
constexpr int64_t RangeWarning = 10000;
constexpr int64_t DefaultRangeLimit = 100000;
int64_t s_rangeLimit = DefaultRangeLimit;

// Notes where the picture was put on: map, map event, common event and command line.
void markShown(Picture& p) {
    p.shownAt = {g_mapState.mapId, g_currentMapEventId, g_currentCommonEventId, g_currentCommandLine};
}

// Puts `rest` in the place of the pictures from `start` on. A range show or copy makes that part of the
// list anew in one pass: its pictures put in one by one would each move every picture after them, and
// 100,000 of them before as many pictures would move billions. The pictures before `start` stay where
// they are, so that a show at the end of the list costs no more than the pictures it adds.
void replacePicturesFrom(size_t start, std::vector<Picture>&& rest) {
    std::vector<Picture>& pictures = g_pictureList.pictures;
    pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(start), pictures.end());
    pictures.insert(pictures.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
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
    const int64_t count = std::min<int64_t>(span + 1, s_rangeLimit);
    std::vector<Picture>& pictures = g_pictureList.pictures;
    const size_t first = static_cast<size_t>(g_pictureList.findIndex(from));
    // The range's numbers stand at first, first + 1, ...: each takes the picture there when it has that
    // number, and a new picture is put there when not.
    auto takesPictureAt = [&](size_t i, int64_t k) { return i < pictures.size() && pictures[i].number == from + k; };
    int64_t missing = 0;
    for (int64_t k = 0, i = static_cast<int64_t>(first); k < count; ++k) {
        if (takesPictureAt(static_cast<size_t>(i), k)) ++i;
        else ++missing;
    }
    if (missing > 0) {
        // A new picture is a copy of one blank picture made once per command: making each afresh would
        // run the text object's start-up (the default font settings) and the field resets 100,000 times.
        const Picture blank;
        std::vector<Picture> rest;
        rest.reserve(pictures.size() - first + static_cast<size_t>(missing));
        size_t i = first;
        for (int64_t k = 0; k < count; ++k) {
            if (takesPictureAt(i, k)) {
                rest.push_back(std::move(pictures[i++]));
            } else {
                rest.push_back(blank);
                rest.back().number = static_cast<int32_t>(from + k);
            }
        }
        std::move(pictures.begin() + static_cast<std::ptrdiff_t>(i), pictures.end(), std::back_inserter(rest));
        replacePicturesFrom(first, std::move(rest));
    }
    for (int64_t k = 0; k < count; ++k) {
        Picture& picture = pictures[first + static_cast<size_t>(k)];
        show(picture);
        markShown(picture);
    }
    g_pictureList.rebuildIndex();
}

}  // namespace

int64_t setPictureRangeLimit(int64_t limit) {
    const int64_t before = s_rangeLimit;
    s_rangeLimit = limit > 0 ? limit : DefaultRangeLimit;
    return before;
}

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

    const int64_t count = std::min<int64_t>(int64_t(to) - from + 1, s_rangeLimit);
    const size_t start = static_cast<size_t>(std::max(0, g_pictureList.findIndex(from) - 1));
    std::vector<Picture> rest;
    rest.reserve(pictures.size() - start + static_cast<size_t>(count));
    size_t i = start;
    for (int64_t k = 0; k < count;) {
        const int32_t number = static_cast<int32_t>(from + k);
        const bool replaces = i < pictures.size() && pictures[i].number == number;
        if (replaces) {
            // The old picture vanishes and stays behind its replacement until the update removes it.
            pictures[i].erase(0, 0, 0);
        } else if (i < pictures.size() && pictures[i].number < from) {
            rest.push_back(std::move(pictures[i++]));
            continue;
        }
        rest.push_back(taken);
        Picture& copy = rest.back();
        copy.number = number;
        // The source's filtered image stays the source's: the copy filters an image of its own.
        copy.remakePrivateImage();
        markShown(copy);
        if (replaces) rest.push_back(std::move(pictures[i++]));
        ++k;
    }
    std::move(pictures.begin() + static_cast<std::ptrdiff_t>(i), pictures.end(), std::back_inserter(rest));
    replacePicturesFrom(start, std::move(rest));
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
