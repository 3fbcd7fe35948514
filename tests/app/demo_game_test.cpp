// The demo game that `make run` plays, played headless from start to end with scripted input: the
// opening event sets its variables, shows its pictures, greets the player, asks its question (answered
// "Yes") and moves the badge; the drawn frame shows the map, the pictures and the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "data/scratch_folder.h"
#include "picture/picture_list.h"
#include "platform/graphics/graphics.h"
#include "platform/key_scan_codes.h"
#include "map/game_player.h"
#include "support/demo_game.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t V1 = 2000001, V2 = 2000002, V3 = 2000003;

uint32_t framePixel(int x, int y) {
    int pitch = 0;
    return platform::imagePixels(platform::backScreen(), &pitch)[y * pitch + x] & 0xFFFFFF;
}

const Picture* pictureNumbered(int32_t number) {
    const int32_t i = g_pictureList.findIndex(number);
    if (i >= static_cast<int32_t>(g_pictureList.pictures.size())) return nullptr;
    const Picture& p = g_pictureList.pictures[static_cast<size_t>(i)];
    return p.number == number ? &p : nullptr;
}

TEST(DemoGame, PlaysThroughItsOpeningWithScriptedInput) {
    ReportCapture reports;
    ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(writeDemoGame(folder.path(), &error)) << error;
    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    harness.stepFrames(90);
    EXPECT_EQ(harness.number(V1), 42);
    EXPECT_EQ(harness.number(V2), 50);
    const Picture* title = pictureNumbered(1);
    const Picture* badge = pictureNumbered(2);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(title->isString);
    EXPECT_EQ(badge->fileName, "badge.png");
    // The player wears the generated chip: 6 x 4 cells of 32 x 48 pixels.
    EXPECT_EQ(g_player.graphicName, "hero.png");
    EXPECT_EQ(g_player.cellWidth, 32);
    EXPECT_EQ(g_player.cellHeight, 48);
    // The badge has faded in at the top right: its rim colour is on screen.
    EXPECT_EQ(framePixel(560 + 32, 16 + 2), 0xFFF0C0u);
    if (const char* path = std::getenv("QUORVEL_SAVE_DEMO_FRAME")) platform::saveImagePng(platform::backScreen(), path);

    // Two messages to confirm, then "Yes" (the first choice) is decided.
    for (int i = 0; i < 3; ++i) {
        harness.setKey(platform::ScanZ, true);
        harness.stepFrames(2);
        harness.setKey(platform::ScanZ, false);
        harness.stepFrames(30);
    }
    EXPECT_EQ(harness.number(V3), 2);
    harness.stepFrames(120);
    ASSERT_NE(pictureNumbered(2), nullptr);
    EXPECT_DOUBLE_EQ(pictureNumbered(2)->yTarget, 390);
    EXPECT_TRUE(ReportCapture::reports().empty()) << ReportCapture::reports().front();
    harness.stop();
    g_player = Game_Player();  // later tests start without the demo's chip
}

}  // namespace
