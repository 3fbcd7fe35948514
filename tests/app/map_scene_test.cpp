#include "app/map_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/frame_pacing.h"
#include "app/frame_step_services.h"
#include "app/map_scene_text_input.h"
#include "base/main_globals.h"
#include "data/database.h"
#include "data/database_report.h"
#include "data/game_settings.h"
#include "platform/clock.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "support/screen_globals.h"

namespace {

std::vector<std::string> g_calls;

void record(std::function<void()>& slot, const std::string& name) {
    slot = [name] { g_calls.push_back(name); };
}

// Every service records its name; the map is map 1, 40 x 30 tiles.
void installRecorders() {
    FrameStepServices& s = frameStepServices();
    s = FrameStepServices{};
    s.currentMapId = [] { return 1; };
    record(s.mapUpdate, "map");
    s.playerUpdate = [](bool input, bool movement) {
        g_calls.push_back(std::string("player") + (input ? "I" : "") + (movement ? "M" : ""));
    };
    record(s.scrollPanorama, "panorama");
    record(s.scrollFog, "fog");
    record(s.downloadPoll, "download");
    record(s.mainRunnerUpdate, "runner");
    record(s.parallelCommonEvents, "parallel");
    record(s.choiceUpdate, "choice");
    record(s.messageUpdate, "message");
    record(s.picturesUpdate, "pictures");
    record(s.soundFades, "fades");
    record(s.screenEffects, "effects");
    record(s.writePendingSaves, "saves");
    record(s.drawPanorama, "drawPanorama");
    s.drawTileLayer = [](int pass) { g_calls.push_back("tiles" + std::to_string(pass)); };
    record(s.drawFog, "drawFog");
    record(s.drawWindows, "windows");
    record(s.frameStats, "frameStats");
    s.drawPictureLayer = [](int layer) { g_calls.push_back("pictures" + std::to_string(layer)); };
    s.applyScreenFilter = [](int stage) { g_calls.push_back("filter" + std::to_string(stage)); };
    s.captureScreen = [](int kind) {
        g_calls.push_back("capture" + std::to_string(kind));
        return 1;
    };
    s.reloadPicturesByFile = [](const std::string& name) { g_calls.push_back("reload" + name); };
    record(s.settlePlayerAfterTransfer, "settle");
    s.mapScroll = [] {
        MapScrollView m;
        m.widthTiles = 40;
        m.heightTiles = 30;
        return m;
    };
}

class MapSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        installRecorders();
        g_calls.clear();
        g_gameSettings.settingWords.assign(22, 0);
        g_sceneControl = SceneControl();
        g_sceneControl.g_sceneState = 1;
        g_resetRequested = false;
        g_stopRunners = false;
        g_tileSize = 16;
        g_screenWidth = 320;
        g_screenHeight = 240;
        g_screenScale = 1;
        g_isWindowed = 0;
    }
    void TearDown() override {
        resetFrameStepServices();
        g_gameSettings.settingWords.assign(22, 0);
    }
    SavedScreenGlobals screenGlobals;
};

TEST_F(MapSceneTest, UpdateOrderByDataVersion) {
    GameScene scene;
    const struct {
        int version;
        std::vector<std::string> calls;
    } cases[] = {
        {231,
         {"map", "playerM", "panorama", "fog", "download", "runner", "parallel", "playerI", "choice",
          "message", "pictures", "fades", "effects", "saves"}},
        {230,
         {"map", "runner", "parallel", "playerIM", "choice", "message", "pictures", "fades", "effects",
          "panorama", "fog", "download", "saves"}},
    };
    for (const auto& c : cases) {
        g_gameSettings.settingWords[15] = static_cast<int16_t>(c.version);
        g_calls.clear();
        FrameDrawState pacing;  // not a drawn frame
        const int64_t before = platform::nowMicroseconds();
        g_frameStartHistory[0] = before;
        scene.stepFrame(pacing);
        EXPECT_EQ(g_calls, c.calls) << "data version " << c.version;
        // The newest frame-start entry now holds the step's update time, not a time stamp.
        EXPECT_GE(g_frameStartHistory[0], 0);
        EXPECT_LE(g_frameStartHistory[0], platform::nowMicroseconds() - before);
        EXPECT_FALSE(pacing.previousStepDrew);
    }
}

