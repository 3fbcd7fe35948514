#include <gtest/gtest.h>

#include <cstdlib>

#include "app/input_state.h"
#include "app/main_globals.h"
#include "app/replay_recorder.h"
#include "picture/game_system_state.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/key_scan_codes.h"
#include "platform/window.h"

namespace {

class InputPolling : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(platform::startUp(), 0);
        platform::injectWindowActive(true);
        resetInputState(s);
        resetInputPollMemory();
        g_replayRecorder = ReplayRecorder();
        g_replayPlaying = g_replayStopped = false;
        g_gameSystemState = GameSystemState();
    }
    void TearDown() override {
        platform::removeInjectedPads();
        platform::shutDown();
        g_replayRecorder = ReplayRecorder();
    }
    void poll(int frames = 1) {
        for (int i = 0; i < frames; ++i) updateInput(s);
    }
    InputState s{};
};

TEST_F(InputPolling, HatCountsOnlyAfterItWasSeenCentredAndTurnsDiagonals) {
    const int pad = platform::injectPad();
    ASSERT_GE(pad, 0);
    platform::injectPadButton(pad, platform::PadButton::DpadUp, true);
    poll();
    EXPECT_EQ(s.povRaw, 0);
    EXPECT_FALSE(s.up);  // never seen centred yet
    platform::injectPadButton(pad, platform::PadButton::DpadUp, false);
    poll();
    EXPECT_EQ(s.povRaw, -1);
    EXPECT_EQ(s.povDirection, 0);  // keeps its value while centred

    struct Case {
        platform::PadButton first;
        int expectedDirection;
    };
    // Up-right reached from up turns right; reached from right turns up.
    for (Case c : {Case{platform::PadButton::DpadUp, 9000}, Case{platform::PadButton::DpadRight, 0}}) {
        platform::injectPadButton(pad, c.first, true);
        poll();
        EXPECT_TRUE(c.first == platform::PadButton::DpadUp ? s.up : s.right);
        platform::injectPadButton(pad, platform::PadButton::DpadUp, true);
        platform::injectPadButton(pad, platform::PadButton::DpadRight, true);
        poll();
        EXPECT_EQ(s.povRaw, 4500);
        EXPECT_EQ(s.povDirection, c.expectedDirection);
        EXPECT_TRUE(s.up && s.right);
        platform::injectPadButton(pad, platform::PadButton::DpadUp, false);
        platform::injectPadButton(pad, platform::PadButton::DpadRight, false);
        poll();
    }
}

TEST_F(InputPolling, LaterPressedDirectionHoldsTheAxis) {
    platform::injectKey(platform::ScanUp, true);
    poll();
    EXPECT_EQ(s.vertical, 8);
    EXPECT_EQ(s.dir4, 8);
    EXPECT_EQ(s.verticalPressed, 8);
    platform::injectKey(0xD0, true);  // down arrow
    poll();
    EXPECT_EQ(s.vertical, 2);
    EXPECT_EQ(s.dir4, 2);
    EXPECT_EQ(s.dir4Pressed, 2);
    platform::injectKey(0xD0, false);
    poll();
    EXPECT_EQ(s.vertical, 8);  // the axis goes back to the held one
    EXPECT_EQ(s.dir4, 8);
    EXPECT_EQ(s.dir4Pressed, 0);
    platform::injectKey(platform::ScanUp, false);
    poll();
    EXPECT_EQ(s.vertical, 0);
    // Both go down in one frame: down wins the axis; right wins left; dir8 combines them.
    for (int key : {0xC8, 0xD0, 0xCB, 0xCD}) platform::injectKey(key, true);
    poll();
    EXPECT_EQ(s.vertical, 2);
    EXPECT_EQ(s.horizontal, 6);
    EXPECT_EQ(s.dir8, 3);
    EXPECT_EQ(s.dir4, 6);  // the last of up, down, left, right
    for (int key : {0xC8, 0xD0, 0xCB, 0xCD}) platform::injectKey(key, false);
}

TEST_F(InputPolling, KeyRepeatFollowsDelayAndInterval) {
    struct Case {
        int count, delay, interval;
        bool repeats;
    };
    for (Case c : {Case{16, 16, 5, true}, Case{15, 16, 5, false}, Case{21, 16, 5, true},
                   Case{20, 16, 5, false}, Case{1, 0, 0, true}, Case{2, 1, 1, true}, Case{0, 1, 1, false}}) {
        EXPECT_EQ(isRepeatFrame(c.count, c.delay, c.interval), c.repeats) << c.count << " " << c.delay;
    }
    platform::injectKey(platform::ScanZ, true);  // the default decide key
    std::vector<int> repeatFrames;
    for (int frame = 1; frame <= 30; ++frame) {
        poll();
        if (s.decideRepeat) repeatFrames.push_back(frame);
        EXPECT_EQ(s.buttonsPressed[ButtonDecide], frame == 1);
    }
    EXPECT_EQ(repeatFrames, (std::vector<int>{16, 21, 26}));
    platform::injectKey(platform::ScanZ, false);
    // A 30 fps game halves both counts.
    g_frameStep = 2;
    platform::injectKey(platform::ScanDown, true);
    repeatFrames.clear();
    for (int frame = 0; frame <= 16; ++frame) {
        poll();
        if (frame > 0 && s.dir4Repeat) repeatFrames.push_back(frame);
    }
    g_frameStep = 1;
    platform::injectKey(platform::ScanDown, false);
    EXPECT_EQ(repeatFrames, (std::vector<int>{8, 10, 12, 14, 16}));
}

