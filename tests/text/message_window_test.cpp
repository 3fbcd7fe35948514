// The message window on its own: opening delay, typing, key waits, closing and the wait cursor.
#include "text/message_window.h"

#include "base/text_escape.h"
#include "runner/event_runner.h"
#include "text/window_fixture.h"

namespace {

class MessageWindowTest : public WindowTest {
  protected:
    // Gives the window a message as the message command does, with a runner waiting for it.
    void give(const std::string& text) {
        runner.waitingForMessage = true;
        g_sceneControl.pendingMessageText = text;
        g_sceneControl.messageWaitKind = 1;
        g_sceneControl.messageWaitRunner = &runner;
    }
    // One frame of the window: update, then draw onto a cleared screen.
    void frame() {
        window.update();
        clearScreen();
        window.draw();
        g_inputState.buttonsPressed[ButtonDecide] = g_inputState.buttonsPressed[ButtonCancel] = false;
        g_inputState.mouseClicked[MouseIndexLeft] = false;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    EventRunner runner;
    MessageWindow window;
};

// The opening delay comes from the latched value from data version 315 and from system value 10
// before; nothing is typed or drawn while it runs, and the text is placed again when it ends.
TEST_F(MessageWindowTest, OpeningDelayHoldsTypingAndDrawingAndPlacesTheTextAgain) {
    struct Case {
        int version;
        int systemValue10;
        int latched;
        int delay;
    };
    for (const Case& c : {Case{315, 5, 0, 0}, Case{314, 2, 7, 2}, Case{10000, 0, 3, 3}}) {
        SCOPED_TRACE(c.version);
        g_gameSettings.settingWords[15] = static_cast<int16_t>(c.version);
        setSystemValue(10, c.systemValue10);
        g_sceneControl.messageOpenDelay = c.latched;
        setSystemValue(1, 10);
        give("Hello there");
        frame();
        ASSERT_TRUE(window.isOpen);
        EXPECT_EQ(window.openDelay, c.delay);
        EXPECT_EQ(window.messageText.originX, 10.0f);
        EXPECT_EQ(g_sceneControl.windowWaiting, 1);
        setSystemValue(1, 30);  // moved while the delay runs
        for (int i = 0; i < c.delay; ++i) {
            EXPECT_FALSE(anyInk()) << "delay update " << i;
            frame();
            EXPECT_EQ(window.messageText.revealProgress, 0.0);
        }
        EXPECT_EQ(window.messageText.originX, c.delay > 0 ? 30.0f : 10.0f);
        frame();  // the first typing update: speed 120 reveals four units a frame
        EXPECT_EQ(window.messageText.revealProgress, 4.0);
        EXPECT_TRUE(anyInk());
        window.clearPending();
        frame();
        EXPECT_FALSE(window.isPlaced);
        EXPECT_EQ(g_sceneControl.windowWaiting, 0);
    }
}

// A key wait stops the typing until decide, cancel or a counted click; the cursor is shown from
// then on. The text then waits for a key, and the runner goes on when it closes.
TEST_F(MessageWindowTest, KeyWaitHoldsTypingUntilTheInputAndTheCloseReleasesTheRunner) {
    g_gameSettings.settingWords[15] = 314;
    setSystemValue(10, 0);
    setSystemValue(73, 1);
    give("AB" + makeTextEscape(EscapeCode::KeyWait) + "CD");
    frames(4);
    ASSERT_TRUE(window.messageText.waitingForKey);
    const double held = window.messageText.revealProgress;
    frames(3);
    EXPECT_EQ(window.messageText.revealProgress, held);
    EXPECT_TRUE(window.cursorVisible);
    g_inputState.mouseClicked[MouseIndexLeft] = true;  // counts: system value 73 is 1
    frame();
    EXPECT_FALSE(window.messageText.waitingForKey);
    frames(2);
    EXPECT_TRUE(window.messageText.fullyShown());
    EXPECT_TRUE(window.cursorVisible);
    EXPECT_TRUE(window.isOpen);
    EXPECT_TRUE(runner.waitingForMessage);
    g_inputState.buttonsPressed[ButtonCancel] = true;
    frame();
    EXPECT_FALSE(window.isOpen);
    EXPECT_FALSE(runner.waitingForMessage);
    EXPECT_TRUE(g_sceneControl.pendingMessageText.empty());
    EXPECT_EQ(g_sceneControl.messageWaitKind, -1);
    EXPECT_EQ(g_sceneControl.messageWaitRunner, nullptr);
}

// The ways a message closes without a key, and the one that keeps it open.
TEST_F(MessageWindowTest, AutoCloseCloseRequestAndFollowingChoice) {
    g_gameSettings.settingWords[15] = 314;
    setSystemValue(10, 0);
    // The auto-close code: closed in the first update that finds the text fully shown.
    give("Hi" + makeTextEscape(EscapeCode::CloseWithoutKey));
    frames(2);
    EXPECT_TRUE(window.isOpen);
    frame();
    EXPECT_FALSE(window.isOpen);
    EXPECT_FALSE(runner.waitingForMessage);

    // A close request closes an open message at once, while it is still typing.
    give("A rather long message that types for a while");
    frames(2);
    g_sceneControl.messageCloseRequest = 1;
    frame();
    EXPECT_FALSE(window.isOpen);
    EXPECT_EQ(g_sceneControl.messageCloseRequest, 0);

    // With a choice after it: no cursor, no close by key or request, until the choice closed.
    give("Pick one");
    g_sceneControl.choiceFollowsMessage = 1;
    frames(5);
    EXPECT_EQ(g_sceneControl.messageFullyShown, 1);
    EXPECT_FALSE(window.cursorVisible);
    g_sceneControl.messageCloseRequest = 1;
    g_inputState.buttonsPressed[ButtonDecide] = true;
    frame();
    EXPECT_TRUE(window.isOpen);
    g_sceneControl.messageCloseAfterChoice = 1;
    frame();
    EXPECT_FALSE(window.isOpen);
    EXPECT_EQ(g_sceneControl.choiceFollowsMessage, 0);
    EXPECT_EQ(g_sceneControl.messageCloseAfterChoice, 0);
}

// A speed of 0 or below would never finish the message: it is whole in its first frame and decide
// closes it. A speed code in the text still sets the speed of the text after it.
TEST_F(MessageWindowTest, SpeedOfZeroOrBelowShowsTheMessageAtOnce) {
    g_gameSettings.settingWords[15] = 314;
    setSystemValue(10, 0);
    for (int speed : {120, 0, -5}) {
        SCOPED_TRACE(speed);
        setSystemValue(9, speed);
        give("Twenty characters...");
        frames(2);  // opens, then types its first frame
        EXPECT_EQ(window.messageText.fullyShown(), speed <= 0);
        if (speed > 0) frames(10);
        ASSERT_TRUE(window.messageText.fullyShown());
        g_inputState.buttonsPressed[ButtonDecide] = true;
        frame();
        EXPECT_FALSE(window.isOpen);
        EXPECT_FALSE(runner.waitingForMessage);
    }
    for (int speed : {0, -5}) {
        SCOPED_TRACE(speed);
        setSystemValue(9, speed);
        give("AB" + makeTextEscape(EscapeCode::TypingSpeed, 30) + "CDEFGHIJKLMNOPQRSTUVWXYZ");
        frames(2);
        EXPECT_EQ(window.messageText.typingSpeed, 30.0);
        EXPECT_FALSE(window.messageText.fullyShown());
        const double progress = window.messageText.revealProgress;
        frame();
        EXPECT_EQ(window.messageText.revealProgress, progress + 1.0);  // 30 a second: one a frame
        frames(30);
        EXPECT_TRUE(window.messageText.fullyShown());
        window.clearPending();
    }
}

// Reloading the cursor image while a message is shown starts that message again.
TEST_F(MessageWindowTest, ReloadingTheImageRestartsTheShownMessage) {
    g_gameSettings.settingWords[15] = 314;
    setSystemValue(10, 0);
    give("Some words to type");
    frames(3);
    ASSERT_GT(window.messageText.revealProgress, 0.0);
    window.loadImage();
    EXPECT_FALSE(window.isOpen);
    frame();
    EXPECT_TRUE(window.isOpen);
    EXPECT_EQ(window.messageText.revealProgress, 0.0);
}

uint32_t threeCells(int, int y) {
    static const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    return colours[y / 32];
}

// A 32 x 96 cursor of three cells shows cells 0, 1, 2 for five frames each, 32 x 32 at its place;
// with more cells than the image has rows, nothing is drawn (and nothing divides by zero).
TEST_F(MessageWindowTest, CursorCellsAnimateFiveFramesEach) {
    setWindowImage(0, 3, 32, 96, threeCells);
    window.loadImage();
    ASSERT_TRUE(window.cursorImageLoaded);
    g_gameSettings.settingWords[15] = 314;
    setSystemValue(10, 0);
    setSystemValue(2, 100);
    setSystemValue(5, 200);
    setSystemValue(6, 40);
    give("x");
    frames(3);
    ASSERT_TRUE(window.cursorVisible);
    // Left 200 - 16, top 100 + 40.
    std::vector<uint32_t> seen;
    while (window.cursorFrameCounter != 0) frame();
    for (int i = 0; i < 15; ++i) {
        frame();
        seen.push_back(pixel(184 + 16, 140 + 16));
        EXPECT_EQ(pixel(184 + 16, 140 + 32), 0u);
        EXPECT_EQ(pixel(184 + 31, 140 + 31), seen.back());
    }
    const std::vector<uint32_t> expected = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00,
                                            0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x0000FF,
                                            0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0xFF0000};
    EXPECT_EQ(seen, expected);

    setWindowImage(0, 200, 32, 96, threeCells);
    window.loadImage();
    give("x");
    frames(3);
    ASSERT_TRUE(window.cursorVisible);
    EXPECT_EQ(pixel(184 + 16, 140 + 16), 0u);
}

}  // namespace