TEST_F(MapSceneTest, TheSceneLendsItsBackLayersOnlyWhileItLives) {
    {
        GameScene scene;
        EXPECT_EQ(g_sceneControl.panoramaLayer, &scene.panorama);
        EXPECT_EQ(g_sceneControl.fogLayer, &scene.fog);
        g_sceneControl.activeMapView = &scene.mapView;
    }
    EXPECT_EQ(g_sceneControl.panoramaLayer, nullptr);
    EXPECT_EQ(g_sceneControl.fogLayer, nullptr);
    EXPECT_EQ(g_sceneControl.activeMapView, nullptr);
}

TEST_F(MapSceneTest, AResetRequestedByAnEventStopsTheStep) {
    g_gameSettings.settingWords[15] = 300;
    frameStepServices().mainRunnerUpdate = [] {
        g_calls.push_back("runner");
        g_resetRequested = true;
    };
    GameScene scene;
    FrameDrawState pacing;
    pacing.drawThisFrame = true;
    scene.stepFrame(pacing);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"map", "playerM", "panorama", "fog", "download", "runner",
                                                 "parallel"}));
    EXPECT_FALSE(pacing.previousStepDrew);
}

TEST_F(MapSceneTest, DrawnFrameDrawsTheLayersInOrder) {
    g_gameSettings.settingWords[15] = 300;
    GameScene scene;
    FrameDrawState pacing;
    pacing.drawThisFrame = true;
    pacing.skipAccumulator = 0.75f;
    scene.stepFrame(pacing);
    EXPECT_TRUE(pacing.previousStepDrew);
    EXPECT_EQ(pacing.skipAccumulator, 0.0f);
    std::vector<std::string> drawing(std::find(g_calls.begin(), g_calls.end(), "filter0"), g_calls.end());
    EXPECT_EQ(drawing, (std::vector<std::string>{"filter0", "drawPanorama", "pictures-2", "tiles0", "pictures-1",
                                                 "tiles2", "drawFog", "filter1", "capture1",
                                                 "reload<MAP_SCREENSHOT>", "pictures0", "windows", "pictures1",
                                                 "frameStats", "filter2"}));
}

TEST_F(MapSceneTest, RestartRefreshRunsInOrderAndUsesUpItsRequests) {
    g_gameSettings.settingWords[15] = 300;
    FrameStepServices& s = frameStepServices();
    record(s.choiceClearPending, "choiceClear");
    record(s.resetSprites, "sprites");
    record(s.windowsClearAndReload, "windows");
    record(s.resumeRememberedSounds, "sounds");
    record(s.restartCommonEvents, "commons");
    s.reloadMapFile = [](int id) { g_calls.push_back("mapFile" + std::to_string(id)); };
    record(s.startMainRunner, "start");
    record(s.mapRefreshUpdate, "refresh");
    GameScene scene;
    g_calls.clear();
    g_resetRequested = true;
    g_stopRunners = true;
    g_sceneControl.mapLoadByte = 1;
    g_variableDatabase.systemDb = g_variableDatabase.userDb = nullptr;
    FrameDrawState pacing;
    scene.stepFrame(pacing);
    std::vector<std::string> refresh(g_calls.begin(), g_calls.begin() + 8);
    EXPECT_EQ(refresh, (std::vector<std::string>{"choiceClear", "sprites", "windows", "sounds", "commons",
                                                 "mapFile1", "start", "refresh"}));
    EXPECT_EQ(g_calls[8], "map");  // then the frame's updates
    EXPECT_FALSE(g_resetRequested);
    EXPECT_FALSE(g_stopRunners);
    EXPECT_EQ(g_sceneControl.mapLoadByte, 0);
    EXPECT_EQ(g_variableDatabase.systemDb, &g_systemDatabase);
    EXPECT_EQ(g_variableDatabase.userDb, &g_userDatabase);

    // The next restart refresh, after a load that kept its tiles, does not read the map file.
    g_calls.clear();
    g_resetRequested = true;
    scene.stepFrame(pacing);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "mapFile1"), 0);
}

