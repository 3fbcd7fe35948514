// The screen tone, the flash, the screen filters and the captures, drawn through the compositor and
// compared pixel for pixel.
#include <gtest/gtest.h>

#include <vector>

#include "base/main_globals.h"
#include "picture/screen_filter.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_filter.h"
#include "state/game_system_state.h"

namespace {

constexpr int W = 8;
constexpr int H = 6;

// A different colour at every pixel, opaque.
uint32_t patternPixel(int x, int y) {
    // No channel overflows into its neighbour at this screen size: the last pixel (7, 5) has red
    // 210, green 225 and blue 128 + 56 + 20 = 204. A larger W or H would need smaller factors.
    return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 45) << 8 | uint32_t(0x80 + x * 8 + y * 4);
}

// Copies an image row by row into a vector without gaps, since the pitch, counted in pixels, may
// be larger than the width. An image without pixels gives an empty vector, which then fails the
// comparison with a full frame instead of crashing the test.
std::vector<uint32_t> pixelsOf(int image) {
    int pitch = 0;
    const uint32_t* pixels = platform::imagePixels(image, &pitch);
    std::vector<uint32_t> out;
    if (pixels == nullptr) return out;
    int width = 0, height = 0;
    platform::imageSize(image, &width, &height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(pixels[y * pitch + x]);
    return out;
}

void paintPattern(int image) {
    int pitch = 0;
    uint32_t* pixels = platform::imagePixels(image, &pitch);
    // A failed ASSERT leaves just this helper; the calling test goes on and fails later at its own
    // comparison. The image must be at least W x H, as the loops do not ask for its size.
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) pixels[y * pitch + x] = patternPixel(x, y);
    platform::imagePixelsChanged(image);
}

// Uses the same row order as pixelsOf, so the two vectors can be compared directly.
std::vector<uint32_t> patternFrame() {
    std::vector<uint32_t> out;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) out.push_back(patternPixel(x, y));
    return out;
}

// Runs each test on a started 8 x 6 screen at scale 1 and frame step 1. The four globals are saved
// first and put back afterwards, so a test may change g_frameStep without restoring it.
class ScreenEffectsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_[0] = g_screenWidth;
        saved_[1] = g_screenHeight;
        saved_[2] = g_screenScale;
        saved_[3] = g_frameStep;
        g_screenWidth = W;
        g_screenHeight = H;
        g_screenScale = 1;
        g_frameStep = 1;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test draws
        // without a started screen.
        ASSERT_TRUE(platform::startGraphics(W, H));
    }
    void TearDown() override {
        platform::stopGraphics();
        g_screenWidth = saved_[0];
        g_screenHeight = saved_[1];
        g_screenScale = saved_[2];
        g_frameStep = saved_[3];
    }
    static void setTone(GameSystemState& state, int red, int green, int blue) {
        state.toneCurrent[0] = static_cast<int16_t>(red);
        state.toneCurrent[1] = static_cast<int16_t>(green);
        state.toneCurrent[2] = static_cast<int16_t>(blue);
    }
    // The tone command: target (percent - 100) x 255 / 100, from the current tone, over frames + 1.
    static void startToneChange(GameSystemState& state, const int percent[3], int frames) {
        for (int c = 0; c < 3; ++c) {
            // Percent 0, 100 and 200 give -255, 0 and 255. The division cuts toward zero, so 150
            // gives 127.
            state.toneTarget[c] = static_cast<int16_t>((percent[c] - 100) * 255 / 100);
            state.toneOrigin[c] = state.toneCurrent[c];
        }
        // The extra frame is there because the first step still shows the starting tone: 4 frames
        // give a duration of 5, and the target is reached when the remainder is 0.
        state.toneRemaining = state.toneDuration = static_cast<int16_t>(frames + 1);
    }
    // A white image drawn with the current brightness: each channel shows the brightness exactly.
    static uint32_t whiteThroughBrightness() {
        const int white = platform::makeImage(1, 1, false);
        int pitch = 0;
        platform::imagePixels(white, &pitch)[0] = 0xFFFFFFFF;
        platform::imagePixelsChanged(white);
        // With no blending the white pixel replaces what was there, so the brightness set before
        // the call is the one thing that can change it. A red brightness of 204 reads back as
        // 0xCC.
        platform::setBlendMode(platform::BlendNone, 255);
        platform::drawImage(0, 0, white, false);
        platform::deleteImage(white);
        return pixelsOf(platform::backScreen())[0] & 0xFFFFFF;
    }
    int saved_[4] = {};
};

