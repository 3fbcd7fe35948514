/*
 * Draws transitions on a real 640 x 480 screen and checks pixels and image handles. Each drawing
 * test prepares the old screen as a snapshot, fills the back screen with the new one and lets
 * SceneControl::draw lay the old over it. makeScreenBuffers has to run before that, because it
 * creates the snapshot image. Several tests set the transition fields directly, to reach a given
 * frame without counting down to it.
 */
#include <gtest/gtest.h>

#include "base/main_globals.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/scene_control.h"

namespace {

// Transitions drawn through the compositor: the old screen over the new one.
class TransitionDrawingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_screenWidth = 640;
        g_screenHeight = 480;
        g_screenScale = 1;
        ASSERT_TRUE(platform::startGraphics(640, 480));
    }
    void TearDown() override {
        platform::stopGraphics();
        // Fixed values are written back because the buffer test leaves the size at 800 x 600.
        g_screenWidth = 640;
        g_screenHeight = 480;
        g_screenScale = 1;
    }
    static void fillBackScreen(uint32_t rgb) {
        // A transition draw may leave a blend mode or brightness behind, which would change the
        // fill colour.
        platform::resetDrawState();
        platform::drawBox(0, 0, 640, 480, rgb, true);
    }
    static uint32_t backPixel(int x, int y) {
        int pitch = 0;
        const uint32_t* pixels = platform::imagePixels(platform::backScreen(), &pitch);
        return pixels[y * pitch + x];
    }
    // A deleted handle has no size, so imageSize failing serves as the test for a freed image.
    static bool exists(int image) {
        int w = 0, h = 0;
        return platform::imageSize(image, &w, &h);
    }
};

TEST_F(TransitionDrawingTest, ScreenBuffersAreTheScreenCutToTheScale) {
    struct Case {
        int width, height, scale, bufferWidth, bufferHeight;
    };
    // Each side is rounded down to a multiple of the scale: 641 / 2 gives 320, times 2 is 640.
    const Case cases[] = {{640, 480, 2, 640, 480}, {641, 481, 2, 640, 480}, {800, 600, 1, 800, 600}};
    SceneControl scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        g_screenWidth = c.width;
        g_screenHeight = c.height;
        g_screenScale = c.scale;
        const int oldSnapshot = scene.screenSnapshot;
        scene.pendingCommonEvent = 4;
        scene.makeScreenBuffers();
        EXPECT_EQ(scene.pendingCommonEvent, -1);
        // Making the buffers again must free the snapshot of the previous size. A handle of 0 is
        // left out of the check.
        EXPECT_FALSE(exists(oldSnapshot) && oldSnapshot != 0);
        for (int image : {scene.screenSnapshot, scene.screenHold}) {
            int w = 0, h = 0;
            ASSERT_TRUE(platform::imageSize(image, &w, &h));
            EXPECT_EQ(w, c.bufferWidth);
            EXPECT_EQ(h, c.bufferHeight);
        }
    }
}

TEST_F(TransitionDrawingTest, FadeCapturesTheOldScreenAndFadesItOut) {
    SceneControl scene;
    scene.makeScreenBuffers();
    scene.setTransitionImage(-1, 20, false);
    scene.beginTransition();
    scene.transitionRemaining = -1;  // the snapshot is taken by the next draw
    scene.snapshotRequest = 1;
    fillBackScreen(0xFFFFFF);  // the old screen
    scene.draw();
    ASSERT_EQ(scene.transitionRemaining, 20);

    struct Step {
        int remaining;
        int channel;
    };
    // White over black makes the red channel equal to the fade's alpha: 10 of 20 frames left gives
    // 127. The check allows a difference of 1 for rounding in the blend.
    const Step steps[] = {{20, 255}, {10, 127}, {0, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.remaining);
        scene.transitionRemaining = step.remaining;
        // The previous draw has blended the old screen into the back screen, so the new screen is
        // painted afresh for each step.
        fillBackScreen(0x000000);  // the new screen
        scene.draw();
        const int red = int((backPixel(320, 240) >> 16) & 255);
        EXPECT_NEAR(red, step.channel, 1);
    }
}

TEST_F(TransitionDrawingTest, WipeShowsTheOldScreenUntilTheBorderPassesIt) {
    SceneControl scene;
    scene.makeScreenBuffers();
    // A black blend image: every pixel goes as soon as the border passes grey level 0.
    const int blend = platform::makeImage(640, 480, false);
    scene.transitionImage = blend;
    scene.transitionFade = 0;
    scene.transitionFrames = 10;
    fillBackScreen(0xFFFFFF);
    // Fills the snapshot by hand, since no snapshot request is made here and draw would not take
    // one.
    platform::copyScreenToImage(0, 0, 640, 480, scene.screenSnapshot);
    scene.beginTransition();

    fillBackScreen(0x000000);
    scene.draw();
    EXPECT_EQ(backPixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    // With all 10 frames left the border is 0 and the old white screen stays. With 0 left the
    // border is 255, beyond grey level 0, so the black screen shows.
    scene.transitionRemaining = 0;
    fillBackScreen(0x000000);
    scene.draw();
    EXPECT_EQ(backPixel(10, 10) & 0xFFFFFF, 0u);
}

TEST_F(TransitionDrawingTest, ImageInUseIsFreedWhenItsTransitionEnds) {
    SceneControl scene;
    scene.makeScreenBuffers();
    const int blend = platform::makeImage(64, 64, false);
    scene.transitionImage = blend;
    scene.transitionFade = 0;
    scene.transitionFrames = 2;
    scene.beginTransition();
    EXPECT_EQ(scene.runningImage, blend);

    // Choosing a plain fade does not free the image the running transition still shows.
    scene.setTransitionImage(-1, 20, false);
    EXPECT_TRUE(exists(blend));
    // From 2 frames the first countdown leaves 0, which is still drawn, and the second leaves -1,
    // so that draw ends the run and frees the image. The third round shows that drawing after the
    // end does no more.
    for (int frame = 0; frame < 3; ++frame) {
        scene.countDownTransition(1);
        scene.draw();
    }
    EXPECT_EQ(scene.transitionRunning, 0);
    EXPECT_FALSE(exists(blend));
    EXPECT_EQ(scene.runningImage, -1);

    // An image nobody runs is freed as soon as another is chosen.
    const int unused = platform::makeImage(8, 8, false);
    scene.transitionImage = unused;
    scene.setTransitionImage(-1, 20, false);
    EXPECT_FALSE(exists(unused));
}

}  // namespace
