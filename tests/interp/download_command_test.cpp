/*
 * Drives command 260 through an EventRunner against an HTTP server on the local machine, and
 * checks the requests sent, where the reply lands and which commands are refused. A test builds a
 * command list, starts a runner on it and then alternates polls of the global download job with
 * runner frames. The job, the folders, the proxy and the text encoding setting are globals, so the
 * fixture swaps in test values and restores the old ones. Transfers use worker threads, which
 * should end before the temporary folder goes away.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "data/game_settings.h"
#include "net/download_job.h"
#include "platform/files/files.h"
#include "runner_fixture.h"
#include "support/loopback_http_server.h"

namespace {

class DownloadCommandTest : public RunnerTest {
  protected:
    void SetUp() override {
        RunnerTest::SetUp();
        // mkdtemp replaces the X's in place, so the pattern must be a writable array and holds the
        // real folder name afterwards.
        char pattern[] = "/tmp/quorvel-download-command-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
        savedExeFolder_ = g_exeFolder;
        savedProxy_ = g_proxyHost;
        savedUtf8_ = g_gameSettings.textsAreUtf8;
        g_exeFolder = root_;
        savedGameFolder_ = platform::gameFolder();
        platform::setGameFolder(root_);
        g_proxyHost = "NO";
        g_gameSettings.textsAreUtf8 = 0;
        setCommonEvents(13);
    }
    void TearDown() override {
        // Downloads and workers are waited for before the globals change and the folder is
        // removed, since a worker could still be writing into it.
        finishDownloads();
        EXPECT_TRUE(g_downloadJob.waitForWorkers(60000));
        g_downloadJob.poll();  // joins the ended workers, so that no thread object outlives the test
        g_exeFolder = savedExeFolder_;
        platform::setGameFolder(savedGameFolder_);
        g_proxyHost = savedProxy_;
        g_gameSettings.textsAreUtf8 = savedUtf8_;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        RunnerTest::TearDown();
    }

    // Frames of the download poll and the runner until the runner is idle (a minute at most, a guard
    // against a hang).
    static void runWithDownloads(EventRunner& runner) {
        const int64_t end = platform::nowMilliseconds() + 60000;
        // An idle runner ends the loop, but the job may still be busy with a download that nobody
        // waits for.
        while (!runner.isIdle() && platform::nowMilliseconds() < end) {
            g_downloadJob.poll();
            frame(runner);
            platform::sleepMilliseconds(5);
        }
    }
    // Polls without running any events. It returns silently after a minute, so a caller that
    // depends on the end has to check for it.
    static void finishDownloads() {
        const int64_t end = platform::nowMilliseconds() + 60000;
        while (g_downloadJob.busy() && platform::nowMilliseconds() < end) {
            platform::sleepMilliseconds(5);
            g_downloadJob.poll();
        }
    }

    std::string root_;

  private:
    std::string savedExeFolder_, savedProxy_, savedGameFolder_;
    int savedUtf8_ = 0;
};

TEST_F(DownloadCommandTest, AWaitingCommonEventGetsTheReplyInItsOwnSelfVariableBeforeItGoesOn) {
    LoopbackHttpServer server;
    server.serve("/reply.txt", {200, "the reply", true, "text/plain", 3, 60});
    EventListBuilder list;
    // 1600006 is self variable 6 of the common event that is running. The run below is common
    // event 12, so the reply belongs in 15000000 + 12 * 100 + 6 = 15001206.
    list.add(260, {0x1 | 0x2, 1600006, 0}, {server.localhostUrl() + "/reply.txt", "memo/"});
    varOp(list, 2000000, 1, 0, opWord(0, 0));
    EventRunner runner;
    runner.beginOwnRun(closed(list), -1, 12);
    frame(runner);
    EXPECT_EQ(runner.downloadWaiting, 1);
    EXPECT_EQ(var(0), 0);  // the command after the download waits for it
    runWithDownloads(runner);
    EXPECT_EQ(var(0), 1);
    EXPECT_EQ(g_variableStore.getString(15001206), "the reply");
    EXPECT_TRUE(reports().empty());
}

TEST_F(DownloadCommandTest, TheQueryIsPercentEncodedInTheGamesCodePageOrInUtf8) {
    LoopbackHttpServer server;
    server.serve("/q.txt", {200, "q"});
    struct Case {
        int textsAreUtf8;
        int32_t optionsB;
        std::string target;
    };
    // The character あ is 82 A0 in Shift_JIS and E3 81 82 in UTF-8, so the target shows which
    // encoding was used. The space becomes a plus sign, while the ?, = and & that shape the query
    // stay as they are.
    const Case cases[] = {
        {0, 0x4, "/q.txt?name=a+b&x=%82%A0"},
        {1, 0x4 | 0x2, "/q.txt?name=a+b&x=%E3%81%82"},
        {0, 0x4 | 0x2, "/q.txt?name=a+b&x=%82%A0"},  // UTF-8 stays only in a UTF-8 game
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        g_gameSettings.textsAreUtf8 = c.textsAreUtf8;
        EventListBuilder list;
        list.add(260, {0x1 | 0x2, 0, c.optionsB}, {server.localhostUrl() + "/q.txt?name=a b&x=あ", "memo/"});
        EventRunner runner;
        runToEnd(runner, list, 1);
        runWithDownloads(runner);
        // back() on an empty list is undefined, so the test stops here if no request came. The
        // cases share one server, which makes the last request this case's own.
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back().target, c.target);
    }
}

TEST_F(DownloadCommandTest, AFormPostNeedsItsThirdTextAndIsEncodedAsAsked) {
    LoopbackHttpServer server;
    server.serve("/f.php", {200, "ok"});
    struct Case {
        int32_t optionsB;
        std::vector<std::string> texts;
        std::string method, body;
    };
    // Without 0x40 the body goes out raw, here as the Shift_JIS bytes of あ because the game's
    // texts are not UTF-8. With 0x40 it is form-encoded, and the space turns into a plus sign.
    const Case cases[] = {
        {0x10, {"", "memo/", "a=1&b=あ"}, "POST", "a=1&b=\x82\xa0"},
        {0x10 | 0x40, {"", "memo/", "a=1&b=x y"}, "POST", "a=1&b=x+y"},
        {0x10, {"", "memo/"}, "GET", ""},                  // no third text: a plain download
        {0x10, {"", "memo/", "v=\\v[0]"}, "POST", "v=7"},  // codes are expanded
    };
    setVar(0, 7);
    for (const Case& c : cases) {
        EventCommand command;
        command.args = {260, 0x1 | 0x2, 0, c.optionsB};
        command.texts = c.texts;
        command.texts[0] = server.localhostUrl() + "/f.php";
        EventRunner runner;
        runner.beginOwnRun({command, endOfListCommand()}, -1, -1);
        runWithDownloads(runner);
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back().method, c.method);
        EXPECT_EQ(server.requests().back().body, c.body);
    }
}

TEST_F(DownloadCommandTest, UnsafeNamesAndABusyJobAreReportedAndStartNothing) {
    g_uiLanguage = 0;
    LoopbackHttpServer server;
    server.serve("/slow.txt", {200, "slow", true, "text/plain", 1, 150});
    EventListBuilder list;
    // With options 0 the runner goes on at once, so the next command meets a job still busy with
    // the slow reply.
    list.add(260, {0, 0, 0}, {server.localhostUrl() + "/slow.txt", "dl/"});
    list.add(260, {0x2, 0, 0}, {server.localhostUrl() + "/other.txt", "dl/"});
    list.add(260, {0x2, 0, 0}, {server.localhostUrl() + "/other.txt", "../outside/"});
    list.add(260, {0x2, -1, 0}, {server.localhostUrl() + "/other.txt", "../outside/"});  // does nothing
    EventRunner runner;
    runToEnd(runner, list, 1);
    // Four commands give two reports: the first starts, the second finds the job busy, the third
    // is refused for its folder, and the fourth names the same folder but its -1 keeps it silent.
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0].part1, "前のインターネット接続が未終了です、以下のURLに接続できませんでした");
    EXPECT_EQ(reports()[0].part2, server.localhostUrl() + "/other.txt");
    EXPECT_EQ(reports()[0].part3, "");
    EXPECT_EQ(reports()[1].part1,
              "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
    EXPECT_EQ(reports()[1].part2, "../outside/");
    // A refused command leaves the runner free to go on.
    EXPECT_EQ(runner.downloadWaiting, 0);
    finishDownloads();
    // The single request is the slow one, so no refused command reached the server.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(root_ + "dl/slow.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "../outside"));
}

}  // namespace
