// The transfer command (130), the screen colour tone command (151) and the transition commands (161,
// 162) run by an event runner on the live map state, party, scene control and screen.
#include <vector>

#include "data/database.h"
#include "data/database_cells.h"
#include "map_fixture.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "runner/event_runner.h"
#include "state/scene_control.h"
#include "support/database_writer.h"
#include "support/event_builder.h"

namespace {

constexpr int32_t kVar0 = 2000000;  // normal variable 0; kVar0 + k is variable k

class TransferCommands : public MapVariablesFixture {
  protected:
    void SetUp() override {
        MapVariablesFixture::SetUp();
        savedSystemDb_ = g_systemDatabase;
        g_sceneControl = SceneControl();
        g_sceneControl.g_sceneState = 1;  // runners run only while the scene runs
    }
    void TearDown() override {
        g_sceneControl = SceneControl();
        g_systemDatabase = savedSystemDb_;
        MapVariablesFixture::TearDown();
    }
    static void setVar(int k, int32_t value) { g_variableStore.setNumber(kVar0 + k, value); }
    // Starts a runner on the commands (as map event 3's run when asked) and runs one frame of it.
    static void start(EventRunner& runner, std::vector<EventCommand> commands, int32_t mapEvent = -1) {
        runner.beginOwnRun(std::move(commands), mapEvent, -1);
        runner.update();
    }
    // One command followed by a marker that sets variable 99 to 1 and a long wait.
    static std::vector<EventCommand> withMarker(int32_t code, const std::vector<int32_t>& args) {
        std::vector<EventCommand> list =
            EventListBuilder().add(code).add(121, {kVar0 + 99, 1, 0, 0}).add(180, {100}).build();
        list[0].args.insert(list[0].args.end(), args.begin(), args.end());
        return list;
    }
    static std::vector<int32_t> target() {
        const int32_t* t = g_sceneControl.transferTarget;
        return {t[0], t[1], t[2]};
    }

