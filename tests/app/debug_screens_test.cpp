// The test-play debug screens with scripted keys: the picture list's pages, its filter and its
// entries, the variable listing's columns and pages, and a screen too low for one page.
#include "app/debug_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/system_keys.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "data/database.h"
#include "picture/picture.h"
#include "picture/picture_list.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "runner/event_runner.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "support/database_writer.h"
#include "text/golden_image.h"
#include "uitext/ui_text.h"

namespace {

// Scripted input: each poll of a screen first keeps a copy of the screen as the author sees it, then
// applies the next step to a cleared input record. A script that runs out closes the window.
struct Script {
    std::vector<std::function<void(InputState&)>> steps;
    size_t next = 0;
    std::vector<int> frames;  // the screen at each poll
};
Script* s_script = nullptr;

bool scriptedPoll() {
    int copy = platform::makeImage(g_screenWidth, g_screenHeight, false);
    platform::copyScreenToImage(0, 0, g_screenWidth, g_screenHeight, copy);
    s_script->frames.push_back(copy);
    if (s_script->next >= s_script->steps.size()) return false;
    resetInputState(g_inputState);
    s_script->steps[s_script->next++](g_inputState);
    return true;
}

const auto Decide = [](InputState& in) {
    in.buttonsPressed[ButtonDecide] = true;
    in.buttons[ButtonDecide] = true;
};
const auto Down = [](InputState& in) { in.dir4Pressed = 2; };
const auto Up = [](InputState& in) { in.dir4Pressed = 8; };
const auto WheelDown = [](InputState& in) { in.wheel = -1; };
const auto Cancel = [](InputState& in) { in.buttons[ButtonCancel] = true; };
const auto Nothing = [](InputState&) {};

// The brightest channel value in the rectangle.
uint32_t brightest(int image, int x1, int y1, int x2, int y2) {
    int pitch = 0;
    uint32_t most = 0;
    const uint32_t* p = platform::imagePixels(image, &pitch);
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            for (int shift : {0, 8, 16}) most = std::max(most, (p[y * pitch + x] >> shift) & 0xFF);
    return most;
}

int litPixels(int image, int x1, int y1, int x2, int y2) {
    int pitch = 0, lit = 0;
    const uint32_t* p = platform::imagePixels(image, &pitch);
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if ((p[y * pitch + x] & 0xFFFFFF) != 0) ++lit;
    return lit;
}

Picture imagePicture(int number, double x, double y, int width, int height) {
    Picture p;
    p.number = number;
    p.fileName = "Picture/p" + std::to_string(number) + ".png";
    p.xTarget = p.xOrigin = x;
    p.yTarget = p.yOrigin = y;
    p.widthTarget = p.widthOrigin = width;
    p.heightTarget = p.heightOrigin = height;
    p.opacityTarget = p.opacityOrigin = 255;
    p.remainingFrames = -1;
    p.erased = false;
    p.displayRect = {x, x + width, y, y + height};
    return p;
}

class DebugScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        start(640, 480);
        setUiLanguage(0);
        g_isTestPlay = 1;
        g_tileSize = 32;
        g_screenScale = 1;
        g_sceneControl.g_sceneState = 1;
        resetInputState(g_inputState);
        setDebugScreenPoll(scriptedPoll);
        s_script = &script;
        g_pictureList.pictures.clear();
    }
    void TearDown() override {
        setDebugScreenPoll(nullptr);
        s_script = nullptr;
        g_pictureList.pictures.clear();
        g_isTestPlay = 0;
        g_screenWidth = 640;
        g_screenHeight = 480;
        platform::stopFonts();
        platform::stopGraphics();
    }
    void start(int width, int height) {
        platform::stopFonts();
        platform::stopGraphics();
        g_screenWidth = width;
        g_screenHeight = height;
        ASSERT_TRUE(platform::startGraphics(width, height));
        ASSERT_TRUE(platform::startFonts());
        platform::setDrawTarget(platform::backScreen());
    }
    // A coloured game screen under the overlay (the screen starts black).
    void paintGameScreen() {
        for (int y = 0; y < g_screenHeight; y += 40)
            platform::drawBox(0, y, g_screenWidth, y + 40, (static_cast<uint32_t>(y / 4) << 16) | 0x2050,
                              true);
    }
    // Runs F7 with the script and returns the number of polls it took.
    size_t pictureScreen(std::vector<std::function<void(InputState&)>> steps) {
        script = Script{};
        script.steps = std::move(steps);
        showDebugPictureScreen();
        return script.next;
    }
    void addPictures(int count) {
        for (int n = 0; n < count; ++n)
            g_pictureList.pictures.push_back(imagePicture(n + 1, n * 20, n * 10, 32, 32));
    }

    Script script;
};