TEST_F(ScreenEffectsTest, ToneDimsByBrightnessAndBrightensByAnAddedBox) {
    struct Case {
        int tone[3];
        bool brightnessSet;
        int brightness[3];
        uint32_t added;  // the colour of the box the add pass draws; 0 none
    };
    // A negative channel lowers the brightness: -100 gives 255 - 100 = 155. A positive one goes
    // into the added box: 50 is 0x32. Both are limited, so -300 gives brightness 0 and 400 adds
    // 255. Zero does not count as positive, so a tone of three zeros does set full brightness.
    const Case cases[] = {
        {{-100, 50, 0}, true, {155, 255, 255}, 0x003200},
        {{0, 0, 0}, true, {255, 255, 255}, 0},
        {{10, 10, 10}, false, {0, 0, 0}, 0x0A0A0A},
        {{-300, 400, -255}, true, {0, 255, 0}, 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tone[0]);
        GameSystemState state;
        setTone(state, c.tone[0], c.tone[1], c.tone[2]);
        // The brightness pass: all positive channels leave the brightness (and outBright) alone.
        platform::setBrightness(1, 2, 3);
        // The value -7 cannot be a brightness, so it shows whether the call wrote to the array at
        // all.
        int out[3] = {-7, -7, -7};
        state.drawScreenTone(false, false, out);
        int bright[3];
        platform::getBrightness(&bright[0], &bright[1], &bright[2]);
        const std::vector<int> expected =
            c.brightnessSet ? std::vector<int>(c.brightness, c.brightness + 3) : std::vector<int>{1, 2, 3};
        EXPECT_EQ(std::vector<int>(bright, bright + 3), expected);
        const std::vector<int> untouched{-7, -7, -7};
        EXPECT_EQ(std::vector<int>(out, out + 3), c.brightnessSet ? expected : untouched);

        // The add pass over a patterned screen: every pixel gains the box colour, saturating at 255.
        paintPattern(platform::backScreen());
        // This leftover brightness of 9 must not show in the result: the expected pixels below
        // gain the box colour in full.
        platform::setBrightness(9, 9, 9);
        state.drawScreenTone(true, false, nullptr);
        int mode = 0, param = 0;
        platform::getBlendMode(&mode, &param);
        EXPECT_EQ(mode, platform::BlendAdd);
        std::vector<uint32_t> golden;
        for (uint32_t p : patternFrame()) {
            uint32_t out = 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                // In the first case the box adds 50 to green: the row y = 4 goes from 180 to 230,
                // while y = 5 would go from 225 to 275 and stops at 255. Each channel is limited
                // by itself, so nothing carries into the next one.
                const uint32_t sum = ((p >> shift) & 0xFF) + ((c.added >> shift) & 0xFF);
                out |= std::min<uint32_t>(sum, 255) << shift;
            }
            golden.push_back(out);
        }
        EXPECT_EQ(pixelsOf(platform::backScreen()), golden);
        // The add pass leaves the blend mode at add, even in the case without a box, so the draw
        // state is reset before the next case.
        platform::resetDrawState();
    }
    // Neutral: full brightness whatever the tone.
    GameSystemState state;
    // Without the neutral flag this tone would dim each channel to 255 - 200 = 55.
    setTone(state, -200, -200, -200);
    state.drawScreenTone(true, true, nullptr);
    int bright[3];
    platform::getBrightness(&bright[0], &bright[1], &bright[2]);
    EXPECT_EQ(std::vector<int>(bright, bright + 3), (std::vector<int>{255, 255, 255}));
}

