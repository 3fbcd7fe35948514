// The save commands run by a game: 220 saves and loads by slot or file name, 221 and 222 read and
// write single variables of a slot, with their refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/event_records.h"
#include "data/file_size_limits.h"
#include "data/map_file.h"
#include "map/map_state.h"
#include "save_game_fixture.h"
#include "state/variable_ids.h"
#include "support/event_builder.h"

namespace {

class SaveCommandsTest : public SaveGameTest {
  public:
    void run(EventListBuilder opening, std::vector<CommonEvent> more = {}, int frames = 3) {
        opening.add(121, {kVar, 1, 0, 0});
        GameFolderPlan plan;
        plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
        for (CommonEvent& event : more) plan.commonEvents.push_back(std::move(event));
        startGame(plan, frames);
    }
};

void setString(EventListBuilder& list, int32_t id, const std::string& text) {
    // String operation: assign the literal text.
    list.add(122, {id, 0, 0}, {text});
}

TEST_F(SaveCommandsTest, SavesBySlotAndByNameAndRefusesUnsafeNamesAndNegativeSlots) {
    EventListBuilder opening;
    opening.add(220, {0, 3});  // save, slot 3
    setString(opening, kString + 1, "Mine/named.sav");
    opening.add(220, {0, kString + 1});
    setString(opening, kString + 2, "../outside.sav");
    opening.add(220, {0, kString + 2});
    opening.add(121, {kVar + 5, -1, 0, 0});
    opening.add(220, {0, kVar + 5});  // slot -1
    run(opening);
    EXPECT_TRUE(exists("Save/SaveData03.sav"));
    EXPECT_TRUE(exists("Mine/named.sav"));
    EXPECT_TRUE(reported("ゲームフォルダ外部にはファイル出力/読込はできません"));
    EXPECT_TRUE(reported("../outside.sav"));
    EXPECT_TRUE(reported("ERROR -1番目以下のデータを読みに行っています"));
    EXPECT_FALSE(exists("Save/SaveData-01.sav"));
    EXPECT_EQ(reports().size(), 2u);
}

TEST_F(SaveCommandsTest, SlotVariablesAreWrittenAtTheFrameEndAndReadBack) {
    EventListBuilder opening;
    opening.add(121, {kVar + 7, 70, 0, 0});
    opening.add(222, {kVar + 7, 5, kVar + 10});  // slot 5, its variable 10 := variable 7
    opening.add(221, {kVar + 8, 5, kVar + 10});  // variable 8 := slot 5's variable 10
    setString(opening, kString + 3, "text");
    opening.add(222, {kString + 3, 5, kString + 4});
    opening.add(221, {kString + 5, 5, kString + 4});
    EventListBuilder indirect;
    indirect.add(121, {kVar + 14, 0, 0, 0});
    indirect.add(221, {kVar + 11, 5, kVar + 9, 1});  // indirect: the ID is variable 9's value
    CommonEvent readIndirect = autoStartCommonEvent(indirect.build());
    readIndirect.name = "indirect";
    readIndirect.conditionVariable = kVar + 14;
    readIndirect.conditionValue = 1;
    run(opening, {readIndirect}, 1);
    EXPECT_EQ(var(8), 70);
    EXPECT_EQ(g_variableStore.getString(kString + 5), "text");
    // The frame step wrote the slot at the end of the frame.
    EXPECT_GT(readBytes("Save/SaveData05.sav").size(), 100u);
    g_saveManager = SaveManager();
    EXPECT_EQ(g_saveManager.readSlotNumber(5, kVar + 10, kStem), 70);
    setVar(9, kVar + 10);
    setVar(14, 1);
    harness_.stepFrames(2);
    EXPECT_EQ(var(11), 70);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

// A "Save" folder that is a symbolic link: one leading out of the game folder is refused for every
// save command (220 writes no save there, 222 creates none, 221 reads no planted one: the file outside
// stays as it was, and is not set aside as damaged either); one leading to a folder inside is used.
TEST_F(SaveCommandsTest, ASaveFolderThatLinksOutIsRefusedAndOneThatStaysInsideIsUsed) {
    namespace fs = std::filesystem;
    for (bool leadsOut : {true, false}) {
        SCOPED_TRACE(leadsOut ? "link out" : "link inside");
        const fs::path outside = game_.path() + "_outside";
        fs::remove_all(outside);
        fs::remove_all(game_ / "Save");
        fs::remove_all(game_ / "Kept");
        fs::create_directories(outside);
        std::ofstream(outside / "SaveData02.sav") << "planted";
        fs::create_directories(game_ / "Kept");
        fs::create_symlink(leadsOut ? outside : fs::path("Kept"), game_ / "Save");
        g_saveManager = SaveManager();

        EventListBuilder opening;
        opening.add(220, {0, 1});  // save, slot 1
        opening.add(121, {kVar + 7, 70, 0, 0});
        opening.add(222, {kVar + 7, 3, kVar + 10});  // slot 3's variable 10 := variable 7
        opening.add(121, {kVar + 8, -5, 0, 0});
        opening.add(221, {kVar + 8, 2, kVar + 10});  // variable 8 := slot 2's variable 10
        run(opening);

        std::vector<std::string> outsideNames;
        for (const fs::directory_entry& entry : fs::directory_iterator(outside))
            outsideNames.push_back(entry.path().filename().string());
        EXPECT_EQ(outsideNames, std::vector<std::string>{"SaveData02.sav"});
        std::string planted;
        ASSERT_TRUE(platform::readFile((outside / "SaveData02.sav").string(), planted));
        EXPECT_EQ(planted, "planted");
        EXPECT_EQ(var(8), 0);  // no save in slot 2
        EXPECT_EQ(exists("Kept/SaveData01.sav"), !leadsOut);
        EXPECT_EQ(exists("Kept/SaveData03.sav"), !leadsOut);
        EXPECT_EQ(reported("ゲームフォルダ外部にはファイル出力/読込はできません"), leadsOut);
        EXPECT_FALSE(reported("破損"));
        if (!leadsOut) {
            g_saveManager = SaveManager();
            EXPECT_EQ(g_saveManager.readSlotNumber(3, kVar + 10, kStem), 70);
        }
        harness_.stop();
        fs::remove_all(outside);
    }
}

// A save file larger than any save can be (a sparse file here) is damaged: it is set aside under
// ".broken" with the damaged-save report, and nothing of it is read.
TEST_F(SaveCommandsTest, ASaveLargerThanAnySaveIsSetAsideUnread) {
    run(EventListBuilder());
    std::filesystem::create_directories(inGame("Save"));
    const std::string path = inGame("Save/SaveData04.sav");
    std::ofstream(path) << "x";
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kMaxSaveFileBytes) + 1);
    reports().clear();
    EXPECT_EQ(g_saveManager.readSlotNumber(4, kVar + 1, kStem), 0);
    EXPECT_TRUE(reported("セーブデータが破損しています"));
    EXPECT_FALSE(exists("Save/SaveData04.sav"));
    EXPECT_TRUE(std::filesystem::exists(path + ".broken"));
}

