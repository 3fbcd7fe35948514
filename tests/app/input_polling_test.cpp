#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "platform/events.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/key_scan_codes.h"
#include "platform/window.h"
#include "state/game_system_state.h"
#include "support/screen_globals.h"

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
    SavedScreenGlobals screenGlobals;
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

    using platform::PadButton;
    struct Case {
        PadButton first;                 // the straight direction held before
        PadButton diagonalA, diagonalB;  // then held instead: the diagonal
        int diagonal;
        int expectedDirection;
    };
    // A diagonal reached from one of its straight directions turns to the other axis; any other way
    // it resolves to its vertical neighbour.
    const Case cases[] = {
        {PadButton::DpadUp, PadButton::DpadUp, PadButton::DpadRight, 4500, 9000},
        {PadButton::DpadRight, PadButton::DpadUp, PadButton::DpadRight, 4500, 0},
        {PadButton::DpadDown, PadButton::DpadUp, PadButton::DpadRight, 4500, 0},
        {PadButton::DpadDown, PadButton::DpadDown, PadButton::DpadRight, 13500, 9000},
        {PadButton::DpadRight, PadButton::DpadDown, PadButton::DpadRight, 13500, 18000},
        {PadButton::DpadDown, PadButton::DpadDown, PadButton::DpadLeft, 22500, 27000},
        {PadButton::DpadLeft, PadButton::DpadDown, PadButton::DpadLeft, 22500, 18000},
        {PadButton::DpadUp, PadButton::DpadDown, PadButton::DpadLeft, 22500, 18000},
        {PadButton::DpadUp, PadButton::DpadUp, PadButton::DpadLeft, 31500, 27000},
        {PadButton::DpadLeft, PadButton::DpadUp, PadButton::DpadLeft, 31500, 0},
    };
    const int straight[] = {0, 18000, 27000, 9000};  // up, down, left, right
    for (const Case& c : cases) {
        const int firstHat = straight[static_cast<int>(c.first) - static_cast<int>(PadButton::DpadUp)];
        platform::injectPadButton(pad, c.first, true);
        poll();
        EXPECT_EQ(s.povDirection, firstHat);
        platform::injectPadButton(pad, c.first, false);
        platform::injectPadButton(pad, c.diagonalA, true);
        platform::injectPadButton(pad, c.diagonalB, true);
        poll();
        EXPECT_EQ(s.povRaw, c.diagonal);
        EXPECT_EQ(s.povDirection, c.expectedDirection) << c.diagonal << " from " << firstHat;
        EXPECT_EQ(s.povLastCardinal, firstHat);
        // The directions of the hat's range: a diagonal counts for both of its neighbours.
        const bool held[4] = {s.up, s.down, s.left, s.right};
        EXPECT_EQ(std::count(held, held + 4, true), 2) << c.diagonal;
        platform::injectPadButton(pad, c.diagonalA, false);
        platform::injectPadButton(pad, c.diagonalB, false);
        poll();
        EXPECT_EQ(s.povDirection, c.expectedDirection);  // kept while centred
    }
}

