// The globals of static storage hold their constructed states before the main routine runs: the
// main routine and its restart rely on them from their first step. The checks run when the test
// program starts, before any test can touch the globals; each test reports what its checks found then,
// so the tests hold in any order and in a run of the whole program.
#include "base/shared_globals.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/game_random.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_names.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "data/tileset.h"
#include "net/download_job.h"
#include "runner/event_runner.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/variable_store.h"
#include "text/font_cache.h"
#include "uitext/ui_text.h"

namespace {

void checkConstructedStates() {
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
    // The download job is idle: nothing published yet, the start history empty.
    EXPECT_FALSE(g_downloadJob.busy());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_downloadJob.publishedValue(i), 0) << i;
    for (int32_t start : g_downloadJob.startHistory()) EXPECT_EQ(start, -100);
    EXPECT_EQ(g_lastHttpStatus, 0);
    // Plain globals the main routine reads before it sets them.
    EXPECT_EQ(g_frameStep, 1);
    EXPECT_EQ(g_tileSize, 32);
    EXPECT_EQ(g_uiLanguage, 1);
    EXPECT_EQ(g_encodingIndex, 1);
    EXPECT_EQ(g_isTestPlay, 0);
    EXPECT_EQ(g_midiAvailable, 0);
}

void checkContainersAndStartStates() {
    EXPECT_TRUE(g_privateFontFiles.empty());
    EXPECT_TRUE(g_preloadedArchives.empty());
    EXPECT_TRUE(g_pictureWatchSet.empty());
    EXPECT_TRUE(g_valWatchSet.empty());
    EXPECT_TRUE(g_commonEventNameIndex.empty());
    EXPECT_TRUE(g_callByNameCache.empty());
    for (int db = 0; db < 3; ++db) {
        EXPECT_TRUE(g_dbTypeNameIndex[db].empty());
        EXPECT_TRUE(g_dbDataNameIndex[db].empty());
        EXPECT_TRUE(g_dbItemNameIndex[db].empty());
    }
    EXPECT_TRUE(g_variableDbInitialItemClasses.empty());
    EXPECT_TRUE(g_variableDbInitialItemDefaults.empty());
    EXPECT_TRUE(g_variableDbInitialRowCounts.empty());
    EXPECT_TRUE(g_imageCache.entries.empty());
    EXPECT_TRUE(g_imageCache.names.empty());
    for (const Database* db : {&g_systemDatabase, &g_userDatabase, &g_variableDatabase})
        EXPECT_EQ(db->typeCount(), 0);

    // The replay recorder's one entry holds the random generator's state from before start-up.
    EXPECT_EQ(g_replayRecorder.counts, std::vector<uint8_t>{ReplaySeedEntry});
    ASSERT_EQ(g_replayRecorder.values.size(), 1u);
    EXPECT_EQ(g_replayRecorder.values[0], gameRandom(GameRandomRead));
    // The settings hold their defaults.
    const GameSettings defaults;
    EXPECT_EQ(g_gameSettings.settingBytes, defaults.settingBytes);
    EXPECT_EQ(g_gameSettings.settingWords, defaults.settingWords);
    EXPECT_EQ(g_gameSettings.texts, defaults.texts);
    // The font cache has its 100 empty handle lists.
    ASSERT_EQ(g_fontCache.handles.size(), 100u);
    for (const std::vector<int32_t>& list : g_fontCache.handles) EXPECT_TRUE(list.empty());
    EXPECT_EQ(g_gameSystemState.frameSkipFactor, 1.0f);
}

// Runs both sets of checks once the program has started, before the first test, and keeps what they
// found.
class StartChecks : public ::testing::Environment {
  public:
    void SetUp() override {
        run(checkConstructedStates, constructed);
        run(checkContainersAndStartStates, containers);
    }
    ::testing::TestPartResultArray constructed, containers;

  private:
    static void run(void (*checks)(), ::testing::TestPartResultArray& results) {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        checks();
    }
};

StartChecks* const g_startChecks = static_cast<StartChecks*>(::testing::AddGlobalTestEnvironment(new StartChecks));

void reportFindings(const ::testing::TestPartResultArray& results) {
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        ADD_FAILURE_AT(result.file_name() != nullptr ? result.file_name() : "unknown", result.line_number())
            << result.message();
    }
}

TEST(GlobalObjects, HoldTheirConstructedStatesBeforeStartUp) {
    reportFindings(g_startChecks->constructed);
}

TEST(GlobalObjects, ContainersStartEmptyAndConstructorsRecordTheirStartStates) {
    reportFindings(g_startChecks->containers);
}

}  // namespace
