#include "app/debug_window.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/encoding.h"
#include "base/escape_conversions.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/window.h"

namespace {

// The window's size and controls in pixels: the dialog's 132 x 295 units at the usual dialog font
// (a unit is 6/4 pixels across and 13/8 pixels down).
constexpr int WindowWidth = 198;
constexpr int WindowHeight = 479;
constexpr DebugWindowRect LogArea{0, 0, 198, 439};
// The log area's horizontal scroll bar along its bottom: an arrow button at each end, the track
// between them with its thumb. An arrow moves the view by one step, a click on the track by a page.
constexpr int BarHeight = 17;
constexpr DebugWindowRect ScrollBar{LogArea.x + 1, LogArea.y + LogArea.height - 1 - BarHeight,
                                    LogArea.width - 2, BarHeight};
constexpr int ArrowWidth = 17;
constexpr int ScrollStep = 12;
constexpr int TextLeft = 3;  // the lines' left margin in the log area
constexpr DebugWindowRect KeyNote{2, 444, 141, 28};
constexpr DebugWindowRect SaveButton{141, 445, 56, 29};
constexpr size_t ShownBytes = 2000;
// The window's own texts are fixed Japanese, like the rest of its layout; they are not messages of the
// runtime and do not go through the UI text lookup.
constexpr const char* Caption = "デバッグウィンドウ";
constexpr const char* KeyNoteText = " F3:デバッグウィンドウ切換";
constexpr const char* SaveButtonText = "ログ保存";
constexpr int FontSize = 11;
constexpr int LineHeight = 13;

struct DebugWindowState {
    bool exists = false;  // created and not yet destroyed (also headless, where nothing is shown)
    std::string shown;    // the text of the last refresh
    int linesUp = 0;      // lines scrolled back from the end with the wheel
    int scrollX = 0;      // pixels the lines are scrolled to the left; kept across refreshes
};

// Kept in a function so that it exists before any use, whatever the order of start-up.
DebugWindowState& windowState() {
    static DebugWindowState state;
    return state;
}

bool inside(const DebugWindowRect& r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

std::vector<std::string> splitLines(const std::string& utf8) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : utf8) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

// Width of the shown text's widest line, and the largest horizontal scroll that still leaves the view
// full: the line's end then stands at the view's right margin.
int widestLine(const std::vector<std::string>& lines, int font) {
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, platform::fontStringWidth(font, line));
    return widest;
}
int scrollLimit(int widest) {
    return std::max(0, TextLeft + widest + TextLeft - LogArea.width);
}

std::vector<std::string> shownLines() {
    return splitLines(codePageToUtf8(windowState().shown, nullptr, gameLocaleName()));
}

// The scroll bar: the track, the thumb (its size the visible share of the widest line) and the arrows.
void drawScrollBar(int scrollX, int limit) {
    const DebugWindowRect& b = ScrollBar;
    platform::drawBox(b.x, b.y, b.x + b.width, b.y + b.height, 0xF0F0F0, true);
    const int track = b.width - 2 * ArrowWidth;
    const int content = LogArea.width + limit;
    const int thumb = std::max(8, track * LogArea.width / content);
    const int thumbX = b.x + ArrowWidth + (limit > 0 ? (track - thumb) * scrollX / limit : 0);
    platform::drawBox(thumbX, b.y + 2, thumbX + thumb, b.y + b.height - 2, limit > 0 ? 0xCDCDCD : 0xF0F0F0,
                      true);
    for (int side = 0; side < 2; ++side) {
        const int left = side == 0 ? b.x : b.x + b.width - ArrowWidth;
        const int tip = side == 0 ? left + 5 : left + ArrowWidth - 6;
        const int base = side == 0 ? left + ArrowWidth - 6 : left + 5;
        const int middle = b.y + b.height / 2;
        platform::drawTriangle(tip, middle, base, middle - 4, base, middle + 4,
                               limit > 0 ? 0x606060 : 0xBFBFBF, true);
    }
}

// Moves the view by `pixels` (positive: towards the lines' ends), kept within the widest line.
void scrollBy(int pixels) {
    int limit = 0;
    if (platform::fontsStarted()) {
        const int font = platform::createFont("MS Shell Dlg", FontSize, 1, 0, 0);
        if (font != -1) {
            limit = scrollLimit(widestLine(shownLines(), font));
            platform::deleteFont(font);
        }
    }
    windowState().scrollX = std::clamp(windowState().scrollX + pixels, 0, limit);
}

// Hands the window's picture to the second window, when there is one.
void drawWindow() {
    if (!platform::isSideWindowOpen()) return;
    const int image = drawDebugWindowImage();
    platform::presentImageInSideWindow(image);
    platform::deleteImage(image);
}

}  // namespace

