// The memory a download costs, measured on the program itself: a game downloads a large reply from a
// loopback server and ends, and the peak resident size of the process is compared with that of the
// same game downloading a small reply. The reply is held in memory once: saved to a file it costs its
// size, and a result variable adds at most one more copy (the variable's own text).
// Only meaningful without a sanitizer (whose allocator keeps freed memory for a while).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../data/scratch_folder.h"
#include "program_under_limit.h"
#include "support/event_builder.h"
#include "support/loopback_http_server.h"
#include "support/runtime_harness.h"

namespace {

constexpr int64_t MiB = 1024 * 1024;
// Large enough to stand far above what the program itself uses, small enough to stay quick.
constexpr int64_t LargeReply = 96 * MiB;
constexpr int64_t SmallReply = 64 * 1024;
// What a download may cost beyond its copies: buffers, the transfer, the allocator's rounding.
constexpr int64_t Slack = 16 * MiB;
// A guard against a game that never ends (it ends itself once the download is done).
constexpr int FrameGuard = 20000;

constexpr int32_t StringVariable = 3000000;  // string variable 0

// Runs the program on the folder headless, in the environment's language; its output goes to a file
// in the folder.
ProgramOutcome runHeadless(const ScratchFolder& folder) {
    ProgramOptions options;
    options.frames = FrameGuard;
    options.language = nullptr;
    return runProgram(folder.path(), folder / "program-output.txt", options);
}

struct Kind {
    const char* what;
    bool memoryOnly;
    bool resultVariable;
    int copies;  // what the download may cost, in reply sizes
};

// A game that downloads the reply (waiting for it) and, once it is done, ends; when the download
// fails it runs on to the frame guard.
ProgramOutcome downloadIn(const Kind& kind, const LoopbackHttpServer& server, const std::string& path,
                          int64_t size) {
    ScratchFolder folder;
    EventListBuilder opening;
    const int32_t optionsA = 0x2 | (kind.memoryOnly ? 0x1 : 0);
    opening.add(260, {optionsA, kind.resultVariable ? StringVariable : 0, 0},
                {server.localhostUrl() + path, "dl/"});
    opening.add(111, {1, 9000048, 1, 0x10 | 2});  // system value 48 reads 1: done
    opening.add(401, {1}).in().add(175).out();
    opening.add(499);
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ProgramOutcome run;
    if (!writeGameFolder(folder.path(), plan)) return run;
    folder.write("Game.ini", "Proxy=NO\r\n");
    run = runHeadless(folder);
    const std::string saved = folder / std::string("dl").append(path);
    std::error_code error;
    const bool savedWhole = std::filesystem::file_size(saved, error) == static_cast<uint64_t>(size) && !error;
    if (savedWhole == kind.memoryOnly) run.output += "\n(the downloaded file is not as expected)";
    return run;
}

bool endedByItself(const ProgramOutcome& run) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 &&
           run.output.find(std::string("ran ").append(std::to_string(FrameGuard)).append(" frames")) ==
               std::string::npos &&
           run.output.find("not as expected") == std::string::npos;
}

TEST(Program, ADownloadHoldsItsReplyInMemoryOnce) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.running());
    LoopbackResponse large, small;
    large.generatedBytes = LargeReply;
    small.generatedBytes = SmallReply;
    server.serve("/large.txt", large);
    server.serve("/small.txt", small);
    const Kind kinds[] = {
        {"saved to a file", false, false, 1},
        {"saved to a file, with a result variable", false, true, 2},
        {"in memory, with a result variable", true, true, 2},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const ProgramOutcome base = downloadIn(kind, server, "/small.txt", SmallReply);
        ASSERT_TRUE(endedByItself(base)) << base.output;
        const ProgramOutcome run = downloadIn(kind, server, "/large.txt", LargeReply);
        ASSERT_TRUE(endedByItself(run)) << run.output;
        const int64_t cost = run.peakBytes - base.peakBytes;
        std::printf("%s: a reply of %lld MiB costs %lld MiB (peak %lld MiB, %lld MiB with a small reply)\n",
                    kind.what, static_cast<long long>(LargeReply / MiB), static_cast<long long>(cost / MiB),
                    static_cast<long long>(run.peakBytes / MiB),
                    static_cast<long long>(base.peakBytes / MiB));
        EXPECT_LE(cost, kind.copies * LargeReply + Slack);
    }
}

}  // namespace
