#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "base/encoding.h"
#include "net/download_fixture.h"
#include "net/reply_buffer.h"
#include "runner/event_runner.h"
#include "runner/runner_handle.h"
#include "support/named_pipe_trap.h"
#include "support/outside_folder.h"
#include "uitext/ui_text.h"

namespace {

const char* const UnsafeHeading =
    "[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。";
const char* const UnsafeText =
    "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";

TEST_F(DownloadTest, GetsSaveTheWholeBodyAtTheTargetAndLeaveNoTemporaryFile) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.running());
    const std::string big = patternBytes(300000);
    server.serve("/files/big.bin", {200, big});
    server.serve("/", {200, "<html>index</html>"});
    struct Case {
        std::string url, target, savedAs, body;
    };
    const Case cases[] = {
        // A folder target takes the URL's file name; the query is sent but is no part of the name.
        {server.localhostUrl() + "/files/big.bin?a=1&b=2", "dl//sub/", "dl/sub/big.bin", big},
        // A file target: "\" separates folders, which are made; the last piece is the file.
        {server.localhostUrl() + "/files/big.bin", "a\\b\\c", "a/b/c", big},
        {server.localhostUrl() + "/", "web/", "web/index.htm", "<html>index</html>"},
        // No path after the host: the host and its port name the file.
        {server.localhostUrl(), "host/", "host/localhost:" + std::to_string(server.port()),
         "<html>index</html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(startGet(c.url, c.target));
        const Published last = pollUntilIdle().back();
        const int32_t size = static_cast<int32_t>(c.body.size());
        EXPECT_EQ(last, (Published{size, size, last[2], last[3], 0, 1}));
        EXPECT_TRUE(read(c.savedAs) == c.body);
    }
    EXPECT_EQ(filesInFolder(),
              (std::vector<std::string>{"a/b/c", "dl/sub/big.bin",
                                        "host/localhost:" + std::to_string(server.port()), "web/index.htm"}));
    EXPECT_EQ(g_lastHttpStatus, 200);
    EXPECT_TRUE(reports().empty());
    const std::vector<LoopbackRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/files/big.bin?a=1&b=2");
    EXPECT_EQ(seen[0].headers.at("user-agent"), "ZELK GAME FORGE");
    EXPECT_EQ(seen[0].headers.at("accept"), "*/*");
}

TEST_F(DownloadTest, MemoryOnlyRequestsPutTheReplyTextInTheVariableAndWriteNoFile) {
    LoopbackHttpServer server;
    server.serve("/text/hello.txt", {200, std::string("hello\0world", 11)});
    server.serve("/text/sjis.txt", {200, "\x82\xa0\x82\xa2"});  // "あい" in the game's code page 932
    struct Case {
        std::string path;
        int32_t result;
        bool convert;
        std::string expected;
    };
    const Case cases[] = {
        {"/text/hello.txt", ReplyVariable, false, "hello"},  // the text ends at the zero byte
        {"/text/sjis.txt", ReplyVariable, true, "あい"},
        {"/text/sjis.txt", ReplyVariable, false, "\x82\xa0\x82\xa2"},
        {"/text/hello.txt", 0, false, "unchanged"},  // no result variable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        g_variableStore.setString(ReplyVariable, "unchanged");
        ASSERT_TRUE(job_.start(server.localhostUrl() + c.path, "memo/in/", true, c.result, RunnerHandle{},
                               false, std::string(), c.convert));
        EXPECT_EQ(pollUntilIdle().back()[5], 1);
        EXPECT_EQ(g_variableStore.getString(ReplyVariable), c.expected);
    }
    // The target's folders are made all the same; no file lands anywhere.
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "memo/in"));
    EXPECT_TRUE(filesInFolder().empty());
}