int drawDebugWindowImage() {
    if (!platform::graphicsStarted()) return -1;
    const int screen = platform::makeScreen(WindowWidth, WindowHeight, false);
    if (screen == -1) return -1;
    const int oldTarget = platform::drawTarget();
    int blend = 0, blendParam = 0, red = 0, green = 0, blue = 0;
    platform::getBlendMode(&blend, &blendParam);
    platform::getBrightness(&red, &green, &blue);
    const bool bilinear = platform::bilinearSampling();
    const bool mask = platform::maskUse();

    platform::setDrawTarget(screen);
    platform::setBlendMode(0, 255);
    platform::setBrightness(255, 255, 255);
    platform::setMaskUse(false);
    platform::drawBox(0, 0, WindowWidth, WindowHeight, 0xF0F0F0, true);
    platform::drawBox(LogArea.x, LogArea.y, LogArea.x + LogArea.width, LogArea.y + LogArea.height, 0xFFFFFF,
                      true);
    platform::drawBox(LogArea.x, LogArea.y, LogArea.x + LogArea.width, LogArea.y + LogArea.height, 0x808080,
                      false);
    const int font = platform::createFont("MS Shell Dlg", FontSize, 1, 0, 0);
    if (font != -1) {
        const std::vector<std::string> lines = shownLines();
        const int textHeight = ScrollBar.y - LogArea.y;
        const int fit = (textHeight - 4) / LineHeight;
        const int total = static_cast<int>(lines.size());
        windowState().linesUp = std::clamp(windowState().linesUp, 0, std::max(0, total - fit));
        const int limit = scrollLimit(widestLine(lines, font));
        windowState().scrollX = std::clamp(windowState().scrollX, 0, limit);
        const int first = std::max(0, total - fit - windowState().linesUp);
        for (int i = first, y = 2; i < total && y + LineHeight <= textHeight; ++i, y += LineHeight)
            platform::drawFontString(TextLeft - windowState().scrollX, y, lines[i], 0x000000, font);
        // The lines' ends are cut by the frame, which is drawn again over them.
        platform::drawBox(LogArea.x, LogArea.y, LogArea.x + LogArea.width, LogArea.y + LogArea.height,
                          0x808080, false);
        drawScrollBar(windowState().scrollX, limit);
        platform::drawFontString(KeyNote.x, KeyNote.y + 4, KeyNoteText, 0x000000, font);
        const DebugWindowRect& b = SaveButton;
        platform::drawBox(b.x, b.y, b.x + b.width, b.y + b.height, 0xE1E1E1, true);
        platform::drawBox(b.x, b.y, b.x + b.width, b.y + b.height, 0xADADAD, false);
        const std::string label = SaveButtonText;
        platform::drawFontString(b.x + (b.width - platform::fontStringWidth(font, label)) / 2,
                                 b.y + (b.height - FontSize) / 2, label, 0x000000, font);
        platform::deleteFont(font);
    }
    platform::setDrawTarget(oldTarget);
    platform::setBlendMode(blend, blendParam);
    platform::setBrightness(red, green, blue);
    platform::setBilinear(bilinear);
    platform::setMaskUse(mask);
    return screen;
}

void createDebugWindow() {
    // Beside the game window's right edge, but not beyond 200 pixels before its display's right edge.
    int left = 0, top = 0, right = 0, bottom = 0;
    const bool placed = platform::gameWindowFrame(left, top, right, bottom);
    int x = right + 2;
    int dx = 0, dy = 0, dw = 0, dh = 0;
    if (placed && platform::displayBounds(platform::windowDisplayIndex(), dx, dy, dw, dh))
        x = std::min(x, dx + dw - 200);
    if (platform::openSideWindow(Caption, WindowWidth, WindowHeight, placed, x, top))
        platform::setSideWindowHandler(debugWindowProc);
    windowState().exists = true;
    windowState().shown.clear();
    windowState().linesUp = 0;
    windowState().scrollX = 0;
    // An earlier window's log may have been large: its memory goes back, not only its text.
    g_debugLogText.clear();
    g_debugLogChanged = 1;
    g_debugWindowOpen = 1;
}

void destroyDebugWindow() {
    g_debugWindowOpen = 0;
    windowState().exists = false;
    platform::setSideWindowHandler(nullptr);
    platform::closeSideWindow();
}

void refreshDebugWindow() {
    g_debugLogChanged = 0;
    if (!windowState().exists || g_debugWindowOpen != 1) return;
    windowState().shown = unescapeBackslashes(g_debugLogText.tail(ShownBytes));
    windowState().linesUp = 0;
    drawWindow();
}

void debugWindowProc(const platform::SideWindowEvent& event) {
    switch (event.kind) {
        case platform::SideWindowEvent::Kind::Close:
            destroyDebugWindow();
            break;
        case platform::SideWindowEvent::Kind::Click:
            if (inside(ScrollBar, event.x, event.y)) {
                const int x = event.x - ScrollBar.x;
                const int page = LogArea.width - 2 * TextLeft;
                if (x < ArrowWidth)
                    scrollBy(-ScrollStep);
                else if (x >= ScrollBar.width - ArrowWidth)
                    scrollBy(ScrollStep);
                else
                    scrollBy(x < ScrollBar.width / 2 ? -page : page);
                drawWindow();
            } else if (inside(SaveButton, event.x, event.y)) {
                saveDebugLog();
                platform::focusWindow();
            }
            break;
        case platform::SideWindowEvent::Kind::Wheel:
            windowState().linesUp += event.steps * 3;
            if (event.stepsX != 0) scrollBy(event.stepsX * 3 * ScrollStep);
            drawWindow();
            break;
    }
}

const std::string& debugWindowShownText() {
    return windowState().shown;
}

DebugWindowRect debugWindowSaveButton() {
    return SaveButton;
}

DebugWindowRect debugWindowScrollBar() {
    return ScrollBar;
}

DebugWindowRect debugWindowLogArea() {
    return LogArea;
}
