// A game caught in an endless loop of costly commands still quits: the program itself runs headless on
// a game whose opening event loops forever, gets SIGTERM once the loop runs, and leaves through its
// normal shutdown.
#include <gtest/gtest.h>

#include <string>

#include "../data/scratch_folder.h"
#include "support/event_builder.h"
#include "support/program_process.h"
#include "support/runtime_harness.h"

namespace {

// Each pass copies a file in the game folder (the sign that the loop runs) and captures the screen
// for a transition; neither reports, so nothing but the frame loop looks at the window's messages.
TEST(BusyLoopQuit, AGameLoopingOverACostlyCommandQuitsOnSigterm) {
    ScratchFolder game;
    game.write("marker.txt", "looping");
    EventListBuilder opening;
    opening.add(170).in();
    opening.add(10001, {18}, {"marker.txt>>looping.txt"});
    opening.add(161).out();
    opening.add(498);
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));

    EXPECT_EQ(runUntilFileThenTerminate(QUORVEL_PROGRAM, game.path(), game / "looping.txt"), "");
    EXPECT_EQ(programFileText(game / "Game_ErrorLog.txt"), "");
}

}  // namespace
