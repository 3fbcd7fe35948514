// Tile IDs, passability by direction and as a whole, counters and tags, on a bounded and a looping map.
#include "map_fixture.h"

namespace {

using TileQueries = MapFixture;

TEST_F(TileQueries, CellValuesGiveTileIdsAndAnyPositionWrapsIntoTheMap) {
    paint(19, 0, 0, 7);
    paint(0, 0, 1, 100000);
    paint(1, 0, 1, 104444);
    paint(2, 0, 1, 3 * 100000 + 1234);
    paint(3, 0, 2, -5);
    struct Case {
        int32_t x, y, layer, id;
    };
    const Case cases[] = {
        {38, 0, 0, 39},  {39, 1, 0, 39}, {-1, 0, 0, 39},  // cell 39 is tile 19, also reached from -1
        {0, 0, 1, 0},    {2, 0, 1, 0},   {4, 0, 1, 2},    // the empty autotile, autotile 3
        {6, 0, 2, -1},                                    // a negative cell value is no tile
        {0, 30, 0, 32},  {0, -30, 0, 32},                 // rows wrap the same way
    };
    for (bool loops : {false, true}) {
        g_mapState.loopX = g_mapState.loopY = loops;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " layer " << c.layer << (loops ? " loop" : ""));
            EXPECT_EQ(g_mapState.tileIdAt(c.x, c.y, c.layer), c.id);
        }
    }
    EXPECT_EQ(g_mapState.tileIdAt(0, 0, 3), -1);
    EXPECT_EQ(g_mapState.tileIdAt(INT32_MIN, INT32_MAX, 0), g_mapState.tileIdAt(0, 29, 0));
}

// A character at cell (x, y) has its feet on row y + 1, columns x and x + 1.
TEST_F(TileQueries, DirectionBitsBlockTheEdgeOnTheirSide) {
    flags(1, 0x4);  // base tile 1: the right-hand edge is closed
    paint(5, 5, 0, 1);  // cells 10..11 by 10..11
    struct Case {
        int32_t x, y, d, step;
        bool passes;
    };
    const Case cases[] = {
        {10, 9, 6, 1, false},  // aligned on the tile, stepping right across its right edge
        {11, 9, 6, 1, false},  // odd x, its left column on the tile
        {10, 9, 4, 1, true},   // moving left does not meet the right-hand bit
        {10, 9, 6, 2, false},  // whole-tile steps: every set bit of either column blocks
        {8, 9, 6, 2, true},    // the move that ends on it is tested with direction 4 there
        {10, 9, 4, 2, true},
        {10, 9, 0, 0, true},   // a test without a step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " d" << c.d << " L" << c.step);
        EXPECT_EQ(g_mapState.canPassTile(c.x, c.y, c.d, c.step), c.passes);
    }
}

TEST_F(TileQueries, OddColumnsMeetTheNeighbouringTilesSideBits) {
    flags(1, 0x4);
    paint(5, 5, 0, 1);
    // x odd, right column on the tile (columns 9 and 10): only the left tile's 0x4 would stop it.
    EXPECT_TRUE(g_mapState.canPassTile(9, 9, 6, 1));
    flags(1, 0x2);
    EXPECT_FALSE(g_mapState.canPassTile(9, 9, 4, 1));  // the right tile's left-hand bit
    EXPECT_TRUE(g_mapState.canPassTile(11, 9, 4, 1));  // its left column on the tile: not the right one
}

TEST_F(TileQueries, VerticalBitsBlockAtTheTilesEdgeRow) {
    flags(1, 0x1 | 0x8);
    paint(5, 5, 0, 1);
    EXPECT_FALSE(g_mapState.canPassTile(10, 10, 2, 1));  // feet on row 11: the tile's lower half, moving down
    EXPECT_TRUE(g_mapState.canPassTile(10, 9, 2, 1));    // feet on row 10, upper half
    EXPECT_FALSE(g_mapState.canPassTile(10, 9, 8, 1));   // row 10 even: moving up meets the upper edge
    EXPECT_TRUE(g_mapState.canPassTile(10, 10, 8, 1));
}

TEST_F(TileQueries, EmptyLayersAreLookedThroughAndWallsBlockEveryDirection) {
    paint(5, 5, 1, 2);  // layer 1: a wall, layer 2 the empty autotile
    flags(2, 0xF);
    for (int32_t d : {0, 2, 4, 6, 8})
        for (int32_t step : {0, 1, 2}) EXPECT_FALSE(g_mapState.canPassTile(10, 9, d, step)) << d << " " << step;
    EXPECT_FALSE(g_mapState.isCellPassable(10, 10));
    EXPECT_TRUE(g_mapState.isCellPassable(12, 10));
}

TEST_F(TileQueries, TheLayerBelowAlsoDecidesWhenFlagged) {
    paint(5, 5, 1, 3);
    flags(3, 0x200 | 0x1);  // blocks moving down itself, and lets layer 0 decide the rest
    paint(5, 5, 0, 4);
    flags(4, 0x2);
    EXPECT_FALSE(g_mapState.canPassTile(10, 9, 2, 2));
    EXPECT_FALSE(g_mapState.canPassTile(10, 9, 4, 2));
    EXPECT_TRUE(g_mapState.canPassTile(10, 9, 8, 2));
}

