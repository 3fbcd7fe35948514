// The party-graphics command (270) and the scroll command (281) run by an event runner on the live
// map state and party.
#include <array>

#include "map_fixture.h"
#include "runner/common_event_compiler.h"
#include "runner/event_runner.h"
#include "state/scene_control.h"
#include "support/event_builder.h"

namespace {

using Party = std::array<std::string, 6>;

class PartyAndScroll : public MapVariablesFixture {
  protected:
    void SetUp() override {
        MapVariablesFixture::SetUp();
        g_sceneControl = SceneControl();
        g_sceneControl.g_sceneState = 1;  // runners run only while the scene runs
    }
    void TearDown() override {
        g_sceneControl = SceneControl();
        MapVariablesFixture::TearDown();
    }
    static Game_Character& member(int n) {
        return n == 1 ? static_cast<Game_Character&>(g_player)
                      : g_player.followers[static_cast<size_t>(n - 2)];
    }
    static void setParty(const Party& names) {
        for (int n = 1; n <= 6; ++n) member(n).setGraphic(names[static_cast<size_t>(n - 1)]);
    }
    static Party party() {
        Party names;
        for (int n = 1; n <= 6; ++n) names[static_cast<size_t>(n - 1)] = member(n).graphicName;
        return names;
    }
    // Runs one command on a fresh runner; the runner is returned for its wait flags.
    EventRunner run(int32_t code, std::initializer_list<int32_t> args,
                    std::initializer_list<std::string> texts = {}) {
        EventRunner runner;
        runner.beginOwnRun(EventListBuilder().add(code, args, texts).add(180, {100}).build(), -1, -1);
        runner.update();
        return runner;
    }
};

TEST_F(PartyAndScroll, PartyGraphicsEditsTheSixMembers) {
    const Party full = {"p1", "p2", "p3", "p4", "p5", "p6"};
    struct Case {
        const char* what;
        Party before;
        int32_t word, memberNumber;
        std::string name;
        Party after;
        bool reported;
    };
    const Case cases[] = {
        {"remove member 3", full, 0, 3, "", {"p1", "p2", "", "p4", "p5", "p6"}, false},
        {"insert at 2", full, 1, 2, "new", {"p1", "new", "p2", "p3", "p4", "p5"}, false},
        {"insert at 6 replaces it", full, 1, 6, "new", {"p1", "p2", "p3", "p4", "p5", "new"}, false},
        {"replace member 1", full, 2, 1, "hero", {"hero", "p2", "p3", "p4", "p5", "p6"}, false},
        {"remove by name, the player too",
         {"x", "y", "x", "", "x", "z"},
         3,
         0,
         "x",
         {"", "y", "", "", "", "z"},
         false},
        {"compact", {"a", "", "c", "", "e", ""}, 4, 0, "", {"a", "c", "e", "", "", ""}, false},
        {"clear", full, 4 | (1 << 4), 0, "", {"", "", "", "", "", ""}, false},
        {"restore with nothing saved", full, 4 | (8 << 4), 0, "", {"", "", "", "", "", ""}, false},
        {"member 0", full, 0, 0, "", full, true},
        {"member 7", full, 2, 7, "z", full, true},
        {"backslash codes",
         full,
         2,
         4,
         std::string("a\x01\x02\x01\\\\b", 7),
         {"p1", "p2", "p3", "a\\b", "p5", "p6"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture::reports().clear();
        g_gameSystemState.partyGraphics.clear();
        setParty(c.before);
        run(270, {c.word, c.memberNumber}, {c.name});
        EXPECT_EQ(party(), c.after);
        EXPECT_EQ(ReportCapture::reports().size(), c.reported ? 1u : 0u);
    }

    // The member number and the name from variables: 7 is reported and nothing changes.
    setParty(full);
    g_variableStore.setNumber(2000001, 7);
    g_variableStore.setString(3000002, "from a variable");  // a string variable
    ReportCapture::reports().clear();
    run(270, {2 | 0x100, 2000001, 3000002});
    EXPECT_EQ(party(), full);
    EXPECT_EQ(ReportCapture::reports().size(), 1u);
    g_variableStore.setNumber(2000001, 2);
    run(270, {2 | 0x100, 2000001, 3000002});
    EXPECT_EQ(party()[1], "from a variable");
}

TEST_F(PartyAndScroll, PartyWideOperations) {
    const Party full = {"p1", "p2", "p3", "p4", "p5", "p6"};
    setParty(full);
    g_gameSystemState.sysValue36 = 0x105;
    g_player.followers[2].extraGraphicLoaded = 9;
    run(270, {4 | (7 << 4)});                                 // save the six names
    EXPECT_EQ(g_player.followers[2].extraGraphicLoaded, -1);  // every command reloads the followers
    EXPECT_EQ(g_player.followers[2].extraGraphic[0], 5);      // with the player's shadow, low byte
    run(270, {4 | (1 << 4)});
    run(270, {4 | (8 << 4)});
    EXPECT_EQ(party(), full);
    run(270, {4 | (5 << 4)});
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(member(n).opacity, 0);
    run(270, {4 | (6 << 4)});
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(member(n).opacity, 255);
    run(270, {4 | (3 << 4)});
    EXPECT_EQ(g_player.followersGathered, 1);
    run(270, {4 | (4 << 4)});
    EXPECT_EQ(g_player.followersGathered, 0);
    run(270, {4 | (10 << 4)});
    EXPECT_EQ(g_gameSystemState.followerSwitch, 0);
    run(270, {4 | (9 << 4)});
    EXPECT_EQ(g_gameSystemState.followerSwitch, 1);
    g_player.moveTo(7, 8, 0);
    run(270, {4 | (2 << 4)});
    for (const Game_Character& f : g_player.followers) {
        EXPECT_EQ(f.cellX, 14);
        EXPECT_EQ(f.cellY, 16);
    }
    EXPECT_EQ(g_player.stepHistory.size(), 100u);
}

TEST_F(PartyAndScroll, ScrollByADistanceOrBackToThePlayer) {
    makeMap(40, 30);
    run(281, {0 | (8 << 4), 3, 0});
    EXPECT_EQ(g_mapState.scrollRemainX, 384);  // three tiles of 32 pixels in quarter pixels
    EXPECT_EQ(g_mapState.scrollDirX, 6);
    EventRunner waiting = run(281, {0 | (2 << 4) | 0x100 | 0x200, 0, -3});
    EXPECT_EQ(g_mapState.scrollRemainY, 12);  // three pixels
    EXPECT_EQ(g_mapState.scrollDirY, 8);
    EXPECT_TRUE(waiting.waitingForScroll);

    // Back to the player on a map of one screen: the target is the origin.
    makeMap(20, 15);
    g_mapState.scrollX = 100;
    g_mapState.scrollY = 60;
    g_player.moveTo(15, 10, 0);
    run(281, {1 | (8 << 4)});
    EXPECT_EQ(g_mapState.scrollRemainX, 100);
    EXPECT_EQ(g_mapState.scrollDirX, 4);
    EXPECT_EQ(g_mapState.scrollRemainY, 60);
    // On a larger map the player is centred: (half tile 31 + 1) x 32 - 640, doubled.
    makeMap(40, 30);
    g_player.moveTo(31, 20, 1);
    run(281, {1 | (8 << 4)});
    EXPECT_EQ(g_mapState.scrollRemainX, (32 * 32 - 640) * 2);
    EXPECT_EQ(g_mapState.scrollDirX, 6);
}

// What the frames of a scroll showed: the frame in which the command after the scroll ran (it sets
// variable 9), and the first frame after the one the scroll began in whose map update left both
// remaining distances at 0. Frames are counted from 1, the frame the list starts in.
struct ScrollFrames {
    int ranIn = 0;
    int settledIn = 0;
};

// Runs frames as the frame step orders them, the map state (its scroll moves) before the runner,
// until the runner is idle.
ScrollFrames runScrollFrames(EventRunner& runner) {
    ScrollFrames seen;
    for (int frame = 1; frame <= 1000 && !runner.isIdle(); ++frame) {
        g_mapState.update();
        if (frame > 1 && seen.settledIn == 0 && g_mapState.scrollRemainX == 0 &&
            g_mapState.scrollRemainY == 0)
            seen.settledIn = frame;
        runner.update();
        if (seen.ranIn == 0 && g_variableStore.getNumber(2000009) == 1) seen.ranIn = frame;
    }
    return seen;
}

// The scroll, then variables 0 and 1 := system values 104 and 105 (the scroll position in pixels),
// then variable 9 := 1.
EventListBuilder scrollThenRead(int32_t word, int32_t dx, int32_t dy) {
    EventListBuilder b;
    b.add(281, {word, dx, dy});
    b.add(121, {2000000, 9000104, 0, 0});
    b.add(121, {2000001, 9000105, 0, 0});
    b.add(121, {2000009, 1, 0, 0});
    return b;
}

TEST_F(PartyAndScroll, AWaitedScrollHoldsTheNextCommandUntilItHasEnded) {
    constexpr int32_t kWait = 0x100, kPixels = 0x200;
    struct Case {
        const char* what;
        int32_t word, dx, dy;
        int32_t readX, readY;  // what the command after the scroll reads, in pixels
    };
    // The slow speeds make the two axes end in different frames: the wait holds for the later one.
    const Case cases[] = {
        {"1 x 3 tiles, waited", kWait | (0 << 4), 1, 3, 32, 96},
        {"20 x 1 pixels, waited", kWait | kPixels | (0 << 4), 20, 1, 20, 1},
        {"back to the player, waited", kWait | 1 | (4 << 4), 0, 0, 192, 96},
        {"3 tiles, not waited", 4 << 4, 3, 0, 0, 0},
        {"back to the player, not waited", 1 | (4 << 4), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeMap(40, 30);
        g_player.moveTo(31, 20, 1);  // centring the player asks for 192 x 96 pixels
        for (int k : {0, 1, 9}) g_variableStore.setNumber(2000000 + k, -1);
        EventRunner runner;
        runner.beginOwnRun(scrollThenRead(c.word, c.dx, c.dy).build(), -1, -1);
        const ScrollFrames seen = runScrollFrames(runner);
        EXPECT_EQ(g_variableStore.getNumber(2000000), c.readX);
        EXPECT_EQ(g_variableStore.getNumber(2000001), c.readY);
        if (c.word & kWait) {
            EXPECT_GT(seen.settledIn, 2);
            EXPECT_EQ(seen.ranIn, seen.settledIn);
            EXPECT_FALSE(runner.waitingForScroll);
        } else {
            // At once, while the view is still on its way.
            EXPECT_EQ(seen.ranIn, 1);
            EXPECT_GT(g_mapState.scrollRemainX, 0);
        }
    }
}

TEST_F(PartyAndScroll, AWaitedScrollHoldsACompiledCommonEventAndItsCaller) {
    const std::vector<CommonEvent> savedCommonEvents = g_commonEvents;
    // Variable 3 += 1 before and after the scroll: compiled, both run as fast codes.
    EventListBuilder b;
    b.add(121, {2000003, 1, 0, 1 << 8});
    b.add(281, {0x100 | (0 << 4), 1, 3});
    b.add(121, {2000003, 1, 0, 1 << 8});
    b.add(121, {2000000, 9000104, 0, 0});
    b.add(121, {2000009, 1, 0, 0});
    g_commonEvents.assign(1, CommonEvent{});
    g_commonEvents[0].commands = b.build();
    g_commonEvents[0].commands.back().args = {-1};
    compileCommonEvents();
    ASSERT_EQ(g_commonEvents[0].commands[2].args[0], kFastVariableOperation + 10);

    for (const bool called : {false, true}) {
        SCOPED_TRACE(called ? "called by a map event's runner" : "run directly");
        makeMap(40, 30);
        for (int k : {0, 3, 9}) g_variableStore.setNumber(2000000 + k, 0);
        EventRunner runner;
        if (called)
            runner.beginOwnRun(EventListBuilder().add(210, {500000}).build(), -1, -1);
        else
            runner.beginCommonEventRun(0, -1);
        g_mapState.update();
        runner.update();
        EXPECT_EQ(g_variableStore.getNumber(2000003), 1);  // held after the scroll
        const ScrollFrames seen = runScrollFrames(runner);
        EXPECT_EQ(seen.ranIn, seen.settledIn);
        EXPECT_EQ(g_variableStore.getNumber(2000003), 2);
        EXPECT_EQ(g_variableStore.getNumber(2000000), 32);
    }
    g_commonEvents = savedCommonEvents;
}

TEST_F(PartyAndScroll, ALockedViewStaysWhileThePlayerWalks) {
    makeMap(40, 30);
    g_player.moveTo(15, 7, 0);
    run(281, {2});
    EXPECT_EQ(g_gameSystemState.scrollSwitch, 1);
    g_player.stepRight(true);
    for (int i = 0; i < 20; ++i) g_player.update(false, true);
    EXPECT_EQ(g_mapState.scrollX, 0);
    run(281, {3});
    EXPECT_EQ(g_gameSystemState.scrollSwitch, 0);
    g_player.stepRight(true);
    for (int i = 0; i < 20; ++i) g_player.update(false, true);
    EXPECT_EQ(g_mapState.scrollX, 2 * 32);  // one cell of the step, in quarter pixels
}

}  // namespace