// A reply is converted block by block as its blocks are released. A Korean game's reply whose first
// block ends in a pair the converter refuses (A2 E8 of code page 949, which the library reads whole
// before refusing it) gives what the whole text gives: one replacement, nothing after it lost, and no
// read past the block.
TEST_F(DownloadTest, AConvertedReplyIsTheSameWhereverItsBlocksEnd) {
    struct KoreanGame {
        int saved = g_encodingIndex;
        KoreanGame() { g_encodingIndex = 2; }  // "KOR_KOR.949"
        ~KoreanGame() { g_encodingIndex = saved; }
    } korean;
    const size_t block = ReplyBuffer::BlockBytes;
    struct Case {
        const char* what;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"the pair ends the first block", std::string(block - 2, 'a') + "\xA2\xE8Zb",
         std::string(block - 2, 'a') + "\xEF\xBF\xBDZb"},
        {"the pair is cut by the end of the first block", std::string(block - 1, 'a') + "\xA2\xE8Zb",
         std::string(block - 1, 'a') + "\xEF\xBF\xBDZb"},
        {"the pair ends the reply, a Hangul syllable across the block end",
         std::string(block - 1, 'a') + "\xB0\xA1\xA2\xE8", std::string(block - 1, 'a') + "가\xEF\xBF\xBD"},
    };
    LoopbackHttpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.serve("/korean.txt", {200, c.body});
        g_variableStore.setString(ReplyVariable, "unchanged");
        ASSERT_TRUE(job_.start(server.localhostUrl() + "/korean.txt", "", true, ReplyVariable, RunnerHandle{},
                               false, std::string(), true));
        EXPECT_EQ(pollUntilIdle().back()[5], 1);
        EXPECT_TRUE(g_variableStore.getString(ReplyVariable) == c.expected);
    }
}

TEST_F(DownloadTest, ProgressIsPublishedFrameByFrameAndDoneOnlyOnceTheReplyIsInPlace) {
    LoopbackHttpServer server;
    const std::string body(8000, 'x');
    job_.poll();
    EXPECT_EQ(published(), (Published{0, 0, 0, 0, 0, -1}));  // before any request

    for (const bool withLength : {false, true}) {
        SCOPED_TRACE(withLength);
        // The body goes out in chunks of 1000 bytes, each when the test lets it through.
        const auto gate = std::make_shared<ChunkGate>();
        server.serve("/slow.txt", {200, body, withLength, "text/plain", 1000, 0, 0, gate});
        g_variableStore.setString(ReplyVariable, "");
        ASSERT_TRUE(job_.start(server.localhostUrl() + "/slow.txt", "", true, ReplyVariable, RunnerHandle{},
                               false, std::string(), false));
        const int32_t total = withLength ? 8000 : -1;
        std::vector<Published> frames;
        // The headers are in, no byte of the body yet.
        ASSERT_TRUE(pollUntil([&] { return published()[0] == 0 && published()[1] == total; }, &frames));
        const size_t responseIn = frames.size() - 1;
        // One chunk: midway.
        gate->letThrough(1);
        ASSERT_TRUE(pollUntil([&] { return published()[0] > 0; }, &frames));
        EXPECT_EQ(frames.back()[0], 1000);
        EXPECT_EQ(frames.back()[1], total);
        // The rest.
        bool replyInPlaceWhenDone = false;
        gate->open();
        ASSERT_TRUE(pollUntil(
            [&] {
                if (published()[5] == 1)
                    replyInPlaceWhenDone = g_variableStore.getString(ReplyVariable) == body;
                return !job_.busy();
            },
            &frames));
        EXPECT_EQ(frames.back()[5], 1);
        EXPECT_TRUE(replyInPlaceWhenDone);
        for (size_t i = 0; i + 1 < frames.size(); ++i) {
            const Published& f = frames[i];
            EXPECT_EQ(f[5], 0) << i;  // running until the end is noticed
            EXPECT_NE(f[1], NoContentLength);
            // Once this request's response is in, the total stays and the count only grows (before
            // it, the frames may still show what the previous request left).
            if (i > responseIn) {
                EXPECT_EQ(f[1], total) << i;
                EXPECT_GE(f[0], frames[i - 1][0]) << i;
            }
            // Without a length the estimate keeps its earlier value.
            if (!withLength) {
                EXPECT_EQ(f[4], 0) << i;
            }
        }
        EXPECT_EQ(frames.back()[0], 8000);
        EXPECT_EQ(frames.back()[1], total);
    }
}

