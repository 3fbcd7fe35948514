// The key-input commands: reads of every input kind, immediate and waiting reads through a runner,
// simulated input merged by the next poll, and the enable switches.
#include <cstdlib>

#include "base/input_state.h"
#include "base/main_globals.h"
#include "data/scratch_folder.h"
#include "interp/key_input_reading.h"
#include "interp/runner_fixture.h"
#include "platform/input.h"
#include "platform/window.h"
#include "state/game_system_state.h"
#include "state/system_values.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t Kind(int kind, int subKind = 0) {
    return (kind << 8) | subKind;
}

class KeyInputTest : public RunnerTest {
  protected:
    void SetUp() override {
        RunnerTest::SetUp();
        resetInputState(g_inputState);
        g_gameSystemState = GameSystemState();
    }
    void TearDown() override {
        resetInputState(g_inputState);
        RunnerTest::TearDown();
    }
    static InputState& in() { return g_inputState; }
    // A runner left on a list of one command (and the end), run for one frame.
    void startOne(EventRunner& runner, int32_t code, std::initializer_list<int32_t> args) {
        EventListBuilder b;
        b.add(code, args);
        runner.beginOwnRun(closed(b), -1, -1);
        frame(runner);
    }
    static int32_t read(int32_t word, bool waiting, int32_t decideSetting = 0, int32_t cancelSetting = 0) {
        KeyInputRead r;
        r.word = word;
        r.waiting = waiting;
        r.decideRepeatSetting = decideSetting;
        r.cancelRepeatSetting = cancelSetting;
        int32_t lastKey = 0, lastPad = 0;
        return readKeyInputValue(g_inputState, r, lastKey, lastPad);
    }
};

TEST_F(KeyInputTest, SticksHatAndTriggers) {
    const struct {
        int x, y, angle, length;
    } sticks[] = {{1000, 0, 0, 1000}, {0, 1000, 900, 1000}, {-1000, 0, 1800, 1000},
                  {0, -1000, 2700, 1000}, {0, 0, 0, 0},      {300, 400, 531, 500}};
    for (const auto& c : sticks) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(stickAngle(c.x, c.y), c.angle);
        in().stickX = c.x;
        in().stickY = c.y;
        in().stickRx = c.x;
        in().stickRy = c.y;
        EXPECT_EQ(read(Kind(4, 3), false), c.angle);
        EXPECT_EQ(read(Kind(4, 4), false), c.length);
        EXPECT_EQ(read(Kind(4, 7), false), c.angle);
        EXPECT_EQ(read(Kind(4, 8), false), c.length);
    }
    const struct {
        int trigger, value;
    } triggers[] = {{255, 1000}, {128, 501}, {0, 0}, {-1, -3}};
    for (const auto& c : triggers) {
        in().leftTrigger = in().rightTrigger = c.trigger;
        EXPECT_EQ(read(Kind(4, 9), false), c.value);
        EXPECT_EQ(read(Kind(4, 10), false), c.value);
    }
    // Each axis from its own field: Y comes before X, and the right stick likewise.
    in().stickX = 11;
    in().stickY = 22;
    in().stickRx = 33;
    in().stickRy = 44;
    in().stickZ = 55;
    in().leftTrigger = 51;
    in().rightTrigger = 255;
    const int axes[] = {0, 22, 11, -1, -1, 44, 33, -1, -1, 200, 1000, 55, 0};
    for (int sub = 0; sub <= 12; ++sub) {
        if (axes[sub] >= 0) {
            EXPECT_EQ(read(Kind(4, sub), false), axes[sub]) << sub;
        }
    }

    // Hat up-right, then straight down, then centred.
    in().povRaw = 4500;
    in().povDirection = 0;
    const int upRight[] = {0, 8, 9, 8, 0, 0, 6, 8, 6, 0};
    for (int sub = 0; sub <= 9; ++sub) EXPECT_EQ(read(Kind(5, sub), false), upRight[sub]) << sub;
    in().povRaw = in().povDirection = 18000;
    const int down[] = {0, 2, 2, 0, 2, 0, 0, 2, 0, 0};
    for (int sub = 0; sub <= 9; ++sub) EXPECT_EQ(read(Kind(5, sub), false), down[sub]) << sub;
    in().povRaw = -1;
    for (int sub = 0; sub <= 9; ++sub) EXPECT_EQ(read(Kind(5, sub), false), 0) << sub;
}