// A load from a parallel common event is refused with a report; from the main runner it replaces the
// game and stops every event for the rest of the frame.
TEST_F(SaveCommandsTest, LoadsRunOnlyOutsideParallelEvents) {
    EventListBuilder opening;
    opening.add(121, {kVar, 1, 0, 0});  // the save holds the opening as done
    opening.add(121, {kVar + 4, 44, 0, 0});
    opening.add(220, {0, 1});
    opening.add(121, {kVar + 4, 45, 0, 0});
    EventListBuilder parallel;
    parallel.add(121, {kVar + 6, 0, 0, 0});
    parallel.add(220, {1, 1});
    CommonEvent parallelLoad = autoStartCommonEvent(parallel.build());
    parallelLoad.name = "parallel load";
    parallelLoad.trigger = 0x22;  // parallel while variable 6 == 1
    parallelLoad.conditionVariable = kVar + 6;
    parallelLoad.conditionValue = 1;
    EventListBuilder main;
    main.add(121, {kVar + 12, 0, 0, 0});
    main.add(220, {1, 1});
    main.add(121, {kVar + 13, 1, 0, 0});  // never runs: the load stops the runner
    CommonEvent mainLoad = autoStartCommonEvent(main.build());
    mainLoad.name = "main load";
    mainLoad.conditionVariable = kVar + 12;
    mainLoad.conditionValue = 1;
    run(opening, {parallelLoad, mainLoad});
    ASSERT_EQ(var(4), 45);

    setVar(6, 1);
    g_mapState.refreshRequested = 1;  // the parallel events test their conditions again
    harness_.stepFrames(2);
    EXPECT_TRUE(reported("並列実行イベント内でのロードはできません"));
    EXPECT_EQ(var(4), 45);

    reports().clear();
    setVar(12, 1);
    harness_.stepFrames(3);
    EXPECT_EQ(var(4), 44);
    EXPECT_EQ(var(13), 0);
    EXPECT_EQ(g_variableStore.getNumber(kVarIdSystemValues + 25), 1);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

}  // namespace