// 25 pictures at 8 a page: pages of 8, 8, 8 and 1. Decide pages on and closes from the last page, which
// sends the next opening back to the first page; cancel leaves and keeps the page.
TEST_F(DebugScreensTest, PictureListPagesWithKeys) {
    start(640, 360);
    ASSERT_EQ(debugPicturesPerPage(360), 8);
    addPictures(25);
    EXPECT_EQ(pictureScreen({Down, WheelDown, Decide, Decide}), 4u);
    EXPECT_EQ(debugPictureScreenPage(), 0);
    EXPECT_EQ(g_sceneControl.g_sceneState, 1);

    pictureScreen({Down, Down, Up, Cancel});
    EXPECT_EQ(debugPictureScreenPage(), 1);
    // The next opening shows the remembered page; up at the first page stays there.
    pictureScreen({Up, Up, Cancel});
    EXPECT_EQ(debugPictureScreenPage(), 0);

    // Down held pages on after more than 12 polls and stays on the last page while held.
    std::vector<std::function<void(InputState&)>> held(40, [](InputState& in) { in.dir4 = 2; });
    held.push_back(Cancel);
    pictureScreen(held);
    EXPECT_EQ(debugPictureScreenPage(), 3);

    // The picture list shrank: the remembered page is limited to the last one.
    g_pictureList.pictures.resize(9);
    pictureScreen({Cancel});
    EXPECT_EQ(debugPictureScreenPage(), 1);
    // A closed window ends the screen and the run.
    pictureScreen({});
    EXPECT_EQ(g_sceneControl.g_sceneState, -1);
}

// The entries' first lines: a picture in a running move at the value of this frame, anchors, zoomed
// sizes, strings with their escapes resolved and cut to 150 bytes, windows and four-corner pictures.
TEST_F(DebugScreensTest, PictureEntriesNameTheirState) {
    Picture moving = imagePicture(3, 0, 20, 64, 48);
    moving.xTarget = 100;
    moving.totalFrames = 10;
    moving.remainingFrames = 5;
    moving.anchorTarget = 1;
    EXPECT_EQ(debugPictureFirstLine(moving),
              "■ID: 3 / X:50 Y:20 [中心] サイズ=X:64 Y:48 / ファイル:Picture/p3.png");

    Picture zoomed = imagePicture(4, 1, 2, 64, 48);
    zoomed.zoomXTarget = zoomed.zoomXOrigin = 50;
    zoomed.zoomYTarget = zoomed.zoomYOrigin = 200;
    zoomed.anchorTarget = 9;
    EXPECT_EQ(debugPictureFirstLine(zoomed),
              "■ID: 4 / X:1 Y:2 [] サイズ=X:32 Y:96 / ファイル:Picture/p4.png");

    Picture text = imagePicture(5, 0, 0, 10, 10);
    text.isString = true;
    text.fileName.clear();
    text.textObject.text =
        "a\x01\x02\x01"
        "b" +
        std::string(200, 'x');
    EXPECT_EQ(debugPictureFirstLine(text),
              "■ID: 5 / X:0 Y:0 [左上] サイズ=X:10 Y:10 / 文字列:a\\b" + std::string(147, 'x'));

    Picture window = imagePicture(6, 0, 0, 0, 0);
    window.isWindow = true;
    window.fileName = "<WINDOW>";
    window.divisionsX = 120;
    window.divisionsY = 40;
    EXPECT_EQ(debugPictureFirstLine(window),
              "■ID: 6 / X:0 Y:0 [左上] サイズ=X:120 Y:40 / ウィンドウ:<WINDOW>");

    Picture quad = imagePicture(7, 0, 0, 10, 10);
    quad.fourCorner = true;
    quad.cornerXTarget = quad.cornerXOrigin = {1, 20, 3, 40};
    quad.cornerYTarget = quad.cornerYOrigin = {2, 5, 30, 35};
    EXPECT_EQ(debugPictureFirstLine(quad),
              "■ID: 7 / 左上[1,2] 右上[20,5] 左下[3,30] 右下[40,35] / 自由変形:Picture/p7.png");
}

