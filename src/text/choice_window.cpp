/*
 * Runs the choice window: it takes the pending choice text from the scene control, lays it out,
 * follows keys and mouse, and hands the picked index to the waiting runner. update() is the state
 * machine: it opens a pending choice through open(), and later closes it through clearPending(),
 * which delivers the result. draw() paints the frame, the cursor and then the text from the state
 * update() left. Positions and sizes are in game pixels and are multiplied by the screen scale
 * only when drawn. Data versions before 230 use separate geometry based on the tile size.
 */
#include "text/choice_window.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/error_report.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/image_cache.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_state_links.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "state/system_values.h"
#include "text/message_window.h"
#include "text/window_runner_links.h"
#include "text/window_sound_links.h"
#include "uitext/ui_text.h"

ChoiceWindow* g_choiceWindow = nullptr;

namespace {

// System DB type 10 holds the window images: data 1 the choice frame, data 2 the choice cursor.
constexpr int WindowImageType = 10;
// Updates for which one cursor animation cell stays on screen.
constexpr int FramesPerCell = 5;
// Games before this data version lay the window out by the tile size.
constexpr int NewLayoutVersion = 230;

int clampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int screenScale() {
    // At least 1, because the layout code also divides by it.
    return std::max(1, g_screenScale);
}

// The tile class of the older layout: 3 for 48-pixel tiles, 2 for 40, 1 for 32, else 0.
int tileClass() {
    switch (g_tileSize) {
        case 48:
            return 3;
        case 40:
            return 2;
        case 32:
            return 1;
        default:
            return 0;
    }
}

// Draws a rectangle in nine parts (corners as they are, edges and centre stretched) with the nine
// cells that start at cells[first], each w x h game pixels.
void drawNineParts(const ChoiceWindow::Rect& r, const std::vector<int32_t>& cells, size_t first, int w,
                   int h) {
    // A list too short for nine cells draws nothing; this covers a cursor image that could not be
    // cut.
    if (cells.size() < first + 9) return;
    const int64_t s = screenScale();
    auto part = [&](size_t cell, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        platform::drawImageStretched(clampToInt(x1 * s), clampToInt(y1 * s), clampToInt(x2 * s),
                                     clampToInt(y2 * s), cells[first + cell], true);
    };
    const int64_t x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
    // The corners keep the cell size and the other parts fill what is left: a 100 x 60 rectangle
    // with 16 x 16 cells leaves a centre 68 wide and 28 high.
    part(0, x1, y1, x1 + w, y1 + h);
    part(2, x2 - w, y1, x2, y1 + h);
    part(1, x1 + w, y1, x2 - w, y1 + h);
    part(3, x1, y1 + h, x1 + w, y2 - h);
    part(5, x2 - w, y1 + h, x2, y2 - h);
    part(4, x1 + w, y1 + h, x2 - w, y2 - h);
    part(6, x1, y2 - h, x1 + w, y2);
    part(8, x2 - w, y2 - h, x2, y2);
    part(7, x1 + w, y2 - h, x2 - w, y2);
}

}  // namespace

ChoiceWindow::ChoiceWindow() {
    choiceText.choiceLineMode = true;
}

ChoiceWindow::~ChoiceWindow() {
    releaseImages();
    // Clears the global pointer only if it still names this window, so a window that replaced it
    // stays registered.
    if (g_choiceWindow == this) g_choiceWindow = nullptr;
}

void ChoiceWindow::releaseImages() {
    // Cells are views of their whole image: they go first.
    for (std::vector<int32_t>* list : {&cursorCells, &windowCells}) {
        for (auto it = list->rbegin(); it != list->rend(); ++it) platform::deleteImage(*it);
        list->clear();
    }
    if (cursorImage != -1) platform::deleteImage(cursorImage);
    cursorImage = -1;
}

