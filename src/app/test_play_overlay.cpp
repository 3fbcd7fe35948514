#include "app/test_play_overlay.h"

#include <cstdint>
#include <string>

#include "base/main_globals.h"
#include "base/string_helpers.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/image_cache.h"
#include "map/map_state.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "runner/event_runner.h"
#include "sound/sound_manager.h"
#include "uitext/ui_text.h"

namespace {

constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t HeadingColour = 0xFF7878;
constexpr int LineHeight = 12;
// Entries of the parallel common events and the picture numbers stand this far apart.
constexpr int EntryWidth = 60;
// The running-event chain breaks its line after this many calls.
constexpr int CallsPerLine = 4;

// Whether the sound manager holds a sound for a row of a kind (without adding the row to its map).
bool soundLoaded(int kind, int32_t id) {
    const auto& handles = g_soundManager.rowHandles[static_cast<size_t>(kind)];
    const auto found = handles.find(id);
    return found != handles.end() && found->second != 0;
}

int loadedSoundCount() {
    int count = 0;
    for (int kind = 0; kind < 3; ++kind) {
        const int32_t rows = getDbDataCount(g_systemDatabase, kind + 1);
        for (int32_t id = 0; id < rows; ++id)
            if (soundLoaded(kind, id)) ++count;
    }
    return count;
}

void drawHeading(int x, int y, std::u16string_view key) {
    platform::drawString(x, y, translateUiText(key), HeadingColour);
}

// The running parallel common events: "number(line),", wrapping before the right edge.
int drawParallelCommonEvents(int y) {
    drawHeading(0, y, u"[実行中並列コモン]");
    int x = 120;
    for (const CommonEventSlot& slot : g_mapState.parallelCommons) {
        if (!slot.runners.empty()) {
            platform::drawString(
                x, y, formatText("%d(%d),", slot.commonEventIndex, slot.runners.front().commandIndex), White);
            x += EntryWidth;
        }
        if (x > g_screenWidth - 50) {
            y += LineHeight;
            x = 0;
        }
    }
    return y;
}

// The main runner and its chain of first children, each with its event and the line it stands on
// (the calling line for a runner that has called).
int drawRunningEvents(int y) {
    drawHeading(0, y, u"[実行中イベント]");
    if (g_mainEventRunner.commandList() == nullptr) return y;
    const std::string lineFormat = translateUiText(u"<%s%s%s%s %d行>");
    const std::string common = translateUiText(u" ｺﾓﾝ");
    std::string line;
    int x = 120;
    int calls = 0;
    for (const EventRunner* runner = &g_mainEventRunner; runner != nullptr;) {
        const bool hasChild = !runner->children.empty() && runner->children.front() != nullptr;
        const bool mapEvent = runner->mapEventId != -1;
        const bool commonEvent = runner->commonEventId != -1;
        line += formatText(lineFormat.c_str(), mapEvent ? "Ev" : "",
                           mapEvent ? intToText(runner->mapEventId) : "", commonEvent ? common.c_str() : "",
                           commonEvent ? intToText(runner->commonEventId) : "",
                           runner->commandIndex - (hasChild ? 1 : 0));
        if (!hasChild) break;
        line += " -> ";
        if (++calls % CallsPerLine == 0) {
            platform::drawString(x, y, line, White);
            x = 10;
            y += LineHeight;
            line.clear();
        }
        runner = runner->children.front().get();
    }
    platform::drawString(x, y, line, White);
    return y;
}

// The file names of the loaded list sounds, then every sound loaded by file name.
int drawLoadedSounds(int y) {
    for (int kind = 0; kind < 3; ++kind) {
        for (int32_t id = 0; id < g_soundScratchBase[kind]; ++id) {
            if (!soundLoaded(kind, id)) continue;
            platform::drawString(0, y, getDbString(g_systemDatabase, kind + 1, id, 0), White);
            y += LineHeight;
        }
    }
    for (const auto* cache : {&g_bgmFileCache, &g_seFileCache}) {
        for (const auto& [name, handle] : *cache) {
            (void)handle;
            platform::drawString(0, y, name, White);
            y += LineHeight;
        }
    }
    return y;
}

}  // namespace

void drawTestPlayOverlay() {
    platform::setBrightness(255, 255, 255);
    platform::setBlendMode(platform::BlendAlpha, 180);
    platform::drawBox(0, 0, g_screenWidth, g_screenHeight, 0x000000, true);
    platform::setBlendMode(platform::BlendNone, 255);
    platform::setDefaultFont(translateUiText(u"Meiryo"), 11, 5, platform::FontAntialiased);

    platform::drawString(
        0, 0,
        formatText(translateUiText(u"[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]"),
                   static_cast<int>(g_pictureList.pictures.size()),
                   static_cast<int>(g_pictureImageNames.size()), platform::imageCount(), loadedSoundCount()),
        White);
    int y = drawParallelCommonEvents(22);
    y = drawRunningEvents(y + 15);

    y += 22;
    drawHeading(0, y, u"[読込ピクチャ]");
    y += LineHeight;
    for (const std::string& name : g_pictureImageNames) {
        platform::drawString(0, y, name, White);
        y += LineHeight;
    }
    y += LineHeight;
    drawHeading(0, y, u"[読込サウンド]");
    drawLoadedSounds(y + LineHeight);

    drawHeading(320, 62, u"[読込スプライト]");
    int row = 0;
    for (const auto& [name, entry] : g_imageCache.names) {
        (void)entry;
        platform::drawString(320, 76 + LineHeight * row++, name, White);
    }

    platform::setBlendMode(platform::BlendAlpha, 120);
    platform::drawBox(0, 300, g_screenWidth, g_screenHeight, 0x000000, true);
    platform::setBlendMode(platform::BlendNone, 255);

    // The picture numbers: eleven in the first row, ten in each later one.
    int x = 0;
    y = 322;
    for (size_t n = 0; n < g_pictureList.pictures.size(); ++n) {
        platform::drawString(x, y, formatText("%d,", g_pictureList.pictures[n].number), White);
        x += EntryWidth;
        if (n != 0 && n % 10 == 0) {
            y += LineHeight;
            x = 0;
        }
    }
}