// One page over the game screen, pixel for pixel: title, entries with their thumbnails, the counter
// and the scroll bar.
TEST_F(DebugScreensTest, PicturePageMatchesTheGoldenImage) {
    Picture moving = imagePicture(3, 0, 20, 64, 48);
    moving.xTarget = 100;
    moving.totalFrames = 10;
    moving.remainingFrames = 5;
    moving.shownAt = {1, 4, -1, 12};
    moving.movedAt = {-1, -1, 7, 3};
    moving.delayEntries = {{6, 1}, {2, 1}};
    g_pictureList.pictures.push_back(moving);
    Picture quad = imagePicture(8, 0, 0, 10, 10);
    quad.fourCorner = true;
    quad.cornerXTarget = quad.cornerXOrigin = {100, 500, 150, 600};
    quad.cornerYTarget = quad.cornerYOrigin = {50, 80, 400, 450};
    quad.drawnCorners = {100, 50, 500, 80, 150, 400, 600, 450};
    g_pictureList.pictures.push_back(quad);
    Picture text = imagePicture(20, 320, 240, 200, 30);
    text.isString = true;
    text.fileName.clear();
    text.textObject.text = "Hello";
    g_pictureList.pictures.push_back(text);

    paintGameScreen();
    pictureScreen({Cancel});
    ASSERT_EQ(script.frames.size(), 1u);
    EXPECT_EQ(goldenImageDifferences("debug_picture_screen.png", script.frames[0]), 0);
}

// Shift held at the opening lists only the pictures under the pointer: over an empty spot none, and
// the counter reads 0 of 0.
TEST_F(DebugScreensTest, ShiftListsOnlyPicturesUnderThePointer) {
    g_pictureList.pictures.push_back(imagePicture(1, 0, 0, 100, 100));
    const struct {
        int mouseX;
        bool listed;
    } cases[] = {{50, true}, {300, false}};
    for (const auto& c : cases) {
        // The game's next frame, over which the screen opens.
        platform::drawBox(0, 0, 640, 480, 0x000000, true);
        resetInputState(g_inputState);
        g_inputState.shiftHeld = true;
        g_inputState.mouseX = c.mouseX;
        g_inputState.mouseY = 50;
        pictureScreen({Cancel});
        ASSERT_EQ(script.frames.size(), 1u);
        // The first entry's line under the title, which reaches further right than the counter line
        // that stands there when nothing is listed.
        EXPECT_EQ(litPixels(script.frames[0], 150, 21, 300, 29) > 50, c.listed) << c.mouseX;
    }
}

