#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/frame_step.h"
#include "app/frame_step_services.h"
#include "app/main_loop.h"
#include "app/system_keys.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/game_settings.h"
#include "data/scratch_folder.h"
#include "net/download_job.h"
#include "platform/clock.h"
#include "state/scene_control.h"
#include "support/event_builder.h"
#include "support/loopback_http_server.h"
#include "support/named_pipe_trap.h"
#include "support/runtime_harness.h"

namespace {

// Steps frames, a few milliseconds apart, until normal variable 0 reads 1 (a minute at most, a guard
// against a hang).
void stepUntilDone(RuntimeHarness& harness) {
    const int64_t end = platform::nowMilliseconds() + 60000;
    while (harness.number(2000000) != 1 && platform::nowMilliseconds() < end) {
        harness.stepFrames(1);
        platform::sleepMilliseconds(5);
    }
}

// Writes a game whose opening event is the list (it ends by setting normal variable 0 to 1), starts
// it with a direct connection and runs it until that event is done.
bool runGame(RuntimeHarness& harness, const ScratchFolder& folder, const EventListBuilder& opening) {
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    if (!writeGameFolder(folder.path(), plan)) return false;
    folder.write("Game.ini", "Proxy=NO\r\n");
    if (harness.start(folder.path()) != 0) return false;
    MapSceneFrames frames;
    stepUntilDone(harness);
    return true;
}

// A written game downloads a file from the loopback server with its download command, waits for it,
// and reads the result through system values 43, 48 and 51.
TEST(RuntimeDownload, AGameDownloadsAFileWaitsForItAndReadsTheResult) {
    LoopbackHttpServer server;
    server.serve("/news/today.txt", {200, "payload", true, "text/plain", 2, 40});
    ScratchFolder folder;
    EventListBuilder opening;
    opening.add(260, {0x2, 1600005, 0}, {server.localhostUrl() + "/news/today.txt", "dl/"});
    opening.add(121, {2000001, 9000048, 0, 0});
    opening.add(121, {2000002, 9000051, 0, 0});
    opening.add(121, {2000003, 9000043, 0, 0});
    opening.add(121, {2000000, 1, 0, 0});
    RuntimeHarness harness;
    ASSERT_TRUE(runGame(harness, folder, opening));
    EXPECT_EQ(harness.number(2000001), 1);
    EXPECT_EQ(harness.number(2000002), 200);
    EXPECT_EQ(harness.number(2000003), 7);
    EXPECT_EQ(harness.text(15000005), "payload");
    harness.stop();
    std::string saved;
    std::ifstream(folder / "dl/today.txt") >> saved;
    EXPECT_EQ(saved, "payload");
    EXPECT_FALSE(std::filesystem::exists(folder / "today.txt_tmp"));
}

// Writing -1 to system value 48 abandons the running download at once; other values change nothing.
TEST(RuntimeDownload, WritingMinusOneToSystemValue48AbandonsTheDownload) {
    LoopbackHttpServer server;
    // The body never comes: the download is surely running when the game abandons it.
    server.serve("/big.bin", {200, std::string(200000, 'b'), true, "application/octet-stream", 2048, 0, 0,
                              std::make_shared<ChunkGate>()});
    ScratchFolder folder;
    EventListBuilder opening;
    opening.add(260, {0, 0, 0}, {server.localhostUrl() + "/big.bin", "dl/"});
    opening.add(121, {9000048, 1, 0, 0});  // ignored
    opening.add(121, {2000001, 9000048, 0, 0});
    opening.add(121, {9000048, -1, 0, 0});
    opening.add(121, {2000002, 9000048, 0, 0});
    opening.add(121, {2000000, 1, 0, 0});
    RuntimeHarness harness;
    ASSERT_TRUE(runGame(harness, folder, opening));
    EXPECT_EQ(harness.number(2000002), -1);
    EXPECT_FALSE(g_downloadJob.busy());
    EXPECT_FALSE(std::filesystem::exists(folder / "big.bin_tmp"));
    harness.stop();
    EXPECT_TRUE(g_downloadJob.waitForWorkers(60000));
    // The poll joins the ended workers: a later test that forks (a death test) must not find a thread
    // object whose thread exists only in this process.
    g_downloadJob.poll();
    EXPECT_FALSE(std::filesystem::exists(folder / "dl/big.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "big.bin_tmp"));
}

// A named pipe in the game folder named like the download's temporary file holds neither the download
// nor its abort nor the game's exit: the worker takes the next name at once, and the game abandons the
// running download through system value 48 and then ends.
TEST(RuntimeDownload, APipeNamedLikeTheTemporaryFileHoldsNeitherTheDownloadNorItsAbort) {
    LoopbackHttpServer server;
    // One chunk of the body, then nothing: the download is surely running when the game abandons it.
    const auto gate = std::make_shared<ChunkGate>();
    gate->letThrough(1);
    server.serve("/piped.bin",
                 {200, std::string(100000, 'p'), true, "application/octet-stream", 4096, 0, 0, gate});
    ScratchFolder folder;
    NamedPipeTrap trap({folder / "piped.bin_tmp"});
    ASSERT_TRUE(trap.made());
    trap.arm(60000);
    EventListBuilder opening;
    opening.add(260, {0, 0, 0}, {server.localhostUrl() + "/piped.bin", "dl/"});
    // Wait, a frame at a time, for the first chunk (system value 43 reads 4096).
    opening.add(170).in();
    opening.add(111, {1, 9000043, 4096, 0x10 | 2});
    opening.add(401, {1}).in().add(171).out();
    opening.add(499);
    opening.add(180, {1}).out();
    opening.add(498);
    opening.add(121, {9000048, -1, 0, 0});
    opening.add(121, {2000002, 9000048, 0, 0});
    opening.add(121, {2000000, 1, 0, 0});
    RuntimeHarness harness;
    ASSERT_TRUE(runGame(harness, folder, opening));
    EXPECT_EQ(harness.number(2000000), 1);
    EXPECT_EQ(harness.number(2000002), -1);
    EXPECT_FALSE(g_downloadJob.busy());
    harness.stop();
    trap.disarm();
    EXPECT_FALSE(trap.hadToStepIn()) << "the download blocked opening the pipe";
    EXPECT_TRUE(trap.stillPipes());
    EXPECT_TRUE(g_downloadJob.waitForWorkers(60000));
    // The poll joins the ended workers (see above).
    g_downloadJob.poll();
    EXPECT_FALSE(std::filesystem::exists(folder / "dl/piped.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "piped.bin_tmp1"));
}

// The test-play data reload (F11) and the F12 reset abandon a running download.
TEST(RuntimeDownload, TheDataReloadAndTheF12ResetAbandonARunningDownload) {
    LoopbackHttpServer server;
    // The body never comes: each download is surely running when it is abandoned.
    server.serve("/slow.bin", {200, std::string(100000, 's'), true, "application/octet-stream", 1024, 0, 0,
                               std::make_shared<ChunkGate>()});
    ScratchFolder folder;
    const std::string savedExeFolder = g_exeFolder, savedProxy = g_proxyHost;
    g_exeFolder = folder.path() + "/";
    g_proxyHost = "NO";
    g_gameSettings.settingBytes.assign(35, 0);
    g_gameSettings.settingBytes[26] = 1;
    g_f12ResetFlag = 1;
    // The folder holds no game data: the reload of the data files themselves is left out here.
    frameStepServices().reloadGameData = nullptr;
    const struct {
        int fKey;
        int testPlay;
    } cases[] = {{11, 1}, {12, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fKey);
        resetInputState(g_inputState);
        g_sceneControl.g_sceneState = 1;
        g_isTestPlay = c.testPlay;
        ASSERT_TRUE(g_downloadJob.start(server.localhostUrl() + "/slow.bin", "dl/", false, 0, RunnerHandle{},
                                        false, std::string(), false));
        g_inputState.fKeyPressed[c.fKey] = true;
        updateSystemKeys(false);
        g_inputState.fKeyPressed[c.fKey] = false;
        EXPECT_FALSE(g_downloadJob.busy());
        EXPECT_EQ(g_downloadJob.publishedValue(5), -1);
        g_resetRequested = false;
    }
    EXPECT_TRUE(g_downloadJob.waitForWorkers(60000));
    // The poll joins the ended workers: a later test that forks (a death test) must not find a thread
    // object whose thread exists only in this process.
    g_downloadJob.poll();
    EXPECT_FALSE(std::filesystem::exists(folder / "dl/slow.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "slow.bin_tmp"));
    g_isTestPlay = 0;
    g_f12ResetFlag = 0;
    g_gameSettings.settingBytes.assign(35, 0);
    g_sceneControl.g_sceneState = 0;
    g_exeFolder = savedExeFolder;
    g_proxyHost = savedProxy;
    resetFrameStepServices();
}

}  // namespace
