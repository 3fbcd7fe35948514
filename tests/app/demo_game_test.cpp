// The demo game that `make run` plays, played headless with scripted input: the opening event sets its
// variables, shows its pictures, greets the player, asks its question (answered "Yes") and moves the
// badge; then the player walks with a follower in tow, talks to the villager (a chime, a counted talk,
// a message with a colour and an icon, a choice left with "Never mind", or a save and a load of slot
// 1), and reads the signpost, whose bad command is reported in test play only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/scratch_folder.h"
#include "map/game_event.h"
#include "map/game_player.h"
#include "picture/picture_list.h"
#include "platform/audio/audio.h"
#include "platform/graphics/graphics.h"
#include "platform/key_scan_codes.h"
#include "sound/sound_manager.h"
#include "support/demo_game.h"
#include "support/image_files.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"
#include "text/choice_window.h"
#include "text/golden_image.h"
#include "text/message_window.h"
#include "uitext/ui_text.h"

namespace {

constexpr int32_t V1 = 2000001, V2 = 2000002, V3 = 2000003, V4 = 2000004;

uint32_t framePixel(int x, int y) {
    int pitch = 0;
    return platform::imagePixels(platform::backScreen(), &pitch)[y * pitch + x] & 0xFFFFFF;
}

// Pixels of the colour inside the rectangle of the frame.
int pixelsOfColour(uint32_t rgb, int left, int top, int width, int height) {
    int count = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            if (framePixel(x, y) == rgb) ++count;
    return count;
}

const Picture* pictureNumbered(int32_t number) {
    const int32_t i = g_pictureList.findIndex(number);
    if (i >= static_cast<int32_t>(g_pictureList.pictures.size())) return nullptr;
    const Picture& p = g_pictureList.pictures[static_cast<size_t>(i)];
    return p.number == number ? &p : nullptr;
}

// The demo written to a scratch folder and started, in test play or not; reports are collected.
class DemoGame : public ::testing::Test {
  protected:
    void TearDown() override {
        harness_.stop();
        g_player = Game_Player();  // later tests start without the demo's party
    }
    void start(bool testPlay = false) {
        std::string error;
        ASSERT_TRUE(writeDemoGame(folder_.path(), &error)) << error;
        ASSERT_EQ(harness_.start(folder_.path(), testPlay ? "Test_Of_Main" : ""), 0);
    }
    // Holds a key for some frames, then lets the frames settle without it.
    void press(int scan, int frames = 1, int settle = 20) {
        harness_.setKey(scan, true);
        harness_.stepFrames(frames);
        harness_.setKey(scan, false);
        harness_.stepFrames(settle);
    }
    // Confirms the opening's two messages and answers its question with the first choice, "Yes".
    void playOpening() {
        harness_.stepFrames(90);
        for (int i = 0; i < 3; ++i) press(platform::ScanZ, 2, 30);
        harness_.stepFrames(120);
    }
    // Steps with the arrow key until the player's cell coordinate (half tiles) reaches the target.
    void walkUntil(int scan, const int32_t& cell, int32_t target) {
        for (int tries = 0; tries < 40 && cell != target; ++tries) press(scan, 1, 16);
        ASSERT_EQ(cell, target);
    }
    // From the opening's tile (5, 9) up the path to row 6, along it to column x, and up one half tile
    // to face the event on tile (x, 5).
    void walkToFaceTile5OfColumn(int32_t x) {
        ASSERT_EQ(g_player.cellX, 2 * 5);
        ASSERT_EQ(g_player.cellY, 2 * 9);
        walkUntil(platform::ScanUp, g_player.cellY, 2 * 6);
        walkUntil(x > 5 ? platform::ScanRight : platform::ScanLeft, g_player.cellX, 2 * x);
        walkUntil(platform::ScanUp, g_player.cellY, 2 * 5 + 1);
        press(platform::ScanUp);  // blocked by the event: the player only faces it
        ASSERT_EQ(g_player.cellY, 2 * 5 + 1);
        ASSERT_EQ(g_player.direction, 8);
    }

