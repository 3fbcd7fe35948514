// A save written over an existing one by a process that is killed at any moment: the slot holds
// either the complete old save or a complete new one, never a torn file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "save_game_fixture.h"

namespace {

TEST_F(SaveGameTest, AWriterKilledAtAnyMomentLeavesAWholeSave) {
    startGame();
    // A large save widens the window in which the writer can be caught.
    g_variableStore.setString(kString + 10, std::string(400000, 'x'));
    setVar(3, 1);
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    std::mt19937 random(2026);
    int newSeen = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves new states over the slot until it is killed.
            for (int32_t n = 1000;; ++n) {
                setVar(3, n);
                saveGameToSlot(1, kStem);
            }
        }
        usleep(static_cast<useconds_t>(random() % 30000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        g_saveManager = SaveManager();
        ASSERT_TRUE(g_saveManager.loadSlot(1, false, false, kStem));
        const int32_t saved = g_saveManager.readSlotNumber(1, kVar + 3, kStem);
        EXPECT_TRUE(saved == 1 || saved >= 1000) << saved;
        if (saved >= 1000) ++newSeen;
        EXPECT_EQ(g_saveManager.readSlotString(1, kString + 10, kStem).size(), 400000u);
        ASSERT_TRUE(reports().empty()) << reports().front();
    }
    // The writer was caught both before and after it had replaced the file.
    EXPECT_GT(newSeen, 0);
}

}  // namespace