TEST_F(MapSceneTest, FrameCounterAndReloadRequests) {
    g_gameSettings.settingWords[15] = 300;
    FrameStepServices& s = frameStepServices();
    record(s.reloadMapView, "mapView");
    record(s.reloadCharacterChips, "chips");
    GameScene scene;
    FrameDrawState pacing;
    const struct {
        int32_t counter;
        uint8_t mapView, chips;
        bool drawn;
        int32_t counterAfter;
        int mapViewCalls, chipCalls;
        uint8_t chipsAfter;
    } cases[] = {
        {5, 0, 0, false, 6, 0, 0, 0},
        {9999999, 1, 0, false, 0, 1, 0, 0},  // elapsed frames wrap at 10,000,000
        {-1, 0, 1, false, 0, 0, 1, 1},       // an undrawn frame keeps the chip request for the next
        {7, 1, 1, true, 8, 1, 1, 0},         // a drawn frame uses it up
    };
    for (const auto& c : cases) {
        g_calls.clear();
        g_gameSystemState.sysValue28 = c.counter;
        g_sceneControl.reloadRequest = c.mapView;
        g_sceneControl.charReloadRequest = c.chips;
        pacing.drawThisFrame = c.drawn;
        scene.stepFrame(pacing);
        EXPECT_EQ(g_gameSystemState.sysValue28, c.counterAfter) << c.counter;
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "mapView"), c.mapViewCalls) << c.counter;
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "chips"), c.chipCalls) << c.counter;
        EXPECT_EQ(g_sceneControl.reloadRequest, 0) << c.counter;
        EXPECT_EQ(g_sceneControl.charReloadRequest, c.chipsAfter) << c.counter;
    }
}

TEST(TransferCamera, CentresThePlayerAndClampsUnlessTheMapLoops) {
    const struct {
        int half, tile, screen, offset, mapSize;
        bool loops;
        int expected;
    } cases[] = {
        {20, 16, 320, 0, 40, false, 32},                   // (2 * 20 + 2) * 16 - 2 * 320
        {0, 16, 320, 0, 40, false, 0},                     // near the left edge: clamped to 0
        {0, 16, 320, 0, 40, true, 32 - 640},               // looping: never clamped
        {78, 16, 320, 0, 40, false, (40 * 16 - 320) * 4},  // right edge
        {10, 16, 320, 0, 10, false, 0},                    // map narrower than the screen: 0
        {20, 16, 320, 8, 40, false, 32 - 32},              // display offset moves the view
        {30, 32, 640, 0, 50, false, 62 * 32 - 1280},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transferScrollTarget(c.half, c.tile, c.screen, c.offset, c.mapSize, c.loops), c.expected)
            << c.half << " " << c.mapSize << " " << c.loops;
    }
}

TEST_F(MapSceneTest, TransferOntoTheCurrentMapOnlyMovesAndRecentres) {
    int scrollX = -1, scrollY = -1;
    FrameStepServices& s = frameStepServices();
    s.mapSetup = [](int id) { g_calls.push_back("setup" + std::to_string(id)); };
    record(s.resetSprites, "reset");
    record(s.gatherFollowers, "gather");
    s.movePlayerTo = [](int x, int y) {
        g_calls.push_back("move" + std::to_string(x) + "," + std::to_string(y));
    };
    s.setMapScroll = [&](int x, int y) {
        scrollX = x;
        scrollY = y;
    };
    GameScene scene;
    g_calls.clear();
    g_sceneControl.transferPending = 1;
    int target[4] = {1, 20, 16, 2};
    std::copy(target, target + 4, g_sceneControl.transferTarget);
    scene.transferPlayer();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"move20,16", "settle", "map", "gather"}));
    EXPECT_EQ(scrollX, 32);
    EXPECT_EQ(scrollY, (2 * 16 + 2) * 16 - 2 * 240);
    EXPECT_EQ(g_sceneControl.transferPending, 0);

    g_calls.clear();
    g_sceneControl.transferTarget[0] = 2;
    scene.transferPlayer();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"setup2", "move20,16", "settle", "map", "reset", "gather"}));
}

