/*
 * Draws two blocking test-play screens, a paged list of pictures and a paged list of variables,
 * over the frame that was showing. Each holds a FrozenScreen while it is open, paints a page,
 * presents it and then asks for input through the replaceable s_poll; a poll that returns false
 * sets the scene state to -1 and ends the screen. The picture page and the listing's scroll offset
 * are kept at file level, so a screen can open again where it was left. The texts are built apart
 * from the drawing and can be had without opening a screen.
 */
#include "app/debug_screens.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/string_helpers.h"
#include "data/database.h"
#include "data/database_names.h"
#include "picture/picture_list.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/window.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

namespace {

constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Heading = 0xFFFF6F;
constexpr uint32_t Grey = 0xDCDCDC;
constexpr uint32_t BarTrack = 0xE1E1FF;
constexpr uint32_t BarThumb = 0x7D7DFF;
// Polls for which a held key counts before it repeats.
constexpr int HoldPolls = 12;
// At pollByInput's wait of 16 ms a poll this is about half a second, against about a fifth of a
// second for HoldPolls.
constexpr int VariableHoldPolls = 30;

// Kept from one opening to the next, and clamped when the list opens because there may be fewer
// pages by then.
int s_picturePage = 0;
// The variable listing's scroll offset: the x of the listing at the screen's left edge.
int s_variableScroll = 0;

bool pollByInput() {
    // The wait sets the pace of both screens: their hold limits are counted in polls, so a shorter
    // wait would make held keys repeat sooner.
    platform::waitMilliseconds(16);
    if (platform::processMessages() != 0) return false;
    updateInput(g_inputState);
    return true;
}

// Never null, so poll() calls it unchecked: setDebugScreenPoll puts pollByInput in the place of a
// null pointer.
DebugScreenPoll s_poll = pollByInput;

// The screen as the frame left it, the debug font and what goes back on leaving.
class FrozenScreen {
  public:
    // The size is taken once, so the copy, the dark box and the page layout agree for as long as
    // the screen is open.
    FrozenScreen() : width_(g_screenWidth), height_(g_screenHeight) {
        copy_ = platform::makeImage(width_, height_, false);
        // Without an image (-1) the screen still opens; background() then lays only the dark box
        // over what is there.
        if (copy_ != -1) platform::copyScreenToImage(0, 0, width_, height_, copy_);
        platform::setBrightness(255, 255, 255);
        platform::setDefaultFont(translateUiText(u"Meiryo"), 11, 5, 2);
    }
    ~FrozenScreen() {
        platform::deleteImage(copy_);
        // Runs on every return from a screen, a closed window included, as both screens hold the
        // object as a local.
        if (g_gameSystemState.defaultFontSize > 0)
            platform::setDefaultFontSize(g_gameSystemState.defaultFontSize);
    }
    // The destructor deletes the image, so a copied object would delete the same one twice.
    FrozenScreen(const FrozenScreen&) = delete;
    FrozenScreen& operator=(const FrozenScreen&) = delete;

