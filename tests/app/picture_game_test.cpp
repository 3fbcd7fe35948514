// Pictures in a written game played headless: the picture, effect and variable operation plus
// commands of its opening event over frames.
#include <gtest/gtest.h>

#include <cstdint>

#include "data/scratch_folder.h"
#include "picture/picture_list.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t V = 2000000;  // normal variables
enum Kind { PictureKind = 4, OtherKind = 3 };

int32_t word(int kind) {
    return kind << 12;
}

// A written game played headless: its opening event shows strings on pictures 1 .. 3 with a delay,
// shakes them with the effect command, erases one and reads their properties back as frames pass.
TEST(PictureGame, OpeningEventShowsEffectsAndReadsPictures) {
    constexpr int32_t ShowString = 0x20, Range = 0x1000000;
    ScratchFolder folder;
    GameFolderPlan plan;
    EventListBuilder opening;
    opening.add(121, {V, 1, 0, 0});  // the opening runs once
    opening.add(150, {ShowString | Range, 1, 0, 1, 1, 1, 255, 10, 20, 50, 0, 0, 0x646464, 3, 3, 0, 0, 0}, {"abc"});
    opening.add(124, {V + 1, word(PictureKind), 2, 0});  // x before the delayed show: 0
    opening.add(180, {6});
    opening.add(124, {V + 2, word(PictureKind), 2, 0});  // x after it: 10
    opening.add(124, {V + 3, word(PictureKind), 3, 9});  // visible
    opening.add(290, {0 | 3 << 4, 0, 3, 1, 5, 0, 100000});  // endless shake of 1 .. 3
    opening.add(150, {2, 3, 0, 0});                          // erase 3 at once
    opening.add(180, {2});
    opening.add(124, {V + 4, word(PictureKind), 3, 9});  // gone: not visible
    opening.add(124, {V + 5, word(PictureKind), 3, 2});  // gone: -1
    opening.add(124, {V + 6, word(OtherKind), 15, 0});   // map width
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    MapSceneFrames frames;
    harness.stepFrames(20);
    EXPECT_EQ(harness.number(V + 1), 0);
    EXPECT_EQ(harness.number(V + 2), 10);
    EXPECT_EQ(harness.number(V + 3), 1);
    EXPECT_EQ(harness.number(V + 4), 0);
    EXPECT_EQ(harness.number(V + 5), -1);
    EXPECT_EQ(harness.number(V + 6), plan.maps[0].header.width);
    ASSERT_EQ(g_pictureList.pictures.size(), 2u);
    EXPECT_GE(g_pictureList.pictures[0].fxShakeCount, 100000);
    harness.stop();
}

}  // namespace