TEST_F(InputPolling, SimulatedInputCountsOncePastEnableSwitchesAndFocus) {
    s.keyEnabled[platform::ScanA] = 0;
    s.buttonEnabled[InputDecide] = false;
    platform::injectWindowActive(false);
    s.forcedKeys[platform::ScanA] = 1;
    s.forcedButtons[InputDecide] = true;
    s.forcedButtons[InputLeft] = true;
    s.forcedMouseX = 30;
    s.forcedMouse[ForcedMouseMiddle] = true;
    poll();
    EXPECT_EQ(s.keys[platform::ScanA], 1);
    EXPECT_TRUE(s.buttons[ButtonDecide]);
    EXPECT_TRUE(s.left);
    EXPECT_EQ(s.mouseX, 30);
    EXPECT_TRUE(s.mouseDown[MouseIndexMiddle]);
    EXPECT_EQ(s.forcedMouseX, ForcedNone);
    poll();
    EXPECT_EQ(s.keys[platform::ScanA], 0);
    EXPECT_FALSE(s.buttons[ButtonDecide]);
    EXPECT_FALSE(s.left);
    // A disabled key does not count even while held and active.
    platform::injectWindowActive(true);
    platform::injectKey(platform::ScanA, true);
    poll();
    EXPECT_EQ(s.keys[platform::ScanA], 0);
    EXPECT_EQ(s.keysAnyFocus[platform::ScanA], 1);
    platform::injectKey(platform::ScanA, false);
    // F-keys count only while the window is active, simulated ones too: F12 held when the focus comes
    // back is a new press.
    platform::injectWindowActive(false);
    s.forcedKeys[platform::ScanF12] = 1;
    poll();
    EXPECT_FALSE(s.fKeyHeld[12]);
    platform::injectWindowActive(true);
    platform::injectKey(platform::ScanF12, true);
    poll();
    EXPECT_TRUE(s.fKeyHeld[12]);
    EXPECT_TRUE(s.fKeyPressed[12]);
    platform::injectKey(platform::ScanF12, false);
}

TEST_F(InputPolling, MouseDragKeepsButtonOutsideAndWheelWaitsForFocus) {
    g_screenWidth = 640;
    g_screenHeight = 480;
    platform::injectMousePosition(700, 100);
    platform::injectMouseButton(platform::MouseLeft, true);
    poll();
    EXPECT_FALSE(s.mouseDown[MouseIndexLeft]);  // pressed outside the screen
    platform::injectMouseButton(platform::MouseLeft, false);
    platform::injectMousePosition(100, 100);
    poll();
    platform::injectMouseButton(platform::MouseLeft, true);
    poll();
    EXPECT_TRUE(s.mouseClicked[MouseIndexLeft]);
    platform::injectMousePosition(900, 100);
    poll();
    EXPECT_TRUE(s.mouseDown[MouseIndexLeft]);  // a drag that leaves keeps the button
    EXPECT_FALSE(s.mouseClicked[MouseIndexLeft]);
    EXPECT_EQ(s.mouseX, 640);
    EXPECT_EQ(s.rawMouseX, 900);
    platform::injectMouseButton(platform::MouseLeft, false);

    // A double-size game sees the pointer halved once; while the pointer is not read (inactive
    // window) it stays where it was.
    g_screenScale = 2;
    platform::injectMousePosition(200, 100);
    poll();
    EXPECT_EQ(s.mouseX, 100);
    platform::injectWindowActive(false);
    poll(2);
    EXPECT_EQ(s.mouseX, 100);
    EXPECT_EQ(s.mouseY, 50);
    EXPECT_EQ(s.mouseDX, 0);
    g_screenScale = 1;

    platform::injectWindowActive(false);
    poll();
    platform::injectWindowActive(true);
    platform::injectMouseWheel(3);
    poll();
    EXPECT_EQ(s.wheel, 0);  // the first poll after focus came back
    platform::injectMouseWheel(2);
    poll();
    EXPECT_EQ(s.wheel, 0);  // still only one active poll before
    platform::injectMouseWheel(2);
    poll();
    EXPECT_EQ(s.wheel, 2);
}

TEST_F(InputPolling, FramesAreRecordedAndReplayReplacesTheButtons) {
    platform::injectKey(platform::ScanZ, true);
    poll(3);
    platform::injectKey(platform::ScanZ, false);
    poll();
    ASSERT_EQ(g_replayRecorder.counts.size(), 2u);
    EXPECT_EQ(g_replayRecorder.counts[1], 3);
    EXPECT_EQ(g_replayRecorder.values[1], ReplayDecide);

    ReplayRecorder replay;
    replay.counts = {250, 2};
    replay.values = {1, ReplayCancel | ReplayLeft};
    g_replayRecorder = replay;
    g_replayPlaying = true;
    platform::injectKey(platform::ScanZ, true);
    poll();
    EXPECT_TRUE(s.buttons[ButtonCancel]);
    EXPECT_FALSE(s.buttons[ButtonDecide]);
    EXPECT_TRUE(s.liveButtons[ButtonDecide]);
    EXPECT_TRUE(s.left);
    EXPECT_EQ(s.horizontal, 4);
    platform::injectKey(platform::ScanZ, false);
    g_replayPlaying = false;
}

}  // namespace