// A screen too low for one entry has no page: nothing is drawn and no input is read.
TEST_F(DebugScreensTest, PageSizeZeroShowsNothing) {
    start(320, 60);
    paintGameScreen();
    ASSERT_EQ(debugPicturesPerPage(60), 0);
    addPictures(3);
    int before = platform::makeImage(320, 60, false);
    platform::copyScreenToImage(0, 0, 320, 60, before);
    EXPECT_EQ(pictureScreen({Cancel}), 0u);
    EXPECT_TRUE(script.frames.empty());
    int after = platform::makeImage(320, 60, false);
    platform::copyScreenToImage(0, 0, 320, 60, after);
    int pitchA = 0, pitchB = 0;
    const uint32_t* a = platform::imagePixels(before, &pitchA);
    const uint32_t* b = platform::imagePixels(after, &pitchB);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(a[y * pitchA + x], b[y * pitchB + x]) << x << "," << y;
}

TEST_F(DebugScreensTest, ScreensStayShutOutsideTestPlay) {
    addPictures(2);
    g_isTestPlay = 0;
    g_inputState.fKeyPressed[7] = true;
    g_inputState.fKeyPressed[9] = true;
    script = Script{};
    updateSystemKeys(false);
    EXPECT_TRUE(script.frames.empty());
    // In test play F7 opens the picture list.
    g_isTestPlay = 1;
    g_inputState.fKeyPressed[9] = false;
    script.steps = {Cancel};
    updateSystemKeys(false);
    EXPECT_EQ(script.frames.size(), 1u);
}

class DebugVariableScreenTest : public DebugScreensTest {
  protected:
    void SetUp() override {
        DebugScreensTest::SetUp();
        savedDatabase = g_systemDatabase;
        savedSets = g_variableStore.variableSets;
        savedStrings = g_variableStore.stringVariables;
        g_systemDatabase = Database{};
        g_systemDatabase.kind = kDbKindSystem;
        // The heading names where the main runner stands: no event has run here.
        g_mainEventRunner = EventRunner();
    }
    void TearDown() override {
        g_systemDatabase = savedDatabase;
        g_variableStore.variableSets = savedSets;
        g_variableStore.stringVariables = savedStrings;
        DebugScreensTest::TearDown();
    }
    // System database types 0 .. 14 with the given row counts of the string (4), system value (6) and
    // normal variable (14) types.
    void makeTypes(int strings, int systemValues, int normals) {
        for (int t = 0; t <= 14; ++t) {
            const int rows = t == 4 ? strings : t == 6 ? systemValues : t == 14 ? normals : 0;
            addDbType(g_systemDatabase, "type" + std::to_string(t), {1000}, {"x"}, rows);
        }
        g_variableStore.variableSets.assign(10, std::vector<int32_t>(200, 0));
        g_variableStore.stringVariables.assign(10, std::string());
    }
    size_t variableScreen(std::vector<std::function<void(InputState&)>> steps) {
        script = Script{};
        script.steps = std::move(steps);
        showDebugVariableScreen(true);
        return script.next;
    }
    Database savedDatabase;
    std::vector<std::vector<int32_t>> savedSets;
    std::vector<std::string> savedStrings;
};

TEST_F(DebugVariableScreenTest, ListingNamesEveryVariable) {
    EXPECT_EQ(debugVariableListing(),
              (std::vector<std::string>{"■通常変数-----", "■文字列変数---", "■ｼｽﾃﾑ変数-----",
                                        "■ｼｽﾃﾑ文字列(読み取り専用)---"}));
    makeTypes(2, 0, 2);
    g_variableStore.variableSets[0][1] = -42;
    g_variableStore.stringVariables[1] = std::string(40, 's');
    const std::vector<std::string> lines = debugVariableListing();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "■V0-00:    0(row0)");
    EXPECT_EQ(lines[2], "■V0-01:  -42(row1)");
    EXPECT_EQ(lines[5], "●S01:" + std::string(32, 's') + "(row1)");
}

