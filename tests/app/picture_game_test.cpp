// Pictures in a written game played headless: the picture, effect and variable operation plus
// commands of its opening event over frames, and a movie shown as a picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "data/scratch_folder.h"
#include "picture/picture_list.h"
#include "platform/graphics/graphics.h"
#include "platform/video/movie.h"
#include "support/event_builder.h"
#include "support/movie_fixtures.h"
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

// A written game whose opening event shows "clip.avi" (ten red frames, then ten green ones at 10 frames
// a second) as picture 1: the picture plays the movie, its pixels are on the screen, and the variable
// operation plus reads the movie's position and its length (2000 ms).
TEST(PictureGame, OpeningEventShowsAMovie) {
    ScratchFolder folder;
    TestMovie movie;
    movie.width = movie.height = 32;
    movie.frameColours.assign(10, 0xFF0000);
    movie.frameColours.resize(20, 0x00FF00);
    const std::string bytes = testMovieBytes(movie, folder.path() + "/scratch.avi");
    ASSERT_FALSE(bytes.empty());
    GameFolderPlan plan;
    plan.dataFiles.push_back({"clip.avi", std::vector<uint8_t>(bytes.begin(), bytes.end())});
    EventListBuilder opening;
    opening.add(121, {V, 1, 0, 0});  // the opening runs once
    opening.add(150, {0x00, 1, 0, 1, 1, 1, 255, 100, 100, 100, 0, 0, 0x646464}, {"clip.avi"});
    opening.add(180, {2});
    opening.add(124, {V + 1, word(PictureKind), 1, 21});  // position (ms)
    opening.add(124, {V + 2, word(PictureKind), 1, 22});  // length (ms)
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    harness.stepFrames(6);
    ASSERT_EQ(g_pictureList.pictures.size(), 1u);
    const Picture& shown = g_pictureList.pictures[0];
    EXPECT_EQ(shown.isMovie, 1);
    EXPECT_EQ(shown.moviePlaying, 1);
    EXPECT_TRUE(platform::isMovie(shown.drawHandle));
    EXPECT_GE(harness.number(V + 1), 0);
    EXPECT_LT(harness.number(V + 1), 1000);
    EXPECT_EQ(harness.number(V + 2), 2000);
    // The first frames are red: a pixel inside the picture wherever its anchor puts it.
    int pitch = 0;
    const uint32_t pixel = platform::imagePixels(platform::backScreen(), &pitch)[108 * pitch + 108] & 0xFFFFFF;
    EXPECT_GE((pixel >> 16) & 0xFF, 0xE0u) << std::hex << pixel;
    EXPECT_LE((pixel >> 8) & 0xFF, 0x20u) << std::hex << pixel;
    harness.stop();
}

}  // namespace