TEST_F(DownloadTest, AStatusOtherThan200EndsSilentlyAndReleasesTheWaitingRunner) {
    LoopbackHttpServer server;  // every path answers 404
    EventRunner runner;
    g_variableStore.setString(ReplyVariable, "before");
    ASSERT_TRUE(startGet(server.localhostUrl() + "/missing.txt", "dl/", false, ReplyVariable,
                         runnerHandleOf(runner)));
    EXPECT_EQ(runner.downloadWaiting, 1);
    EXPECT_EQ(pollUntilIdle().back()[5], -1);
    EXPECT_EQ(g_lastHttpStatus, 404);
    EXPECT_EQ(runner.downloadWaiting, 0);
    EXPECT_EQ(g_variableStore.getString(ReplyVariable), "before");
    EXPECT_TRUE(reports().empty());
    job_.poll();
    EXPECT_EQ(published()[0], -1);
    EXPECT_EQ(published()[1], -1);
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(DownloadTest, AbortMidTransferReleasesAtOnceDeletesTheTemporaryFileAndAcceptsANewRequest) {
    LoopbackHttpServer server;
    const auto gate = std::make_shared<ChunkGate>();
    server.serve("/slow/big.bin",
                 {200, patternBytes(400000), true, "application/octet-stream", 4096, 0, 0, gate});
    server.serve("/small.txt", {200, "small"});
    job_.abort();  // nothing runs: nothing changes
    EXPECT_FALSE(job_.busy());

    EventRunner runner;
    ASSERT_TRUE(startGet(server.localhostUrl() + "/slow/big.bin", "dl/", false, 0, runnerHandleOf(runner)));
    gate->letThrough(1);  // the rest of the body never comes
    ASSERT_TRUE(pollUntil([&] { return published()[0] > 0; }));
    EXPECT_TRUE(exists("big.bin_tmp"));
    job_.abort();
    EXPECT_EQ(published()[5], -1);  // at once, before the next poll
    EXPECT_FALSE(job_.busy());
    EXPECT_EQ(runner.downloadWaiting, 0);
    EXPECT_FALSE(exists("big.bin_tmp"));
    job_.poll();
    EXPECT_EQ(published()[0], -1);
    EXPECT_EQ(published()[1], -1);

    // A new request is taken at once while the abandoned worker may still be stopping.
    ASSERT_TRUE(startGet(server.localhostUrl() + "/small.txt", "dl/"));
    EXPECT_EQ(pollUntilIdle().back()[5], 1);
    EXPECT_TRUE(job_.waitForWorkers(DeadlockGuardMs));
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"dl/small.txt"}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(DownloadTest, AFailureWithoutTextsShowsNothingYetReleasesEverything) {
    LoopbackHttpServer server;
    // A body that never comes: the request is still running when it fails.
    server.serve("/slow.txt", {200, "abcdef", true, "text/plain", 1, 0, 0, std::make_shared<ChunkGate>()});
    EventRunner runner;
    ASSERT_TRUE(startGet(server.localhostUrl() + "/slow.txt", "", false, 0, runnerHandleOf(runner)));
    job_.reportFailure("", "", "");
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(runner.downloadWaiting, 0);
    EXPECT_FALSE(job_.busy());
    EXPECT_TRUE(job_.waitForWorkers(DeadlockGuardMs));
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(DownloadTest, RefusedRequestsEndAtOnceAndABusyJobLeavesTheRunningRequestAlone) {
    g_uiLanguage = 0;
    LoopbackHttpServer server;
    server.serve("/slow/a.txt", {200, "aaaa", true, "text/plain", 2, 150});
    EventRunner first, second;
    ASSERT_TRUE(startGet(server.localhostUrl() + "/slow/a.txt", "dl/", false, 0, runnerHandleOf(first)));
    EXPECT_FALSE(startGet(server.localhostUrl() + "/b.txt", "dl/", false, 0, runnerHandleOf(second)));
    EXPECT_EQ(first.downloadWaiting, 1);
    EXPECT_EQ(second.downloadWaiting, 0);
    EXPECT_EQ(pollUntilIdle().back()[5], 1);
    EXPECT_EQ(read("dl/a.txt"), "aaaa");

    struct Case {
        int testPlay;
        std::string url, target;
        std::vector<std::array<std::string, 3>> reports;
    };
    const std::string url = server.localhostUrl() + "/c.txt";
    const Case cases[] = {
        {0, url, "../up/", {}},
        {1, url, "../up/", {{UnsafeHeading, UnsafeText, "LOCATION"}}},
        {1, url, "C:/dl/", {{UnsafeHeading, UnsafeText, "LOCATION"}}},
        {0, "ab", "dl/", {{"URLにファイル名が指定されていません", "URL : ab", ""}}},
        // A file name from the URL that would climb out of the target folder.
        {1, server.localhostUrl() + "/x\\..\\..\\evil", "dl/", {{UnsafeHeading, UnsafeText, "LOCATION"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " " + c.url);
        reports().clear();
        g_isTestPlay = c.testPlay;
        EventRunner runner;
        EXPECT_TRUE(startGet(c.url, c.target, false, 0, runnerHandleOf(runner)));
        EXPECT_FALSE(job_.busy());
        EXPECT_EQ(runner.downloadWaiting, 0);
        EXPECT_EQ(reports(), c.reports);
        job_.poll();
        EXPECT_EQ(published()[5], -1);
        EXPECT_EQ(published()[0], -1);
    }
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"dl/a.txt"}));
}

TEST_F(DownloadTest, FormPostsSendTheBodyWithTheContentTypeTheFormTextNames) {
    LoopbackHttpServer server;
    server.serve("/post/form.php", {200, "ok"});
    struct Case {
        std::string form, contentType, body;
    };
    const Case cases[] = {
        {"<<CONTENT>>application/json<<CONTENT_END>>{\"a\":1}", "application/json", "{\"a\":1}"},
        {"name=abc&x=1", "application/x-www-form-urlencoded", "name=abc&x=1"},
        {"<<CONTENT>>text/plain and no end", "application/x-www-form-urlencoded",
         "<<CONTENT>>text/plain and no end"},
        {"dropped<<CONTENT>>text/plain<<CONTENT_END>>", "text/plain", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        g_variableStore.setString(ReplyVariable, "");
        ASSERT_TRUE(job_.start(server.localhostUrl() + "/post/form.php", "", true, ReplyVariable,
                               RunnerHandle{}, true, c.form, false));
        EXPECT_EQ(pollUntilIdle().back()[5], 1);
        EXPECT_EQ(g_variableStore.getString(ReplyVariable), "ok");
        const LoopbackRequest request = server.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.headers.at("content-type"), c.contentType);
        EXPECT_EQ(request.body, c.body);
    }
}

// A symbolic link in the game folder that leads out of it cannot carry a download there: the copy is
// refused like any failed copy and nothing is written outside.
TEST_F(DownloadTest, ALinkLeadingOutOfTheGameFolderCarriesNoDownloadOut) {
    g_uiLanguage = 0;
    char pattern[] = "/tmp/quorvel-outside-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string outside = std::string(pattern) + "/";
    std::filesystem::create_directory_symlink(outside, root_ + "dl");
    LoopbackHttpServer server;
    server.serve("/secret.txt", {200, "payload"});
    ASSERT_TRUE(startGet(server.localhostUrl() + "/secret.txt", "dl/"));
    EXPECT_EQ(pollUntilIdle().back()[5], -1);
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(outside + "secret.txt"));
    std::error_code ignored;
    std::filesystem::remove_all(outside, ignored);
}

