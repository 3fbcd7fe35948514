// The message and choice windows in the running game: event commands hand them their texts, the frame
// step types and draws them, scripted input answers them and the waiting runner goes on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "data/scratch_folder.h"
#include "platform/gamepad.h"
#include "platform/graphics/graphics.h"
#include "platform/input.h"
#include "platform/key_scan_codes.h"
#include "runner/event_runner.h"
#include "runner/message_handover.h"
#include "sound/sound_manager.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "support/event_builder.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"
#include "support/sample_payloads.h"
#include "text/choice_window.h"
#include "text/golden_image.h"
#include "text/message_window.h"
#include "text/window_sound_links.h"

namespace {

constexpr int32_t V0 = 2000000, V1 = 2000001, V2 = 2000002;
constexpr int32_t SysMouseDecides = 9000073;

// A window skin of 8 x 8 cells: a light border around a dark blue centre, a red mark in the corners.
std::vector<uint8_t> windowSkin() {
    return pngFileOf(24, 24, [](int x, int y) -> uint32_t {
        const bool corner = (x < 8 || x >= 16) && (y < 8 || y >= 16);
        if (corner) return (x % 8 < 2 && y % 8 < 2) ? 0xFFFF4040u : 0xFFC0C0C0u;
        if (x < 8 || x >= 16 || y < 8 || y >= 16) return 0xFFC0C0C0u;
        return 0xFF101860u;
    });
}
// A cursor of 6 x 6 cells, yellow, half transparent.
std::vector<uint8_t> choiceCursor() {
    return pngFileOf(18, 18, [](int, int) -> uint32_t { return 0x80FFE000u; });
}
// A message wait cursor of two 16 x 16 cells: green above magenta.
std::vector<uint8_t> messageCursor() {
    return pngFileOf(16, 32, [](int, int y) -> uint32_t { return y < 16 ? 0xFF00FF00u : 0xFFFF00FFu; });
}

GameFolderPlan planWith(std::vector<EventCommand> opening) {
    GameFolderPlan plan;
    plan.windowImageFiles[0] = "pause.png";
    plan.windowImageCells[0] = 2;
    plan.windowImageFiles[1] = "window.png";
    plan.windowImageFiles[2] = "cursor.png";
    plan.dataFiles = {
        {"pause.png", messageCursor()}, {"window.png", windowSkin()}, {"cursor.png", choiceCursor()}};
    if (!opening.empty()) plan.commonEvents.push_back(autoStartCommonEvent(std::move(opening)));
    return plan;
}

// A running game of the plan; reports are confirmed at once and collected.
class WindowGame {
  public:
    explicit WindowGame(const GameFolderPlan& plan) {
        ok = writeGameFolder(folder.path(), plan) && harness.start(folder.path()) == 0;
    }
    ~WindowGame() {
        // The platform keeps the mouse where a script put it: back to the corner it starts in.
        platform::injectMousePosition(0, 0);
        harness.stop();
        platform::removeInjectedPads();
    }
    // One frame with a key held, then one without it.
    void tap(int scan) {
        harness.setKey(scan, true);
        harness.stepFrames(1);
        harness.setKey(scan, false);
        harness.stepFrames(1);
    }

