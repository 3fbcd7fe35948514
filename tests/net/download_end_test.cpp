// The end of a download that writes a file: the copy of the body to the destination, its rename and the
// removal of the temporary file. An abort in the middle of a copy returns without waiting for it, and a
// run killed at any of these steps leaves nothing that the next start does not remove, the destination
// old or new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "net/download_fixture.h"

namespace {

// What the copy observer of the abort test shares with the test's thread.
struct CopyMeeting {
    std::mutex mutex;
    std::condition_variable changed;
    int pieces = 0;
    bool abortReturned = false;
    bool waitedInVain = false;
};
CopyMeeting* g_meeting = nullptr;

// Before the copy's second piece (the copy under way) the worker waits until the test's thread says
// that the abort has returned; a wait that runs out (the abort waited for the copy) is noted.
void holdCopyUntilAbortReturns() {
    CopyMeeting& m = *g_meeting;
    std::unique_lock<std::mutex> lock(m.mutex);
    if (++m.pieces != 2) return;
    m.changed.notify_all();
    if (!m.changed.wait_for(lock, std::chrono::milliseconds(DeadlockGuardMs / 4), [&] { return m.abortReturned; }))
        m.waitedInVain = true;
}

struct ObserversBack {
    ~ObserversBack() {
        setDownloadCopyObserverForTests(nullptr);
        platform::setAtomicWriteObserver(nullptr);
        g_meeting = nullptr;
    }
};

TEST_F(DownloadTest, AnAbortDuringTheCopyReturnsWithoutWaitingForItAndTheCopyIsDropped) {
    LoopbackHttpServer server;
    const std::string body = patternBytes(300000);  // five pieces of the copy
    server.serve("/big.bin", {200, body});
    std::filesystem::create_directories(root_ + "dl");
    {
        std::ofstream old(root_ + "dl/big.bin", std::ios::binary);
        old << "old";
    }
    CopyMeeting meeting;
    ObserversBack back;
    g_meeting = &meeting;
    setDownloadCopyObserverForTests(holdCopyUntilAbortReturns);

    ASSERT_TRUE(startGet(server.localhostUrl() + "/big.bin", "dl/"));
    ASSERT_TRUE(pollUntil([&] {
        std::lock_guard<std::mutex> lock(meeting.mutex);
        return meeting.pieces >= 2;
    }));
    // The worker now waits inside the copy for this abort to return: one that waited for the copy would
    // hold both until the worker's wait ran out.
    job_.abort();
    {
        std::lock_guard<std::mutex> lock(meeting.mutex);
        meeting.abortReturned = true;
    }
    meeting.changed.notify_all();
    EXPECT_EQ(published()[5], -1);
    EXPECT_FALSE(job_.busy());
    EXPECT_FALSE(exists("big.bin_tmp"));

    ASSERT_TRUE(job_.waitForWorkers(DeadlockGuardMs));
    EXPECT_FALSE(meeting.waitedInVain) << "the abort waited for the copy";
    // The copy was dropped at its next piece: the destination keeps its old file, and neither the
    // temporary file nor its mark stays.
    EXPECT_EQ(read("dl/big.bin"), "old");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"dl/big.bin"}));
    EXPECT_TRUE(reports().empty());
}

// Where the child running the download dies.
struct KillPoint {
    const char* name;
    int copyPiece;                   // before this piece of the copy (0: not in the copy)
    platform::AtomicWriteStep step;  // else after this step of the copy's replacement
    bool destinationNew;             // the destination after the kill
};
KillPoint g_killPoint{};
int g_piecesSeen = 0;

void killAtCopyPiece() {
    if (++g_piecesSeen == g_killPoint.copyPiece) raise(SIGKILL);
}
void killAtStep(platform::AtomicWriteStep step) {
    if (g_killPoint.copyPiece == 0 && step == g_killPoint.step) raise(SIGKILL);
}

// A run killed at each step of a download's end (the body written and marked, the copy half way, the
// copy's file complete, named and renamed over the destination) leaves nothing after the next start's
// sweep but the destination, old or new; with temporaries named from the start too, as on a file
// system without unnamed files. The child serves the body itself, so that this process has no thread
// of its own when it forks.
TEST_F(DownloadTest, ARunKilledAtAnyStepOfADownloadsEndLeavesNothingAfterTheNextStart) {
    using Step = platform::AtomicWriteStep;
    const std::string body = patternBytes(300000);
    const KillPoint points[] = {
        {"body written, before the copy", 1, Step::TemporaryCreated, false},
        {"half way through the copy", 3, Step::TemporaryCreated, false},
        {"copy's file made", 0, Step::TemporaryCreated, false},
        {"copy's file filled", 0, Step::TemporaryFilled, false},
        {"copy's file named", 0, Step::TemporaryNamed, false},
        {"copy renamed over the destination", 0, Step::Renamed, true},
    };
    struct Back {
        ~Back() { platform::useNamedTemporaryFilesForTests(false); }
    } namedBack;
    ObserversBack back;
    for (const bool named : {false, true}) {
        for (const KillPoint& point : points) {
            // A temporary named from the start is not told as named.
            if (named && point.copyPiece == 0 && point.step == Step::TemporaryNamed) continue;
            SCOPED_TRACE(std::string(point.name) + (named ? ", named temporaries" : ""));
            {
                std::ofstream old(root_ + "big.bin", std::ios::binary | std::ios::trunc);
                old << "old";
            }
            platform::useNamedTemporaryFilesForTests(named);
            const pid_t child = fork();
            if (child == 0) {
                g_killPoint = point;
                g_piecesSeen = 0;
                setDownloadCopyObserverForTests(killAtCopyPiece);
                platform::setAtomicWriteObserver(killAtStep);
                LoopbackHttpServer server;
                server.serve("/big.bin", {200, body});
                if (!startGet(server.localhostUrl() + "/big.bin", "")) _exit(2);
                pollUntilIdle();
                _exit(1);  // never killed
            }
            ASSERT_GT(child, 0);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "ended with " << status;
            platform::useNamedTemporaryFilesForTests(false);
            EXPECT_TRUE(exists("big.bin_tmp"));

            // The next start.
            platform::startTemporarySweeps();
            platform::removeStaleTemporaryFilesInGameFolder("");
            EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"big.bin"}));
            if (point.destinationNew) {
                EXPECT_TRUE(read("big.bin") == body);
            } else {
                EXPECT_EQ(read("big.bin"), "old");
            }
        }
    }
}

}  // namespace