TEST_F(ScreenEffectsTest, ToneChangeReachesItsTargetAndEnds) {
    // 29 frames of the tone command at frame step 2: remaining 30, 28, ..., 2, 0, then idle.
    g_frameStep = 2;
    GameSystemState state;
    const int percent[3] = {0, 100, 200};
    startToneChange(state, percent, 29);
    std::vector<int> remaining;
    // Fifteen steps bring 30 down to 0, the sixteenth gives -1 and the seventeenth shows that -1
    // stays. The list built below has the same 17 entries.
    for (int step = 0; step < 17; ++step) {
        state.stepScreenEffects();
        remaining.push_back(state.toneRemaining);
        // The remainder 0 is still a working step: it sets the tone exactly to the target before
        // the state goes idle, so rounding on the way leaves no trace at the end.
        if (state.toneRemaining == -1) {  // the step that began at remaining 0
            EXPECT_EQ(state.toneCurrent[0], -255);
            EXPECT_EQ(state.toneCurrent[1], 0);
            EXPECT_EQ(state.toneCurrent[2], 255);
        }
    }
    std::vector<int> expected;
    for (int r = 28; r >= 0; r -= 2) expected.push_back(r);
    expected.push_back(-1);
    expected.push_back(-1);
    EXPECT_EQ(remaining, expected);
}

TEST_F(ScreenEffectsTest, ToneChangeMidwayDimsTheFrameStepByStep) {
    // A fade to black red over 4 frames: each frame is drawn with the tone of that step.
    GameSystemState state;
    const int percent[3] = {0, 100, 100};
    startToneChange(state, percent, 4);
    std::vector<uint32_t> frames;
    // The tone is worked out from the remainder before it is lowered. With a duration of 5, red
    // loses 255 / 5 = 51 per step: 255 at remainder 5, 204 (0xCC) at 4, down to 0 at remainder 0
    // in the sixth step. The seventh step is idle and keeps the tone.
    for (int step = 0; step < 7; ++step) {
        state.stepScreenEffects();
        platform::resetDrawState();
        state.drawScreenTone(false, false, nullptr);
        frames.push_back(whiteThroughBrightness());
    }
    EXPECT_EQ(frames,
              (std::vector<uint32_t>{0xFFFFFF, 0xCCFFFF, 0x99FFFF, 0x66FFFF, 0x33FFFF, 0x00FFFF, 0x00FFFF}));
    EXPECT_EQ(state.toneRemaining, -1);
}

TEST_F(ScreenEffectsTest, FlashFadesOutAndCountersRunDown) {
    GameSystemState state;
    // Channels outside 0 to 255 are limited before drawing: 510 becomes 0xFF and -20 becomes 0,
    // while 100 stays 0x64. The remainder equals the duration, so the flash covers the black box
    // completely.
    state.flashColor[0] = 510;
    state.flashColor[1] = -20;
    state.flashColor[2] = 100;
    state.flashRemaining = 2;
    state.flashDuration = 2;
    platform::drawBox(0, 0, W, H, 0x000000, true);
    state.drawScreenFlash();
    EXPECT_EQ(pixelsOf(platform::backScreen()), std::vector<uint32_t>(W * H, 0xFFFF0064u));
    int mode = 0, param = 0;
    platform::getBlendMode(&mode, &param);
    // The flash has to put the blend mode back itself, or the next drawing would be blended with
    // its strength.
    EXPECT_EQ(mode, platform::BlendNone);

    // Remaining 3 at frame step 2: 1 after one step (still drawn), -1 after the next (not drawn).
    g_frameStep = 2;
    state.flashRemaining = 3;
    state.stepScreenEffects();
    EXPECT_EQ(state.flashRemaining, 1);
    state.stepScreenEffects();
    EXPECT_EQ(state.flashRemaining, -1);
    state.stepScreenEffects();
    // An idle flash rests at -1; counting on from there would give -3 at this frame step.
    EXPECT_EQ(state.flashRemaining, -1);
    platform::drawBox(0, 0, W, H, 0x000000, true);
    state.drawScreenFlash();
    EXPECT_EQ(pixelsOf(platform::backScreen()), std::vector<uint32_t>(W * H, 0xFF000000u));
    // A damaged duration of 0 draws at full strength rather than dividing by it.
    state.flashRemaining = 1;
    state.flashDuration = 0;
    state.drawScreenFlash();
    EXPECT_EQ(pixelsOf(platform::backScreen()), std::vector<uint32_t>(W * H, 0xFFFF0064u));
}