TEST_F(DownloadTest, FailedCopiesAreReportedAndAResultOfMinusTwoKeepsTheTemporaryFile) {
    g_uiLanguage = 0;
    LoopbackHttpServer server;
    server.serve("/taken.txt", {200, "taken"});
    server.serve("/keep.txt", {200, "kept"});
    // A folder stands where the file should go: the copy fails.
    std::filesystem::create_directories(root_ + "dl/taken.txt");
    ASSERT_TRUE(startGet(server.localhostUrl() + "/taken.txt", "dl/"));
    EXPECT_EQ(pollUntilIdle().back()[5], -1);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(
        reports()[0][0],
        "[ダウンロード] "
        "ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。");
    EXPECT_EQ(reports()[0][1], root_ + "dl//taken.txt");
    EXPECT_TRUE(filesInFolder().empty());

    ASSERT_TRUE(startGet(server.localhostUrl() + "/keep.txt", "dl/", false, -2));
    EXPECT_EQ(pollUntilIdle().back()[5], 1);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"keep.txt_tmp"}));
    EXPECT_EQ(read("keep.txt_tmp"), "kept");
}

// The temporary file is a new file at its name: a file that stood there, with another name outside
// the game folder, is never written into and keeps its bytes there, whether the download ends with
// its copy or keeps its body in the temporary file (a result of -2).
TEST_F(DownloadTest, AFileAtTheTemporaryNameIsReplacedNotWrittenInto) {
    OutsideFolder outside;
    ASSERT_TRUE(outside.made());
    LoopbackHttpServer server;
    server.serve("/a.bin", {200, "downloaded"});
    server.serve("/k.txt", {200, "kept"});
    for (const auto& [name, result] : {std::pair<std::string, int>{"a.bin", 0}, {"k.txt", -2}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(link(outside.untouchedFile(name).c_str(), (root_ + name + "_tmp").c_str()), 0);
        ASSERT_TRUE(startGet(server.localhostUrl() + "/" + name, "dl/", false, result));
        EXPECT_EQ(pollUntilIdle().back()[5], 1);
        EXPECT_TRUE(outside.stillUntouched(name));
    }
    EXPECT_EQ(read("dl/a.bin"), "downloaded");
    EXPECT_EQ(read("k.txt_tmp"), "kept");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"dl/a.bin", "k.txt_tmp"}));
    EXPECT_TRUE(reports().empty());
}