    ReportCapture reports_;
    ScratchFolder folder_;
    RuntimeHarness harness_;
};

TEST_F(DemoGame, PlaysThroughItsOpeningWithScriptedInput) {
    start();
    harness_.stepFrames(90);
    EXPECT_EQ(harness_.number(V1), 42);
    EXPECT_EQ(harness_.number(V2), 50);
    const Picture* title = pictureNumbered(1);
    const Picture* badge = pictureNumbered(2);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(title->isString);
    EXPECT_EQ(badge->fileName, "badge.png");
    // The player and the follower wear their generated chips: 6 x 4 cells of 32 x 48 pixels.
    EXPECT_EQ(g_player.graphicName, "hero.png");
    EXPECT_EQ(g_player.cellWidth, 32);
    EXPECT_EQ(g_player.cellHeight, 48);
    ASSERT_FALSE(g_player.followers.empty());
    EXPECT_EQ(g_player.followers[0].graphicName, "friend.png");
    EXPECT_EQ(g_player.followers[0].cellWidth, 32);
    // The badge has faded in at the top right: its rim colour is on screen.
    EXPECT_EQ(framePixel(560 + 32, 16 + 2), 0xFFF0C0u);
    if (const char* path = std::getenv("QUORVEL_SAVE_DEMO_FRAME"))
        saveImagePngFile(platform::backScreen(), path);

    // Two messages to confirm, then "Yes" (the first choice) is decided.
    for (int i = 0; i < 3; ++i) press(platform::ScanZ, 2, 30);
    EXPECT_EQ(harness_.number(V3), 2);
    harness_.stepFrames(120);
    ASSERT_NE(pictureNumbered(2), nullptr);
    EXPECT_DOUBLE_EQ(pictureNumbered(2)->yTarget, 390);
    EXPECT_TRUE(reports_.reports().empty()) << reports_.reports().front();
}

TEST_F(DemoGame, TheFriendFollowsAndTheVillagerTalksWithAChimeAColourAndAnIcon) {
    start();
    playOpening();
    ASSERT_FALSE(mainRunnerBusy());
    ASSERT_FALSE(g_player.followers.empty());
    const Game_Character& friendChar = g_player.followers[0];
    // The follower was gathered on the player; after walking it trails one step behind on the path.
    EXPECT_EQ(friendChar.cellX, g_player.cellX);
    EXPECT_EQ(friendChar.cellY, g_player.cellY);
    walkToFaceTile5OfColumn(8);
    EXPECT_EQ(friendChar.cellY, 2 * 6);
    EXPECT_LT(friendChar.cellX, g_player.cellX);
    EXPECT_EQ(harness_.number(V4), 0);

    // The windows' animation counters run on from earlier games in this process: the golden frame
    // wants them from zero.
    g_messageWindow->cursorFrameCounter = 0;
    g_choiceWindow->pulseCounter = g_choiceWindow->cursorFrameCounter = 0;
    // The chime (SE row 0) is loaded and plays a few frames after the key; it lasts under a second
    // of the audio device's time, so it is checked at once.
    press(platform::ScanZ, 1, 3);
    EXPECT_EQ(harness_.number(V4), 1);
    const int32_t chime = g_soundManager.rowHandles[SoundSe][0];
    ASSERT_GT(chime, 0);
    EXPECT_EQ(platform::soundPlayingState(chime), 1);
    harness_.stepFrames(37);
    // The message and its choice are open together; the name is drawn in colour row 2 (gold) and the
    // star icon (yellow) sits in the text.
    ASSERT_TRUE(g_messageWindow->isOpen);
    ASSERT_TRUE(g_choiceWindow->isOpen);
    int width = 0, height = 0;
    platform::backScreenSize(&width, &height);
    EXPECT_GT(pixelsOfColour(0xFFD250, 0, 0, width, height), 20);
    EXPECT_GT(pixelsOfColour(0xFFE13C, 0, 0, width, height), 20);
    EXPECT_EQ(goldenImageDifferences("demo_villager_message.png", platform::backScreen()), 0);

    // "Never mind" is the third line: the talk ends without saving or loading.
    press(platform::ScanDown, 1, 4);
    press(platform::ScanDown, 1, 4);
    press(platform::ScanZ, 1, 30);
    EXPECT_FALSE(g_choiceWindow->isOpen);
    EXPECT_FALSE(mainRunnerBusy());
    EXPECT_EQ(harness_.number(V4), 1);
    // A second talk counts again; cancelling the choice also takes "Never mind".
    press(platform::ScanZ, 1, 40);
    EXPECT_EQ(harness_.number(V4), 2);
    ASSERT_TRUE(g_choiceWindow->isOpen);
    press(platform::ScanX, 1, 30);
    EXPECT_FALSE(g_choiceWindow->isOpen);
    EXPECT_FALSE(mainRunnerBusy());
    EXPECT_TRUE(reports_.reports().empty()) << reports_.reports().front();
}

// "Save slot 1" writes the game to "Save/SaveData01.sav" in the game folder; after another talk,
// "Load slot 1" brings back the count of talks and the place, and the villager can be talked to again.
TEST_F(DemoGame, TheVillagersChoiceSavesAndLoadsSlot1) {
    start();
    playOpening();
    walkToFaceTile5OfColumn(8);
    const std::filesystem::path saveFile = std::filesystem::path(folder_.path()) / "Save" / "SaveData01.sav";
    EXPECT_FALSE(std::filesystem::exists(saveFile));

    press(platform::ScanZ, 1, 40);
    ASSERT_EQ(harness_.number(V4), 1);
    ASSERT_TRUE(g_choiceWindow->isOpen);
    press(platform::ScanZ, 1, 40);  // "Save slot 1", the first line
    EXPECT_FALSE(mainRunnerBusy());
    ASSERT_TRUE(std::filesystem::exists(saveFile));
    EXPECT_GT(std::filesystem::file_size(saveFile), 0u);

    press(platform::ScanZ, 1, 40);
    ASSERT_EQ(harness_.number(V4), 2);
    press(platform::ScanDown, 1, 4);
    press(platform::ScanZ, 1, 90);  // "Load slot 1"
    EXPECT_EQ(harness_.number(V4), 1);
    EXPECT_EQ(g_player.cellX, 2 * 8);
    EXPECT_EQ(g_player.cellY, 2 * 5 + 1);
    EXPECT_FALSE(mainRunnerBusy());

    // Events run again after the load.
    press(platform::ScanZ, 1, 40);
    EXPECT_EQ(harness_.number(V4), 2);
    ASSERT_TRUE(g_choiceWindow->isOpen);
    press(platform::ScanX, 1, 30);
    EXPECT_FALSE(mainRunnerBusy());
    EXPECT_TRUE(reports_.reports().empty()) << reports_.reports().front();
}

// The signpost's bad command (the graphic of party member 7) runs in test play only, where the
// interpreter's report shows; in normal play the signpost gives its hint instead.
TEST_F(DemoGame, TheSignpostShowsTheErrorReportOnlyInTestPlay) {
    for (const bool testPlay : {false, true}) {
        SCOPED_TRACE(testPlay ? "test play" : "normal play");
        start(testPlay);
        playOpening();
        ASSERT_TRUE(reports_.reports().empty()) << reports_.reports().front();
        walkToFaceTile5OfColumn(3);
        press(platform::ScanZ, 1, 30);
        if (testPlay) {
            ASSERT_EQ(reports_.reports().size(), 1u);
            EXPECT_NE(reports_.reports()[0].find(
                          translateUiTextCopy(u"キャラ操作エラー：「7」人目以上の値が指定されました")),
                      std::string::npos)
                << reports_.reports()[0];
            EXPECT_FALSE(g_messageWindow->isOpen);
        } else {
            EXPECT_TRUE(reports_.reports().empty()) << reports_.reports().front();
            EXPECT_TRUE(g_messageWindow->isOpen);
        }
        harness_.stop();
        g_player = Game_Player();
        reports_.reports().clear();
    }
}

}  // namespace
