// A game switching the screen mode back and forth keeps its game folder's place: each switch rebuilds
// the graphics and makes the game folder the current folder again, and nothing else.
#include <gtest/gtest.h>

#include <string>

#include "../data/scratch_folder.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t kDone = 2000000;
constexpr int32_t kScreenMode = 9000138;  // the system value: 0 a window, 2 full screen

TEST(ScreenModeGameFolder, SwitchesBackAndForthKeepTheGameFoldersPlace) {
    ScratchFolder game;
    EventListBuilder opening;
    for (int round = 0; round < 12; ++round) {
        opening.add(121, {kScreenMode, 2, 0, 0});
        opening.add(121, {kScreenMode, 0, 0, 0});
    }
    opening.add(121, {kDone, 1, 0, 0});
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));
    RuntimeHarness harness;
    ASSERT_EQ(harness.start(game.path()), 0);
    const std::string* const folder = &platform::gameFolder();
    const std::string kept = *folder;
    const int descriptor = platform::gameFolderDescriptor();
    harness.stepFrames(3);
    ASSERT_EQ(harness.number(kDone), 1);
    EXPECT_EQ(harness.number(kScreenMode), 0);
    EXPECT_EQ(&platform::gameFolder(), folder);
    EXPECT_EQ(platform::gameFolder(), kept);
    EXPECT_EQ(platform::gameFolderDescriptor(), descriptor);
    EXPECT_EQ(platform::currentFolder() + "/", kept);
    harness.stop();
}

}  // namespace
