// The choice window on its own: opening, cursor moves and results, the frame's fade, the older layout
// and choices the window cannot show as given.
#include "text/choice_window.h"

#include "runner/event_runner.h"
#include "sound/sound_manager.h"
#include "text/window_fixture.h"
#include "text/window_sound_links.h"

namespace {

std::vector<int>& playedSounds() {
    static std::vector<int> played;
    return played;
}

class ChoiceWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        playedSounds().clear();
        g_windowSoundPlayer = [](int effect) { playedSounds().push_back(effect); };
        setSystemValue(17, 10);
        setSystemValue(18, 11);
        setSystemValue(19, 12);
        runner.setBranchAt(0, -1);
    }
    void TearDown() override {
        g_windowSoundPlayer = playSystemSE;
        WindowTest::TearDown();
    }
    // Gives the window a choice as the choice command does, the result going to indent 0 of runner.
    void give(const std::string& lines, int count, int cancelIndex = -1, int flags = 0) {
        runner.waitingForMessage = true;
        g_sceneControl.pendingChoiceText = lines;
        g_sceneControl.choiceCount = count;
        g_sceneControl.choiceCancelIndex = cancelIndex;
        g_sceneControl.choiceFlags = flags;
        g_sceneControl.choiceResultTarget = 0;
        g_sceneControl.choiceWaitRunner = &runner;
    }
    // Runs updates until the given choice opens (an earlier choice closed during its opening delay
    // leaves the rest of that delay to run first).
    void openChoice() {
        for (int i = 0; i < 8 && !window.isOpen; ++i) frame();
        ASSERT_TRUE(window.isOpen);
    }
    // Opens the choice and runs it until it reads input.
    void openAndShow() {
        openChoice();
        frames(4);
    }
    void frame() {
        window.update();
        clearScreen();
        window.draw();
        g_inputState = InputState{};
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    int result() const { return runner.branchAt(0); }

    EventRunner runner;
    ChoiceWindow window;
};

TEST_F(ChoiceWindowTest, InitialLineComesFromSystemValue7WhichIsReset) {
    for (auto [initial, cursor] : {std::pair{5, 2}, std::pair{-2, 0}, std::pair{1, 1}}) {
        SCOPED_TRACE(initial);
        setSystemValue(7, initial);
        give("One\nTwo\nThree\n", 3);
        openChoice();
        EXPECT_EQ(window.cursorIndex, cursor);
        EXPECT_EQ(systemValue(7), 0);
        window.clearPending();
        EXPECT_EQ(result(), cursor + 2);
        EXPECT_FALSE(runner.waitingForMessage);
    }
}

// The keys wrap at both ends and never stop on a line of no height; each move plays the move sound.
TEST_F(ChoiceWindowTest, CursorKeysWrapAndSkipEmptyLines) {
    give("One\n\nThree\n", 3);
    openAndShow();
    ASSERT_EQ(window.choiceText.lineHeights.size(), 3u);
    ASSERT_EQ(window.choiceText.lineHeights[1], 0);
    struct Step {
        int direction;
        int cursor;
    };
    for (const Step& s : {Step{2, 2}, Step{2, 0}, Step{8, 2}, Step{8, 0}, Step{8, 2}}) {
        g_inputState.dir4Repeat = s.direction;
        frame();
        EXPECT_EQ(window.cursorIndex, s.cursor);
        EXPECT_EQ(g_sceneControl.sysValue20, s.cursor);
    }
    EXPECT_EQ(playedSounds(), std::vector<int>(5, 11));
    g_inputState.buttonsPressed[ButtonDecide] = true;
    frame();
    EXPECT_EQ(result(), 4);
    EXPECT_EQ(playedSounds().back(), 10);
}

struct Answer {
    const char* name;
    int cancelIndex;
    int flags;
    bool closeWhenShown;
    void (*input)(InputState&);
    int result;  // -1: still open
    std::vector<int> sounds;
};

// Cancel with and without a cancel case, the left and right keys with their flags, and the
// close-when-shown request with and without its flag.
TEST_F(ChoiceWindowTest, CancelSideKeysAndCloseWhenShownDeliverTheirCases) {
    const Answer answers[] = {
        {"cancel to case 4",
         2,
         0,
         false,
         [](InputState& s) { s.buttonsPressed[ButtonCancel] = true; },
         4,
         {12}},
        {"cancel without a case",
         -1,
         0,
         false,
         [](InputState& s) { s.buttonsPressed[ButtonCancel] = true; },
         -1,
         {}},
        {"left with flag 1", -1, 1, false, [](InputState& s) { s.leftPressed = true; }, 100, {12}},
        {"left without it", -1, 2, false, [](InputState& s) { s.leftPressed = true; }, -1, {}},
        {"right with flag 2", -1, 2, false, [](InputState& s) { s.rightPressed = true; }, 101, {12}},
        {"shown, flag 4", -1, 4, true, [](InputState&) {}, 102, {}},
        {"shown, no flag", -1, 0, true, [](InputState&) {}, 2, {}},
        {"decide and cancel together",
         1,
         0,
         false,
         [](InputState& s) { s.buttonsPressed[ButtonDecide] = s.buttonsPressed[ButtonCancel] = true; },
         2,
         {10, 12}},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        playedSounds().clear();
        runner.setBranchAt(0, -1);
        give("Yes\nNo\n", 2, a.cancelIndex, a.flags);
        g_sceneControl.choiceCloseWhenShown = a.closeWhenShown ? 1 : 0;
        openAndShow();
        a.input(g_inputState);
        window.update();
        EXPECT_EQ(window.isOpen, a.result == -1);
        EXPECT_EQ(result(), a.result);
        EXPECT_EQ(playedSounds(), a.sounds);
        window.clearPending();
    }
}

