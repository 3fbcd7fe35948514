// A whole game state saved, the game "quit" (restarted to a fresh state) and the save loaded back:
// every saved field comes back, and the game runs on from it.
#include <gtest/gtest.h>

#include "app/main_routine.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "picture/picture_list.h"
#include "platform/graphics/graphics.h"
#include "runner/event_runner.h"
#include "save_game_fixture.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "support/data_writers/common_event_writer.h"
#include "support/event_builder.h"
#include "uitext/ui_text.h"

namespace {

// Changes every part of the live game away from its start.
void changeLiveGame() {
    g_variableStore.setNumber(kVar + 5, 1234);
    g_variableStore.setNumber(kVar + 100000 + 3, -77);  // spare set 1
    g_variableStore.setString(kString + 2, "saved text");
    g_variableStore.setNumber(kVarIdVariableDb, 42);  // variable database type 0, row 0, item 0
    GameSystemState& s = g_gameSystemState;
    s.playTimeSeconds = 3600;
    s.toneCurrent[0] = -40;
    s.volumePercents[1] = 55;
    s.bgmName = "theme.ogg";
    s.bgmValues[0] = 80;
    s.partyGraphics = {"hero.png", "friend.png"};
    s.fontFaceList[1] = "Serif";
    s.transitionFrames = 33;
    g_mapState.scrollX = 256;
    g_mapState.zoom = 150;
    g_player.moveTo(3, 2, 1);
    g_player.followers[2].moveTo(1, 1, 1);
    Picture picture;
    picture.number = 7;
    picture.erased = false;
    picture.isString = true;
    picture.textObject.text = "shown";
    picture.xTarget = picture.xOrigin = 12.0;
    g_pictureList.pictures.push_back(picture);
    g_pictureList.rebuildIndex();
}

TEST_F(SaveGameTest, AWholeGameSavedQuitAndLoadedComesBackFieldForField) {
    GameFolderPlan plan;
    plan.variableDbItemKind = 1000;  // a number
    startGame(plan);
    changeLiveGame();
    const std::vector<uint8_t> before = liveGameImage();
    ASSERT_EQ(g_variableStore.getNumber(kVarIdVariableDb), 42);

    ASSERT_TRUE(saveGameToSlot(1, kStem));
    ASSERT_TRUE(exists("Save/SaveData01.sav"));
    EXPECT_EQ(lastSaveSlot(g_gameSystemState), 1);

    // Quit: back to a new game.
    restartGame();
    ASSERT_EQ(var(5), 0);
    ASSERT_TRUE(g_pictureList.pictures.empty());
    ASSERT_NE(liveGameImage(), before);

    g_sceneControl.g_infoDisplayMode = 1;
    ASSERT_TRUE(g_saveManager.loadSlot(1, true, false, kStem));
    EXPECT_EQ(liveGameImage(), before);
    EXPECT_EQ(g_sceneControl.g_infoDisplayMode, -10);  // the caption is written anew
    EXPECT_EQ(var(5), 1234);
    EXPECT_EQ(g_variableStore.getNumber(kVar + 100000 + 3), -77);
    EXPECT_EQ(g_variableStore.getString(kString + 2), "saved text");
    EXPECT_EQ(g_variableStore.getNumber(kVarIdVariableDb), 42);
    EXPECT_EQ(g_gameSystemState.bgmName, "theme.ogg");
    EXPECT_EQ(g_gameSystemState.partyGraphics, (std::vector<std::string>{"hero.png", "friend.png"}));
    EXPECT_EQ(g_mapState.scrollX, 256);
    ASSERT_EQ(g_pictureList.pictures.size(), 1u);
    EXPECT_EQ(g_pictureList.pictures[0].number, 7);
    EXPECT_EQ(g_player.followers.size(), 5u);
    // The variables read the live system block again; the load names its slot.
    EXPECT_EQ(g_variableStore.systemState, &g_gameSystemState);
    EXPECT_EQ(g_variableStore.getNumber(kVarIdSystemValues + 25), 1);
    // The running events stop until the restart refresh, which the next frame runs.
    EXPECT_TRUE(g_resetRequested);
    EXPECT_TRUE(g_saveManager.slotCache.empty());
    harness_.stepFrames(1);
    EXPECT_FALSE(g_resetRequested);
    EXPECT_FALSE(g_stopRunners);
    EXPECT_EQ(var(5), 1234);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

// The player's frame-skip choice made after the save survives the load.
TEST_F(SaveGameTest, TheFrameSkipChoiceSurvivesALoad) {
    startGame();
    ASSERT_TRUE(saveGameToSlot(2, kStem));
    const int before = g_frameSkipSetting;
    g_frameSkipSetting = 2;
    ASSERT_TRUE(g_saveManager.loadSlot(2, true, false, kStem));
    EXPECT_EQ(g_frameSkipSetting, 2);
    EXPECT_EQ(g_gameSystemState.frameSkipMode, 2);
    EXPECT_FLOAT_EQ(g_gameSystemState.frameSkipFactor, 0.25f);
    g_frameSkipSetting = before;
}

// A snapshot is a copy: changes to the live game after a save do not reach it, and its variables
// read its own system block.
TEST_F(SaveGameTest, ASnapshotIsIndependentOfTheLiveGame) {
    startGame();
    setVar(9, 5);
    g_mainEventRunner.children.push_back(std::make_unique<EventRunner>());
    g_mainEventRunner.children.back()->commandIndex = 4;
    ASSERT_TRUE(saveGameToSlot(3, kStem));
    g_mainEventRunner.children.clear();
    setVar(9, 6);
    g_pictureList.pictures.emplace_back();

    SaveState& snapshot = g_saveManager.slotCache.at(savePathFor(3, kStem));
    EXPECT_EQ(g_saveManager.readSlotNumber(3, kVar + 9, kStem), 5);
    EXPECT_TRUE(snapshot.pictures.pictures.empty());
    ASSERT_EQ(snapshot.mainRunner.children.size(), 1u);
    EXPECT_EQ(snapshot.mainRunner.children[0]->commandIndex, 4);
    EXPECT_EQ(snapshot.variables.systemState, &snapshot.systemState);
    // The snapshot was taken before the save named its slot in the live block.
    EXPECT_EQ(snapshot.variables.getNumber(kVarIdSystemValues + 25), -1);
    EXPECT_EQ(snapshot.variables.getNumber(kVarIdSystemValues + 24), 1);
    // Copies and moves of a state keep its variables on its own system block.
    SaveState copy = snapshot;
    SaveState moved = std::move(copy);
    EXPECT_EQ(moved.variables.systemState, &moved.systemState);
    EXPECT_EQ(moved.variables.getNumber(kVar + 9), 5);
    SaveState fresh;
    EXPECT_EQ(fresh.variables.getNumber(kVarIdSystemValues + 24), 0);
    EXPECT_EQ(fresh.variables.getNumber(kVarIdSystemValues + 25), -1);
}

// Reading a save into a slot leaves the running program's interface language alone.
TEST_F(SaveGameTest, ASlotReadKeepsTheLiveInterfaceLanguage) {
    startGame();
    g_gameSystemState.uiLanguageOverride = 1;
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    g_gameSystemState.uiLanguageOverride = -1;
    const int language = g_uiLanguage;
    setUiLanguage(0);
    g_saveManager.clearSlots();
    EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar, kStem), 0);
    EXPECT_EQ(g_uiLanguage, 0);
    setUiLanguage(language);
}