  private:
    Database savedSystemDb_;
};

TEST_F(TransferCommands, PlayerTransferSetsThePendingTarget) {
    // Stored locations: System DB type 7, items map, X, Y in tiles; a cell may hold a variable ID.
    g_systemDatabase = Database();
    g_systemDatabase.kind = kDbKindSystem;
    for (int type = 0; type <= 7; ++type) addDbType(g_systemDatabase, "type", {1000, 1001, 1002}, {"m", "x", "y"}, 3);
    ASSERT_TRUE(setDbNumber(g_systemDatabase, 7, 2, 0, 4));
    ASSERT_TRUE(setDbNumber(g_systemDatabase, 7, 2, 1, kVar0 + 1));  // X from variable 1
    ASSERT_TRUE(setDbNumber(g_systemDatabase, 7, 2, 2, 9));

    struct Case {
        const char* what;
        std::vector<int32_t> args;
        std::vector<int32_t> target;  // map, X, Y in half tiles
    };
    const Case cases[] = {
        {"tiles are doubled", {-1, 3, 4, 7}, {7, 6, 8}},
        {"map -1 keeps the current map", {-1, 3, 4, -1}, {1, 6, 8}},
        {"options without bit 0: tiles", {-1, 3, 4, 7, 0}, {7, 6, 8}},
        {"bit 0: half tiles", {-1, 3, 4, 7, 1}, {7, 3, 4}},
        {"coordinates and map through variables", {-1, kVar0 + 1, kVar0 + 2, kVar0 + 3}, {12, 10, 22}},
        {"a variable holding -2: the player on this map", {kVar0 + 4, 3, 4, 7}, {1, 6, 8}},
        {"stored location 2", {-10001, 2, 0, 0}, {4, 10, 18}},
        {"stored location row through a variable", {-10001, kVar0 + 5, 0, 0}, {4, 10, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_sceneControl.transferPending = 0;
        std::fill(std::begin(g_sceneControl.transferTarget), std::end(g_sceneControl.transferTarget), -9);
        setVar(1, 5);
        setVar(2, 11);
        setVar(3, 12);
        setVar(4, -2);
        setVar(5, 2);
        setVar(99, 0);
        EventRunner runner;
        start(runner, withMarker(130, c.args));
        EXPECT_EQ(g_sceneControl.transferPending, 1);
        EXPECT_EQ(target(), c.target);
        // The runner holds for the frame the transfer needs.
        EXPECT_EQ(g_variableStore.getNumber(kVar0 + 99), 0);
        EXPECT_EQ(g_player.cellX, 0);  // the map change moves the player, in the frame step
    }
}

TEST_F(TransferCommands, PlayerTransferWaitsWhileAnotherIsPendingOrATransitionRuns) {
    for (int blocker = 0; blocker < 2; ++blocker) {
        SCOPED_TRACE(blocker == 0 ? "pending transfer" : "running transition");
        g_sceneControl = SceneControl();
        g_sceneControl.g_sceneState = 1;
        g_sceneControl.transferTarget[0] = 5;
        (blocker == 0 ? g_sceneControl.transferPending : g_sceneControl.transitionRunning) = 1;
        setVar(99, 0);
        EventRunner runner;
        start(runner, withMarker(130, {-1, 3, 4, 7}));
        for (int frame = 0; frame < 3; ++frame) runner.update();
        EXPECT_EQ(g_sceneControl.transferTarget[0], 5);  // not taken
        EXPECT_EQ(g_variableStore.getNumber(kVar0 + 99), 0);
        g_sceneControl.transferPending = 0;
        g_sceneControl.transitionRunning = 0;
        runner.update();
        EXPECT_EQ(g_sceneControl.transferPending, 1);
        EXPECT_EQ(target(), (std::vector<int32_t>{7, 6, 8}));
        runner.update();  // the frame the transfer holds the runner for
        runner.update();
        EXPECT_EQ(g_variableStore.getNumber(kVar0 + 99), 0);  // held until the map change is done
        g_sceneControl.transferPending = 0;                     // as the frame step does
        runner.update();
        EXPECT_EQ(g_variableStore.getNumber(kVar0 + 99), 1);
    }
}

TEST_F(TransferCommands, CharacterTransferMovesOnTheCurrentMap) {
    addEvent(3, 0, 0, true);
    addEvent(8, 0, 0, true);
    g_player.followers.resize(2);
    struct Case {
        const char* what;
        std::vector<int32_t> args;
        int32_t runningEvent;
        Game_Character* (*who)();
        int32_t cellX, cellY;  // half tiles
    };
    auto event3 = []() -> Game_Character* { return &g_mapState.events[0]; };
    auto event8 = []() -> Game_Character* { return &g_mapState.events[1]; };
    auto follower2 = []() -> Game_Character* { return &g_player.followers[1]; };
    const Case cases[] = {
        {"-2: the running event, tiles", {-2, 3, 4, 7}, 3, event3, 6, 8},
        {"-2 with bit 0: half tiles", {-2, 3, 4, 7, 1}, 3, event3, 3, 4},
        {"event ID 8 through a variable", {kVar0 + 1, 5, 2, 0}, -1, event8, 10, 4},
        {"literal event ID 8", {8, 1, 1, 0}, -1, event8, 2, 2},
        {"follower 2 (-4)", {-4, 2, 3, 0}, -1, follower2, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setVar(1, 8);
        Game_Character& who = *c.who();
        who.moveTo(0, 0, 1);
        EventRunner runner;
        start(runner, withMarker(130, c.args), c.runningEvent);
        EXPECT_EQ(who.cellX, c.cellX);
        EXPECT_EQ(who.cellY, c.cellY);
        EXPECT_EQ(g_sceneControl.transferPending, 0);  // no map change
        EXPECT_EQ(g_player.cellX, 0);
    }

    // Who values that do nothing: a variable at -1000 or below, an event not on the map, the running
    // event of a common event run.
    for (int32_t nobody : {-1000, 44}) {
        setVar(1, nobody);
        EventRunner runner;
        start(runner, withMarker(130, {kVar0 + 1, 3, 4, 0}));
        EXPECT_EQ(g_variableStore.getNumber(kVar0 + 99), 1) << nobody;
    }
    g_mapState.events[0].moveTo(0, 0, 1);
    EventRunner common;
    start(common, withMarker(130, {-2, 3, 4, 0}), -1);
    EXPECT_EQ(g_mapState.events[0].cellX, 0);
    EXPECT_EQ(g_sceneControl.transferPending, 0);
}

// Fills the back screen with one colour and reads a pixel of an image.
class TransitionCommands : public TransferCommands {
  protected:
    void SetUp() override {
        TransferCommands::SetUp();
        ASSERT_TRUE(platform::startGraphics(640, 480));
        g_sceneControl.makeScreenBuffers();
        g_sceneControl.g_sceneState = 1;
        g_sceneControl.setTransitionImage(-1, 12, false);  // a plain fade of 12 frames
    }
    void TearDown() override {
        g_sceneControl = SceneControl();
        platform::stopGraphics();
        TransferCommands::TearDown();
    }
    static void fillScreen(uint32_t rgb) {
        platform::resetDrawState();
        platform::drawBox(0, 0, 640, 480, rgb, true);
    }
    static uint32_t snapshotPixel() {
        int pitch = 0;
        const uint32_t* pixels = platform::imagePixels(g_sceneControl.screenSnapshot, &pitch);
        return pixels ? pixels[10 * pitch + 10] & 0xFFFFFF : 0xDEAD;
    }
};

TEST_F(TransitionCommands, TransferStartsTheSetTransitionUnlessAWindowIsOpen) {
    struct Case {
        const char* what;
        int32_t options;
        bool windowOpen;
        bool running;
        uint8_t repeat;
    };
    const Case cases[] = {
        {"option 1", 0x10, false, true, 0},
        {"option 2 repeats", 0x21, false, true, 1},
        {"option 1 under an open window", 0x10, true, false, 0},
        {"option 2 under an open window still asks to repeat", 0x20, true, false, 1},
        {"other options: none", 0x30, false, false, 0},
        {"no transition", 0x01, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_sceneControl.transferPending = 0;
        g_sceneControl.transitionRunning = 0;
        g_sceneControl.snapshotRequest = 0;
        g_sceneControl.screenFrozen = 1;
        g_sceneControl.windowWaiting = c.windowOpen ? 1 : 0;
        fillScreen(0x112233);
        fillScreen(0x000000);
        platform::copyScreenToImage(0, 0, 640, 480, g_sceneControl.screenSnapshot);
        fillScreen(0x405060);
        EventRunner runner;
        start(runner, withMarker(130, {-1, 3, 4, 2, c.options}));
        EXPECT_EQ(g_sceneControl.transferPending, 1);  // the player moves in every case
        EXPECT_EQ(g_sceneControl.transitionRunning, c.running ? 1 : 0);
        EXPECT_EQ(g_sceneControl.snapshotRequest, c.repeat);
        EXPECT_EQ(snapshotPixel(), c.running ? 0x405060u : 0u);
        if (c.running) {
            EXPECT_EQ(g_sceneControl.screenFrozen, 0);
            EXPECT_EQ(g_sceneControl.runningFade, 1);
            EXPECT_EQ(g_sceneControl.transitionRemaining, 12);
            EXPECT_EQ(g_sceneControl.transitionTotal, 12);
        }
    }
}

TEST_F(TransferCommands, ATransitionAskedToRunTwiceHoldsTheRunners) {
    g_sceneControl.transitionRunning = 1;
    g_sceneControl.snapshotRequest = 1;  // the transfer's repeat option; no wait flag from command 160
    EventRunner runner;
    start(runner, withMarker(280, {}));
    runner.update();
    EXPECT_EQ(g_variableStore.getNumber(kVar0 + 99), 0);
    g_sceneControl.snapshotRequest = 0;
    runner.update();
    EXPECT_EQ(g_variableStore.getNumber(kVar0 + 99), 1);
}

TEST_F(TransitionCommands, PrepareAndExecuteCaptureTheRightScreen) {
    // With 161 the screen it captured fades out, not the one drawn before 162.
    fillScreen(0x0000AA);
    EventRunner runner;
    start(runner, EventListBuilder().add(161, {}).add(180, {1}).add(162, {}).add(180, {100}).build());
    EXPECT_EQ(g_sceneControl.screenFrozen, 1);
    EXPECT_EQ(g_sceneControl.transitionRunning, 0);
    fillScreen(0x00BB00);
    runner.update();
    runner.update();
    EXPECT_EQ(g_sceneControl.transitionRunning, 1);
    EXPECT_EQ(g_sceneControl.screenFrozen, 0);
    EXPECT_EQ(snapshotPixel(), 0x0000AAu);

    // Without 161 the execute command captures the screen itself.
    g_sceneControl.transitionRunning = 0;
    fillScreen(0xCC0000);
    EventRunner alone;
    start(alone, EventListBuilder().add(162, {}).add(180, {100}).build());
    EXPECT_EQ(g_sceneControl.transitionRunning, 1);
    EXPECT_EQ(snapshotPixel(), 0xCC0000u);
}

TEST_F(TransitionCommands, PrepareAndExecuteWaitForWindowsAndRunningTransitions) {
    // 161 waits while a window is open or a transition runs; 162 waits while one runs.
    struct Case {
        const char* what;
        int32_t code;
        uint8_t windowOpen, running;
        bool waits;
    };
    const Case cases[] = {
        {"prepare under a window", 161, 1, 0, true},
        {"prepare during a transition", 161, 0, 1, true},
        {"execute during a transition", 162, 0, 1, true},
        {"execute under a window", 162, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_sceneControl.screenFrozen = 0;
        g_sceneControl.windowWaiting = c.windowOpen;
        g_sceneControl.transitionRunning = c.running;
        fillScreen(0x000000);
        platform::copyScreenToImage(0, 0, 640, 480, g_sceneControl.screenSnapshot);
        fillScreen(0x777777);
        setVar(99, 0);
        EventRunner runner;
        start(runner, withMarker(c.code, {}));
        runner.update();
        EXPECT_EQ(g_variableStore.getNumber(kVar0 + 99), c.waits ? 0 : 1);
        // Under an open window without 161 the capture keeps its earlier content.
        EXPECT_EQ(snapshotPixel(), 0u);
        if (!c.waits) continue;
        g_sceneControl.windowWaiting = 0;
        g_sceneControl.transitionRunning = 0;
        runner.update();
        runner.update();
        EXPECT_EQ(g_variableStore.getNumber(kVar0 + 99), 1);
        EXPECT_EQ(snapshotPixel(), 0x777777u);
    }
}

TEST_F(TransferCommands, ColorToneMovesTheScreenToneOverItsFrames) {
    // Percentages to tone values: 100 % neutral, 0 % -255, 200 % 255, truncated toward zero.
    struct Conversion {
        int32_t percent, tone;
    };
    for (const Conversion& c : {Conversion{100, 0}, {0, -255}, {200, 255}, {50, -127}, {150, 127}, {1, -252}}) {
        g_gameSystemState = GameSystemState();
        EventRunner runner;
        start(runner, EventListBuilder().add(151, {c.percent | (100 << 8) | (100 << 16), 0}).build());
        EXPECT_EQ(g_gameSystemState.toneTarget[0], c.tone) << c.percent;
        EXPECT_EQ(g_gameSystemState.toneTarget[1], 0);
    }

    // The packed form over 4 frames from neutral: target and origin set, then each frame step moves
    // the tone a fifth of the way, from the origin on the first step to the target on the sixth.
    g_gameSystemState = GameSystemState();
    EventRunner runner;
    start(runner, EventListBuilder().add(151, {0 | (200 << 8) | (50 << 16), 4}).build());
    GameSystemState& s = g_gameSystemState;
    EXPECT_EQ(s.toneRemaining, 5);
    EXPECT_EQ(s.toneDuration, 5);
    EXPECT_EQ((std::vector<int>{s.toneOrigin[0], s.toneOrigin[1], s.toneOrigin[2]}), (std::vector<int>{0, 0, 0}));
    std::vector<int> reds;
    for (int frame = 0; frame < 6; ++frame) {
        s.stepScreenEffects();
        reds.push_back(s.toneCurrent[0]);
    }
    EXPECT_EQ(reds, (std::vector<int>{0, -51, -102, -153, -204, -255}));
    EXPECT_EQ(s.toneCurrent[0], -255);
    EXPECT_EQ(s.toneCurrent[1], 255);
    EXPECT_EQ(s.toneCurrent[2], -127);
    EXPECT_EQ(s.toneRemaining, -1);

    // A second change starts from where the tone stands; the percentages come from variables with four
    // or more arguments, and a frame count of 0 takes one step.
    setVar(1, 100);
    setVar(2, 100);
    setVar(3, 100);
    setVar(4, 0);
    EventRunner second;
    start(second, EventListBuilder().add(151, {0x00FFFFFF, kVar0 + 4, kVar0 + 1, kVar0 + 2, kVar0 + 3}).build());
    EXPECT_EQ((std::vector<int>{s.toneOrigin[0], s.toneOrigin[1], s.toneOrigin[2]}),
              (std::vector<int>{-255, 255, -127}));
    EXPECT_EQ((std::vector<int>{s.toneTarget[0], s.toneTarget[1], s.toneTarget[2]}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(s.toneRemaining, 1);
    s.stepScreenEffects();
    s.stepScreenEffects();
    EXPECT_EQ((std::vector<int>{s.toneCurrent[0], s.toneCurrent[1], s.toneCurrent[2]}), (std::vector<int>{0, 0, 0}));
}

TEST_F(TransferCommands, ColorBoxFlashesWithoutTouchingTheTone) {
    g_gameSystemState.toneCurrent[0] = 40;
    g_gameSystemState.toneTarget[0] = 40;
    EventRunner runner;
    start(runner, EventListBuilder().add(151, {0x1000000 | 200 | (100 << 8) | (0 << 16), 9}).build());
    const GameSystemState& s = g_gameSystemState;
    EXPECT_EQ((std::vector<int>{s.flashColor[0], s.flashColor[1], s.flashColor[2]}), (std::vector<int>{510, 255, 0}));
    EXPECT_EQ(s.flashRemaining, 10);
    EXPECT_EQ(s.flashDuration, 10);
    EXPECT_EQ(s.toneTarget[0], 40);
    EXPECT_EQ(s.toneRemaining, -1);
}

TEST_F(TransferCommands, ColorToneFrameCountsBeyondTheCountersAreKeptInRange) {
    // From a variable a frame count past 16 bits would wrap to a negative counter and the change would
    // never finish; a negative count changes at once.
    struct Case {
        int32_t frames;
        int16_t counter;
    };
    for (const Case& c : {Case{40000, 32767}, Case{-5, 0}, Case{32766, 32767}}) {
        setVar(1, c.frames);
        EventRunner runner;
        start(runner, EventListBuilder().add(151, {0, kVar0 + 1}).add(151, {0x1000000, kVar0 + 1}).build());
        EXPECT_EQ(g_gameSystemState.toneRemaining, c.counter) << c.frames;
        EXPECT_EQ(g_gameSystemState.flashRemaining, c.counter) << c.frames;
    }
    // Percentages far outside 0..200 saturate instead of wrapping around.
    setVar(1, 100000);
    EventRunner runner;
    start(runner, EventListBuilder().add(151, {0, 0, kVar0 + 1, kVar0 + 1, kVar0 + 1}).build());
    EXPECT_EQ(g_gameSystemState.toneTarget[0], 32767);
}

}  // namespace