TEST_F(ScreenEffectsTest, FilterTimersRunOnlyWhileTheFilterIsOn) {
    GameSystemState state;
    // The first step runs with the filter off and leaves the timers alone. The two steps after
    // switching it on take 2 to 0 and 5 to 3, and 1 stops at 0: these timers rest at 0, not at -1
    // as the tone and the flash do.
    state.mapFilter.hsbRemaining = 2;
    state.mapFilter.blurRemaining = 1;
    state.screenFilter.hsbRemaining = 0;
    state.screenFilter.blurRemaining = 5;
    state.capturedThisFrame[0] = state.capturedThisFrame[1] = 1;
    state.stepScreenEffects();
    EXPECT_EQ(state.mapFilter.hsbRemaining, 2);
    // The per-frame capture marks are cleared by each step, whether the filter is on or not.
    EXPECT_EQ(state.capturedThisFrame[0] + state.capturedThisFrame[1], 0);
    state.filterOn = 1;
    state.stepScreenEffects();
    state.stepScreenEffects();
    EXPECT_EQ(state.mapFilter.hsbRemaining, 0);
    EXPECT_EQ(state.mapFilter.blurRemaining, 0);
    EXPECT_EQ(state.screenFilter.hsbRemaining, 0);
    EXPECT_EQ(state.screenFilter.blurRemaining, 3);
}

TEST(ScreenFilterCall, HueIsBroughtIntoTheRangeOfItsType) {
    struct Case {
        int type;
        int64_t hue;
        int expected;
    };
    // Type 0 keeps -180 to 180 and type 1 keeps 0 to 360, both ends included; type 2 passes
    // through unchanged. Whole turns are added or taken off just until the range is reached, so
    // 540 stops at 180 and -540 at -180, and 720 stops at 360 rather than 0. The 32-bit limits
    // work alike: 2147483647 less 5965232 turns is 127.
    const Case cases[] = {{0, 180, 180},  {0, -180, -180}, {0, -181, 179},       {0, -540, -180},
                          {0, 181, -179}, {0, 540, 180},   {0, 200, -160},       {1, 0, 0},
                          {1, 360, 360},  {1, -1, 359},    {1, -360, 0},         {1, 361, 1},
                          {1, 720, 360},  {2, 9999, 9999}, {0, INT32_MIN, -128}, {1, INT32_MAX, 127}};
    for (const Case& c : cases)
        EXPECT_EQ(normaliseFilterHue(c.type, c.hue), c.expected) << c.type << " " << c.hue;
}