TEST_F(InputPolling, StickHatAndTriggersFollowTheirSwitchesAndThresholds) {
    using platform::PadAxis;
    const int pad = platform::injectPad();
    ASSERT_GE(pad, 0);
    poll();  // the first poll sets the pad's dead zone; the cases below need exact stick values
    ASSERT_EQ(platform::setPadDeadZone(pad, 0.0), 0);

    struct StickCase {
        int raw;  // raw Y axis; -1638 reads -50, -1606 reads -49
        bool stickSwitch, upEnabled;
        int stickY;
        bool up, down;
    };
    const StickCase stickCases[] = {
        {-1638, true, true, -50, true, false},   {-1606, true, true, -49, false, false},
        {1638, true, true, 50, false, true},     {1606, true, true, 49, false, false},
        {-1638, false, true, -50, false, false},  // stick directions switched off
        {-1638, true, false, -50, false, false},  // up disabled
    };
    for (const StickCase& c : stickCases) {
        g_gameSystemState.inputSwitches[1] = c.stickSwitch ? 1 : 0;
        s.buttonEnabled[InputUp] = c.upEnabled;
        platform::injectPadAxis(pad, PadAxis::LeftY, c.raw);
        poll();
        EXPECT_EQ(s.stickY, c.stickY) << c.raw;
        EXPECT_EQ(s.up, c.up) << c.raw << " switch " << c.stickSwitch << " enabled " << c.upEnabled;
        EXPECT_EQ(s.down, c.down) << c.raw;
    }
    platform::injectPadAxis(pad, PadAxis::LeftY, 0);
    g_gameSystemState.inputSwitches[1] = 1;

    // The hat does not look at the enable switches, only at its own switch.
    ASSERT_TRUE(s.povTrusted);
    platform::injectPadButton(pad, platform::PadButton::DpadUp, true);
    poll();
    EXPECT_TRUE(s.up);
    g_gameSystemState.inputSwitches[0] = 0;
    poll();
    EXPECT_FALSE(s.up);
    platform::injectPadButton(pad, platform::PadButton::DpadUp, false);
    g_gameSystemState.inputSwitches[0] = 1;
    s.buttonEnabled[InputUp] = true;

    // Triggers of 10 or more add buttons 11 and 12; button 11 is the fourth basic button.
    struct TriggerCase {
        PadAxis axis;
        int raw;  // 1285 reads 10, 1284 reads 9
        uint32_t bits;
        bool fourth;
    };
    const TriggerCase triggerCases[] = {
        {PadAxis::LeftTrigger, 1284, 0, false},
        {PadAxis::LeftTrigger, 1285, 0x4000, true},
        {PadAxis::RightTrigger, 32767, 0x8000, false},
    };
    for (const TriggerCase& c : triggerCases) {
        platform::injectPadAxis(pad, c.axis, c.raw);
        poll();
        EXPECT_EQ(s.padButtons & 0xC000u, c.bits) << c.raw;
        EXPECT_EQ(s.buttons[ButtonFourth], c.fourth) << c.raw;
        EXPECT_EQ(s.buttonsPressed[ButtonFourth], c.fourth) << c.raw;
        EXPECT_EQ((g_replayRecorder.runByte & ReplayFourth) != 0, c.fourth) << c.raw;
        platform::injectPadAxis(pad, c.axis, 0);
        poll();
    }

    // A pad that is not read: sticks 0, no triggers, no hat, no buttons.
    platform::injectPadAxis(pad, PadAxis::LeftX, -32767);
    platform::injectPadAxis(pad, PadAxis::LeftTrigger, 32767);
    platform::injectPadButton(pad, platform::PadButton::DpadDown, true);
    s.padEnabled = false;
    poll();
    EXPECT_EQ(s.stickX, 0);
    EXPECT_EQ(s.leftTrigger, -1);
    EXPECT_EQ(s.padButtons, 0u);
    EXPECT_EQ(s.povRaw, -1);
    EXPECT_EQ(s.povDirection, -1);
    EXPECT_FALSE(s.left || s.down || s.buttons[ButtonFourth]);
}

// A plain pad without a controller mapping, plugged in during play: its hat gives the directions,
// its buttons by number the basic buttons, its stick the stick values; it has no triggers. Unplugged,
// it gives nothing.
TEST_F(InputPolling, PlainPadPluggedPressedAndUnpluggedDuringPlay) {
    g_gameSystemState.padButtons[0] = static_cast<int32_t>(0x10u << 5);  // decide on button 6
    poll();
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 3, 32, 2);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr);
    SDL_JoystickUpdate();
    platform::processMessages();
    poll();
    EXPECT_EQ(s.padButtons, 0u);
    EXPECT_EQ(s.leftTrigger, -1);
    EXPECT_EQ(s.rightTrigger, -1);

    SDL_JoystickSetVirtualButton(stick, 5, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_LEFT);
    SDL_JoystickSetVirtualAxis(stick, 1, 32767);
    SDL_JoystickUpdate();
    platform::processMessages();
    poll();
    EXPECT_TRUE(s.buttons[ButtonDecide]);
    EXPECT_TRUE(s.buttonsPressed[ButtonDecide]);
    EXPECT_TRUE(s.left);
    EXPECT_TRUE(s.down);  // from the stick
    EXPECT_EQ(s.povRaw, 27000);
    EXPECT_EQ(s.stickY, 1000);
    EXPECT_EQ(s.leftTrigger, -1);

    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    SDL_JoystickUpdate();
    platform::processMessages();
    poll();
    EXPECT_FALSE(s.buttons[ButtonDecide]);
    EXPECT_FALSE(s.left || s.down);
    EXPECT_EQ(s.padButtons, 0u);
    EXPECT_EQ(s.stickY, 0);
}