// An event runs again after a load: the load's stop of the runners ends with the restart refresh.
// The save holds variable 0 at 0, so the opening event (started while it is 0) starts again.
TEST_F(SaveGameTest, TheOpeningEventRunsAgainAfterALoad) {
    GameFolderPlan plan;
    EventListBuilder opening;
    opening.add(121, {kVar + 1, 1, 0, 1 << 8});  // variable 1 += 1
    opening.add(121, {kVar, 1, 0, 0});           // variable 0 = 1
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    CommonEvent load = loadSlotWhileVariableIsOne(kVar + 2, 1);
    plan.commonEvents.push_back(load);
    startGame(plan, 3);
    ASSERT_EQ(var(1), 1);

    setVar(0, 0);
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    setVar(0, 1);
    setVar(2, 1);
    harness_.stepFrames(4);
    EXPECT_EQ(var(2), 0);
    EXPECT_EQ(var(1), 2);
    EXPECT_EQ(var(0), 1);
    EXPECT_FALSE(g_stopRunners);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

}  // namespace

namespace {

// In test play a load reads the common events again (the editor may have changed them), with the
// name index rebuilt (the later of two equal names wins); the caption mode stays.
TEST_F(SaveGameTest, ALoadInTestPlayReadsTheCommonEventsAgain) {
    GameFolderPlan plan;
    plan.commonEvents.resize(1);
    plan.commonEvents[0].name = "first";
    startGame(plan, 2, "Test_Of_Main");
    ASSERT_TRUE(g_isTestPlay);
    ASSERT_TRUE(saveGameToSlot(1, kStem));

    std::vector<CommonEvent> edited(3);
    for (size_t i = 0; i < edited.size(); ++i) edited[i].number = static_cast<int32_t>(i);
    edited[0].name = "same";
    edited[2].name = "same";
    ASSERT_TRUE(writeCommonEventFile(g_gameDataPath + "BasicData/CommonEvent.dat", edited));
    g_sceneControl.g_infoDisplayMode = 1;
    ASSERT_TRUE(g_saveManager.loadSlot(1, true, false, kStem));
    ASSERT_EQ(g_commonEvents.size(), 3u);
    EXPECT_EQ(g_commonEvents[0].name, "same");
    EXPECT_EQ(g_commonEventNameIndex.at("same"), 2);
    EXPECT_FALSE(g_commonEventNameIndex.contains("first"));
    EXPECT_EQ(g_sceneControl.g_infoDisplayMode, 1);
    harness_.stepFrames(2);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

// The screen captures are copies of the screen that the live game-system block owns: a load and a
// restart free them before they replace the block, so that repeated loads hold no more copies than
// one game does.
TEST_F(SaveGameTest, LoadsAndRestartsFreeTheScreenCaptures) {
    startGame();
    GameSystemState& state = g_gameSystemState;
    ASSERT_NE(state.captureImages[0], -1);  // the map scene took the map capture
    state.captureRefreshRequests[1] = 1;
    ASSERT_EQ(state.captureScreen(2), 1);
    ASSERT_TRUE(saveGameToSlot(3, kStem));
    const int copies = platform::softImageCount();
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(g_saveManager.loadSlot(3, true, false, kStem));
        EXPECT_EQ(g_gameSystemState.captureImages[1], -1);
        harness_.stepFrames(2);
        // The map capture is taken again; the screen capture waits for the next show that needs it.
        EXPECT_NE(g_gameSystemState.captureImages[0], -1);
        EXPECT_EQ(platform::softImageCount(), copies - 1) << "load " << load;
    }
    restartGame();
    harness_.stepFrames(2);
    EXPECT_EQ(platform::softImageCount(), copies - 1);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

}  // namespace

namespace {

// A load sets the player's property 5 from the loaded system value 36 (its low byte) at once. In an
// older game the common events run before the player's update, so an automatic common event in the
// first frame after the load reads what the load left there.
TEST_F(SaveGameTest, TheLoadedPlayersPropertyFiveIsReadyForTheFirstFrame) {
    GameFolderPlan plan;
    plan.dataVersion = 200;
    EventListBuilder opening;
    opening.add(121, {kVar, 1, 0, 0});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    CommonEvent load = loadSlotWhileVariableIsOne(kVar + 2, 1);
    plan.commonEvents.push_back(load);
    EventListBuilder reader;
    reader.add(121, {kVar + 4, 9180005, 0, 0});  // variable 4 := the player's property 5
    reader.add(121, {kVar + 3, 0, 0, 0});
    CommonEvent read = autoStartCommonEvent(reader.build());
    read.name = "read";
    read.conditionVariable = kVar + 3;
    read.conditionValue = 1;
    plan.commonEvents.push_back(read);
    startGame(plan, 3);
    ASSERT_EQ(gameDataVersion(), 200);

    g_variableStore.setNumber(9000036, 300);
    setVar(3, 1);
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    setVar(3, 0);
    g_variableStore.setNumber(9000036, 0);
    harness_.stepFrames(2);
    ASSERT_EQ(g_variableStore.getNumber(9180005), 0);
    setVar(2, 1);
    harness_.stepFrames(4);
    EXPECT_EQ(var(3), 0);
    EXPECT_EQ(var(4), 44);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

}  // namespace
