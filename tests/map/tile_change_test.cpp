// The tile change: the autotile pattern rule, and a rectangle written into a layer with the patterns
// around it recomputed.
#include "map/tile_change.h"

#include <gtest/gtest.h>

#include "map/map_state.h"
#include "state/scene_control.h"

namespace {

TEST(AutotilePattern, QuarterDigitsFromTheNeighbours) {
    struct Case {
        uint8_t flags[9];
        int pattern;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 4444}, {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
        {{0, 0, 0, 0, 1, 1, 0, 1, 1}, 214},   // top-left cell of a block
        {{0, 1, 1, 1, 1, 1, 1, 1, 1}, 3444},  // inner corner at the top left
        {{1, 1, 1, 0, 1, 0, 1, 1, 1}, 1111},  // a vertical strip
        {{1, 0, 1, 1, 1, 1, 1, 0, 1}, 2222},  // a horizontal strip
        {{1, 1, 0, 1, 1, 1, 0, 1, 1}, 4334},  // inner corners at the top right and bottom left
    };
    for (const Case& c : cases) EXPECT_EQ(computeAutotilePattern(c.flags), c.pattern);
}

class TileChangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_mapState = Game_MapState();
        g_mapState.map.header.width = 5;
        g_mapState.map.header.height = 5;
        g_mapState.map.resetLayers();
        for (auto& column : g_mapState.map.layers[0])
            for (int32_t& cell : column) cell = 0;
        g_mapState.tileFlags.assign(64, 0);
        g_sceneControl = SceneControl();
    }
    void TearDown() override {
        g_mapState = Game_MapState();
        g_sceneControl = SceneControl();
    }
    static int32_t cell(int x, int y, int layer = 0) {
        return g_mapState.map
            .layers[static_cast<size_t>(layer)][static_cast<size_t>(x)][static_cast<size_t>(y)];
    }
};

TEST_F(TileChangeTest, FilledBlockTakesItsEdgePatterns) {
    changeMapTiles(0, 1, 1, 3, 3, 5, false);  // autotile slot 5: autotile 6
    EXPECT_EQ(cell(2, 2), 604444);
    EXPECT_EQ(cell(1, 1), 600214);
    EXPECT_EQ(cell(2, 1), 602244);
    EXPECT_EQ(cell(3, 3), 604120);
    EXPECT_EQ(cell(0, 0), 0);
    EXPECT_EQ(cell(4, 2), 0);
    EXPECT_EQ(g_sceneControl.tileRefresh, 1);  // untouched (its start value) without extended drawing
    // A single cell among other tiles connects to nothing.
    changeMapTiles(1, 2, 2, 1, 1, 3, true);
    EXPECT_EQ(cell(2, 2, 1), 400000);
}

TEST_F(TileChangeTest, MapEdgesCountAsTheSameAutotileAndNeighboursFollowAChange) {
    changeMapTiles(0, 0, 0, 5, 5, 2, false);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) EXPECT_EQ(cell(x, y), 304444) << x << "," << y;
    // A base tile in the middle: its eight neighbours stop connecting to it.
    changeMapTiles(0, 2, 2, 1, 1, 32 + 7, false);
    EXPECT_EQ(cell(2, 2), 7);
    EXPECT_EQ(cell(1, 1), 304443);
    EXPECT_EQ(cell(2, 1), 304422);
    EXPECT_EQ(cell(3, 2), 301414);
    EXPECT_EQ(cell(0, 0), 304444);
    // Slot 0 is written full and never recomputed.
    changeMapTiles(0, 0, 0, 1, 1, 0, false);
    EXPECT_EQ(cell(0, 0), 104444);
    changeMapTiles(0, 0, 1, 1, 1, 0, false);
    EXPECT_EQ(cell(0, 0), 104444);
}

TEST_F(TileChangeTest, RectanglesAreCutAtTheEdgeAndBadRequestsChangeNothing) {
    changeMapTiles(0, 3, 3, 5, 5, 4, false);
    EXPECT_EQ(cell(3, 3), 500214);
    EXPECT_EQ(cell(4, 4), 504444);
    EXPECT_EQ(cell(4, 3), 502244);
    const auto before = g_mapState.map.layers;
    struct Bad {
        int layer, x, y, width, height;
        int64_t tile;
    };
    for (const Bad& b : {Bad{3, 0, 0, 1, 1, 5}, Bad{-1, 0, 0, 1, 1, 5}, Bad{0, 0, 0, 1, 1, 64},
                         Bad{0, 0, 0, 1, 1, -1}, Bad{0, -1, 0, 2, 2, 5}, Bad{0, 5, 0, 1, 1, 5},
                         Bad{0, 0, 5, 1, 1, 5}, Bad{0, 0, 0, 0, 3, 40}, Bad{0, 0, 0, 3, -2, 40}}) {
        changeMapTiles(b.layer, b.x, b.y, b.width, b.height, b.tile, false);
        EXPECT_EQ(g_mapState.map.layers, before) << b.layer << " " << b.x << " " << b.y << " " << b.tile;
    }
    // The per-tile-image drawing rebuilds its row spans after a change.
    g_sceneControl.tileRefresh = 0;
    changeMapTiles(0, 0, 0, 1, 1, 40, true);
    EXPECT_EQ(cell(0, 0), 8);
    EXPECT_EQ(g_sceneControl.tileRefresh, 1);
}

}  // namespace