TEST_F(InputPolling, SoleDirectionIsTheLastPressedAndHandsOverOnRelease) {
    constexpr int Up = 0xC8, Down = 0xD0, Left = 0xCB, Right = 0xCD;
    struct Step {
        std::vector<int> press, release;
        int dir4, dir4Pressed, dir8, dir8Changed;
    };
    const Step steps[] = {
        {{Left}, {}, 4, 4, 4, 4},
        {{Up}, {}, 8, 8, 7, 7},
        {{}, {Up}, 4, 0, 4, 4},           // up hands over to the first held of down, left, right
        {{Down, Right}, {}, 6, 6, 3, 3},  // both go down: the later of the four wins
        {{}, {Right}, 4, 0, 1, 1},        // right hands over to left
        {{}, {Left}, 2, 0, 2, 2},         // left hands over to right, up, down: down
        {{}, {}, 2, 0, 2, 0},
    };
    int index = 0;
    for (const Step& step : steps) {
        for (int key : step.press) platform::injectKey(key, true);
        for (int key : step.release) platform::injectKey(key, false);
        poll();
        EXPECT_EQ(s.dir4, step.dir4) << "step " << index;
        EXPECT_EQ(s.dir4Pressed, step.dir4Pressed) << "step " << index;
        EXPECT_EQ(s.dir8, step.dir8) << "step " << index;
        EXPECT_EQ(s.dir8Changed, step.dir8Changed) << "step " << index;
        ++index;
    }
    platform::injectKey(Down, false);
}

TEST_F(InputPolling, HiddenCursorShowsOverTheTitleBarAndWhileInactive) {
    g_gameSystemState.mouseCursorVisible = 0;
    platform::setCursorVisible(true);
    struct Step {
        bool active;
        int y;
        bool visible;
    };
    const Step steps[] = {
        {true, 10, false}, {true, -1, false}, {true, -2, true},
        {true, -1, true},  {true, 0, false},  {false, 10, true},
    };
    for (const Step& step : steps) {
        platform::injectWindowActive(step.active);
        platform::injectMousePosition(10, step.y);
        poll();
        EXPECT_EQ(platform::isCursorVisible(), step.visible) << "y " << step.y << " active " << step.active;
    }
    // With the cursor switched on the poll leaves it alone.
    g_gameSystemState.mouseCursorVisible = 1;
    platform::injectWindowActive(true);
    platform::setCursorVisible(false);
    platform::injectMousePosition(10, -5);
    poll();
    EXPECT_FALSE(platform::isCursorVisible());
    platform::setCursorVisible(true);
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

std::vector<std::string> g_replayReports;
void collectReplayReport(const std::string& text) {
    g_replayReports.push_back(text);
}

TEST_F(InputPolling, ReplayLiveButtonsIgnoreSimulationAndTheEndFreezesThePoll) {
    const ReplayReportSink previousSink = setReplayReportSink(collectReplayReport);
    g_replayReports.clear();
    ReplayRecorder replay;
    replay.counts = {250, 1};
    replay.values = {1, ReplayDecide};
    g_replayRecorder = replay;
    g_replayPlaying = true;

    // Live buttons come from the keys alone: forced and disabled buttons do not matter.
    s.buttonEnabled[InputCancel] = false;
    s.forcedButtons[InputSub] = true;
    platform::injectKey(platform::ScanEscape, true);
    platform::injectKey(platform::ScanLeftControl, true);
    poll();
    EXPECT_TRUE(s.buttons[ButtonDecide]);
    EXPECT_FALSE(s.liveButtons[ButtonDecide]);
    EXPECT_TRUE(s.liveButtons[ButtonCancel]);
    EXPECT_TRUE(s.livePressed[ButtonCancel]);
    EXPECT_FALSE(s.buttons[ButtonCancel]);
    EXPECT_FALSE(s.liveButtons[ButtonSub]);
    EXPECT_FALSE(s.buttons[ButtonSub]);
    EXPECT_FALSE(s.ctrlHeld);
    EXPECT_FALSE(s.escHeld);
    EXPECT_EQ(g_replayRecorder.counts.size(), 2u);  // nothing is recorded while a replay plays
    EXPECT_TRUE(g_replayReports.empty());

    // The stream is spent: reported once, and the poll stops changing anything.
    poll();
    EXPECT_TRUE(g_replayStopped);
    EXPECT_FALSE(s.buttons[ButtonDecide]);
    EXPECT_EQ(g_replayReports.size(), 1u);
    platform::injectKey(platform::ScanEscape, false);
    s.forcedKeys[platform::ScanA] = 1;
    poll();
    EXPECT_TRUE(s.liveButtons[ButtonCancel]);
    EXPECT_EQ(s.keys[platform::ScanEscape], 1);
    EXPECT_EQ(s.forcedKeys[platform::ScanA], 1);
    EXPECT_EQ(g_replayReports.size(), 1u);

    platform::injectKey(platform::ScanLeftControl, false);
    g_replayPlaying = g_replayStopped = false;
    setReplayReportSink(previousSink);
}

}  // namespace