    // The copied screen under a translucent black box.
    void background() const {
        // The copy has to be drawn opaque, whatever blend mode the frame left set.
        platform::setBlendMode(0, 255);
        if (copy_ != -1) platform::drawImage(0, 0, copy_, false);
        darken();
    }
    // The translucent black box alone, over whatever the screen shows now.
    void darken() const {
        // Calls add up: each one darkens what is already on the screen, which lets the variable
        // listing leave the former page faintly visible. The plain mode is set again afterwards,
        // as the text and lines drawn next count on it.
        platform::setBlendMode(1, 190);
        platform::drawBox(0, 0, width_, height_, 0x000000, true);
        platform::setBlendMode(0, 255);
    }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_, height_;
    int copy_ = -1;
};

void flip() {
    platform::presentBackScreen(platform::isSmoothScaling());
}

// One poll; a closed window ends the run.
bool poll() {
    if (s_poll()) return true;
    g_sceneControl.g_sceneState = -1;
    return false;
}

// At most `limit` bytes of a UTF-8 text, not cutting a character.
std::string utf8Prefix(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    // `end` is the first byte to be dropped. While it is a continuation byte the cut would split a
    // character, so it moves back to that character's lead byte, which is dropped too: "aあ" (61 E3
    // 81 82) with a limit of 3 goes from 3 to 1 and gives "a".
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void translucentBox(int x1, int y1, int x2, int y2, uint32_t rgb, int alpha) {
    platform::setBlendMode(1, alpha);
    platform::drawBox(x1, y1, x2, y2, rgb, true);
    platform::setBlendMode(0, 255);
}

// --- The picture list -------------------------------------------------------------------------------

std::string anchorName(int anchor) {
    // Indexed by the anchor number, so the order matters and the bound of 6 below must change with
    // the table. A number outside it gives an empty text.
    static const char16_t* const names[] = {u"左上", u"中心",   u"左下",  u"右上",
                                            u"右下", u"中央上", u"中央下"};
    return anchor >= 0 && anchor <= 6 ? translateUiText(names[anchor]) : std::string();
}

// " Map1 MapEv3 / 12行 " from a record of map, map event, common event and line (-1: missing).
std::string eventRecordText(const std::array<int32_t, 4>& at) {
    // A map event takes precedence over a common event. With {-1, -1, 7, 4} the result is " コモン7 /
    // 4行 "; with -1 in all four it is empty.
    std::string text;
    if (at[0] != -1) text += " Map" + std::to_string(at[0]);
    if (at[1] != -1) {
        text += " MapEv" + std::to_string(at[1]);
    } else if (at[2] != -1) {
        text += translateUiText(u" コモン") + std::to_string(at[2]);
    }
    if (at[3] != -1) text += " / " + std::to_string(at[3]) + translateUiText(u"行 ");
    return text;
}

}  // namespace

std::string debugPictureFirstLine(Picture& p) {
    if (p.fourCorner) {
        int c[8];
        // Properties 13 to 20 are x and y in turn for the top left, top right, bottom left and
        // bottom right corners, the order of the labels in the text.
        for (int i = 0; i < 8; ++i) c[i] = p.getProperty(13 + i);
        return formatUiText(u"■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s", p.number,
                            c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], translateUiText(u"自由変形:"),
                            p.fileName.c_str());
    }
    int width = p.getProperty(2), height = p.getProperty(3);
    const int zoomX = p.getProperty(11), zoomY = p.getProperty(12);
    // A window's size is shown without its zoom. Other pictures are shown at their zoomed size,
    // with the fraction cut off: a width of 320 at 150 percent reads 480. The product is made in
    // 64 bits, as it may pass the range of an int before the division.
    if (!p.isWindow && (zoomX != 100 || zoomY != 100)) {
        width = static_cast<int>(int64_t(width) * zoomX / 100);
        height = static_cast<int>(int64_t(height) * zoomY / 100);
    }
    std::string kind, name;
    if (p.isString) {
        kind = translateUiText(u"文字列:");
        // Escapes are expanded before the cut, so that the cut cannot fall inside an escape block.
        // The limit counts bytes: 150 are 50 kana of three bytes.
        name = utf8Prefix(expandEscapeBlocks(p.textObject.text), 150);
    } else {
        kind = translateUiText(p.isWindow ? u"ウィンドウ:" : u"ファイル:");
        name = p.fileName;
    }
    return formatUiText(u"■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s", p.number, p.getProperty(0),
                        p.getProperty(1), anchorName(p.anchorTarget).c_str(), width, height, kind.c_str(),
                        name.c_str());
}