// A 4-row map of 16-pixel tiles on a 64-pixel-high screen: rows and characters interleave by foot line.
TEST(DrawOrderTest, InterleavesCharactersWithTileRows) {
    DrawOrderInput input;
    input.tileSize = 16;
    input.screenHeight = 64;
    input.mapHeight = 4;
    DrawCharacter below;  // event 0 under the middle layer
    below.key = 40;
    below.under = true;
    DrawCharacter row1;  // event 1, foot line in tile row 1
    row1.key = 24;
    DrawCharacter above;  // event 2 above everything
    above.key = 8;
    above.top = true;
    input.events = {below, row1, above};
    input.player.key = 40;  // foot line in tile row 2
    DrawOrder order;
    order.build(input);
    std::vector<int> ids;
    for (int id = order.next(0); id != DrawIdEnd && ids.size() < 100; id = order.next(0)) ids.push_back(id);
    // List 0 (event 0); list 1 bucket by bucket, a tile row after every eighth band (row -1 and above
    // the map give -2); then list 2 (event 2).
    const std::vector<int> expected = {0, -998, -1000, 1, -1001, DrawIdPlayer, -1002, -1003, -1004, -1005, 2};
    EXPECT_EQ(ids, expected);
    // The character in row 1 comes after the tile row drawn before it and before the next one.
    auto at = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(at(1), at(DrawIdPlayer));
    EXPECT_LT(at(DrawIdRowBase - 0), at(1));
    EXPECT_LT(at(1), at(DrawIdRowBase - 1));
    EXPECT_LT(at(DrawIdRowBase - 1), at(DrawIdPlayer));
}

// The zoom mode and loop mode 1 shift the bands by the pan offset (at most -1), so that a character
// whose foot line lies above the screen's top is drawn too, before the first tile row; the zoom
// widens the window of rows that characters may stand in.
TEST(DrawOrderTest, PanOffsetAndZoomWidenWhatIsDrawn) {
    const struct {
        int zoomMode, loopMode, zoom, panOffset;
        int limitedPan, bandOffset, rowLimit;
        bool aboveTopDrawn, farDownDrawn;
    } cases[] = {
        {0, 0, 100, 0, 0, 0, 7, false, false},
        {1, 0, 100, 0, -1, 8, 7, true, false},
        {1, 0, 50, -2, -2, 16, 13, true, true},
        {0, 1, 100, 0, -1, 8, 7, true, false},
        {0, 1, 50, -3, -3, 24, 13, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom mode " << c.zoomMode << ", loop mode " << c.loopMode
                                          << ", zoom " << c.zoom << ", pan " << c.panOffset);
        DrawOrderInput input;
        input.tileSize = 16;
        input.screenHeight = 64;  // V = 4 rows
        input.mapHeight = 20;
        input.zoomMode = c.zoomMode;
        input.loopMode = c.loopMode;
        input.zoomPercent = c.zoom;
        input.panOffset = c.panOffset;
        DrawCharacter aboveTop;  // event 0: foot line above the screen, its head out of sight
        aboveTop.key = -6;
        DrawCharacter farDown;  // event 1: foot line in row 8, past the unzoomed window of 6 rows
        farDown.key = 8 * 16 + 8;
        input.events = {aboveTop, farDown};
        input.player.key = 24;
        DrawOrder order;
        order.build(input);
        EXPECT_EQ(input.panOffset, c.limitedPan);
        EXPECT_EQ(order.bandOffset, c.bandOffset);
        EXPECT_EQ(order.rowLimit, c.rowLimit);
        std::vector<int> ids;
        for (int id = order.next(0); id != DrawIdEnd && ids.size() < 200; id = order.next(0)) ids.push_back(id);
        auto at = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
        const auto end = static_cast<ptrdiff_t>(ids.size());
        EXPECT_EQ(at(0) != end, c.aboveTopDrawn);
        EXPECT_EQ(at(1) != end, c.farDownDrawn);
        if (c.aboveTopDrawn) {
            EXPECT_LT(at(0), at(DrawIdRowBase - 0));
        }
        if (c.farDownDrawn) {
            EXPECT_LT(at(DrawIdRowBase - 7), at(1));
            EXPECT_LT(at(1), at(DrawIdRowBase - 8));
        }
        EXPECT_LT(at(DrawIdRowBase - 0), at(DrawIdPlayer));
        EXPECT_LT(at(DrawIdPlayer), at(DrawIdRowBase - 1));
    }
}

}  // namespace