TEST_F(KeyInputTest, ButtonsDirectionsAndMouse) {
    // Immediate: decide and cancel both held gives decide; sub only when its bit is set.
    in().buttons[ButtonDecide] = in().buttons[ButtonCancel] = in().buttons[ButtonSub] = true;
    EXPECT_EQ(read(0x30, false), 10);
    EXPECT_EQ(read(0x20, false), 11);
    EXPECT_EQ(read(0x40, false), 12);
    EXPECT_EQ(read(0x30, true), 0);  // waiting takes new presses only
    in().buttons[ButtonDecide] = in().buttons[ButtonCancel] = in().buttons[ButtonSub] = false;

    // Directions: held for an immediate read, the repeat values for a waiting one.
    in().dir4 = 6;
    in().dir8 = 9;
    in().right = true;
    in().up = true;
    EXPECT_EQ(read(1, false), 6);
    EXPECT_EQ(read(2, false), 9);
    EXPECT_EQ(read(6, false), 6);
    EXPECT_EQ(read(3, false), 8);
    EXPECT_EQ(read(4, false), 0);
    EXPECT_EQ(read(1, true), 0);
    EXPECT_EQ(read(6, true), 0);
    in().dir4Repeat = 6;
    EXPECT_EQ(read(1, true), 6);
    EXPECT_EQ(read(6, true), 6);  // held and a repeat frame
    in().rightPressed = true;
    in().dir4Repeat = 0;
    EXPECT_EQ(read(6, true), 6);  // a new press

    // A repeating decide button held blocks the direction repeats of the same read.
    in().rightPressed = false;
    in().dir4Repeat = 6;
    in().buttons[ButtonDecide] = true;
    EXPECT_EQ(read(0x10 | 1, true, 1), 0);
    EXPECT_EQ(read(0x10 | 6, true, 1), 0);
    EXPECT_EQ(read(0x10 | 1, true, 0), 6);  // repeat off for decide: nothing blocks
    EXPECT_EQ(read(1, true, 1), 6);         // decide not asked for
    // ... and a repeating cancel's own repeat while decide blocks.
    in().buttons[ButtonCancel] = true;
    in().cancelRepeat = 1;
    EXPECT_EQ(read(0x30, true, 1, 1), 0);
    EXPECT_EQ(read(0x20, true, 1, 1), 11);

    // The repeat fires only for a setting of exactly 1; any setting with bit 0 blocks the directions.
    in().decideRepeat = 1;
    const struct {
        int32_t word, decideSetting, cancelSetting, value;
    } settings[] = {
        {0x10 | 1, 1, 0, 10}, {0x10 | 1, 3, 0, 0}, {0x10 | 1, 2, 0, 6}, {0x10 | 1, -1, 0, 0},
        {0x20 | 1, 0, 1, 11}, {0x20 | 1, 0, 3, 0}, {0x20 | 1, 0, 2, 6}, {0x30 | 1, 3, 1, 0},
        {0x30 | 1, 2, 1, 11},
    };
    for (const auto& c : settings)
        EXPECT_EQ(read(c.word, true, c.decideSetting, c.cancelSetting), c.value)
            << c.word << " " << c.decideSetting << " " << c.cancelSetting;
    in().decideRepeat = in().cancelRepeat = 0;

    // Mouse: waiting reads clicks, immediate reads held buttons, in the order left, right, middle.
    in().mouseDown[MouseIndexRight] = in().mouseDown[MouseIndexMiddle] = true;
    in().mouseClicked[MouseIndexMiddle] = true;
    EXPECT_EQ(read(Kind(3) | 0x70, false), 21);
    EXPECT_EQ(read(Kind(3) | 0x50, false), 22);
    EXPECT_EQ(read(Kind(3) | 0x70, true), 22);
    EXPECT_EQ(read(Kind(3) | 0x10, false), 0);
    in().mouseX = 17;
    in().mouseY = 23;
    in().wheel = -2;
    EXPECT_EQ(read(Kind(3, 1), false), 17);
    EXPECT_EQ(read(Kind(3, 2), false), 23);
    EXPECT_EQ(read(Kind(3, 3), false), -2);
    EXPECT_EQ(read(Kind(7), false), 0);  // kinds 7-15 read nothing
}