TEST_F(TileQueries, QuarterModeBlocksQuartersAndWholeTilesForLongSteps) {
    paint(5, 5, 0, 1);
    flags(1, 0x20 | 0x8);  // upper-left quarter blocked
    for (int32_t x : {10, 11})
        for (int32_t y : {10, 11}) EXPECT_EQ(g_mapState.isCellPassable(x, y), !(x == 10 && y == 10)) << x << y;
    EXPECT_FALSE(g_mapState.canPassTile(10, 10, 6, 2));  // any quarter bit blocks a whole-tile step
    EXPECT_TRUE(g_mapState.canPassTile(11, 10, 6, 1));   // feet on (11, 11), (12, 11): lower right is free
    EXPECT_FALSE(g_mapState.canPassTile(9, 9, 6, 1));    // feet on (9, 10), (10, 10): upper left
}

TEST_F(TileQueries, WholeCellPassabilityLooksThroughTilesAboveTheCharacters) {
    paint(5, 5, 2, 5);
    flags(5, 0x10);
    paint(5, 5, 0, 6);
    flags(6, 0xF);
    EXPECT_FALSE(g_mapState.isCellPassable(10, 10));  // the answer of the layer below
    flags(6, 0);
    EXPECT_TRUE(g_mapState.isCellPassable(10, 10));
    flags(5, 0x10 | 0xF);
    EXPECT_FALSE(g_mapState.isCellPassable(10, 10));  // the wall test comes first
}

TEST_F(TileQueries, OutsideTheMapIsNothingUnlessTheAxisLoops) {
    EXPECT_FALSE(g_mapState.canPassTile(39, 0, 0, 0));  // the right column would be off the map
    EXPECT_FALSE(g_mapState.canPassTile(-1, 0, 0, 0));
    EXPECT_FALSE(g_mapState.canPassTile(0, 29, 0, 0));  // feet on row 30
    EXPECT_FALSE(g_mapState.isCellPassable(40, 0));
    EXPECT_FALSE(g_mapState.isCellPassable(0, -1));
    g_mapState.loopX = g_mapState.loopY = 1;
    EXPECT_TRUE(g_mapState.canPassTile(39, 0, 0, 0));
    EXPECT_TRUE(g_mapState.canPassTile(0, 29, 0, 0));
    EXPECT_TRUE(g_mapState.isCellPassable(40, -1));
    EXPECT_TRUE(g_mapState.canPassTile(INT32_MAX, INT32_MAX, 6, 1));
}

TEST_F(TileQueries, TileIdsBeyondTheTablesBlockAndReadNothing) {
    paint(5, 5, 0, 500);  // ID 532: past the 64 entries of the tables
    EXPECT_FALSE(g_mapState.canPassTile(10, 9, 0, 0));
    EXPECT_FALSE(g_mapState.isCellPassable(10, 10));
    EXPECT_FALSE(g_mapState.isCounterCell(10, 10));
    EXPECT_EQ(g_mapState.tileTagAt(10, 9), 0);
}

TEST_F(TileQueries, CountersReachAcrossNeighbouringCellsWithHalfTileSteps) {
    paint(5, 5, 1, 7);
    flags(7, 0x80);
    EXPECT_TRUE(g_mapState.isCounterCell(10, 10));
    EXPECT_TRUE(g_mapState.isCounterCell(12, 9));   // (x - 1, y + 1) is on the counter
    EXPECT_FALSE(g_mapState.isCounterCell(13, 9));
    setting(8, 1);  // whole-tile steps: only the cell itself
    EXPECT_FALSE(g_mapState.isCounterCell(12, 9));
    EXPECT_TRUE(g_mapState.isCounterCell(11, 11));
    g_mapState.mapId = -1;
    EXPECT_FALSE(g_mapState.isCounterCell(11, 11));
}

TEST_F(TileQueries, TheTagIsTheLargerOfTheTopmostLayerWithOne) {
    g_mapState.tileTags[32 + 8] = 3;
    g_mapState.tileTags[32 + 9] = 9;
    g_mapState.tileTags[32 + 10] = 5;
    paint(5, 5, 2, 8);  // layer 2: tag 3 under column 11, the empty tile under column 12
    paint(5, 5, 1, 9);  // layer 1: tag 9
    EXPECT_EQ(g_mapState.tileTagAt(11, 9), 3);
    EXPECT_EQ(g_mapState.tileTagAt(10, 9), 3);
    paint(6, 5, 2, 10);
    EXPECT_EQ(g_mapState.tileTagAt(11, 9), 5);  // columns 11 and 12: tags 3 and 5
    EXPECT_EQ(g_mapState.tileTagAt(20, 20), 0);
    g_mapState.mapId = -1;
    EXPECT_EQ(g_mapState.tileTagAt(10, 9), 0);
}

}  // namespace
