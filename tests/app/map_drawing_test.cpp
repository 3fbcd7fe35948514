// A running game draws its map: the tileset named by the map's tileset, the tile layers of the map
// file, and a fog chosen by game data, through the frame step's entries.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/frame_pacing.h"
#include "app/frame_step.h"
#include "app/main_loop.h"
#include "base/main_globals.h"
#include "data/scratch_folder.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "platform/graphics/graphics.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "support/image_files.h"
#include "support/runtime_harness.h"
#include "text/golden_image.h"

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

// A game of 32-pixel tiles, four-direction chips of three patterns, whose middle layer's tile 4
// (flag 0x100) is drawn with the characters.
GameFolderPlan layeredTileGame() {
    GameFolderPlan plan;
    plan.settingBytes.push_back({0, 32});  // 32-pixel tiles
    plan.settingBytes.push_back({1, 4});   // four-direction chips
    plan.settingBytes.push_back({7, 3});   // three patterns
    plan.tilesets[0].imageFiles[0] = "tiles.png";
    plan.tilesets[0].tileFlags.resize(32 + 16, 0);
    plan.tilesets[0].tileFlags[32 + 4] = 0x100;
    return plan;
}

// The player stands on tile (1, 1), a figure two tiles high. The middle layer's tiles drawn with the
// characters (flag 0x100), clear on their left half, go under the figure in the row above its feet
// and over it in the row of its feet.
TEST(MapDrawing, CharacterStandsBetweenTileRows) {
    ScratchFolder folder;
    GameFolderPlan plan = layeredTileGame();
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

// A game of 32-pixel tiles (15 rows on its 640 x 480 screen) whose map holds figures of their own
// colours standing on the given tiles, each two tiles high. The middle layer's tile 4 (flag 0x100,
// clear on its left half) in each figure's row and in the row above is drawn with the characters,
// row by row: over the figure's feet, under its head.
GameFolderPlan figureGame(const ScratchFolder& folder, int mapWidth, int mapHeight,
                          const std::vector<std::pair<int, int>>& figures) {
    GameFolderPlan plan = layeredTileGame();
    MapData& map = plan.maps[0];
    map.header.width = mapWidth;
    map.header.height = mapHeight;
    map.resetLayers();
    for (int x = 0; x < mapWidth; ++x)
        for (int y = 0; y < mapHeight; ++y) map.layers[0][x][y] = (x + y) % 2 == 0 ? 1 : 2;
    for (size_t i = 0; i < figures.size(); ++i) {
        MapEvent event;
        event.id = static_cast<int32_t>(i);
        event.x = figures[i].first;
        event.y = figures[i].second;
        event.pages[0].graphicFile = "figure" + std::to_string(i) + ".png";
        map.events.push_back(event);
        // The middle layer's tile in the figure's own row and in the row above its feet.
        map.layers[1][figures[i].first][figures[i].second] = 4;
        map.layers[1][figures[i].first][(figures[i].second + mapHeight - 1) % mapHeight] = 4;
    }
    EXPECT_TRUE(writeGameFolder(folder.path(), plan));
    writePng(folder / "Data/tiles.png", 256, 64, [](int x, int y) {
        const int v = (y / 32) * 8 + x / 32;
        return v == 4 && x % 32 < 16 ? 0u : 0xFF000000u | tileColour(v);
    });
    // The same tiles, an image each, for the per-tile-image drawing.
    for (int v : {1, 2, 4}) {
        writePng(folder / ("Data/tile" + std::to_string(v) + ".png"), 32, 32,
                 [v](int x, int) { return v == 4 && x < 16 ? 0u : 0xFF000000u | tileColour(v); });
    }
    for (size_t i = 0; i < figures.size(); ++i) {
        const uint32_t colour = 0xFF000000u | (0x40 + 0x50 * static_cast<uint32_t>(i)) << 16 | 0x2080E0u;
        writePng(folder / ("Data/figure" + std::to_string(i) + ".png"), 96, 256,
                 [colour](int x, int y) { return x % 32 < 4 || y % 64 < 4 ? 0xFF000000u : colour; });
    }
    return plan;
}

// The per-tile-image drawing (system value 121 = 1) with an image of each tile's own colour, and the
// zoom mode of the game-system state set when asked, as a save of such a game holds them.
void drawTilesByTheirOwnImages(bool zoomMode) {
    GameSystemState& state = g_gameSystemState;
    state.sysValue121 = 1;
    state.mapFlag = zoomMode ? 1 : 0;
    state.mapViewNames.assign(40, std::string());
    for (auto& table : state.mapViewTables) table.assign(40, 0);
    for (auto& table : state.mapViewTables2) table.assign(40, 1);
    for (int v : {1, 2, 4})
        state.mapViewNames[static_cast<size_t>(v + 33)] = "tile" + std::to_string(v) + ".png";
    // This drawing takes base tile v's pass from the flag after its entry v + 33, two places past the
    // tileset's tile id v + 32: the tileset's flags move along with it.
    std::vector<int32_t>& flags = g_mapState.tileFlags;
    flags.insert(flags.begin() + 32, 2, 0);
    g_sceneControl.reloadRequest = 1;
}

// Zoomed out to 50 % about the top left corner, the screen shows 30 rows of the map: the figures on
// the lower rows, beyond the 15 rows of the unzoomed screen, are drawn between their tile rows like
// the one near the top.
TEST(MapDrawing, FiguresOnTheLowerRowsOfAZoomedOutMapAreDrawn) {
    ScratchFolder folder;
    figureGame(folder, 20, 40, {{1, 3}, {5, 20}, {8, 27}});
    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    harness.stepFrames(1);
    ASSERT_EQ(g_mapState.mapId, 0);
    drawTilesByTheirOwnImages(true);
    g_mapState.scrollX = g_mapState.scrollY = 0;
    g_mapState.zoomTarget = 50;
    g_mapState.zoomTargetX = g_mapState.zoomTargetY = 0;
    harness.stepFrames(2);
    EXPECT_EQ(g_mapState.zoom, 50);
    EXPECT_EQ(goldenImageDifferences("zoomed_out_map_figures.png", platform::backScreen()), 0);
    // The figure on tile (8, 27), drawn at half size: its head over the row above its feet.
    EXPECT_EQ(screenPixel(8 * 16 + 4, 26 * 16 + 4), 0xE080E0u);
    g_gameSystemState = GameSystemState();
    harness.stop();
    g_player = Game_Player();
}

// A map that loops vertically, seen across its seam: the screen shows map rows 12 to 19, then 0 to 6.
// The figures before and after the seam stand between their tile rows, whether the tiles are drawn
// from the tileset or each from an image of its own.
TEST(MapDrawing, FiguresAcrossTheSeamOfALoopingMapStandBetweenTheirTileRows) {
    ScratchFolder folder;
    GameFolderPlan plan = figureGame(folder, 20, 20, {{1, 14}, {5, 19}, {8, 0}, {12, 3}, {15, 6}});
    plan.loopKind = 2;
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));
    for (bool ownImages : {false, true}) {
        SCOPED_TRACE(ownImages ? "per-tile images" : "tileset");
        RuntimeHarness harness;
        ASSERT_EQ(harness.start(folder.path()), 0);
        harness.stepFrames(1);
        ASSERT_EQ(g_mapState.mapId, 0);
        ASSERT_TRUE(g_mapState.loopY);
        if (ownImages) drawTilesByTheirOwnImages(false);
        g_mapState.scrollX = 0;
        g_mapState.scrollY = 12 * 32 * 4;
        harness.stepFrames(ownImages ? 2 : 1);
        EXPECT_EQ(goldenImageDifferences("looping_map_seam_figures.png", platform::backScreen()), 0);
        // The figure on map tile (15, 6), screen row 14: its head over the row above, its feet under
        // the right half of its own row's tile.
        EXPECT_EQ(screenPixel(15 * 32 + 24, 13 * 32 + 8), 0xA080E0u);
        EXPECT_EQ(screenPixel(15 * 32 + 24, 14 * 32 + 8), tileColour(4));
        g_gameSystemState = GameSystemState();
        harness.stop();
        g_player = Game_Player();
    }
}

}  // namespace