TEST_F(KeyInputTest, ImmediateReadWritesAtOnceAndWaitsEndOnAValue) {
    // Immediate: the value, 0 included, in the same frame, and no wait.
    setVar(0, 55);
    EventRunner runner;
    startOne(runner, 123, {2000000, Kind(3, 1), 0});
    EXPECT_EQ(var(0), 0);
    EXPECT_TRUE(runner.isIdle());

    // Waiting for the mouse X: ends on the first frame it is not 0.
    startOne(runner, 123, {2000000, Kind(3, 1) | 0x80, 0});
    EXPECT_TRUE(runner.inputWaiting);
    frame(runner);
    EXPECT_TRUE(runner.inputWaiting);
    in().mouseX = 42;
    frame(runner);
    EXPECT_FALSE(runner.inputWaiting);
    EXPECT_EQ(var(0), 42);
    EXPECT_FALSE(runner.isIdle());  // the frame that ends the wait runs nothing after it
    frame(runner);
    EXPECT_TRUE(runner.isIdle());

    // The wait reads in the frame it begins: a value already there ends it at once.
    setVar(0, 0);
    startOne(runner, 123, {2000000, Kind(3, 1) | 0x80, 0});
    EXPECT_FALSE(runner.inputWaiting);
    EXPECT_EQ(var(0), 42);
    in().mouseX = 0;

    // A key going down in the frame the wait begins is remembered, so that frame's read skips it.
    in().keys[44] = 1;
    startOne(runner, 123, {2000001, Kind(1) | 0x80, 0});
    EXPECT_TRUE(runner.inputWaiting);
    in().prevKeys[44] = 1;  // the next poll: still held, no longer new
    frame(runner);
    EXPECT_TRUE(runner.inputWaiting);
    in().keys[44] = in().prevKeys[44] = 0;

    // A key held when the wait begins does not end it; a key going down afterwards does.
    in().keys[44] = in().prevKeys[44] = 1;
    startOne(runner, 123, {2000001, Kind(1) | 0x80, 0});
    EXPECT_TRUE(runner.inputWaiting);
    frame(runner);
    EXPECT_TRUE(runner.inputWaiting);
    in().keys[30] = 1;
    frame(runner);
    EXPECT_FALSE(runner.inputWaiting);
    EXPECT_EQ(var(1), 130);

    // One named key: bit 12 with the code in argument 3.
    setVar(5, 144);
    in().keys[44] = 1;
    startOne(runner, 123, {2000002, Kind(1) | 0x1000, 2000005});
    EXPECT_EQ(var(2), 144);
    in().keys[44] = 0;
    startOne(runner, 123, {2000002, Kind(1) | 0x1000, 2000005});
    EXPECT_EQ(var(2), 0);
    // Without bit 12, or without argument 3, any key is read.
    in().keys[30] = 1;
    startOne(runner, 123, {2000002, Kind(1), 2000005});
    EXPECT_EQ(var(2), 130);
    setVar(2, 0);
    startOne(runner, 123, {2000002, Kind(1) | 0x1000});
    EXPECT_EQ(var(2), 130);
    in().keys[30] = 0;

    // Pad: the button held at the start is remembered and does not end the wait.
    in().padButtons = 0x20;
    startOne(runner, 123, {2000003, Kind(2) | 0x80, 0});
    EXPECT_EQ(runner.lastPadCode, 302);
    EXPECT_TRUE(runner.inputWaiting);
    in().padButtons = 0x20 | 0x80;
    frame(runner);
    EXPECT_TRUE(runner.inputWaiting);  // button 2 still first and still remembered
    in().padButtons = 0x80;
    frame(runner);
    EXPECT_FALSE(runner.inputWaiting);
    EXPECT_EQ(var(3), 304);
}