namespace {

// A load from a called common event replaces the game while the called runner is running: the
// runner is not freed under itself, and neither it nor its caller runs another command.
TEST_F(SaveCommandsTest, ALoadFromACalledEventLeavesTheRunningRunnerWhole) {
    EventListBuilder opening;
    opening.add(121, {kVar, 1, 0, 0});
    opening.add(121, {kVar + 4, 44, 0, 0});
    opening.add(220, {0, 1});
    opening.add(121, {kVar + 4, 45, 0, 0});
    EventListBuilder caller;
    caller.add(121, {kVar + 12, 0, 0, 0});
    caller.add(210, {500002, 0});  // call common event 2
    caller.add(121, {kVar + 13, 1, 0, 0});
    CommonEvent callerEvent = autoStartCommonEvent(caller.build());
    callerEvent.name = "caller";
    callerEvent.conditionVariable = kVar + 12;
    callerEvent.conditionValue = 1;
    EventListBuilder callee;
    callee.add(220, {1, 1});
    callee.add(121, {kVar + 14, 1, 0, 0});
    CommonEvent calleeEvent;
    calleeEvent.name = "callee";
    calleeEvent.commands = callee.build();
    run(opening, {callerEvent, calleeEvent});
    ASSERT_EQ(var(4), 45);

    setVar(12, 1);
    harness_.stepFrames(3);
    EXPECT_EQ(var(4), 44);
    EXPECT_EQ(var(13), 0);
    EXPECT_EQ(var(14), 0);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

// A load run by a map event's page replaces the map's events, the one running among them: the game
// comes back with the saved events and their saved state, and nothing of the old page runs on.
TEST_F(SaveCommandsTest, ALoadFromAMapEventReplacesTheMapEvents) {
    MapData map;
    map.header.width = 20;
    map.header.height = 15;
    map.resetLayers();
    // Event 1 counts in variable 3 every frame (parallel); event 2 starts at once while variable 20
    // is 1, and loads the save.
    EventListBuilder counter;
    counter.add(121, {kVar + 3, 1, 0, 1 << 8});
    EventListBuilder loader;
    loader.add(121, {kVar + 20, 0, 0, 0});
    loader.add(220, {1, 1});
    loader.add(121, {kVar + 21, 1, 0, 0});
    EventPage loadPage = makeEventPage(1, loader.build());
    loadPage.conditionOps[0] = 0x21;  // variable 20 == 1
    loadPage.conditionLeft[0] = kVar + 20;
    loadPage.conditionRight[0] = 1;
    map.events.push_back(makeMapEvent(1, 2, 2, {makeEventPage(2, counter.build())}));
    map.events.push_back(makeMapEvent(2, 4, 4, {loadPage}));
    map.header.eventCount = static_cast<int32_t>(map.events.size());
    GameFolderPlan plan;
    plan.maps = {map};
    EventListBuilder opening;
    opening.add(121, {kVar, 1, 0, 0});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    startGame(plan, 5);
    ASSERT_EQ(g_mapState.events.size(), 2u);
    ASSERT_GT(var(3), 0);

    g_mapState.events[0].cellX = 6;
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    const int32_t countAtSave = var(3);
    g_mapState.events[0].cellX = 10;
    harness_.stepFrames(3);
    setVar(20, 1);
    g_mapState.refreshRequested = 1;
    harness_.stepFrames(1);
    EXPECT_EQ(var(21), 0);
    EXPECT_EQ(var(20), 0);
    ASSERT_EQ(g_mapState.events.size(), 2u);
    EXPECT_EQ(g_mapState.events[0].cellX, 6);
    EXPECT_LE(var(3), countAtSave + 2);
    harness_.stepFrames(3);
    EXPECT_GT(var(3), countAtSave);
    EXPECT_EQ(var(21), 0);
    EXPECT_TRUE(reports().empty()) << reports().front();
}

}  // namespace