// The temporary file: a name taken by another owner makes the worker try the next numbered name; when
// no name can be had, or the body cannot be written, the download fails with its report and leaves no
// temporary file.
TEST_F(DownloadTest, TemporaryFileTroubleFailsTheDownloadWithItsReport) {
    g_uiLanguage = 0;
    LoopbackHttpServer server;
    server.serve("/t.bin", {200, patternBytes(5000)});
    const std::string tempText = "ネット接続エラー：一時ファイルが作成できませんでした";

    std::filesystem::create_directories(root_ + "t.bin_tmp");  // the first name is taken
    ASSERT_TRUE(startGet(server.localhostUrl() + "/t.bin", "dl/"));
    EXPECT_EQ(pollUntilIdle().back()[5], 1);
    EXPECT_TRUE(read("dl/t.bin") == patternBytes(5000));
    EXPECT_FALSE(exists("t.bin_tmp1"));

    for (int k = 1; k < 10; ++k) std::filesystem::create_directories(root_ + "t.bin_tmp" + std::to_string(k));
    ASSERT_TRUE(startGet(server.localhostUrl() + "/t.bin", "dl2/"));
    EXPECT_EQ(pollUntilIdle().back()[5], -1);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0][0], tempText);
    EXPECT_EQ(reports()[0][1], root_ + "t.bin_tmp");
    EXPECT_FALSE(exists("dl2/t.bin"));
    for (int k = 0; k < 10; ++k) std::filesystem::remove(root_ + "t.bin_tmp" + (k ? std::to_string(k) : ""));

    // A file size limit makes the write of the body fail.
    reports().clear();
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_TRUE(startGet(server.localhostUrl() + "/t.bin", "dl3/"));
    const Published last = pollUntilIdle().back();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(last[5], -1);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0][0], tempText);
    EXPECT_EQ(reports()[0][1], root_ + "t.bin_tmp");
    EXPECT_FALSE(exists("dl3/t.bin"));
    EXPECT_FALSE(exists("t.bin_tmp"));
}