namespace {

// The picture's place on a 30-pixel-high miniature of the screen.
void drawThumbnail(const Picture& p, int x, int y, int screenWidth, int screenHeight) {
    const int scale = std::max(1, g_screenScale);
    // Screen pixels for each pixel of the miniature. A height of 480 at scale 1 gives 16, so a y
    // of 240 lands 15 pixels down; at scale 2 it gives 8, and the same coordinate counts double.
    // The lower bound keeps the divisions below from dividing by zero.
    const double divisor = std::max(1e-6, screenHeight / 30.0 / scale);
    if (p.fourCorner) {
        const int fx = x + 49;
        platform::drawBox(fx, y, fx + 42, y + 32, 0x9B9B9B, false);
        auto px = [&](int i) { return fx + 1 + static_cast<int>(p.drawnCorners[2 * i] / divisor); };
        auto py = [&](int i) { return y + 1 + static_cast<int>(p.drawnCorners[2 * i + 1] / divisor); };
        // Two triangles sharing the edge between corners 1 and 2 fill the shape. The corners run
        // top left, top right, bottom left, bottom right, so the outline has to visit them as 0,
        // 1, 3, 2.
        platform::drawTriangle(px(0), py(0), px(1), py(1), px(2), py(2), 0x693737, true);
        platform::drawTriangle(px(1), py(1), px(3), py(3), px(2), py(2), 0x693737, true);
        static constexpr int Edges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
        for (const auto& e : Edges) platform::drawLine(px(e[0]), py(e[0]), px(e[1]), py(e[1]), 0xFF6969, 1);
        return;
    }
    // One pixel of frame on each side of the miniature: a 640 by 480 screen gives a box 42 wide
    // and 32 high. The height cannot be 0 here, since a screen too low for one entry is turned
    // away before anything is drawn.
    platform::drawBox(x, y, x + screenWidth * 30 / screenHeight + 2, y + 32, 0x9B9B9B, false);
    // The two x values and the two y values may come in either order, so the smaller of each pair
    // is taken as the left or top edge.
    const int left = x + 1 + static_cast<int>(std::min(p.displayRect[0], p.displayRect[1]) / divisor);
    const int right = x + 1 + static_cast<int>(std::max(p.displayRect[0], p.displayRect[1]) / divisor);
    const int top = y + 1 + static_cast<int>(std::min(p.displayRect[2], p.displayRect[3]) / divisor);
    const int bottom = y + 1 + static_cast<int>(std::max(p.displayRect[2], p.displayRect[3]) / divisor);
    translucentBox(left, top, right, bottom, 0xCD6969, 120);
    platform::drawBox(left, top, right, bottom, 0xFF6969, false);
}

void drawPicturePage(const FrozenScreen& screen, const std::vector<size_t>& listed, int page, int perPage) {
    const int width = screen.width(), height = screen.height();
    // Must stay the same as the line height in debugPicturesPerPage, which reckons four such lines
    // for an entry: three of text and one for the separator.
    const int line = g_tileSize == 16 && g_screenScale == 1 ? 9 : 10;
    screen.background();
    platform::drawString(
        0, 0,
        translateUiText(u"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"),
        Heading);
    const int count = static_cast<int>(listed.size());
    const int first = page * perPage;
    // Counts the entries up to the end of this page, for the footer and the end of the thumb; an
    // empty list leaves it at 0 and the footer reads 0 / 0.
    int shown = first;
    int y = 2 * line;
    const int thumbnailX = width > 800 ? 630 : 500;
    for (int i = first; i < count && i < first + perPage && y < height - 28; ++i) {
        Picture& p = g_pictureList.pictures[listed[i]];
        platform::drawString(0, y, debugPictureFirstLine(p), White);
        drawThumbnail(p, thumbnailX, y, width, height);
        y += line;
        // The first value of the first entry is shown, but only when there are at least two
        // entries; otherwise the delay reads 0.
        const int delay = p.delayEntries.size() >= 2 && !p.delayEntries[0].empty() ? p.delayEntries[0][0] : 0;
        platform::drawString(
            0, y,
            formatUiText(u"　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)",
                         p.getProperty(5), p.getProperty(6), p.getProperty(11), p.getProperty(12),
                         std::max(0, p.remainingFrames), delay),
            Grey);
        y += line;
        platform::drawString(
            0, y,
            formatUiText(u"　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】",
                         eventRecordText(p.shownAt).c_str(), eventRecordText(p.movedAt).c_str()),
            Grey);
        y += line;
        platform::drawLine(0, y + 4, std::min(width - 30, 770), y + 4, 0x7F7FFF, 1);
        y += line;
        shown = i + 1;
    }
    platform::drawString(0, y, formatUiText(u"■■■■  %d / %d ■■■■", shown, count), Heading);
    // The scroll bar: the whole list is the bar's length, the shown entries its thumb.
    int barX = -1, barTop = 5, barLength = 0;
    // Widths from 641 to 799 leave barX at -1, and no bar is drawn.
    if (width <= 640) {
        barX = 620;
        barLength = 470;
    } else if (width >= 800) {
        barX = 780;
        barLength = height - 10;
    }
    if (barX != -1) {
        translucentBox(barX, barTop, barX + 16, barTop + barLength, BarTrack, 190);
        // An empty list has no thumb, and the test keeps its count of 0 out of the divisions. With
        // 25 pictures, 11 a page and a bar of 470, the second page runs from 11 to 22, which puts
        // the thumb from 5 + 206 to 5 + 413.
        if (count > 0) {
            translucentBox(barX, barTop + static_cast<int>(int64_t(barLength) * first / count), barX + 16,
                           barTop + static_cast<int>(int64_t(barLength) * shown / count), BarThumb, 190);
        }
    }
    flip();
}

}  // namespace

