// The program itself when memory runs out, with too little address space for what the game asks: it
// ends with the runtime's own message and exit status, never with an abort.
// Only meaningful without a sanitizer (whose allocator needs a vast address space of its own).
#include <gtest/gtest.h>

#include <string>

#include "../data/scratch_folder.h"
#include "program_under_limit.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

// Start-up needs about half of this (the libraries' mappings); the 4096 x 4096 map needs its file
// (about 200 MB) and its three layers (as much again) on top.
constexpr rlim_t kAddressSpaceLimit = 500u << 20;

// Writes the game folder of the plan and runs the program on it with the address-space limit.
ProgramOutcome runGameWithLimit(const GameFolderPlan& plan) {
    ScratchFolder game;
    if (!writeGameFolder(game.path(), plan)) return {};
    return runProgramWithLimit(game.path(), game / "program-output.txt", kAddressSpaceLimit);
}

// A 4096 x 4096 map, the largest square a map may be: the map loader takes the failed allocation as a
// damaged map, reports it, and the game ends as a damaged map ends it, with exit status 1.
TEST(OutOfMemory, AHugeLegalMapIsReportedAsDamaged) {
    ProgramOutcome outcome;
    {
        GameFolderPlan plan;
        plan.maps[0].header.width = 4096;
        plan.maps[0].header.height = 4096;
        plan.maps[0].resetLayers();
        outcome = runGameWithLimit(plan);
    }
    const int status = outcome.status;
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << outcome.output;
    ASSERT_TRUE(WIFEXITED(status)) << outcome.output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << outcome.output;
    EXPECT_NE(outcome.output.find("マップデータ MapData/Map000.mps が破損しているか"), std::string::npos)
        << outcome.output;
}

// A string variable that doubles itself until memory runs out, outside any loader: the last-resort
// report ends the program with exit status 1.
TEST(OutOfMemory, AnAllocationFailingOutsideALoaderEndsWithTheLastResortReport) {
    constexpr int32_t kString = 3000000;
    EventListBuilder opening;
    opening.add(122, {kString, 0, 0}, {std::string(1024, 'x')});
    for (int i = 0; i < 40; ++i) opening.add(122, {kString, (1 << 8) | 1, kString});  // S0 += S0
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    const ProgramOutcome outcome = runGameWithLimit(plan);
    const int status = outcome.status;
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << outcome.output;
    ASSERT_TRUE(WIFEXITED(status)) << outcome.output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << outcome.output;
    EXPECT_NE(outcome.output.find("メモリが不足したため、ゲームを終了します。"), std::string::npos)
        << outcome.output;
}

}  // namespace