// With system value 14 at 1 the frame fades in over four updates, and the cursor is drawn only once
// the frame is opaque.
TEST_F(ChoiceWindowTest, FrameFadesInAndTheCursorWaitsForIt) {
    setWindowImage(1, 1, 24, 24, [](int, int) -> uint32_t { return 0xFF202080u; });
    setWindowImage(2, 1, 6, 6, [](int, int) -> uint32_t { return 0xFFFFFF00u; });
    window.loadImages();
    ASSERT_TRUE(window.windowImageLoaded && window.cursorImageLoaded);
    setSystemValue(14, 1);
    give("Yes\nNo\n", 2);
    frame();
    while (window.openDelay > 0) frame();
    std::vector<int> opacity;
    std::vector<bool> cursorDrawn;
    ChoiceWindow::Rect line;
    ASSERT_TRUE(window.lineRect(0, false, &line));
    for (int i = 0; i < 4; ++i) {
        frame();
        opacity.push_back(window.windowOpacity);
        // The frame is dark blue: a strong red channel is the yellow cursor.
        cursorDrawn.push_back((pixel(line.x1 + 1, line.y1 + 1) >> 16) > 0x80);
    }
    EXPECT_EQ(opacity, (std::vector<int>{64, 128, 192, 255}));
    EXPECT_EQ(cursorDrawn, (std::vector<bool>{false, false, false, true}));
}

// Games before data version 230 lay the frame out by the tile class: with 32-pixel tiles and version
// 229 it runs from windowX to windowX + contentWidth + 3, with 26 added to the content.
TEST_F(ChoiceWindowTest, OlderLayoutUsesTheTileClass) {
    g_gameSettings.settingWords[15] = 229;
    give("Yes\nNo\n", 2);
    frame();
    const ChoiceWindow::Rect frameRect = window.frameRect();
    EXPECT_EQ(frameRect.x1, window.windowX);
    EXPECT_EQ(frameRect.x2, window.windowX + window.contentWidth + 3);
    EXPECT_EQ(frameRect.y2, window.windowY + window.contentHeight + 2);
    int widest = 0;
    for (int w : window.choiceText.lineWidths) widest = std::max(widest, w);
    EXPECT_EQ(window.contentWidth, widest + 26);
    EXPECT_EQ(window.choiceText.originX, static_cast<float>(window.windowX + 32 * 4 / 10 + 2));
}

// Choices the window cannot show as given: no choices at all, lines past the text, and a cursor image
// too low for its cell count.
TEST_F(ChoiceWindowTest, ChoicesOutsideTheTextAreSafe) {
    // A count of 0 with a text: nothing to pick, the cancel case at once.
    give("Yes\n", 0, 3);
    frame();
    EXPECT_FALSE(window.isOpen);
    EXPECT_EQ(result(), 5);
    EXPECT_EQ(g_sceneControl.sysValue20, 3);

    // Three choices, one line of text: the cursor starts on a line that has a place, and the lines
    // past the text are never hit by the mouse.
    setSystemValue(7, 2);
    setSystemValue(73, 1);
    give("Only\n", 3);
    openAndShow();
    EXPECT_EQ(window.cursorIndex, 0);
    ChoiceWindow::Rect rect;
    EXPECT_FALSE(window.lineRect(2, true, &rect));
    ASSERT_TRUE(window.lineRect(0, true, &rect));
    g_inputState.mouseX = (rect.x1 + rect.x2) / 2;
    g_inputState.mouseY = rect.y2 + 40;  // where line 2 would be
    window.update();
    EXPECT_EQ(window.cursorIndex, 0);
    g_inputState = InputState{};
    g_inputState.dir4Repeat = 2;
    window.update();
    EXPECT_EQ(window.cursorIndex, 0);  // the lines past the text have no height
    window.clearPending();

    // A cursor of 6 rows cut into 3 x 4 rows: cells of no height are reported and not made.
    setWindowImage(2, 4, 6, 6, [](int, int) -> uint32_t { return 0xFFFFFF00u; });
    window.loadImages();
    EXPECT_TRUE(window.cursorImageLoaded);
    EXPECT_EQ(window.cursorCellHeight, 0);
    EXPECT_EQ(window.cursorCells.size(), 1u);
    ASSERT_EQ(reports.reports().size(), 1u);
    give("Yes\n", 1);
    openAndShow();  // draws without the cells
    EXPECT_TRUE(window.isOpen);
}

}  // namespace