int debugPicturesPerPage(int drawnHeight) {
    const int line = g_tileSize == 16 && g_screenScale == 1 ? 9 : 10;
    // A height of 480 with 10-pixel lines gives 452 / 40 = 11 entries. Heights below 28 would give
    // a negative number and are raised to 0, which callers must check before dividing by the
    // result.
    return std::max(0, (drawnHeight - 28) / (4 * line));
}

int debugPictureScreenPage() {
    return s_picturePage;
}

void showDebugPictureScreen() {
    if (!g_isTestPlay) return;
    // A screen too low for one entry has no pages: nothing is shown.
    const int perPage = debugPicturesPerPage(g_screenHeight);
    if (perPage <= 0) return;

    std::vector<size_t> listed;
    // A reference, not a copy: the loop below reads through it what each poll has put into
    // g_inputState.
    const InputState& in = g_inputState;
    // Read once on opening: pressing or letting go of shift or the middle button later does not
    // change the list.
    const bool onlyUnderPointer = in.shiftHeld || in.mouseDown[MouseIndexMiddle];
    for (size_t i = 0; i < g_pictureList.pictures.size(); ++i) {
        if (!onlyUnderPointer || g_pictureList.pictures[i].getProperty(8) == 1) listed.push_back(i);
    }
    // One is taken off before dividing so that a full last page is not followed by an empty one:
    // 22 pictures at 11 a page end on page 1, 23 on page 2.
    const int lastPage = listed.empty() ? 0 : (static_cast<int>(listed.size()) - 1) / perPage;
    int page = std::clamp(s_picturePage, 0, lastPage);

    FrozenScreen screen;
    drawPicturePage(screen, listed, page, perPage);
    int heldPolls = 0, upHeldPolls = 0;
    for (;;) {
        if (!poll()) break;
        const bool downPressed = in.dir4Pressed == 2 || in.wheel < 0;
        const bool decide = in.buttonsPressed[ButtonDecide] || in.mouseClicked[MouseIndexLeft];
        const bool downHeld = in.dir4 == 2;
        const bool held = in.buttons[ButtonDecide] || in.mouseDown[MouseIndexLeft] || downHeld;
        // Decide, the left button and down share one count. It is not reset when a page turns, so
        // once it has passed HoldPolls each further poll turns another page.
        heldPolls = held ? heldPolls + 1 : 0;
        upHeldPolls = in.dir4 == 8 ? upHeldPolls + 1 : 0;
        int next = page;
        bool leaveToStart = false;
        // At the last page decide leaves the screen and the next opening starts at the first page;
        // down just stays there. The held case below keeps the same distinction.
        if (decide || downPressed) {
            if (page < lastPage) {
                next = page + 1;
            } else if (decide) {
                leaveToStart = true;
            }
        } else if (heldPolls > HoldPolls) {
            if (page < lastPage) {
                next = page + 1;
            } else if (!downHeld) {
                leaveToStart = true;
            }
        } else if (in.dir4Pressed == 8 || in.wheel > 0 || upHeldPolls > HoldPolls) {
            next = std::max(0, page - 1);
        }
        if (leaveToStart) {
            page = 0;
            break;
        }
        // Tested before `next` is taken over, so a page turn asked for in the same poll is dropped
        // and the page remembered is the one on the screen.
        if (in.ctrlPressed || in.buttons[ButtonCancel] || in.mouseDown[MouseIndexRight]) break;
        if (next != page) {
            page = next;
            drawPicturePage(screen, listed, page, perPage);
        }
    }
    s_picturePage = page;
}

