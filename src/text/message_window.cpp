#include "text/message_window.h"

#include <algorithm>

#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/image_cache.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_state_links.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "state/system_values.h"
#include "text/window_runner_links.h"

MessageWindow* g_messageWindow = nullptr;

namespace {

// System DB type 10 holds the window images: data 0 the message cursor.
constexpr int WindowImageType = 10;
// Frames each cursor cell is shown.
constexpr int FramesPerCell = 5;
// A typing speed that reveals any text in its first frame.
constexpr double kInstantTypingSpeed = 1000000.0;

// Decide or cancel pressed in this frame, or a left click when system value 73 lets the mouse decide.
bool playerConfirmed() {
    const InputState& input = g_inputState;
    return input.buttonsPressed[ButtonDecide] || input.buttonsPressed[ButtonCancel] ||
           (windowSystemValue(73) == 1 && input.mouseClicked[MouseIndexLeft]);
}

}  // namespace

int windowSystemValue(int n) {
    return getSystemValue(SystemValueStore{&g_gameSystemState, true}, n);
}

MessageWindow::~MessageWindow() {
    if (cursorImage != -1) platform::deleteImage(cursorImage);
    if (g_messageWindow == this) g_messageWindow = nullptr;
}

void MessageWindow::loadImage() {
    if (cursorImage != -1) platform::deleteImage(cursorImage);
    cursorImage = -1;
    isOpen = cursorVisible = isPlaced = false;
    openDelay = 0;
    cursorFrameCounter = 0;
    const std::string file = getDbString(g_systemDatabase, WindowImageType, 0, 0);
    cursorCellCount = std::max(1, getDbNumber(g_systemDatabase, WindowImageType, 0, 1));
    cursorImage = loadDividedGraphic(1, 1, nullptr, false, file);
    cursorImageLoaded = cursorImage != -1;
    cursorImageWidth = cursorImageHeight = 0;
    if (cursorImageLoaded) platform::imageSize(cursorImage, &cursorImageWidth, &cursorImageHeight);
    messageText.coloursDirty = true;
}

void MessageWindow::clearPending() {
    SceneControl& scene = g_sceneControl;
    cursorVisible = false;
    messageText.text.clear();
    isOpen = false;
    // The runner is held through the scene control, which forgets a runner that goes away or starts
    // another run and follows one that moves: a runner that is not there any more is not written.
    if (scene.messageWaitKind == 1 && scene.messageWaitRunner != nullptr)
        releaseRunnerWaitingForWindow(*scene.messageWaitRunner);
    scene.messageCloseRequest = 0;
    scene.pendingMessageText.clear();
    scene.messageWaitKind = -1;
    scene.messageWaitRunner = nullptr;
    scene.windowWaiting = 0;
    scene.choiceFollowsMessage = 0;
    scene.messageCloseAfterChoice = 0;
}

void MessageWindow::placeText() {
    // The default position is in screen pixels, the system values in game pixels.
    const int x = windowSystemValue(1);
    const int y = windowSystemValue(2);
    messageText.originX = static_cast<float>(x == -1 ? g_screenWidth / 40 : int64_t(x) * g_screenScale);
    messageText.originY = static_cast<float>(y == -1 ? static_cast<int>(g_screenHeight * 9.5 / 15.0)
                                                     : int64_t(y) * g_screenScale);
    isPlaced = true;
}

void MessageWindow::update() {
    SceneControl& scene = g_sceneControl;
    scene.messageFullyShown = 0;
    scene.sysValue12 = isOpen ? 1 : 0;
    cursorFrameCounter =
        static_cast<int32_t>((int64_t(cursorFrameCounter) + 1) % (int64_t(cursorCellCount) * FramesPerCell));

    if (openDelay > 0) {
        if (--openDelay == 0) placeText();
        return;
    }
    messageText.advanceTyping();

    if (isOpen) {
        if (scene.choiceFollowsMessage == 0 && scene.messageCloseRequest != 0) {
            clearPending();
            return;
        }
        if (messageText.waitingForKey) {
            cursorVisible = true;
            if (playerConfirmed()) messageText.waitingForKey = false;
            return;
        }
        if (!messageText.fullyShown()) return;
        scene.messageFullyShown = 1;
        cursorVisible = true;
        if (scene.choiceFollowsMessage == 0) {
            if (playerConfirmed()) {
                clearPending();
            } else if (messageText.autoClose) {
                clearPending();
            }
        } else {
            cursorVisible = false;
            if (scene.messageCloseAfterChoice != 0) clearPending();
        }
        return;
    }

    if (!scene.pendingMessageText.empty()) {
        isOpen = true;
        // A speed of 0 or below would never finish the message and hold its runner for good: such a
        // message is shown at once, as a speed code of 0 shows a text.
        const float speed = static_cast<float>(windowSystemValue(9));
        messageText.typingSpeed = speed > 0.0f ? static_cast<double>(speed) : kInstantTypingSpeed;
        scene.windowWaiting = 1;
        messageText.previousText.clear();
        messageText.text = scene.pendingMessageText;
        openDelay = gameDataVersion() >= 315 ? scene.messageOpenDelay : windowSystemValue(10);
        messageText.render(1.0, 1.0, false, 0.0);
        placeText();
    } else if (isPlaced) {
        isPlaced = false;
        scene.windowWaiting = 0;
    }
}

void MessageWindow::drawCursor() {
    // A cell count larger than the image leaves cells of no height: nothing to draw (and nothing to
    // divide by).
    const int cellHeight = cursorImageHeight / std::max(1, cursorCellCount);
    if (cellHeight <= 0 || cursorImageWidth <= 0) return;
    if (g_softModeFlag != 0)
        platform::setBlendMode(platform::BlendAlpha, 254);
    else
        platform::setBlendMode(platform::BlendNone, 255);
    const int cell = cursorFrameCounter / FramesPerCell;
    const int64_t sourceY = int64_t(cell) * cellHeight;
    const int centreX = windowSystemValue(5);
    const int textY = windowSystemValue(2);
    const int left = centreX - cursorImageWidth / 2;
    int top;
    if (textY == -1) {
        top = static_cast<int>(g_screenHeight * 14.2 / 15.0);
    } else {
        top = static_cast<int>(std::min<int64_t>(static_cast<int>(g_screenHeight * 14.5 / 15.0),
                                                 int64_t(textY) + windowSystemValue(6)));
        top = std::max(top, 0);
    }
    const int scale = g_screenScale;
    if (scale < 2) {
        platform::drawImageRect(left, top, 0, static_cast<int>(sourceY), cursorImageWidth, cellHeight,
                                cursorImage, true);
        return;
    }
    const int sub =
        platform::makeSubImage(cursorImage, 0, static_cast<int>(sourceY), cursorImageWidth, cellHeight);
    if (sub == -1) return;
    const int x1 = left * scale;
    const int x2 = (centreX + cursorImageWidth - cursorImageWidth / 2) * scale;
    if (textY == -1) {
        // The default position is already in screen pixels at its top.
        platform::drawImageStretched(x1, top, x2, (cellHeight + static_cast<int>(14.2 * g_tileSize)) * scale,
                                     sub, true);
    } else {
        platform::drawImageStretched(x1, top * scale, x2,
                                     top * scale + (cursorImageHeight * scale) / cursorCellCount, sub, true);
    }
    platform::deleteImage(sub);
}

void MessageWindow::draw() {
    if (cursorImageLoaded && cursorVisible && cursorImage != -1) drawCursor();
    if (openDelay <= 0) {
        platform::setBlendMode(platform::BlendNone, 255);
        messageText.render(1.0, 1.0, true, 0.0);
    }
}
