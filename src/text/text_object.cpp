/*
 * Keeps one text's layout and typing state and turns requested font sizes into usable ones; the
 * walk over the text happens in render. restartLayout copies the text and clears the line metrics,
 * reveal and waits. During a measuring walk recordLineMetrics fills the line vectors, which
 * measure then reduces to one size. Between drawing passes advanceTyping moves the reveal on, and
 * fullyShown compares it with the length of the copy.
 */
#include "text/text_object.h"

#include <algorithm>
#include <string_view>

#include "base/main_globals.h"
#include "data/game_settings.h"
#include "platform/fonts/fonts.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"

namespace {

// The head of a typing-speed escape: escape byte, length byte 6, code 0x0c.
constexpr std::string_view SpeedEscapeHead("\x01\x06\x0c", 3);

// Sizes that fonts of the older operating-system families draw one step smaller.
int olderFamilySize(int size, bool doubleScale) {
    static constexpr int Single[][2] = {{8, 7}, {10, 9}, {11, 9}, {13, 12}, {18, 17}, {22, 21}, {26, 25}};
    static constexpr int Double[][2] = {{4, 3}, {5, 6}, {9, 8}, {11, 10}, {13, 12}};
    if (doubleScale) {
        // The first match returns, so a mapped size is not mapped again: 9 gives 8 and stops
        // there.
        for (const auto& pair : Double)
            if (pair[0] == size) return pair[1];
    } else {
        for (const auto& pair : Single)
            if (pair[0] == size) return pair[1];
    }
    return size;
}

}  // namespace

TextObject::TextObject() {
    // Text drawn with the default font (error boxes, debug lines) keeps the look of the game's text.
    platform::setDefaultFontType(platform::FontAntialiased);
    platform::setDefaultFontThickness(5);
}

void TextObject::restartLayout() {
    // Makes the comparison in render succeed, so later passes over the same text do not restart
    // the reveal.
    previousText = text;
    lineWidths.clear();
    lineTops.clear();
    lineHeights.clear();
    maxLineWidth = 0;
    maxLineDrawWidth = 0;
    if (showAtOnce) {
        revealProgress = 1000000.0;
    } else {
        previousRevealProgress = 0.0;
        revealProgress = 0.0;
    }
    layoutText = text;
    waitPosition = 0;
    waitCounter = 0;
    keyWaitPosition = 0;
    hiddenBytes = 0;
    waitingForKey = false;
    autoClose = false;
    drawFailureReported = false;
    const size_t speedCode = layoutText.find(SpeedEscapeHead);
    if (speedCode != std::string::npos) {
        const double step = g_frameStep > 0 ? g_frameStep : 1;
        // Speed code at byte 9, frame step 2: the cap is 10 * 30 / 2 = 150, and advanceTyping then
        // adds 2 * 150 / 30 = 10 units a frame.
        const double cap = (static_cast<double>(speedCode) + 1.0) * 30.0 / step;
        typingSpeed = std::max(1.0, std::min(typingSpeed, cap));
    }
}

void TextObject::measure(int* width, int* height) {
    render(1.0, 1.0, false, 0.0);
    int widest = 0;
    int lowest = 0;
    for (size_t i = 0; i < lineWidths.size(); ++i) {
        widest = std::max(widest, lineWidths[i]);
        const int top = i < lineTops.size() ? lineTops[i] : 0;
        const int lineHeight = i < lineHeights.size() ? lineHeights[i] : 0;
        lowest = std::max(lowest, top + lineHeight);
    }
    if (width) *width = widest;
    if (height) *height = lowest;
}

int32_t TextObject::colourOf(int row) const {
    if (row >= 0 && static_cast<size_t>(row) < colourTable.size()) return colourTable[row];
    return 0;
}

void TextObject::recordLineMetrics(int lineHeight) {
    if (lineIndex < 0) return;
    const size_t line = static_cast<size_t>(lineIndex);
    for (std::vector<int32_t>* metric : {&lineWidths, &lineTops, &lineHeights, &lineDrawWidths}) {
        if (metric->size() <= line) metric->resize(line + 1, 0);
    }
    const int scale = unitScale != 0 ? unitScale : 1;
    const int width = penX * 2 / scale;
    // The width only grows, so moving the pen back does not narrow the line; top and height below
    // take the latest values. With unitScale 4, a pen at 50 is 25 logical pixels.
    if (lineWidths[line] < width) {
        lineWidths[line] = width;
        lineDrawWidths[line] = penX;
        maxLineWidth = std::max(maxLineWidth, width);
        maxLineDrawWidth = std::max(maxLineDrawWidth, penX);
    }
    lineTops[line] = penY * 2 / scale;
    lineHeights[line] = lineHeight;
}

bool TextObject::fullyShown() const {
    // Reveal units plus the hidden bytes give a byte position, which can be compared with the
    // length.
    return static_cast<int64_t>(revealProgress) + hiddenBytes >= static_cast<int64_t>(layoutText.size());
}

void TextObject::advanceTyping() {
    previousRevealProgress = revealProgress;
    if (!waitingForKey && waitCounter < 1) {
        revealProgress = std::min(revealProgress + g_frameStep * typingSpeed / 30.0, 50000000.0);
    }
    // Counted down after the test above, so the frame that ends the wait still reveals nothing.
    if (waitCounter >= 1) waitCounter -= g_frameStep;
}

int clampFontSize(int size) {
    const int version = gameDataVersion();
    const int scale = g_screenScale;
    const bool olderFamily = g_sceneControl.osVersion.platformId < 2;
    if (scale < 2) {
        size = std::max(size, version < 220 ? 7 : 4);
        if (olderFamily) size = olderFamilySize(size, false);
        return std::min(size, 128);
    }
    if (version < 220) size = std::min(size, 80);
    size = std::max(size, 2);
    if (olderFamily) size = olderFamilySize(size, true);
    // The limit shrinks with the screen scale to keep the scaled size within 128: at scale 2 it is
    // 64.
    return std::min(size, 128 / scale);
}

int currentFontThickness() {
    return g_gameSystemState.sysValue125;
}