TEST_F(KeyInputTest, WaitingDecideWithRepeatSettingAndPausedReads) {
    g_variableStore.setNumber(kSystemValueIdBase + 59, 1);
    ASSERT_EQ(g_variableStore.getNumber(kSystemValueIdBase + 59), 1);
    in().buttons[ButtonDecide] = true;  // held since before the wait
    EventRunner runner;
    startOne(runner, 123, {2000000, 0x10 | 0x80, 0});
    EXPECT_TRUE(runner.inputWaiting);
    in().decideRepeat = 1;
    frame(runner);
    EXPECT_EQ(var(0), 10);
    EXPECT_FALSE(runner.inputWaiting);

    // With the setting 0 only a new press ends the wait.
    g_variableStore.setNumber(kSystemValueIdBase + 59, 0);
    setVar(0, 0);
    startOne(runner, 123, {2000000, 0x10 | 0x80, 0});
    frame(runner);
    EXPECT_TRUE(runner.inputWaiting);
    // No read while text is typed or runners are stopped.
    in().buttonsPressed[ButtonDecide] = true;
    g_textInputState = 1;
    frame(runner);
    EXPECT_TRUE(runner.inputWaiting);
    g_textInputState = 0;
    frame(runner);
    EXPECT_FALSE(runner.inputWaiting);
    EXPECT_EQ(var(0), 10);
    g_textInputState = 0;
}

TEST_F(KeyInputTest, SimulatedInputAndSwitches) {
    EventRunner runner;
    // Key codes limited to the scan range: 99 gives index 0, 400 index 255.
    for (const auto& [code, index] : {std::pair{99, 0}, std::pair{400, 255}, std::pair{144, 44}}) {
        resetInputState(g_inputState);
        setVar(0, code);
        startOne(runner, 125, {0x10000000, 2000000});
        EXPECT_EQ(in().forcedKeys[index], 1) << code;
    }
    setVar(0, INT32_MIN);
    startOne(runner, 125, {0x10000000, 2000000});  // no overflow: limited to index 0
    EXPECT_EQ(in().forcedKeys[0], 1);

    startOne(runner, 125, {0x81 | 0x10});
    EXPECT_TRUE(in().forcedButtons[InputDecide]);
    EXPECT_TRUE(in().forcedButtons[InputUp]);
    EXPECT_TRUE(in().forcedButtons[InputDown]);
    EXPECT_FALSE(in().forcedButtons[InputCancel]);

    startOne(runner, 125, {0x20000000 | 0x1F, 33, 44});
    EXPECT_TRUE(in().forcedMouse[ForcedMouseLeft]);
    EXPECT_TRUE(in().forcedMouse[ForcedMouseRight]);
    EXPECT_TRUE(in().forcedMouse[ForcedMouseMiddle]);
    EXPECT_EQ(in().forcedMouseX, 33);
    EXPECT_EQ(in().forcedMouseY, 44);
    EXPECT_TRUE(in().forcedWheelSet);
    EXPECT_EQ(in().forcedWheel, 33);

    // Switches: the stored -1 switches every key; a variable holding -1 switches scan index 0.
    resetInputState(g_inputState);
    startOne(runner, 126, {0x10000100, -1});
    for (int i = 0; i < 256; ++i) ASSERT_EQ(in().keyEnabled[i], 0) << i;
    startOne(runner, 126, {0x10000000, -1});
    EXPECT_EQ(in().keyEnabled[200], 1);
    setVar(0, -1);
    startOne(runner, 126, {0x10000100, 2000000});
    EXPECT_EQ(in().keyEnabled[0], 0);
    EXPECT_EQ(in().keyEnabled[1], 1);
    startOne(runner, 126, {0x10000101});
    EXPECT_FALSE(in().mouseEnabled);
    EXPECT_TRUE(in().padEnabled);
    startOne(runner, 126, {0x10000103});
    EXPECT_FALSE(in().padEnabled);
    EXPECT_EQ(in().keyEnabled[1], 0);
    startOne(runner, 126, {0x10000003});
    EXPECT_TRUE(in().mouseEnabled && in().padEnabled && in().keyEnabled[7]);

    // Buttons: bit 8 takes a button from the player only, bit 9 from everything, none gives it back.
    const struct {
        int32_t word;
        bool enabled, player;
    } buttons[] = {{0x100 | 0x01, true, false}, {0x200 | 0x01, false, false}, {0x300 | 0x01, false, false},
                   {0x01, true, true}};
    for (const auto& c : buttons) {
        startOne(runner, 126, {c.word});
        EXPECT_EQ(in().buttonEnabled[InputDecide], c.enabled) << c.word;
        EXPECT_EQ(in().playerEnabled[InputDecide], c.player) << c.word;
        EXPECT_TRUE(in().buttonEnabled[InputCancel]);
    }
    // Each bit of the basic-button word names one button, for simulation and switches alike.
    const struct {
        int32_t bit;
        int index;
    } bits[] = {{0x01, InputDecide}, {0x02, InputCancel}, {0x04, InputSub}, {0x10, InputDown},
                {0x20, InputLeft},   {0x40, InputRight},  {0x80, InputUp}};
    for (const auto& c : bits) {
        resetInputState(g_inputState);
        startOne(runner, 125, {c.bit});
        startOne(runner, 126, {0x200 | c.bit});
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(in().forcedButtons[i], i == c.index) << c.bit << " " << i;
            EXPECT_EQ(in().buttonEnabled[i], i != c.index) << c.bit << " " << i;
        }
    }
    resetInputState(g_inputState);
    startOne(runner, 125, {0x08});  // bit 3 names no button
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(in().forcedButtons[i]) << i;
    startOne(runner, 126, {0x30000000 | 0x200 | 0xFF});  // kinds 2-15 do nothing
    EXPECT_TRUE(in().buttonEnabled[InputCancel]);
    EXPECT_TRUE(reports().empty());
}