namespace {

// Pixels that are no longer white (the colours of an empty system database are black).
int litPixels() {
    int pitch = 0, width = 0, height = 0;
    platform::backScreenSize(&width, &height);
    const uint32_t* pixels = platform::imagePixels(platform::backScreen(), &pitch);
    int lit = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) lit += (pixels[y * pitch + x] & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    }
    return lit;
}

TEST(TextInputBox, DrawsTheDeepestRunnersFieldOnly) {
    ASSERT_EQ(platform::startUp(), 0);
    ASSERT_TRUE(platform::startGraphics(160, 120));
    ASSERT_TRUE(platform::startFonts());
    g_screenScale = 1;
    g_systemDatabase = Database();  // the field's colours of an empty system database are black
    g_gameSystemState.sysValue40 = 10;
    g_gameSystemState.sysValue41 = 20;
    platform::drawBox(0, 0, 160, 120, 0xFFFFFF, true);

    EventRunner outer;
    outer.children.push_back(std::make_unique<EventRunner>());
    outer.children.front()->parent = &outer;
    outer.textInputHandle = platform::makeTextInput(40, true);  // a parent's field is not the one drawn
    platform::setTextInputText(outer.textInputHandle, "WWWW");
    drawTextInputBox(outer);
    EXPECT_EQ(litPixels(), 0);

    EventRunner* inner = outer.children.front().get();
    inner->textInputHandle = platform::makeTextInput(40, true);
    platform::setTextInputText(inner->textInputHandle, "WWWW");
    drawTextInputBox(outer);
    EXPECT_GT(litPixels(), 0);

    platform::stopFonts();
    platform::stopGraphics();
    platform::shutDown();
}

}  // namespace

namespace {

uint32_t pixelAt(int x, int y) {
    int pitch = 0;
    const uint32_t* pixels = platform::imagePixels(platform::backScreen(), &pitch);
    return pixels[y * pitch + x] & 0xFFFFFF;
}

// A drawn frame on a 64 x 48 screen, with no map or picture services.
class MapSceneDrawingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(platform::startUp(), 0);
        ASSERT_TRUE(platform::startGraphics(64, 48));
        ASSERT_TRUE(platform::startFonts());
        frameStepServices() = FrameStepServices{};
        g_gameSettings.settingWords.assign(22, 0);
        g_gameSettings.settingWords[15] = 300;
        g_sceneControl = SceneControl();
        g_sceneControl.g_sceneState = 1;
        g_resetRequested = false;
        g_gameSystemState = GameSystemState();
        g_systemDatabase = Database();
        g_tileSize = 16;
        g_screenWidth = 64;
        g_screenHeight = 48;
        g_screenScale = 1;
    }
    void TearDown() override {
        resetFrameStepServices();
        g_gameSystemState = GameSystemState();
        g_sceneControl = SceneControl();
        // Box colours read from the empty system database count as missing reads; the next event
        // command to run would report them as its own.
        g_dbMissingReadCount = 0;
        platform::stopFonts();
        platform::stopGraphics();
        platform::shutDown();
    }
    void drawFrame() {
        FrameDrawState pacing;
        pacing.drawThisFrame = true;
        scene.stepFrame(pacing);
        EXPECT_TRUE(pacing.previousStepDrew);
    }
    SavedScreenGlobals screenGlobals;
    GameScene scene;
};

TEST_F(MapSceneDrawingTest, ToneBoxAndColourBoxOverTheMap) {
    // The tone's bright green channel is added over the map; its dark blue channel only dims.
    g_gameSystemState.toneCurrent[0] = 0;
    g_gameSystemState.toneCurrent[1] = 50;
    g_gameSystemState.toneCurrent[2] = -100;
    drawFrame();
    EXPECT_EQ(pixelAt(10, 10), 0x003200u);

    // The colour box, stored up to 510 per channel, is drawn clamped, at full opacity while its
    // counter is full and fading with it.
    g_gameSystemState.flashColor[0] = 510;
    g_gameSystemState.flashColor[1] = -20;
    g_gameSystemState.flashColor[2] = 100;
    g_gameSystemState.flashRemaining = 2;
    g_gameSystemState.flashDuration = 2;
    drawFrame();
    EXPECT_EQ(pixelAt(63, 47), 0xFF0064u);

    g_gameSystemState.flashRemaining = 1;
    drawFrame();
    const uint32_t half = pixelAt(0, 0);
    EXPECT_NEAR(static_cast<int>(half >> 16), 127, 1);
    EXPECT_NEAR(static_cast<int>(half >> 8 & 0xFF), 25, 1);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 50, 1);

    // A counter run out, or a zero full value read from elsewhere, draws no box and divides by nothing.
    g_gameSystemState.flashRemaining = 0;
    drawFrame();
    EXPECT_EQ(pixelAt(10, 10), 0x003200u);
    g_gameSystemState.flashRemaining = 3;
    g_gameSystemState.flashDuration = 0;
    drawFrame();
    EXPECT_EQ(pixelAt(10, 10), 0xFF0064u);
}

