/*
 * Follows a screen transition through SceneControl: setTransitionImage stores the choice,
 * beginTransition copies it to the running fields, countDownTransition lowers the counters, and
 * draw ends the run once the remaining count is below 0. The tests set and read these public
 * fields directly, so a step can be checked without the ones before it. The fixture resets the
 * global settings, System DB and data path around each test, because SceneControl takes values
 * from them.
 */
#include "state/scene_control.h"

#include <gtest/gtest.h>

#include "base/main_globals.h"
#include "data/game_settings.h"
#include "picture/system_database_fixture.h"
#include "state/game_state_links.h"

namespace {

class SceneControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setDefaultGameSettings(g_gameSettings);
        makeSystemDatabase(0, 0);
        g_gameDataPath = "Data/";
    }
    void TearDown() override {
        setDefaultGameSettings(g_gameSettings);
        makeSystemDatabase(0, 0);
        g_gameDataPath.clear();
    }
};

TEST_F(SceneControlTest, FadeAlphaAndWipeBorderFollowTheRemainingFrames) {
    struct Case {
        int remaining, total, alpha, border;
    };
    // The two results add up to 255 in each row. For 10 of 20 the exact half is 127.5: the alpha
    // is cut to 127 and the border gets the other 128. A total of 0 counts as a transition just
    // begun, and a negative remainder as one at its end.
    const Case cases[] = {
        {20, 20, 255, 0}, {10, 20, 127, 128}, {0, 20, 0, 255},
        {1, 3, 85, 170},  {5, 0, 255, 0},     {-3, 20, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remaining << "/" << c.total);
        EXPECT_EQ(transitionFadeAlpha(c.remaining, c.total), c.alpha);
        EXPECT_EQ(transitionWipeBorder(c.remaining, c.total), c.border);
    }
}

TEST_F(SceneControlTest, FadeRunsFromSnapshotRequestToItsEnd) {
    SceneControl scene;
    scene.setTransitionImage(-1, 20, true);
    EXPECT_EQ(scene.transitionFade, 1);
    EXPECT_EQ(scene.transitionFrames, 20);
    EXPECT_EQ(scene.transitionFlag, 1);

    // The transfer starts the chosen transition.
    scene.beginTransition();
    EXPECT_EQ(scene.transitionRunning, 1);
    EXPECT_EQ(scene.runningFade, 1);
    EXPECT_EQ(scene.transitionTotal, 20);
    EXPECT_EQ(scene.transitionRemaining, 20);
    EXPECT_EQ(scene.transitionCounter, 20);

    // The drawing countdown runs one frame step ahead of the frames left: the fade is drawn from 18
    // down to 0 and the 20th frame's draw ends it.
    for (int frame = 0; frame < 19; ++frame) {
        scene.countDownTransition(1);
        EXPECT_EQ(scene.transitionCounter, 19 - frame);
        EXPECT_EQ(scene.transitionRemaining, 18 - frame);
        scene.draw();
        EXPECT_EQ(scene.transitionRunning, 1) << frame;
    }
    // The 20th step takes the counter from 1 to 0 and the frames left from 0 to -1. A remainder of
    // 0 is still drawn, so the end test has to be "below 0".
    scene.countDownTransition(1);
    EXPECT_EQ(scene.transitionRemaining, -1);
    scene.draw();  // the countdown fell below 0: this draw ends it
    EXPECT_EQ(scene.transitionRunning, 0);
    EXPECT_EQ(scene.runningFade, -1);

    // Counting on after the end stops at -10.
    for (int frame = 0; frame < 30; ++frame) scene.countDownTransition(2);
    EXPECT_EQ(scene.transitionRemaining, -10);
    EXPECT_EQ(scene.transitionCounter, -10);
}

TEST_F(SceneControlTest, SnapshotRequestStartsTheTransitionAtTheNextDraw) {
    SceneControl scene;
    scene.transitionRunning = 1;
    scene.transitionTotal = 30;
    // A remainder of -1 would end the run in this draw, as in the test above. The pending snapshot
    // request comes first and rewinds both counts to the total of 30.
    scene.transitionRemaining = -1;
    scene.snapshotRequest = 1;
    scene.screenFrozen = 1;
    scene.draw();
    EXPECT_EQ(scene.snapshotRequest, 0);
    EXPECT_EQ(scene.screenFrozen, 0);
    EXPECT_EQ(scene.transitionRunning, 1);
    EXPECT_EQ(scene.transitionRemaining, 30);
    EXPECT_EQ(scene.transitionCounter, 30);
}

TEST_F(SceneControlTest, ImageTransitionChoiceAndReload) {
    // Transition numbers are row indexes from 0, so 2 picks the third name. The stored file name
    // is the data path "Data/" followed by that row's text.
    makeSystemDatabase(0, 0, {"a.png", "b.png", "Picture/wipe.png"});
    SceneControl scene;
    scene.setTransitionImage(2, 45, false);
    EXPECT_EQ(scene.transitionFile, "Data/Picture/wipe.png");
    EXPECT_EQ(scene.transitionFade, 0);
    EXPECT_EQ(scene.transitionFrames, 45);
    EXPECT_EQ(scene.transitionFlag, 0);

    // A reload keeps the file, frames and flag.
    scene.setTransitionImage(-2, 7, true);
    EXPECT_EQ(scene.transitionFile, "Data/Picture/wipe.png");
    EXPECT_EQ(scene.transitionFade, 0);
    EXPECT_EQ(scene.transitionFrames, 45);
    EXPECT_EQ(scene.transitionFlag, 0);

    // A plain fade empties the file name.
    scene.setTransitionImage(-1, 30, true);
    EXPECT_EQ(scene.transitionFile, "");
    EXPECT_EQ(scene.transitionFade, 1);
    EXPECT_EQ(scene.transitionFrames, 30);
    EXPECT_EQ(scene.transitionFlag, 1);

    // With no file a reload changes nothing at all.
    scene.transitionImage = 0;
    // The 0 put into transitionImage would be overwritten if the reload touched the handle. The
    // frames stay 30, not 5.
    scene.setTransitionImage(-2, 5, false);
    EXPECT_EQ(scene.transitionImage, 0);
    EXPECT_EQ(scene.transitionFrames, 30);
    EXPECT_EQ(scene.transitionFlag, 1);
}

TEST_F(SceneControlTest, MouseClipSettingIsClamped) {
    SceneControl scene;
    EXPECT_EQ(scene.mouseClipSetting, 1);
    scene.clipMouseToWindow(-3);
    EXPECT_EQ(scene.mouseClipSetting, 0);
    scene.clipMouseToWindow(5);
    EXPECT_EQ(scene.mouseClipSetting, 1);
    // Unlike -3, which gives 0, the value -1 is not clamped to 0: the setting still reads 1.
    scene.clipMouseToWindow(-1);
    EXPECT_EQ(scene.mouseClipSetting, 1);
}

TEST_F(SceneControlTest, OldDataKeepsItsLayoutValues) {
    // The values are fixed while the object is built, so the setting must be in place before each
    // SceneControl is made. 202 is the last value that gives 1 and -1 here; 203 gives zeros.
    g_gameSettings.settingWords[15] = 202;
    SceneControl old;
    EXPECT_EQ(old.oldDataValues[0], 1);
    EXPECT_EQ(old.oldDataValues[1], -1);
    g_gameSettings.settingWords[15] = 203;
    SceneControl current;
    EXPECT_EQ(current.oldDataValues[0], 0);
    EXPECT_EQ(current.oldDataValues[1], 0);
}

}  // namespace