// The poll merges a simulated key for one frame, and a touch read gives game pixels or -1.
class KeyInputWithPlatform : public KeyInputTest {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(platform::startUp(), 0);
        platform::injectWindowActive(true);
        KeyInputTest::SetUp();
        resetInputPollMemory();
    }
    void TearDown() override {
        KeyInputTest::TearDown();
        platform::shutDown();
    }
};

TEST_F(KeyInputWithPlatform, SimulatedKeyLastsOnePollAndTouchReads) {
    EventRunner runner;
    setVar(0, 130);
    startOne(runner, 125, {0x10000000, 2000000});
    updateInput(g_inputState);
    startOne(runner, 123, {2000001, Kind(1), 0});
    EXPECT_EQ(var(1), 130);
    updateInput(g_inputState);
    startOne(runner, 123, {2000001, Kind(1), 0});
    EXPECT_EQ(var(1), 0);

    // A simulated mouse button reaches the read as that button: bit 1 right, bit 2 middle.
    const struct {
        int32_t bit, value;
    } clicks[] = {{0x01, 20}, {0x02, 21}, {0x04, 22}};
    for (const auto& c : clicks) {
        startOne(runner, 125, {0x20000000 | c.bit});
        updateInput(g_inputState);
        startOne(runner, 123, {2000001, Kind(3) | 0x70, 0});
        EXPECT_EQ(var(1), c.value) << c.bit;
    }
    updateInput(g_inputState);

    // No touch: -1, and a waiting touch read ends at once with it.
    startOne(runner, 123, {2000002, Kind(6, 1) | 0x80, 0});
    EXPECT_FALSE(runner.inputWaiting);
    EXPECT_EQ(var(2), -1);

    const int previousScale = g_screenScale, previousWidth = g_screenWidth, previousHeight = g_screenHeight;
    g_screenScale = 2;
    g_screenWidth = 640;
    g_screenHeight = 480;
    platform::injectTouch(-7, 100, 900, true);
    startOne(runner, 123, {2000002, Kind(6, 1), 0});
    EXPECT_EQ(var(2), 50);
    startOne(runner, 123, {2000002, Kind(6, 2), 0});
    EXPECT_EQ(var(2), 240);  // limited to the game screen
    startOne(runner, 123, {2000002, Kind(6, 3), 0});
    EXPECT_EQ(var(2), 7);
    startOne(runner, 123, {2000002, Kind(6, 1), 1});  // touch number 1 is not down
    EXPECT_EQ(var(2), -1);
    platform::injectTouch(-7, 100, 900, false);
    g_screenScale = previousScale;
    g_screenWidth = previousWidth;
    g_screenHeight = previousHeight;
}

}  // namespace

namespace {

// A written game whose opening event waits for a new key, then stores the code: played headless with
// a scripted key.
TEST(KeyInputGame, OpeningEventWaitsForAScriptedKey) {
    ScratchFolder folder;
    GameFolderPlan plan;
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(123, {2000001, Kind(1) | 0x80, 0});
    opening.add(121, {2000002, 7, 0, 0});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    harness.stepFrames(5);
    EXPECT_EQ(harness.number(2000000), 1);
    EXPECT_EQ(harness.number(2000002), 0);  // still waiting
    harness.setKey(44, true);
    harness.stepFrames(3);
    EXPECT_EQ(harness.number(2000001), 144);
    EXPECT_EQ(harness.number(2000002), 7);
    harness.stop();
}

}  // namespace