// --- The variable listing ---------------------------------------------------------------------------

namespace {

struct ListingLine {
    std::string text;
    bool heading;
};

int rowCount(int type) {
    // A type the database does not have counts as empty, so its section shows a heading without
    // entries.
    if (type < 0 || type >= g_systemDatabase.typeCount()) return 0;
    return static_cast<int>(g_systemDatabase.typeData[type].rows.size());
}

std::vector<ListingLine> variableListing() {
    std::vector<ListingLine> lines;
    auto name = [](int type, int row) { return getDbDataName(g_systemDatabase, type, row); };
    lines.push_back({translateUiText(u"■通常変数-----"), true});
    // The database gives the number of rows and their names, the store the values. Set 3, row 12
    // is variable 2300012, named by row 12 of type 17 and shown as V3-12.
    for (int set = 0; set < 10; ++set) {
        for (int i = 0; i < rowCount(14 + set); ++i) {
            const int32_t value = g_variableStore.getNumber(2000000 + 100000 * set + i);
            lines.push_back(
                {formatUiText(u"■V%d-%.2i:%5d(%s)", set, i, value, name(14 + set, i).c_str()), false});
        }
    }
    lines.push_back({translateUiText(u"■文字列変数---"), true});
    for (int i = 0; i < rowCount(4); ++i) {
        // The limit is in bytes: a text of three-byte characters is cut after ten of them, at 30
        // bytes, as the eleventh would end at 33.
        const std::string value = utf8Prefix(g_variableStore.getString(3000000 + i), 32);
        lines.push_back({formatUiText(u"●S%.2i:%s(%s)", i, value.c_str(), name(4, i).c_str()), false});
    }
    lines.push_back({translateUiText(u"■ｼｽﾃﾑ変数-----"), true});
    for (int i = 0; i < rowCount(6); ++i) {
        const int32_t value = g_variableStore.getNumber(9000000 + i);
        lines.push_back({formatUiText(u"★Sys%.2i:%5d(%s)", i, value, name(6, i).c_str()), false});
    }
    lines.push_back({translateUiText(u"■ｼｽﾃﾑ文字列(読み取り専用)---"), true});
    for (int i = 0; i < rowCount(5); ++i) {
        const std::string value = utf8Prefix(g_variableStore.getString(9900000 + i), 32);
        lines.push_back({formatUiText(u"※SysS%.2i:%s(%s)", i, value.c_str(), name(5, i).c_str()), false});
    }
    return lines;
}

struct PlacedLine {
    int column;
    int y;
};

// Columns of 10-pixel lines from y = 10: an entry that would reach height - 28 (a heading: height - 8)
// starts the next column.
std::vector<PlacedLine> placeLines(const std::vector<ListingLine>& lines, int height) {
    std::vector<PlacedLine> placed;
    int column = 0, y = 10;
    for (const ListingLine& line : lines) {
        // At a height of 480 the last entry of a column stands at y = 440 and a heading may still
        // stand at 460. The test for y > 10 gives each column at least one line, however low the
        // screen is. Columns never go down along the list, which the search for a page's first
        // line relies on.
        if (y + 10 > (line.heading ? height - 8 : height - 28) && y > 10) {
            ++column;
            y = 10;
        }
        placed.push_back({column, y});
        y += 10;
    }
    return placed;
}

// Waits until decide or a left click, or until either has been held for more than 30 polls.
bool waitForNextPage() {
    const InputState& in = g_inputState;
    // Starts at 0 for each page, so a key held throughout turns one page every 31 polls instead of
    // running through them all.
    int held = 0;
    for (;;) {
        if (!poll()) return false;
        if (in.buttonsPressed[ButtonDecide] || in.mouseClicked[MouseIndexLeft]) return true;
        held = in.buttons[ButtonDecide] || in.mouseDown[MouseIndexLeft] ? held + 1 : 0;
        if (held > VariableHoldPolls) return true;
    }
}

}  // namespace

std::vector<std::string> debugVariableListing() {
    std::vector<std::string> texts;
    // The headings are among the texts, in the same order as on the screen.
    for (const ListingLine& line : variableListing()) texts.push_back(line.text);
    return texts;
}