TEST_F(MapSceneDrawingTest, FrameStepRunsAToneChangeAndTakesTheMapCapture) {
    // The screen-effect entries of the running game; a white box stands in for the map.
    resetFrameStepServices();
    const FrameStepServices defaults = frameStepServices();
    FrameStepServices& s = frameStepServices();
    s = FrameStepServices{};
    s.screenEffects = defaults.screenEffects;
    s.applyScreenFilter = defaults.applyScreenFilter;
    s.captureScreen = defaults.captureScreen;
    s.drawPanorama = [] { platform::drawBox(0, 0, 64, 48, 0xFFFFFF, true); };
    const int savedStep = g_frameStep;
    g_frameStep = 1;
    // Red to 0 percent over 4 frames (remaining and duration 5), as the tone command sets it.
    g_gameSystemState.toneTarget[0] = -255;
    g_gameSystemState.toneRemaining = g_gameSystemState.toneDuration = 5;
    std::vector<uint32_t> frames;
    for (int k = 0; k < 7; ++k) {
        drawFrame();
        frames.push_back(pixelAt(10, 10));
    }
    g_frameStep = savedStep;
    EXPECT_EQ(frames, (std::vector<uint32_t>{0xFFFFFF, 0xCCFFFF, 0x99FFFF, 0x66FFFF, 0x33FFFF, 0x00FFFF, 0x00FFFF}));
    // The map capture was taken once, from the first frame, and not asked for again.
    int pitch = 0;
    const uint32_t* captured = platform::imagePixels(g_gameSystemState.captureGraphs[0], &pitch);
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(captured[10 * pitch + 10] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(MapSceneDrawingTest, HeldScreenStandsInForTheMap) {
    int drawnMaps = 0;
    frameStepServices().drawPanorama = [&] { ++drawnMaps; };
    g_sceneControl.makeScreenBuffers();
    int pitch = 0;
    uint32_t* held = platform::imagePixels(g_sceneControl.screenHold, &pitch);
    ASSERT_NE(held, nullptr);
    for (int y = 0; y < 48; ++y) std::fill(held + y * pitch, held + y * pitch + 64, 0xFF804020u);
    platform::imagePixelsChanged(g_sceneControl.screenHold);

    g_gameSystemState.mapDrawSwitch = 0;
    drawFrame();
    EXPECT_EQ(drawnMaps, 0);
    EXPECT_EQ(pixelAt(5, 5), 0x804020u);

    g_gameSystemState.mapDrawSwitch = 1;
    drawFrame();
    EXPECT_EQ(drawnMaps, 1);
    EXPECT_EQ(pixelAt(5, 5), 0x000000u);
}

TEST_F(MapSceneDrawingTest, TextInputBoxesOfMapRunnersAreDrawn) {
    // A white colour box under the boxes; the field's colours of an empty system database are black.
    g_gameSystemState.flashColor[0] = g_gameSystemState.flashColor[1] = g_gameSystemState.flashColor[2] = 510;
    g_gameSystemState.flashRemaining = g_gameSystemState.flashDuration = 1;
    g_gameSystemState.sysValue40 = 4;
    g_gameSystemState.sysValue41 = 4;
    EventRunner runner;
    runner.textInputHandle = platform::makeTextInput(40, true);
    platform::setTextInputText(runner.textInputHandle, "WWWW");
    frameStepServices().mapRunners = [&] { return std::vector<const EventRunner*>{nullptr, &runner}; };

    drawFrame();
    EXPECT_GT(litPixels(), 0);
    runner.textInputHandle = 0;
    drawFrame();
    EXPECT_EQ(litPixels(), 0);
}

}  // namespace
