// A running game draws its map: the tileset named by the map's tileset, the tile layers of the map
// file, and a fog chosen by game data, through the frame step's entries.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/frame_pacing.h"
#include "app/frame_step.h"
#include "app/main_loop.h"
#include "base/main_globals.h"
#include "data/scratch_folder.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "platform/graphics/graphics.h"
#include "state/game_system_state.h"
#include "support/image_files.h"
#include "support/runtime_harness.h"

namespace {

uint32_t tileColour(int v) {
    return uint32_t(40 + v * 20) << 16 | uint32_t(200 - v * 10) << 8 | 0x30;
}

// Writes a PNG through a compositor started only for that.
void writePng(const std::string& path, int width, int height,
              const std::function<uint32_t(int, int)>& colour) {
    ASSERT_TRUE(platform::startGraphics(8, 8));
    const int image = platform::makeImage(width, height, true);
    int pitch = 0;
    uint32_t* pixels = platform::imagePixels(image, &pitch);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[y * pitch + x] = colour(x, y);
    platform::imagePixelsChanged(image);
    ASSERT_TRUE(saveImagePngFile(image, path));
    platform::stopGraphics();
}

uint32_t screenPixel(int x, int y) {
    int pitch = 0;
    const uint32_t* pixels = platform::imagePixels(platform::backScreen(), &pitch);
    return pixels[y * pitch + x] & 0xFFFFFF;
}

TEST(MapDrawing, RunningGameDrawsItsTilesAndFog) {
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.settingBytes.push_back({0, 32});  // 32-pixel tiles
    plan.tilesets[0].imageFiles[0] = "tiles.png";
    MapData& map = plan.maps[0];
    map.resetLayers();
    for (auto& column : map.layers[0])
        for (int32_t& cell : column) cell = 1;
    map.layers[0][0][0] = 2;
    map.layers[2][1][0] = 3;  // the upper layer over tile 1
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));
    writePng(folder / "Data/tiles.png", 256, 64,
             [](int x, int y) { return 0xFF000000u | tileColour((y / 32) * 8 + x / 32); });
    writePng(folder / "Data/fog.png", 640, 480, [](int x, int) { return x < 320 ? 0u : 0xFF101010u; });

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    ASSERT_EQ(g_tileSize, 32);
    // The map scene's step, as the program runs it.
    struct StepGuard {
        StepGuard() { g_frameStepFunction = &runMapSceneFrameFor<FramePacer>; }
        ~StepGuard() { g_frameStepFunction = nullptr; }
    } stepGuard;
    harness.stepFrames(2);
    ASSERT_EQ(g_mapState.mapId, 0) << harness.sceneState() << " " << g_mapState.width();
    EXPECT_EQ(screenPixel(5, 5), tileColour(2));
    EXPECT_EQ(screenPixel(40, 5), tileColour(3));
    EXPECT_EQ(screenPixel(300, 200), tileColour(1));

    // An additive fog by file name, clear on its left half.
    g_gameSystemState.fogFile = "fog.png";
    g_gameSystemState.fogSettings[0] = -2;
    g_gameSystemState.fogSettings[3] = 1;
    harness.stepFrames(1);
    EXPECT_EQ(screenPixel(300, 200), tileColour(1));
    EXPECT_EQ(screenPixel(400, 200), tileColour(1) + 0x101010u);
    harness.stop();
}

// The player stands on tile (1, 1), a figure two tiles high. The middle layer's tiles drawn with the
// characters (flag 0x100), clear on their left half, go under the figure in the row above its feet
// and over it in the row of its feet.
TEST(MapDrawing, CharacterStandsBetweenTileRows) {
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.settingBytes.push_back({0, 32});  // 32-pixel tiles
    plan.settingBytes.push_back({1, 4});   // four-direction chips
    plan.settingBytes.push_back({7, 3});   // three patterns
    plan.tilesets[0].imageFiles[0] = "tiles.png";
    plan.tilesets[0].tileFlags.resize(32 + 16, 0);
    plan.tilesets[0].tileFlags[32 + 4] = 0x100;
    MapData& map = plan.maps[0];
    map.resetLayers();
    for (auto& column : map.layers[0])
        for (int32_t& cell : column) cell = 1;
    map.layers[1][1][0] = 4;
    map.layers[1][1][1] = 4;
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));
    writePng(folder / "Data/tiles.png", 256, 64, [](int x, int y) {
        const int v = (y / 32) * 8 + x / 32;
        return v == 4 && x % 32 < 16 ? 0u : 0xFF000000u | tileColour(v);
    });
    const uint32_t hero = 0xE0A010;
    writePng(folder / "Data/hero.png", 96, 256, [](int, int) { return 0xFF000000u | hero; });

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    struct StepGuard {
        StepGuard() { g_frameStepFunction = &runMapSceneFrameFor<FramePacer>; }
        ~StepGuard() { g_frameStepFunction = nullptr; }
    } stepGuard;
    harness.stepFrames(1);
    ASSERT_EQ(g_mapState.mapId, 0);
    g_player.setGraphic("hero.png");
    g_player.moveTo(1, 1, 0);
    g_mapState.scrollX = g_mapState.scrollY = 0;
    harness.stepFrames(1);
    EXPECT_EQ(g_player.cellWidth, 32);
    EXPECT_EQ(g_player.cellHeight, 64);
    const struct {
        int x, y;
        uint32_t colour;
    } expected[] = {
        {40, 16, hero}, {56, 16, hero},           // over the row above its feet
        {40, 48, hero}, {56, 48, tileColour(4)},  // under the row of its feet
        {24, 16, tileColour(1)}, {72, 48, tileColour(1)}, {48, 70, tileColour(1)},
    };
    for (const auto& e : expected) EXPECT_EQ(screenPixel(e.x, e.y), e.colour) << e.x << "," << e.y;
    harness.stop();
    g_player = Game_Player();
}

}  // namespace