void showDebugVariableScreen(bool resetScroll) {
    if (!g_isTestPlay) return;
    if (resetScroll) s_variableScroll = 0;
    FrozenScreen screen;
    const int width = screen.width(), height = screen.height();
    // A page holds as many 320-pixel columns as fit in the width plus 20, at least one.
    const int columnsPerPage = std::max(1, (width + 20) / 320);
    const int pageWidth = columnsPerPage * 320;
    // Read once: the pages show the values as they were on opening.
    const std::vector<ListingLine> lines = variableListing();
    const std::vector<PlacedLine> placed = placeLines(lines, height);
    // There is always a last line, as variableListing adds its headings even when no section has
    // entries.
    const int columns = placed.back().column + 1;
    // Rounded up, so that a partly filled last page counts: 5 columns at 2 a page make 3 pages.
    const int pages = (columns + columnsPerPage - 1) / columnsPerPage;
    // The listing is one strip of columns and the scroll offset the strip's x at the screen's left
    // edge: it opens at the page it was left at (the start with the reset flag), never past the last.
    const int firstPage = std::clamp(s_variableScroll / pageWidth, 0, pages - 1);
    const EventRunner& main = g_mainEventRunner;
    // The section (0 the normal variables, then one per heading) of each line.
    std::vector<int> sections(lines.size(), 0);
    for (size_t i = 0, section = 0; i < lines.size(); ++i) {
        // The first heading opens section 0 and must not raise the number, or the normal variables
        // would no longer be the section tested for below.
        if (lines[i].heading && i > 0) ++section;
        sections[i] = static_cast<int>(section);
    }
    for (int page = firstPage; page < pages; ++page) {
        // Set before drawing: the columns are shifted left by it, and it stays as the place to
        // reopen at, whether the listing is read to its end or the window is closed.
        s_variableScroll = page * pageWidth;
        // A page that the normal variables run on into is darkened over the page just shown; a page
        // that a later section starts or runs on into is drawn over the captured screen again.
        const auto firstLine = std::find_if(placed.begin(), placed.end(), [&](const PlacedLine& line) {
            return line.column >= page * columnsPerPage;
        });
        // The first page shown has no earlier page beneath it, so it is always drawn over the
        // captured screen.
        const bool normalsGoOn = page > firstPage && firstLine != placed.end() &&
                                 sections[static_cast<size_t>(firstLine - placed.begin())] == 0;
        if (normalsGoOn)
            screen.darken();
        else
            screen.background();
        // Fits above the listing, whose lines begin at y = 10.
        if (page == 0) {
            platform::drawString(
                0, 0,
                formatUiText(u"Ev%d CommonEv%d %d行", main.mapEventId, main.commonEventId, main.commandIndex),
                White);
        }
        const int firstColumn = page * columnsPerPage;
        // Limited to the columns there are, so that the thumb of a short last page ends where the
        // bar ends.
        const int endColumn = std::min(columns, firstColumn + columnsPerPage);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (placed[i].column < firstColumn || placed[i].column >= endColumn) continue;
            platform::drawString(placed[i].column * 320 - s_variableScroll, placed[i].y, lines[i].text,
                                 lines[i].heading ? Heading : White);
        }
        // The scroll bar along the bottom: the whole listing is its length, this page its thumb.
        const int barLength = std::max(0, width - 10);
        // With a width of 640, 5 columns and 2 a page, the bar is 630 long and the second page's
        // thumb runs from 5 + 252 to 5 + 504.
        translucentBox(5, height - 10, 5 + barLength, height, BarTrack, 190);
        translucentBox(5 + barLength * firstColumn / columns, height - 10,
                       5 + barLength * endColumn / columns, height, BarThumb, 190);
        flip();
        // False means that the window was closed. Otherwise the pages only go forward, and going
        // on from the last one ends the screen.
        if (!waitForNextPage()) return;
    }
}

int debugVariableScreenScroll() {
    return s_variableScroll;
}

DebugScreenPoll setDebugScreenPoll(DebugScreenPoll poll) {
    // The former poll is handed back so that the caller can set it again afterwards.
    DebugScreenPoll before = s_poll;
    s_poll = poll != nullptr ? poll : pollByInput;
    return before;
}
