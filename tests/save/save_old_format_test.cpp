// Saves of older format versions, in the game's legacy code page, load into a slot and into the game:
// the fields their version held are read, and their texts' escapes are brought up to today's form.
#include <gtest/gtest.h>

#include "data/database_report.h"
#include "map/game_player.h"
#include "picture/picture_list.h"
#include "save_game_fixture.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "state/variable_ids.h"
#include "support/old_save_writer.h"
#include "support/sample_payloads.h"

namespace {

TEST_F(SaveGameTest, AnOlderSaveLoadsWithItsTextEscapesUpgraded) {
    startGame();
    OldSaveContent content;
    content.normalVariables = {0, 17, 0};
    // The old outline escape 01 05 and the old literal backslash 01 1F.
    content.strings = {std::string("old\x01\x05", 5), std::string("path\x01\x1F", 6)};
    content.playerX = 4;
    content.playerY = 6;
    const std::vector<uint8_t> file = buildOldSaveFile("quorvel demo", 124, content);
    ASSERT_NE(file[6], 0x55);
    writeBytes("Save/SaveData07.sav", file);

    // Into a slot, without loading it into the game: the live game's note that its tiles came from
    // a save stays as it was.
    g_sceneControl.mapLoadByte = 0;
    EXPECT_EQ(g_saveManager.readSlotNumber(7, kVar + 1, kStem), 17);
    EXPECT_EQ(g_sceneControl.mapLoadByte, 0);
    EXPECT_EQ(g_saveManager.readSlotString(7, kString, kStem), std::string("old\x01\x02\x05", 6));
    EXPECT_EQ(g_saveManager.readSlotString(7, kString + 1, kStem), std::string("path\x01\x02\x01", 7));
    EXPECT_EQ(g_saveManager.readSlotNumber(7, kVarIdSystemValues + 24, kStem), 1);

    // Into the game.
    ASSERT_TRUE(g_saveManager.loadSlot(7, true, false, kStem));
    EXPECT_EQ(var(1), 17);
    EXPECT_EQ(g_variableStore.getString(kString), std::string("old\x01\x02\x05", 6));
    EXPECT_EQ(g_gameSystemState.panoramaFile, std::string("pano\x01\x02\x01.png", 11));
    EXPECT_EQ(g_gameSystemState.transitionFrames, 33);
    EXPECT_EQ(g_gameSystemState.playTimeSeconds, 500);
    EXPECT_EQ(g_player.followers.size(), 5u);
    // The load's own reads of missing database rows are not left for the next command to report.
    EXPECT_EQ(g_dbMissingReadCount, 0);
    harness_.stepFrames(2);
    EXPECT_EQ(var(1), 17);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

// Saves from before the source kind was stored keep screen captures under their name: the load drops
// them as it drops those of today's saves, and keeps files and the map capture.
TEST_F(SaveGameTest, AnOlderSaveLoadsItsPicturesWithoutItsScreenCaptures) {
    GameFolderPlan plan;
    plan.dataFiles.push_back({"pic.png", pngFileOf(8, 8, [](int, int) { return 0xFFFF0000u; })});
    startGame(plan);
    OldSaveContent content;
    content.pictures = {OldPicture{1, "pic.png", false, false, 20, 30}, OldPicture{2, "<SCREENSHOT>"},
                        OldPicture{3, "<MAP_SCREENSHOT>"}};
    writeBytes("Save/SaveData08.sav", buildOldSaveFile("quorvel demo", 124, content));
    ASSERT_TRUE(g_saveManager.loadSlot(8, true, false, kStem));
    ASSERT_EQ(g_pictureList.pictures.size(), 2u);
    const Picture& file = g_pictureList.pictures[0];
    EXPECT_EQ(file.number, 1);
    EXPECT_EQ(file.fileName, "pic.png");
    EXPECT_FALSE(file.imageReleased);
    EXPECT_EQ(file.widthTarget, 8);
    EXPECT_DOUBLE_EQ(file.xTarget, 20);
    EXPECT_EQ(g_pictureList.pictures[1].number, 3);
    harness_.stepFrames(2);
    EXPECT_EQ(g_pictureList.pictures.size(), 2u);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

}  // namespace