// Something other than a regular file at the temporary name (a named pipe, with or without a reader,
// or a link leading out of the game folder) is a name that cannot be had: the worker goes on to the
// next name at once, never blocking in open(), and leaves what it found alone. With no name to be had
// the download fails with its report.
TEST_F(DownloadTest, PipesAndLinksAtTheTemporaryNameAreRefusedWithoutHoldingTheDownload) {
    g_uiLanguage = 0;
    LoopbackHttpServer server;
    server.serve("/p.bin", {200, patternBytes(5000)});
    char pattern[] = "/tmp/quorvel-outside-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string outside = std::string(pattern) + "/";
    struct Case {
        std::string what;
        int pipes;  // pipes at the first names: "p.bin_tmp", "p.bin_tmp1", ...
        bool reader;
        bool linkOut;  // a link to a file outside at the first name instead
        bool done;
    };
    const Case cases[] = {
        {"a pipe at the first name", 1, false, false, true},
        {"a pipe with a reader at the first name", 1, true, false, true},
        {"a link out at the first name", 0, false, true, true},
        {"pipes at every name", 10, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports().clear();
        std::vector<std::string> names;
        for (int k = 0; k < c.pipes; ++k) names.push_back(root_ + "p.bin_tmp" + (k ? std::to_string(k) : ""));
        NamedPipeTrap trap(names);
        ASSERT_TRUE(trap.made());
        const int reader = c.reader ? open(names[0].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (c.linkOut) std::filesystem::create_symlink(outside + "target", root_ + "p.bin_tmp");
        trap.arm(DeadlockGuardMs);
        ASSERT_TRUE(startGet(server.localhostUrl() + "/p.bin", "dl/"));
        const Published last = pollUntilIdle().back();
        trap.disarm();
        EXPECT_FALSE(trap.hadToStepIn()) << "the worker blocked opening a pipe";
        if (reader >= 0) close(reader);
        EXPECT_TRUE(trap.stillPipes());
        EXPECT_EQ(last[5], c.done ? 1 : -1);
        if (c.done) {
            EXPECT_TRUE(reports().empty());
            EXPECT_TRUE(read("dl/p.bin") == patternBytes(5000));
            EXPECT_FALSE(exists("p.bin_tmp1"));  // the name used instead is gone again
        } else {
            ASSERT_EQ(reports().size(), 1u);
            EXPECT_EQ(reports()[0][0], "ネット接続エラー：一時ファイルが作成できませんでした");
            EXPECT_FALSE(exists("dl/p.bin"));
        }
        EXPECT_FALSE(std::filesystem::exists(outside + "target"));
        std::error_code ignored;
        std::filesystem::remove(root_ + "dl/p.bin", ignored);
        for (const std::string& name : names) std::filesystem::remove(name, ignored);
        std::filesystem::remove(root_ + "p.bin_tmp", ignored);
    }
    std::error_code ignored;
    std::filesystem::remove_all(outside, ignored);
}

TEST_F(DownloadTest, TheWaitingRunnerIsReachedOnlyWhileItExistsAndFollowedWhenItMoves) {
    LoopbackHttpServer server;
    server.serve("/w.txt", {200, "w", true, "text/plain", 1, 100});
    // A runner that goes away first is not written to (the address sanitizer watches).
    auto doomed = std::make_unique<EventRunner>();
    ASSERT_TRUE(startGet(server.localhostUrl() + "/w.txt", "", true, 0, runnerHandleOf(*doomed)));
    doomed.reset();
    EXPECT_EQ(pollUntilIdle().back()[5], 1);

    EventRunner original;
    ASSERT_TRUE(startGet(server.localhostUrl() + "/w.txt", "", true, 0, runnerHandleOf(original)));
    EventRunner moved(std::move(original));
    // A copy is unknown to the job: it would never be released, so it does not wait.
    EventRunner copy(moved);
    EXPECT_EQ(moved.downloadWaiting, 1);
    EXPECT_EQ(copy.downloadWaiting, 0);
    EXPECT_EQ(pollUntilIdle().back()[5], 1);
    EXPECT_EQ(moved.downloadWaiting, 0);
}

std::atomic<int64_t> s_fakeNow{0};
std::vector<int> s_waits;
int64_t fakeClock() {
    return s_fakeNow.load();
}
void recordWait(int milliseconds) {
    s_waits.push_back(milliseconds);
}

TEST_F(DownloadTest, StartThrottleSlowsBurstsOfRequestsButNeverTheLocalHost) {
    LoopbackHttpServer server;  // every path answers 404 at once
    job_.setTiming(DownloadTiming{fakeClock, recordWait});
    s_fakeNow = 1000000;
    auto waited = [&](const std::string& url) {
        s_waits.clear();
        EXPECT_TRUE(startGet(url, "", true));
        pollUntilIdle();
        return std::accumulate(s_waits.begin(), s_waits.end(), 0);
    };
    const std::array<int32_t, DownloadHistorySize> untouched{-100, -100, -100, -100, -100, -100, -100};
    EXPECT_EQ(waited(server.localhostUrl() + "/a.txt"), 0);
    EXPECT_EQ(waited(server.localhostUrl() + "/a.txt"), 0);
    EXPECT_EQ(job_.startHistory(), untouched);
    const int expected[] = {0, 200, 400, 400, 1400, 2400, 2400};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(waited(server.addressUrl() + "/a.txt"), expected[i]) << "request " << i + 1;
        s_fakeNow += 1000;
    }
    EXPECT_EQ(job_.startHistory()[0], 1006);
    EXPECT_EQ(job_.startHistory()[6], -100);
    // After a quiet half minute nothing waits again.
    s_fakeNow += 31000;
    EXPECT_EQ(waited(server.addressUrl() + "/a.txt"), 0);
}

// The worker's pauses, as the job's timing is asked for them (on the worker's thread), without pausing.
std::mutex s_pausesLock;
std::vector<int> s_pauses;
bool recordPause(int milliseconds, const std::atomic<bool>&) {
    const std::lock_guard<std::mutex> hold(s_pausesLock);
    s_pauses.push_back(milliseconds);
    return true;
}

// Every request pauses 500 ms after the response; one to another host also 900 ms after the last byte.
// The pauses go through the job's timing, which a harness may count on a clock of its own.
TEST_F(DownloadTest, OnlyRequestsToOtherHostsWaitAfterTheirLastByte) {
    LoopbackHttpServer server;
    server.serve("/t.txt", {200, "t"});
    job_.setTiming(DownloadTiming{nullptr, nullptr, recordPause});
    for (const auto& [url, expected] : {std::pair{server.addressUrl() + "/t.txt", std::vector<int>{500, 900}},
                                        std::pair{server.localhostUrl() + "/t.txt", std::vector<int>{500}}}) {
        s_pauses.clear();
        ASSERT_TRUE(startGet(url, "", true));
        EXPECT_EQ(pollUntilIdle().back()[5], 1) << url;
        const std::lock_guard<std::mutex> hold(s_pausesLock);
        EXPECT_EQ(s_pauses, expected) << url;
    }
}

TEST_F(DownloadTest, TheStagingFolderMovesIntoTheDataFolderAtStartUp) {
    const std::string savedDataPath = g_gameDataPath;
    g_gameDataPath = root_ + "Data/";
    auto write = [&](const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(root_ + relative).parent_path());
        FILE* f = fopen((root_ + relative).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    };
    write("Data/a.txt", "old a");
    write("Data/_NetDownloadData/a.txt", "new a");
    write("Data/_NetDownloadData/sub/b.png", "new b");
    removeDownloadFolder();
    EXPECT_FALSE(exists("Data/_NetDownloadData"));
    EXPECT_EQ(read("Data/a.txt"), "new a");
    EXPECT_EQ(read("Data/sub/b.png"), "new b");

    // A name beginning with "." stays where it is, and so does its folder.
    write("Data/_NetDownloadData/.hidden", "h");
    write("Data/_NetDownloadData/c.txt", "c");
    removeDownloadFolder();
    EXPECT_EQ(read("Data/c.txt"), "c");
    EXPECT_TRUE(exists("Data/_NetDownloadData/.hidden"));
    g_gameDataPath = savedDataPath;
}

}  // namespace
