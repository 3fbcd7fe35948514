// A save written over an existing one by a process that is killed at any moment: the slot holds
// either the complete old save or a complete new one, never a torn file, and what the killed writers
// left is gone at the next start. The writer runs in a child
// process; the kill comes either at a chosen step of the file replacement or at a random moment
// measured from the writer's own reports, so what is checked does not depend on the machine's speed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "save_game_fixture.h"

namespace {

// A large save, so that writing it takes a while and a random kill often lands inside a write.
constexpr size_t kBigText = 100000;

class SaveCrashTest : public SaveGameTest {
  protected:
    void SetUp() override {
        startGame();
        g_variableStore.setString(kString + 10, std::string(kBigText, 'x'));
        setVar(3, 1);
        ASSERT_TRUE(saveGameToSlot(1, kStem));
    }

    // The slot as a fresh process would read it: whole (its big text intact, nothing reported) and
    // holding the value of variable 3 it was saved with.
    int32_t savedValue() {
        g_saveManager = SaveManager();
        EXPECT_TRUE(g_saveManager.loadSlot(1, false, false, kStem));
        EXPECT_EQ(g_saveManager.readSlotString(1, kString + 10, kStem).size(), kBigText);
        EXPECT_TRUE(reports().empty()) << reports().front();
        return g_saveManager.readSlotNumber(1, kVar + 3, kStem);
    }

    // Waits for the child; true when SIGKILL ended it.
    static bool killedBySigkill(pid_t child) {
        int status = 0;
        if (waitpid(child, &status, 0) != child) return false;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

platform::AtomicWriteStep g_killAt = platform::AtomicWriteStep::TemporaryCreated;

void killAtChosenStep(platform::AtomicWriteStep step) {
    if (step == g_killAt) raise(SIGKILL);
}

// The temporary files in the save folder.
std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Run with unnamed temporary files (false) and, as on a file system without them, with temporary files
// named from the start (true).
class SaveKillTest : public SaveCrashTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        platform::useNamedTemporaryFilesForTests(GetParam());
        SaveCrashTest::SetUp();
        // A sweep of "Save" that the first save may have begun ends before the writers leave anything.
        platform::waitForTemporarySweepsForTests();
    }
    void TearDown() override { platform::useNamedTemporaryFilesForTests(false); }
};

// Writers killed at each step of the replacement leave the old or the new save, never a torn one, and
// nothing that piles up: an unnamed temporary file goes with its writer, and whatever temporary file a
// killed writer left is gone once the game starts again.
TEST_P(SaveKillTest, WritersKilledAtEachStepLeaveTheOldOrTheNewSaveAndNothingAfterTheNextStart) {
    const bool named = GetParam();
    struct Case {
        platform::AtomicWriteStep step;
        bool replaced;  // whether the slot then holds the new save
    };
    std::vector<Case> cases = {
        {platform::AtomicWriteStep::TemporaryCreated, false},
        {platform::AtomicWriteStep::TemporaryFilled, false},
        {platform::AtomicWriteStep::TemporarySynced, false},
    };
    // Only an unnamed temporary file gets its name as a step of its own.
    if (!named) cases.push_back({platform::AtomicWriteStep::TemporaryNamed, false});
    cases.push_back({platform::AtomicWriteStep::Renamed, true});
    const std::string saveFolder = inGame("Save");
    int32_t onDisk = 1;
    int32_t next = 100;
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.step));
            const std::vector<std::string> before = temporariesIn(saveFolder);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                g_killAt = c.step;
                platform::setAtomicWriteObserver(killAtChosenStep);
                setVar(3, next);
                saveGameToSlot(1, kStem);
                _exit(1);  // the step was never reached
            }
            ASSERT_TRUE(killedBySigkill(child));
            if (c.replaced) onDisk = next;
            EXPECT_EQ(savedValue(), onDisk);
            // An unnamed temporary file goes with its writer.
            if (!named && c.step < platform::AtomicWriteStep::TemporaryNamed) {
                EXPECT_EQ(temporariesIn(saveFolder), before);
            }
            ++next;
        }
    }
    if (named) {
        EXPECT_FALSE(temporariesIn(saveFolder).empty());
    }
    harness_.stop();
    ASSERT_EQ(harness_.start(game_.path()), 0);
    EXPECT_TRUE(temporariesIn(saveFolder).empty()) << temporariesIn(saveFolder).front();
    EXPECT_EQ(savedValue(), onDisk);
}

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamedTemporaries, SaveKillTest, ::testing::Bool());

TEST_F(SaveCrashTest, AWriterKilledAtAnyMomentLeavesTheLastFinishedSaveOrTheOneInProgress) {
    using Clock = std::chrono::steady_clock;
    std::mt19937 random(2026);
    int32_t onDisk = 1;
    // How long a new writer takes to finish its first save on this machine now, measured in the first
    // round; later rounds kill their writer at random moments spread over about that time and a half.
    int64_t firstSaveMicroseconds = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int reportPipe[2];
        ASSERT_EQ(pipe(reportPipe), 0);
        const Clock::time_point started = Clock::now();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves new states over the slot, reporting each one finished, until it is killed.
            close(reportPipe[0]);
            for (int32_t n = onDisk + 1;; ++n) {
                setVar(3, n);
                if (!saveGameToSlot(1, kStem)) _exit(1);
                if (write(reportPipe[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(1);
            }
        }
        close(reportPipe[1]);
        int32_t reported = onDisk;
        if (round == 0) {
            ASSERT_EQ(read(reportPipe[0], &reported, sizeof reported), static_cast<ssize_t>(sizeof reported));
            firstSaveMicroseconds =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
        } else {
            usleep(static_cast<useconds_t>(
                std::uniform_int_distribution<int64_t>(0, firstSaveMicroseconds * 3 / 2)(random)));
        }
        kill(child, SIGKILL);
        ASSERT_TRUE(killedBySigkill(child));
        // The last save the writer reported: its reports are read to the end of the pipe.
        int32_t value = 0;
        while (read(reportPipe[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value))
            reported = value;
        close(reportPipe[0]);

        const int32_t saved = savedValue();
        EXPECT_TRUE(saved == reported || saved == reported + 1) << saved << " after report " << reported;
        onDisk = saved;
    }
}

}  // namespace