TEST(ScreenFilterCall, SetsAtRestAndMidwayGiveTheirFilterValues) {
    struct Case {
        const char* name;
        ScreenFilterSet set;
        int hueType;
        bool hsb;
        int hue, saturation, brightness;
        bool blur;
        int width, strength;
    };
    auto hsbSet = [](int h, int s, int b, int sh, int ss, int sb, int remaining, int duration) {
        ScreenFilterSet set;
        set.hsbTarget[0] = h, set.hsbTarget[1] = s, set.hsbTarget[2] = b;
        set.hsbStart[0] = sh, set.hsbStart[1] = ss, set.hsbStart[2] = sb;
        set.hsbRemaining = remaining, set.hsbDuration = duration;
        return set;
    };
    auto blurSet = [](int target, int start, int remaining, int duration) {
        ScreenFilterSet set;
        set.blurTarget = target, set.blurStart = start, set.blurRemaining = remaining,
        set.blurDuration = duration;
        return set;
    };
    // Midway, 1 of 4 frames is left, so three quarters of the way is done: hue 0 to 100 gives 75,
    // saturation 100 to -100 gives -50 and brightness 0 to 60 gives 45. With a remainder equal to
    // the duration the start values count, here zeros, so no call is made. A remainder with
    // duration 0 also gives the start values. Type 1 asks for the call even when everything is 0.
    const Case cases[] = {
        {"nothing", ScreenFilterSet{}, 0, false, 0, 0, 0, false, 8, 0},
        {"absolute hue always", ScreenFilterSet{}, 1, true, 0, 0, 0, false, 8, 0},
        {"relative hue at rest", hsbSet(200, 0, 0, 0, 0, 0, 0, 0), 0, true, -160, 0, 0, false, 8, 0},
        {"at rest not yet begun", hsbSet(50, 0, 0, 0, 0, 0, 4, 4), 0, false, 50, 0, 0, false, 8, 0},
        {"midway", hsbSet(100, -100, 60, 0, 100, 0, 1, 4), 0, true, 75, -50, 45, false, 8, 0},
        {"no duration", hsbSet(10, 20, 30, 50, 60, 70, 1, 0), 0, true, 50, 60, 70, false, 8, 0},
        {"blur rising", blurSet(20, 0, 5, 10), 0, false, 0, 0, 0, true, 16, 1000},
        {"blur capped", blurSet(20, 0, 0, 10), 0, false, 0, 0, 0, true, 16, 1600},
        {"blur low", blurSet(20, 0, 6, 10), 0, false, 0, 0, 0, true, 8, 800},
        {"blur at rest uncapped", blurSet(20, 0, 0, 0), 0, false, 0, 0, 0, true, 16, 2000},
        {"blur at rest small", blurSet(8, 0, 0, 0), 0, false, 0, 0, 0, true, 8, 800},
        {"blur at rest zero", blurSet(0, 5, 0, 0), 0, false, 0, 0, 0, false, 8, 0},
        {"blur not yet begun", blurSet(5, 0, 3, 3), 0, false, 0, 0, 0, false, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenFilterCall call = screenFilterCall(c.set, c.hueType);
        EXPECT_EQ(call.hsb, c.hsb);
        // The values are compared just for a filter that is switched on, so the hue 50 in the row
        // "at rest not yet begun" is not checked.
        if (c.hsb) {
            EXPECT_EQ(call.hueType, c.hueType);
            EXPECT_EQ(call.hue, c.hue);
            EXPECT_EQ(call.saturation, c.saturation);
            EXPECT_EQ(call.brightness, c.brightness);
        }
        // The strength is 100 times the current blur. From 0 to 20 with 5 of 10 frames left the
        // blur is 10: width 16, strength 1000. With 6 left it is 8: width 8, strength 800. The cap
        // of 1600 applies to a set with a duration; at rest with duration 0 the blur of 20 gives
        // the full 2000.
        EXPECT_EQ(call.blur, c.blur);
        if (c.blur) {
            EXPECT_EQ(call.blurWidth, c.width);
            EXPECT_EQ(call.blurStrength, c.strength);
        }
    }
}

TEST_F(ScreenEffectsTest, FilteredFrameGoesThroughTheFilterScreenAndBack) {
    GameSystemState state;
    state.filterOn = 1;
    state.mapFilter.blurTarget = 2;         // at rest: Gaussian 8 wide, strength 200
    state.screenFilter.hsbTarget[0] = 200;  // at rest, relative: the hue turns by -160
    state.screenFilter.hsbTarget[1] = -40;

    platform::drawBox(0, 0, W, H, 0x000000, true);
    // Stage 0 makes the filter screen and turns drawing to it, so the handle can be used from here
    // on but not earlier. Stage 2 brings the finished frame to the back screen and makes that the
    // draw target again.
    state.applyScreenFilter(0);
    ASSERT_NE(state.filterScreen, -1);
    EXPECT_EQ(platform::drawTarget(), state.filterScreen);
    paintPattern(state.filterScreen);
    state.applyScreenFilter(1);
    // The frame is still in the filter screen only.
    EXPECT_EQ(pixelsOf(platform::backScreen()), std::vector<uint32_t>(W * H, 0xFF000000u));
    state.applyScreenFilter(2);
    EXPECT_EQ(platform::drawTarget(), platform::backScreen());

    // The same filters applied by hand to the same frame.
    const int reference = platform::makeScreen(W, H, false);
    paintPattern(reference);
    // The order matters: the map set's blur comes first and the screen set's colour change works
    // on the blurred pixels.
    platform::filterGauss(reference, 8, 200);
    platform::filterHsb(reference, 0, -160, -40, 0);
    EXPECT_EQ(pixelsOf(platform::backScreen()), pixelsOf(reference));
    // If neither filter changed anything, the comparison above would hold without proving
    // anything.
    EXPECT_NE(pixelsOf(reference), patternFrame());

    // Off: drawing goes straight to the back screen and the stages leave it alone.
    state.filterOn = 0;
    state.applyScreenFilter(0);
    EXPECT_EQ(platform::drawTarget(), platform::backScreen());
    paintPattern(platform::backScreen());
    state.applyScreenFilter(1);
    state.applyScreenFilter(2);
    EXPECT_EQ(pixelsOf(platform::backScreen()), patternFrame());
}

TEST_F(ScreenEffectsTest, FilterSwitchOtherThanOneStillBringsTheFrameBack) {
    // A save may hold any value in the switch: the frame sent into the filter screen comes back.
    GameSystemState state;
    // Both filter sets are left at their defaults, so the frame should come back with its pixels
    // unchanged.
    state.filterOn = 2;
    state.applyScreenFilter(0);
    paintPattern(state.filterScreen);
    state.applyScreenFilter(1);
    state.applyScreenFilter(2);
    EXPECT_EQ(pixelsOf(platform::backScreen()), patternFrame());
}

TEST_F(ScreenEffectsTest, CapturesAreTakenOncePerRequestAndFrame) {
    GameSystemState state;
    paintPattern(platform::backScreen());
    // The first request of a slot without a copy takes one.
    EXPECT_EQ(state.captureScreen(2), 1);
    const int firstGraph = state.captureGraphs[1];
    EXPECT_EQ(pixelsOf(firstGraph), patternFrame());
    EXPECT_EQ(state.captureImages[0], -1);
    // Without a refresh request the copy stays.
    platform::drawBox(0, 0, W, H, 0x102030, true);
    EXPECT_EQ(state.captureScreen(2), 0);
    // Twice in one frame with a refresh request each time: one new copy.
    state.captureRefreshRequests[1] = 1;
    // Clears the mark by hand, as stepScreenEffects does for a new frame; with the mark set the
    // refresh would be refused.
    state.capturedThisFrame[1] = 0;
    EXPECT_EQ(state.captureScreen(2), 1);
    state.captureRefreshRequests[1] = 1;
    // The refused request is not thrown away: it stays set and is served after the next step.
    EXPECT_EQ(state.captureScreen(2), 0);
    EXPECT_EQ(pixelsOf(state.captureGraphs[1]), std::vector<uint32_t>(W * H, 0xFF102030u));
    int width = 0, height = 0;
    EXPECT_FALSE(platform::imageSize(firstGraph, &width, &height));  // the old image went
    // The next frame honours the request left over.
    state.stepScreenEffects();
    EXPECT_EQ(state.captureScreen(2), 1);

    // The map slot works alike on its own fields.
    EXPECT_EQ(state.captureScreen(1), 1);
    EXPECT_EQ(state.capturedThisFrame[0], 1);
    // Kind 3 has no slot, so nothing is captured.
    EXPECT_EQ(state.captureScreen(3), 0);

    // After the kit lost its images, kind 99 makes them again from the copies.
    platform::deleteImage(state.captureGraphs[0]);
    platform::deleteImage(state.captureGraphs[1]);
    // The result is 0 because remaking the images does not count as a new capture.
    EXPECT_EQ(state.captureScreen(99), 0);
    EXPECT_EQ(pixelsOf(state.captureGraphs[0]), std::vector<uint32_t>(W * H, 0xFF102030u));
    EXPECT_EQ(pixelsOf(state.captureGraphs[1]), std::vector<uint32_t>(W * H, 0xFF102030u));
}

}  // namespace