// 100 normal variables fill three columns, two pages of two columns on a 640-wide screen: decide shows
// the second page, and decide held for more than 30 polls leaves it.
TEST_F(DebugVariableScreenTest, ColumnsArePagedAndConfirmed) {
    makeTypes(2, 2, 100);
    for (int i = 0; i < 100; ++i) g_variableStore.variableSets[0][i] = i * 3;
    std::vector<std::function<void(InputState&)>> steps = {Nothing, Decide};
    for (int i = 0; i < 31; ++i) steps.push_back([](InputState& in) { in.buttons[ButtonDecide] = true; });
    EXPECT_EQ(variableScreen(steps), steps.size());
    ASSERT_EQ(script.frames.size(), steps.size());
    EXPECT_EQ(goldenImageDifferences("debug_variable_screen.png", script.frames[0]), 0);
    // The second page starts its column at the left edge again, over the first page darkened.
    EXPECT_GT(litPixels(script.frames[2], 0, 10, 300, 100), 100);
    EXPECT_EQ(brightest(script.frames[2], 0, 10, 300, 100), 255u);
    EXPECT_GT(litPixels(script.frames[2], 330, 10, 640, 400), 100);
    EXPECT_LT(brightest(script.frames[2], 330, 10, 640, 400), 128u);
    EXPECT_EQ(g_sceneControl.g_sceneState, 1);
}

// Where the listing breaks into a new page decides what lies under it: the normal variables running on
// darken the page just shown once more; a later section (the system values here) starts the page from
// the captured screen again, so nothing of the first page is left on it.
TEST_F(DebugVariableScreenTest, APageBreakInTheNormalVariablesKeepsThePageShownUnderTheBox) {
    const struct {
        int normals, systemValues;
        bool firstPageUnder;
    } cases[] = {{100, 2, true}, {2, 100, false}};
    for (const auto& c : cases) {
        g_systemDatabase = Database{};
        g_systemDatabase.kind = kDbKindSystem;
        makeTypes(2, c.systemValues, c.normals);
        platform::drawBox(0, 0, 640, 480, 0x000000, true);
        EXPECT_EQ(variableScreen({Decide, Decide}), 2u);
        ASSERT_EQ(script.frames.size(), 2u);
        EXPECT_GT(litPixels(script.frames[1], 0, 10, 300, 100), 100) << c.normals;
        EXPECT_EQ(litPixels(script.frames[1], 330, 10, 640, 400) > 0, c.firstPageUnder) << c.normals;
        EXPECT_LT(brightest(script.frames[1], 330, 10, 640, 400), 128u) << c.normals;
    }
}

// The listing scrolls sideways a page at a time and remembers where it was left: opened without the
// reset flag it shows that page again (its last page once it was paged through); the reset flag that
// F9 passes starts it at the first page.
TEST_F(DebugVariableScreenTest, TheScrollIsRememberedAndTheResetFlagStartsAtTheFirstPage) {
    makeTypes(2, 2, 100);
    // The third column at the left and nothing bright right of it (the first page may lie under it).
    auto secondPage = [this](size_t frame) {
        return litPixels(script.frames[frame], 0, 10, 300, 100) > 100 &&
               brightest(script.frames[frame], 330, 10, 640, 400) < 128;
    };
    EXPECT_EQ(variableScreen({Decide, Decide}), 2u);
    ASSERT_EQ(script.frames.size(), 2u);
    EXPECT_FALSE(secondPage(0));
    EXPECT_TRUE(secondPage(1));
    EXPECT_EQ(debugVariableScreenScroll(), 640);

    script = Script{};
    script.steps = {Decide};
    showDebugVariableScreen(false);
    ASSERT_EQ(script.frames.size(), 1u);
    EXPECT_TRUE(secondPage(0));

    EXPECT_EQ(variableScreen({Decide, Decide}), 2u);
    EXPECT_FALSE(secondPage(0));
    EXPECT_TRUE(secondPage(1));
    EXPECT_EQ(g_sceneControl.g_sceneState, 1);
}

}  // namespace