void ChoiceWindow::loadImages() {
    releaseImages();
    const std::string windowFile = getDbString(g_systemDatabase, WindowImageType, 1, 0);
    const std::string cursorFile = getDbString(g_systemDatabase, WindowImageType, 2, 0);
    // At least 1: the count divides the image height below and sets the length of the animation
    // cycle in update().
    cursorCellCount = std::max(1, getDbNumber(g_systemDatabase, WindowImageType, 2, 1));

    const int window = loadDividedGraphic(3, 3, &windowCells, false, windowFile);
    windowImageLoaded = window != -1;
    windowCellWidth = windowCellHeight = 0;
    if (windowImageLoaded) {
        int width = 0, height = 0;
        platform::imageSize(window, &width, &height);
        windowCellWidth = width / 3;
        windowCellHeight = height / 3;
    } else {
        windowCells.clear();
    }

    // The cursor is cut here rather than by the loader: a cell count larger than the image would
    // make cells of no height, and those are not made at all.
    cursorImage = loadDividedGraphic(1, 1, nullptr, false, cursorFile);
    cursorImageLoaded = cursorImage != -1;
    cursorCellWidth = cursorCellHeight = 0;
    if (!cursorImageLoaded) return;
    int width = 0, height = 0;
    platform::imageSize(cursorImage, &width, &height);
    // Each animation cell is itself a 3 x 3 grid, so the image has three rows per cell. A 96 x 96
    // image with a count of 2 has 6 rows and parts of 32 x 16.
    const int64_t rows = 3 * int64_t(cursorCellCount);
    cursorCellWidth = width / 3;
    cursorCellHeight = static_cast<int32_t>(height / rows);
    // The whole image takes index 0, so the parts start at index 1, where draw() looks for them.
    cursorCells = {cursorImage};
    // More rows than pixels of height gives 0. The list then keeps just the whole image, and
    // drawNineParts draws no cursor from it.
    if (cursorCellHeight == 0) {
        showErrorReport(
            true, translateUiText(u"システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
            translateUiText(u"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
            translateUiText(
                u"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
        return;
    }
    appendImageCells(cursorImage, 3, static_cast<int>(rows), cursorCells);
}

// Closes the choice and delivers cursorIndex, so callers set the index first. The target and the
// runner are reset here, which makes a second call in the same update deliver nothing.
void ChoiceWindow::clearPending() {
    SceneControl& scene = g_sceneControl;
    choiceText.text.clear();
    isOpen = false;
    isShown = false;
    // The runner is held through the scene control, which forgets a runner that goes away or starts
    // another run and follows one that moves: a runner that is not there any more is not written.
    if (scene.choiceResultTarget != -1 && scene.choiceWaitRunner != nullptr) {
        // The branch is the index plus 2: the first choice gives 2, the third 4, and a cancel
        // index of -1 gives 1. It is set before the runner is released, so the runner goes on with
        // its branch known.
        setWaitingRunnerBranch(*scene.choiceWaitRunner, scene.choiceResultTarget,
                               clampToInt(int64_t(cursorIndex) + 2));
        releaseRunnerWaitingForWindow(*scene.choiceWaitRunner);
    }
    scene.pendingChoiceText.clear();
    scene.choiceResultTarget = -1;
    scene.choiceWaitRunner = nullptr;
    scene.windowWaiting = 0;
    scene.choiceCloseWhenShown = 0;
    scene.messageCloseRequest = 0;
    // The frame goes at once, without a fade.
    windowOpacity = 0;
    scene.messageCloseAfterChoice = scene.choiceFollowsMessage != 0 ? 1 : 0;
}

// A line outside the measured ones counts as height 0, which the cursor treats as a line to skip.
int ChoiceWindow::lineHeight(int line) const {
    const std::vector<int32_t>& heights = choiceText.lineHeights;
    return line >= 0 && static_cast<size_t>(line) < heights.size() ? heights[static_cast<size_t>(line)] : 0;
}

void ChoiceWindow::moveCursor(int step) {
    const int count = g_sceneControl.choiceCount;
    if (count <= 0) return;
    // The second modulo brings negative indexes back into range: with 4 choices, -1 becomes 3.
    auto wrap = [count](int64_t index) { return static_cast<int>(((index % count) + count) % count); };
    cursorIndex = wrap(int64_t(cursorIndex) + step);
    // Goes on in the same direction past lines of height 0. The limit of count steps ends the
    // search when no line has a height.
    for (int k = 0; k < count && lineHeight(cursorIndex) == 0; ++k)
        cursorIndex = wrap(int64_t(cursorIndex) + step);
}

void ChoiceWindow::open() {
    SceneControl& scene = g_sceneControl;
    const int count = scene.choiceCount;
    // System value 7 gives the starting line for one choice only: it is set back to 0 once read.
    cursorIndex = windowSystemValue(7);
    setSystemValue(SystemValueStore{&g_gameSystemState, true}, 7, 0);
    // The upper limit comes first, so a count of 0 gives -1 and then 0 rather than a negative
    // index.
    if (cursorIndex >= count) cursorIndex = count - 1;
    if (cursorIndex < 0) cursorIndex = 0;
    // Replaces the delay of 4 that update() set just before calling this.
    if (scene.choiceFollowsMessage != 0) openDelay = windowSystemValue(10);
    choiceText.previousText.clear();
    choiceText.text = scene.pendingChoiceText;

    // A choice with nothing to pick from is not shown: the runner gets the cancel case at once.
    auto refuse = [&] {
        // clearPending() takes back the open and shown flags update() has already set, and the
        // runner gets the branch for the cancel index.
        cursorIndex = scene.choiceCancelIndex;
        clearPending();
        scene.sysValue20 = cursorIndex;
    };
    // The lines must be measured before the window can be placed. Showing the text at once makes
    // the measurement cover all of it; the flag is then dropped so that the visible text types
    // normally.
    choiceText.showAtOnce = true;
    choiceText.render(1.0, 1.0, false, 0.0);
    choiceText.showAtOnce = false;
    const TextObject& t = choiceText;
    if (count <= 0 || t.lineTops.empty() || t.lineHeights.empty()) {
        refuse();
        return;
    }
    // Moves the start to the nearest line with a height, searching downwards and wrapping round.
    // If there is none, the index stays.
    for (int k = 0; k < count; ++k) {
        const int line = static_cast<int>((int64_t(cursorIndex) + k) % count);
        if (lineHeight(line) != 0) {
            cursorIndex = line;
            break;
        }
    }
    contentWidth = t.lineWidths.empty() ? 0 : *std::max_element(t.lineWidths.begin(), t.lineWidths.end());
    // The last line's top plus its height, so spacing between lines is included.
    contentHeight = clampToInt(int64_t(t.lineTops.back()) + t.lineHeights.back());
    if (gameDataVersion() < NewLayoutVersion) {
        contentWidth += 26;
        contentHeight += 26;
    }
}

void ChoiceWindow::update() {
    SceneControl& scene = g_sceneControl;
    pulseCounter = (pulseCounter + 3) % 140;
    // The alpha swings between 255 and 185: a counter of 0 gives 255, 70 gives 185, and it rises
    // again towards 140.
    cursorAlpha = std::abs(pulseCounter - 70) + 185;
    // With 2 cells the counter runs from 0 to 9: 0-4 show the first cell and 5-9 the second.
    cursorFrameCounter =
        static_cast<int32_t>((int64_t(cursorFrameCounter) + 1) % (int64_t(cursorCellCount) * FramesPerCell));
    // A choice that follows a message waits until the message is fully typed.
    if (scene.choiceFollowsMessage != scene.messageFullyShown) return;
    // Neither typing, fading nor input goes on during the delay. A delay of 4 takes four updates,
    // or two at full opacity (4, 1, -2), so it may end below 0.
    if (openDelay > 0) {
        openDelay -= windowOpacity == 255 ? 3 : 1;
        return;
    }
    choiceText.advanceTyping();
    // Fading in from 0 reaches 255 on the fourth update, the last step being cut to the limit.
    if (isShown && fadeIn)
        windowOpacity = std::min(windowOpacity + 64, 255);
    else
        windowOpacity = std::max(windowOpacity - 60, 0);

    if (isOpen) {
        if (!choiceText.fullyShown()) return;
        // Closes without input once the text is complete. Flag 4 reports the special shown index;
        // otherwise the line under the cursor is the result.
        if (scene.choiceCloseWhenShown != 0) {
            if (scene.choiceFlags & 4) cursorIndex = kChoiceShownIndex;
            clearPending();
            return;
        }
        const InputState& input = g_inputState;
        // Every check runs; only the first close delivers a result, but each plays its sound.
        if (input.dir4Repeat == 8) {
            moveCursor(-1);
            playWindowSound(windowSystemValue(18));
        }
        if (input.dir4Repeat == 2) {
            moveCursor(1);
            playWindowSound(windowSystemValue(18));
        }
        if (input.buttonsPressed[ButtonDecide]) {
            clearPending();
            playWindowSound(windowSystemValue(17));
        }
        // An index of -1 means the choice cannot be cancelled, by button or by right click.
        const int cancelIndex = scene.choiceCancelIndex;
        if (cancelIndex != -1 && input.buttonsPressed[ButtonCancel]) {
            cursorIndex = cancelIndex;
            clearPending();
            playWindowSound(windowSystemValue(19));
        }
        // Flags 1 and 2 let the left and right keys close the choice, each with an index of its
        // own so that the runner can tell them from a picked line.
        if ((scene.choiceFlags & 1) && input.leftPressed) {
            cursorIndex = kChoiceLeftIndex;
            clearPending();
            playWindowSound(windowSystemValue(19));
        }
        if ((scene.choiceFlags & 2) && input.rightPressed) {
            cursorIndex = kChoiceRightIndex;
            clearPending();
            playWindowSound(windowSystemValue(19));
        }
        if (windowSystemValue(73) == 1) {
            // The first line whose area holds the pointer takes the cursor; the edges themselves
            // do not count. Outside every line the cursor stays, and a left click picks the line
            // it is on.
            for (int i = 0; i < scene.choiceCount; ++i) {
                Rect hit;
                if (lineRect(i, true, &hit) && input.mouseX > hit.x1 && input.mouseX < hit.x2 &&
                    input.mouseY > hit.y1 && input.mouseY < hit.y2) {
                    cursorIndex = i;
                    break;
                }
            }
            if (input.mouseClicked[MouseIndexLeft]) {
                clearPending();
                playWindowSound(windowSystemValue(17));
            }
            if (cancelIndex != -1 && input.mouseClicked[MouseIndexRight]) {
                cursorIndex = cancelIndex;
                clearPending();
                playWindowSound(windowSystemValue(19));
            }
        }
        // Publishes the cursor while the choice is open, and the result in the update that closes
        // it; later idle updates set it to -1.
        scene.sysValue20 = cursorIndex;
        return;
    }

    if (!scene.pendingChoiceText.empty()) {
        // These flags and the delay are set before open(), which may overwrite them when it
        // refuses the choice or takes a delay of its own.
        isOpen = true;
        scene.windowWaiting = 1;
        isShown = true;
        openDelay = 4;
        open();
        // Mode 0 keeps the opacity at 0, so no frame is drawn while text and cursor still appear.
        // Mode 1 fades the frame in. Other values leave the fade setting as it was.
        const int frameMode = windowSystemValue(14);
        if (frameMode == 0) {
            fadeIn = false;
            windowOpacity = 0;
        } else if (frameMode == 1) {
            fadeIn = true;
        }
        const int centreX = windowSystemValue(3);
        const int top = windowSystemValue(4);
        // Needs the width open() measured. A centre of 320 and a width of 100 give a left edge of
        // 270; -1 centres on ten tiles.
        windowX = clampToInt(int64_t(centreX == -1 ? g_tileSize * 10 : centreX) - contentWidth / 2);
        windowY = top == -1 ? 170 / screenScale() - contentHeight / 2 : top;
        const int64_t s = screenScale();
        if (gameDataVersion() >= NewLayoutVersion) {
            // The text origin is in screen pixels, unlike windowX and windowY, hence the scale.
            choiceText.originX = static_cast<float>(int64_t(windowX) * s);
            choiceText.originY = static_cast<float>((int64_t(windowY) + windowSystemValue(27)) * s);
        } else {
            // Older data insets the text by four tenths of a tile plus 2: 14 pixels each way for
            // 32-pixel tiles.
            const int64_t t4 = g_tileSize * 4 / 10;
            choiceText.originX = static_cast<float>((windowX + t4 + 2) * s);
            choiceText.originY = static_cast<float>((windowY + t4 + 2) * s);
        }
        return;
    }
    if (isShown) {
        isShown = false;
        scene.windowWaiting = 0;
    }
    scene.sysValue20 = -1;
}

bool ChoiceWindow::lineRect(int line, bool forHit, Rect* rect) const {
    const TextObject& t = choiceText;
    // Returns before rect is written, so callers use it only on true.
    if (line < 0 || static_cast<size_t>(line) >= t.lineTops.size() ||
        static_cast<size_t>(line) >= t.lineHeights.size())
        return false;
    const int64_t top = t.lineTops[static_cast<size_t>(line)];
    const int64_t height = t.lineHeights[static_cast<size_t>(line)];
    const int64_t x = windowX, y = windowY, width = contentWidth;
    int64_t x1, x2, y1, y2;
    if (gameDataVersion() >= NewLayoutVersion) {
        // The cursor reaches past the text by at most 4 screen pixels a side: a margin of 10 at
        // scale 2 gives 2 game pixels.
        const int64_t p = std::min(windowSystemValue(26), 4) / screenScale();
        const int64_t q = 3 / screenScale();
        const int64_t marginY = windowSystemValue(27);
        x1 = x - p;
        x2 = x + p + width;
        y1 = y + top + marginY - q;
        y2 = y + top + height + marginY + (forHit ? 0 : q);
    } else {
        const int t0 = tileClass();
        const int64_t t4 = g_tileSize * 4 / 10, t2 = g_tileSize * 2 / 10;
        // For 32-pixel tiles this comes to x + 10 and x + width - 9. The older layout uses the
        // same rectangle for drawing and hit testing.
        x1 = x + t2 + t4 - 13 + (t0 == 0 ? 5 : 0) + (t0 < 3 ? 5 : 0);
        x2 = x + width - t4 + 21 - (t0 == 0 ? 12 : 0) - (t0 < 2 ? 10 : 0) - (t0 < 3 ? 8 : 0);
        y1 = y + top + t4 + (t0 == 0 ? 1 : 0);
        y2 = y + top + height + t4 + 3;
    }
    *rect = Rect{clampToInt(x1), clampToInt(y1), clampToInt(x2), clampToInt(y2)};
    return true;
}

ChoiceWindow::Rect ChoiceWindow::frameRect() const {
    const int64_t x = windowX, y = windowY;
    if (gameDataVersion() >= NewLayoutVersion) {
        const int64_t marginX = windowSystemValue(26), marginY = windowSystemValue(27);
        // The text starts at windowX, so the side margins lie outside it, while the top margin
        // lies below windowY. Margins of 8 and 6 round 100 x 60 content give a frame 116 wide and
        // 72 high.
        return Rect{clampToInt(x - marginX), clampToInt(y), clampToInt(x + marginX + contentWidth),
                    clampToInt(y + 2 * marginY + contentHeight)};
    }
    // Per tile class: left, right and bottom adjustments (the bottom one of versions 228 and 229
    // differs from the older one at 40-pixel tiles).
    static constexpr int Left[4] = {-1, 0, 0, 0};
    static constexpr int Right[4] = {-8, 3, 13, 16};
    static constexpr int Bottom[4] = {-10, 2, 8, 12};
    static constexpr int BottomBefore228[4] = {-10, 2, 2, 12};
    const int t0 = tileClass();
    const int bottom = gameDataVersion() >= 228 ? Bottom[t0] : BottomBefore228[t0];
    return Rect{clampToInt(x + Left[t0]), clampToInt(y), clampToInt(x + contentWidth + Right[t0]),
                clampToInt(y + contentHeight + bottom)};
}

void ChoiceWindow::draw() {
    if (!isShown) return;
    if (windowOpacity != 0 && windowImageLoaded) {
        // A fully opaque frame is drawn without blending.
        if (windowOpacity == 255)
            platform::setBlendMode(platform::BlendNone, 255);
        else
            platform::setBlendMode(platform::BlendAlpha, windowOpacity);
        drawNineParts(frameRect(), windowCells, 1, windowCellWidth, windowCellHeight);
    }
    // A frame that fades in must be complete before the cursor shows; without a fade the cursor
    // shows at once.
    if ((!fadeIn || windowOpacity == 255) && cursorIndex >= 0 && cursorImageLoaded) {
        // The 64-bit sum cannot overflow for a huge system value. Modes above 255, or ones the
        // platform refuses, fall back to alpha blending.
        const int64_t mode = int64_t(windowSystemValue(22)) + 1;
        if (mode > 255 || !platform::setBlendMode(static_cast<int>(mode), cursorAlpha))
            platform::setBlendMode(platform::BlendAlpha, cursorAlpha);
        // A counter of 7 falls in the second animation cell, whose nine parts start at index 10.
        const size_t first = 9 * static_cast<size_t>(cursorFrameCounter / FramesPerCell) + 1;
        Rect rect;
        if (lineRect(cursorIndex, false, &rect))
            drawNineParts(rect, cursorCells, first, cursorCellWidth, cursorCellHeight);
    }
    // Ends the cursor's blending so that its alpha does not carry over to the text or to later
    // drawing.
    platform::setBlendMode(platform::BlendNone, 255);
    if (openDelay <= 0) choiceText.render(1.0, 1.0, true, 0.0);
}
