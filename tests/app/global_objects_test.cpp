// The globals of static storage hold their constructed states before the main routine runs: the
// main routine and its restart rely on them from their first step. ctest runs each test in a process
// of its own, so nothing has touched them yet.
#include "app/global_objects.h"

#include <gtest/gtest.h>

#include "app/main_globals.h"
#include "app/replay_recorder.h"
#include "data/common_event.h"
#include "data/tileset.h"
#include "interp/event_runner.h"
#include "interp/variable_store.h"
#include "picture/game_system_state.h"

namespace {

TEST(GlobalObjects, HoldTheirConstructedStatesBeforeStartUp) {
    EXPECT_TRUE(g_exeFolder.empty());
    EXPECT_TRUE(g_commandLine.empty());
    EXPECT_TRUE(g_gameDataPath.empty());
    EXPECT_TRUE(g_debugLogText.empty());
    EXPECT_EQ(DataFolderPrefix, "Data/");
    EXPECT_EQ(ArchiveExtension, ".zelk");
    EXPECT_EQ(g_commonEvents.size(), 1u);
    EXPECT_EQ(g_tilesets.size(), 1u);
    EXPECT_EQ(g_variableStore.systemState, &g_gameSystemState);
    EXPECT_EQ(g_variableStore.variableSets.size(), 10u);
    EXPECT_EQ(g_mainEventRunner.commandList(), nullptr);
    // Plain globals the main routine reads before it sets them.
    EXPECT_EQ(g_frameStep, 1);
    EXPECT_EQ(g_tileSize, 32);
    EXPECT_EQ(g_isTestPlay, 0);
    EXPECT_EQ(g_midiAvailable, 0);
}

}  // namespace