    ReportCapture reports;
    ScratchFolder folder;
    RuntimeHarness harness;
    bool ok = false;
};

uint32_t framePixel(int x, int y) {
    int pitch = 0;
    return platform::imagePixels(platform::backScreen(), &pitch)[y * pitch + x] & 0xFFFFFF;
}

bool frameHas(uint32_t rgb) {
    int width = 0, height = 0;
    platform::backScreenSize(&width, &height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (framePixel(x, y) == rgb) return true;
    return false;
}

struct DecideInput {
    const char* name;
    std::function<void(bool down)> press;
};

// A message types out, shows its wait cursor, waits, and one decide input of each kind closes it; the
// runner then goes on with the next command.
TEST(MessageWindowRuntime, MessageTypesOutWaitsAndLetsTheRunnerGoOnAfterTheDecideInput) {
    const DecideInput inputs[] = {
        {"keyboard", [](bool down) { platform::injectKey(platform::ScanEnter, down); }},
        {"mouse",
         [](bool down) {
             platform::injectMousePosition(50, 50);
             platform::injectMouseButton(platform::MouseLeft, down);
         }},
        {"pad",
         [](bool down) {
             // Button A is pad button 1, the decide button of a new game.
             static int pad = -1;
             if (down) pad = platform::injectPad();
             platform::injectPadButton(pad, platform::PadButton::A, down);
         }},
    };
    for (const DecideInput& input : inputs) {
        SCOPED_TRACE(input.name);
        EventListBuilder b;
        b.add(121, {V0, 1, 0, 0});
        b.add(121, {SysMouseDecides, 1, 0, 0});
        b.add(101, {}, {"Hello, traveller"});
        b.add(121, {V1, 7, 0, 0});
        WindowGame game(planWith(b.build()));
        ASSERT_TRUE(game.ok);
        game.harness.stepFrames(2);
        ASSERT_NE(g_messageWindow, nullptr);
        EXPECT_TRUE(g_messageWindow->isOpen);
        EXPECT_EQ(g_sceneControl.windowWaiting, 1);
        EXPECT_FALSE(g_messageWindow->messageText.fullyShown());  // still typing
        game.harness.stepFrames(10);
        EXPECT_TRUE(g_messageWindow->messageText.fullyShown());
        EXPECT_EQ(g_sceneControl.messageFullyShown, 1);
        EXPECT_EQ(game.harness.number(9000012), 1);  // a message is shown
        EXPECT_TRUE(frameHas(0x00FF00));             // the wait cursor's first cell
        game.harness.stepFrames(20);
        EXPECT_EQ(game.harness.number(V1), 0);  // the runner waits as long as it takes

        input.press(true);
        game.harness.stepFrames(1);
        input.press(false);
        game.harness.stepFrames(2);
        EXPECT_FALSE(g_messageWindow->isOpen);
        EXPECT_EQ(game.harness.number(V1), 7);
        EXPECT_EQ(game.harness.number(9000012), 0);
        EXPECT_EQ(g_sceneControl.windowWaiting, 0);
        EXPECT_TRUE(game.reports.reports().empty());
    }
}

// A close request (command 105) given before a message does not reach it: the message waits for its
// key. One given while a message shows (here by a parallel event) closes it at once.
TEST(MessageWindowRuntime, CloseRequestClosesTheShownMessageButNotALaterOne) {
    EventListBuilder b;
    b.add(121, {V0, 1, 0, 0});
    b.add(105);
    b.add(121, {V1, 1, 0, 0});
    b.add(101, {}, {"Waits for its key"});
    b.add(121, {V1, 2, 0, 0});
    b.add(101, {}, {"Closed from outside"});
    b.add(121, {V1, 3, 0, 0});
    GameFolderPlan plan = planWith(b.build());
    // Runs in parallel every frame: asks for the close once V2 is 1.
    EventListBuilder closer;
    closer.add(111, {1, V2, 1, 0x10 | 2});
    closer.add(401, {1}).in().add(105).add(121, {V2, 0, 0, 0}).out();
    closer.add(499);
    CommonEvent parallel;
    parallel.trigger = 0x03;
    parallel.commands = closer.build();
    plan.commonEvents.push_back(parallel);
    WindowGame game(plan);
    ASSERT_TRUE(game.ok);
    game.harness.stepFrames(30);
    EXPECT_TRUE(g_messageWindow->isOpen);
    EXPECT_EQ(game.harness.number(V1), 1);
    EXPECT_EQ(g_sceneControl.messageCloseRequest, 0);
    game.tap(platform::ScanEnter);
    game.harness.stepFrames(30);
    ASSERT_EQ(game.harness.number(V1), 2);
    EXPECT_TRUE(g_messageWindow->isOpen);
    g_variableStore.setNumber(V2, 1);
    game.harness.stepFrames(3);
    EXPECT_FALSE(g_messageWindow->isOpen);
    EXPECT_EQ(game.harness.number(V1), 3);
    EXPECT_EQ(game.harness.number(V2), 0);
    EXPECT_EQ(g_sceneControl.messageCloseRequest, 0);
    EXPECT_TRUE(game.reports.reports().empty());
}

struct ChoiceScript {
    const char* name;
    bool mouse;  // system value 73 on: the mouse selects and decides
    std::function<void(WindowGame&)> answer;
    int32_t expected;  // the case taken: cursor + 2, cancel 5
    std::vector<int> sounds;
};

// A choice of three with cancel case 5: the cases store their number in V1; the cursor moves by
// scripted keys (and wraps) or follows the mouse, and decide, cancel or a click answers it.
TEST(ChoiceWindowRuntime, ScriptedMovesWriteTheChosenCaseAndCancelWritesItsOwn) {
    static std::vector<int> played;
    g_windowSoundPlayer = [](int effect) { played.push_back(effect); };
    const ChoiceScript scripts[] = {
        {"down down up decide",
         false,
         [](WindowGame& g) {
             g.tap(platform::ScanDown);
             g.tap(platform::ScanDown);
             EXPECT_EQ(g.harness.number(9000020), 2);  // the cursor, as system value 20 shows it
             g.tap(platform::ScanUp);
             g.tap(platform::ScanEnter);
         },
         3,
         {11, 11, 11, 10}},
        {"up wraps to the last line",
         false,
         [](WindowGame& g) {
             g.tap(platform::ScanUp);
             g.tap(platform::ScanSpace);
         },
         4,
         {11, 10}},
        {"cancel",
         false,
         [](WindowGame& g) {
             g.tap(platform::ScanDown);
             g.tap(platform::ScanBackspace);
         },
         5,
         {11, 12}},
        {"mouse over the second line, click",
         true,
         [](WindowGame& g) {
             ChoiceWindow::Rect r;
             ASSERT_TRUE(g_choiceWindow->lineRect(1, true, &r));
             platform::injectMousePosition((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
             g.harness.stepFrames(1);
             EXPECT_EQ(g_choiceWindow->cursorIndex, 1);
             platform::injectMouseButton(platform::MouseLeft, true);
             g.harness.stepFrames(1);
             platform::injectMouseButton(platform::MouseLeft, false);
             g.harness.stepFrames(1);
         },
         3,
         {10}},
    };
    for (const ChoiceScript& script : scripts) {
        SCOPED_TRACE(script.name);
        played.clear();
        EventListBuilder b;
        b.add(121, {V0, 1, 0, 0});
        b.add(121, {SysMouseDecides, script.mouse ? 1 : 0, 0, 0});
        for (int n = 17; n <= 19; ++n)
            b.add(121, {9000000 + n, n - 7, 0, 0});  // decide 10, move 11, cancel 12
        b.add(102, {3 | 5 << 4}, {"Red", "Green", "Blue"});
        for (int32_t k = 2; k <= 5; ++k) b.add(401, {k}).in().add(121, {V1, k, 0, 0}).out();
        b.add(499);
        b.add(121, {V2, 1, 0, 0});
        WindowGame game(planWith(b.build()));
        ASSERT_TRUE(game.ok);
        game.harness.stepFrames(12);
        ASSERT_NE(g_choiceWindow, nullptr);
        EXPECT_TRUE(g_choiceWindow->isOpen);
        EXPECT_EQ(g_choiceWindow->cursorIndex, 0);
        EXPECT_EQ(game.harness.number(9000020), 0);
        script.answer(game);
        game.harness.stepFrames(2);
        EXPECT_FALSE(g_choiceWindow->isOpen);
        EXPECT_EQ(game.harness.number(V1), script.expected);
        EXPECT_EQ(game.harness.number(V2), 1);
        EXPECT_EQ(game.harness.number(9000020), -1);
        EXPECT_EQ(played, script.sounds);
    }
    g_windowSoundPlayer = playSystemSE;
}

// A message with a choice right after it: the choice waits for the message to be typed, and its
// answer closes both; the runner goes on once.
TEST(ChoiceWindowRuntime, ChoiceAfterAMessageClosesBothWindows) {
    EventListBuilder b;
    b.add(121, {V0, 1, 0, 0});
    b.add(101, {}, {"Which way?"});
    b.add(102, {2}, {"Left", "Right"});
    for (int32_t k = 2; k <= 3; ++k) b.add(401, {k}).in().add(121, {V1, k, 0, 0}).out();
    b.add(499);
    WindowGame game(planWith(b.build()));
    ASSERT_TRUE(game.ok);
    game.harness.stepFrames(2);
    EXPECT_TRUE(g_messageWindow->isOpen);
    EXPECT_FALSE(g_choiceWindow->isOpen);  // not before the message is typed
    game.harness.stepFrames(12);
    EXPECT_TRUE(g_choiceWindow->isOpen);
    EXPECT_FALSE(g_messageWindow->cursorVisible);  // the choice answers for the message
    game.tap(platform::ScanDown);
    game.tap(platform::ScanEnter);
    game.harness.stepFrames(1);
    EXPECT_FALSE(g_messageWindow->isOpen);
    EXPECT_FALSE(g_choiceWindow->isOpen);
    EXPECT_EQ(game.harness.number(V1), 3);
}

// Runners of the test's own, held while their windows are open: one that moves is followed, one that
// goes away or starts over is never written (AddressSanitizer watches the first kind).
TEST(ChoiceWindowRuntime, RunnerThatMovesIsFollowedAndOneThatEndsIsNeverWrittenThrough) {
    WindowGame game(planWith({}));
    ASSERT_TRUE(game.ok);
    EventListBuilder choice;
    choice.add(102, {2}, {"Yes", "No"});
    const std::vector<EventCommand> choiceList = choice.build();

    // Moved: the runner is moved to a new address while the choice is open.
    {
        std::vector<EventRunner> runners(1);
        runners[0].beginOwnRun(choiceList, -1, -1);
        runners[0].update();
        ASSERT_TRUE(runners[0].waitingForMessage);
        game.harness.stepFrames(8);
        ASSERT_TRUE(g_choiceWindow->isOpen);
        runners.reserve(runners.capacity() + 8);  // reallocates: the runner moves
        game.tap(platform::ScanDown);
        game.tap(platform::ScanEnter);
        EXPECT_FALSE(runners[0].waitingForMessage);
        EXPECT_EQ(runners[0].branchAt(0), 3);
    }
    // Destroyed while its choice and then while its message is open.
    for (int code : {102, 101}) {
        EventListBuilder list;
        if (code == 102)
            list.add(102, {2}, {"Yes", "No"});
        else
            list.add(101, {}, {"Bye"});
        auto runner = std::make_unique<EventRunner>();
        runner->beginOwnRun(list.build(), -1, -1);
        runner->update();
        game.harness.stepFrames(12);
        runner.reset();
        game.tap(platform::ScanEnter);
        EXPECT_FALSE(g_choiceWindow->isOpen);
        EXPECT_FALSE(g_messageWindow->isOpen);
        EXPECT_EQ(choiceWaitRunner(), nullptr);
        EXPECT_EQ(messageWaitRunner(), nullptr);
    }
    // Cleared and waiting on a new run: the old choice's answer does not reach it.
    {
        EventRunner runner;
        runner.beginOwnRun(choiceList, -1, -1);
        runner.update();
        game.harness.stepFrames(8);
        ASSERT_TRUE(g_choiceWindow->isOpen);
        runner.beginOwnRun(choiceList, -1, -1);  // the first run is over
        runner.waitingForMessage = true;         // stands for a wait of the new run
        runner.setBranchAt(0, 42);
        game.tap(platform::ScanEnter);
        EXPECT_FALSE(g_choiceWindow->isOpen);
        EXPECT_TRUE(runner.waitingForMessage);
        EXPECT_EQ(runner.branchAt(0), 42);
    }
}

// A choice of more lines than it has texts: one line per choice, the lines without a text are empty
// and the cursor steps over them when it moves and wraps. Every count from 1 to 15 is shown; one of
// no lines takes the cancel case at once. No case reports anything.
TEST(ChoiceWindowRuntime, ChoiceOfMoreLinesThanTextsSkipsTheEmptyLines) {
    struct Tap {
        int scan;
        int32_t cursor;  // the cursor after the tap, as system value 20 shows it; -1 once closed
    };
    struct Case {
        const char* name;
        int32_t count;
        std::vector<Tap> taps;  // once the choice shows
        int32_t expected;       // the case taken: cursor + 2, cancel 9
    };
    const int Up = platform::ScanUp, Down = platform::ScanDown;
    const Case cases[] = {
        {"11 lines: up wraps to line 10 and steps back to the last text",
         11,
         {{Up, 2}, {platform::ScanEnter, -1}},
         4},
        {"15 lines: down past the last text wraps to the first, up wraps back",
         15,
         {{Down, 1}, {Down, 2}, {Down, 0}, {Up, 2}, {Up, 1}, {platform::ScanSpace, -1}},
         3},
        {"11 lines: cancel", 11, {{Down, 1}, {platform::ScanBackspace, -1}}, 9},
        {"no lines", 0, {}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventListBuilder b;
        b.add(121, {V0, 1, 0, 0});
        b.add(102, {c.count | 9 << 4}, {"Red", "Green", "Blue"});
        for (int32_t k : {2, 3, 4, 9}) b.add(401, {k}).in().add(121, {V1, k, 0, 0}).out();
        b.add(499);
        WindowGame game(planWith(b.build()));
        ASSERT_TRUE(game.ok);
        game.harness.stepFrames(12);
        if (c.count > 0) {
            ASSERT_TRUE(g_choiceWindow->isOpen);
            EXPECT_EQ(g_choiceWindow->choiceText.lineHeights.size(), static_cast<size_t>(c.count));
        }
        for (const Tap& tap : c.taps) {
            game.tap(tap.scan);
            EXPECT_EQ(game.harness.number(9000020), tap.cursor);
        }
        EXPECT_FALSE(g_choiceWindow->isOpen);
        EXPECT_EQ(game.harness.number(V1), c.expected);
        EXPECT_TRUE(game.reports.reports().empty());
    }
}

// The frame with a message and a choice, compared pixel by pixel with the stored picture.
TEST(ChoiceWindowRuntime, MessageAndChoiceWindowsMatchTheGoldenImage) {
    EventListBuilder b;
    b.add(121, {V0, 1, 0, 0});
    b.add(101, {}, {"Hello"});
    b.add(102, {3}, {"Yes", "No", "Maybe"});
    WindowGame game(planWith(b.build()));
    ASSERT_TRUE(game.ok);
    game.harness.stepFrames(1);
    // The windows belong to the one map scene, whose animation counters run on from earlier games.
    g_choiceWindow->pulseCounter = g_choiceWindow->cursorFrameCounter = g_messageWindow->cursorFrameCounter =
        0;
    game.harness.stepFrames(15);
    game.tap(platform::ScanDown);
    ASSERT_TRUE(g_choiceWindow->isOpen);
    EXPECT_EQ(goldenImageDifferences("message_and_choice_windows.png", platform::backScreen()), 0);
    EXPECT_TRUE(frameHas(0x101860));  // the frame's centre
    // The windows outlive the game: the choice is answered, so that the next game finds them closed.
    game.tap(platform::ScanEnter);
    game.harness.stepFrames(2);
    EXPECT_FALSE(g_choiceWindow->isOpen);
}

}  // namespace
