// The map view drawn into the compositor and compared pixel for pixel with frames painted by hand.
#include "map/map_view.h"

#include "map/map_view_fixture.h"

namespace {

// Base tile v: a solid colour of its own; tiles 8..15 (the image's second row) are clear on their left
// half.
uint32_t baseColour(int v) {
    return uint32_t(v * 16 + 15) << 16 | uint32_t((15 - v) * 16) << 8 | 0x40;
}
// Quarter cell (row, column) of an autotile image.
uint32_t quarterColour(int row, int column) {
    return uint32_t(row * 25) << 16 | uint32_t(column * 40 + 20) << 8 | 0x99;
}

class MapViewTest : public MapViewFixture {
  protected:
    // An 8 x 2 tile base image of tile size t.
    void writeBaseImage(int t, int tilesAcross = 8) {
        writeImage("base.png", tilesAcross * t, 2 * t, [t, tilesAcross](int x, int y) {
            const int v = (y / t) * tilesAcross + x / t;
            if (v >= 8 && x % t < t / 2) return 0u;
            return 0xFF000000u | baseColour(v);
        });
    }
    // An autotile image of the given frames: every quarter cell a solid colour of its own.
    void writeAutotile(const std::string& name, int t, int frames, int widthOverride = 0) {
        const int half = t / 2;
        writeImage(name, widthOverride > 0 ? widthOverride : frames * t, 5 * t,
                   [half](int x, int y) { return 0xFF000000u | quarterColour(y / half, x / half); });
    }
    // Paints a base tile as the view draws it at (x, y).
    static void paintBase(ExpectedFrame& frame, int v, int x, int y, int t) {
        if (v >= 8)
            frame.rect(x + t / 2, y, t - t / 2, t, baseColour(v));
        else
            frame.rect(x, y, t, t, baseColour(v));
    }
    // Paints the four quarters of an autotile cell with pattern digits d at frame f.
    static void paintAutotile(ExpectedFrame& frame, const int d[4], int f, int x, int y, int t) {
        const int half = t / 2;
        for (int q = 0; q < 4; ++q) {
            if (d[q] > 4) continue;
            frame.rect(x + (q % 2) * half, y + (q / 2) * half, half, half,
                       quarterColour(2 * d[q] + q / 2, 2 * f + q % 2));
        }
    }
    void drawAllPasses(MapView& view) {
        g_sceneControl.tileDrawCache[0] = -99999;
        view.drawTiles(0, -1);
        view.drawTiles(2, -1);
    }
};

TEST_F(MapViewTest, LayersWaitForThePassOfTheirPriority) {
    startScreen(64, 48, 16);
    writeBaseImage(16);
    makeMap(4, 3);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) setCell(0, x, y, 1);
    setCell(1, 0, 0, 2);
    setCell(2, 0, 0, 3);
    g_mapState.tileFlags[32 + 3] = 0x10;  // above the characters
    setCell(0, 1, 0, 4);
    g_mapState.tileFlags[32 + 4] = 0x10;  // also holds back the plain half tile over it
    setCell(1, 1, 0, 9);
    setCell(1, 2, 0, 5);
    g_mapState.tileFlags[32 + 5] = 0x100;  // drawn with its row
    setCell(0, 3, 1, 20);                  // beyond the base image: not drawn
    setCell(0, 0, 2, 99999);
    setCell(1, 1, 2, 3300001);  // beyond the last autotile
    MapView view;

    ExpectedFrame frame(64, 48);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) paintBase(frame, 1, 16 * x, 16 * y, 16);
    paintBase(frame, 2, 0, 0, 16);
    frame.rect(16, 0, 16, 16, 0);
    frame.rect(48, 16, 16, 16, 0);
    frame.rect(0, 32, 16, 16, 0);

    clearScreen();
    g_sceneControl.tileDrawCache[0] = -99999;
    view.drawTiles(0, -1);
    EXPECT_EQ(screen(), frame.pixels) << "pass 0";
    EXPECT_EQ(g_sceneControl.activeMapView, &view);

    view.drawTiles(1, 0);
    paintBase(frame, 5, 32, 0, 16);
    EXPECT_EQ(screen(), frame.pixels) << "pass 1, row 0";

    view.drawTiles(2, -1);
    paintBase(frame, 3, 0, 0, 16);
    paintBase(frame, 4, 16, 0, 16);
    paintBase(frame, 9, 16, 0, 16);
    EXPECT_EQ(screen(), frame.pixels) << "pass 2";
    EXPECT_TRUE(capture.reports().empty());
}

TEST_F(MapViewTest, AutotileQuartersFollowTheirPatternDigits) {
    startScreen(128, 16, 16);
    writeBaseImage(16);
    writeAutotile("auto.png", 16, 1);
    makeMap(8, 1);
    g_mapState.autotileImageNames[0] = "auto.png";  // autotile 2
    const int patterns[8][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3},
                                {4, 4, 4, 4}, {1, 2, 3, 4}, {4, 3, 1, 0}, {9, 9, 4, 9}};
    ExpectedFrame frame(128, 16);
    for (int c = 0; c < 8; ++c) {
        const int* d = patterns[c];
        setCell(0, c, 0, 200000 + d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3]);
        paintAutotile(frame, d, 0, 16 * c, 0, 16);
    }
    MapView view;
    clearScreen();
    drawAllPasses(view);
    EXPECT_EQ(screen(), frame.pixels);
    EXPECT_TRUE(capture.reports().empty());
}

TEST_F(MapViewTest, AutotilesAnimateEveryTwentyFrames) {
    startScreen(32, 16, 16);
    writeBaseImage(16);
    writeAutotile("three.png", 16, 3);
    writeAutotile("narrow.png", 16, 0, 8);  // narrower than a tile: no frames, reported
    makeMap(2, 1);
    g_mapState.autotileImageNames[0] = "three.png";
    g_mapState.autotileImageNames[4] = "narrow.png";  // autotile 6
    setCell(0, 0, 0, 201234);
    setCell(0, 1, 0, 604321);
    MapView view;
    ASSERT_EQ(capture.reports().size(), 1u);
    const int d0[4] = {1, 2, 3, 4};
    const int d1[4] = {4, 3, 2, 1};
    const struct { int counter, frame; } steps[] = {{0, 0}, {19, 0}, {20, 1}, {59, 2}, {60, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.counter);
        g_mapState.frameCounter = step.counter;
        clearScreen();
        drawAllPasses(view);
        ExpectedFrame frame(32, 16);
        paintAutotile(frame, d0, step.frame, 0, 0, 16);
        // The narrow image shows its first frame, whose right quarters it does not have.
        for (int q : {0, 2}) frame.rect(16, (q / 2) * 8, 8, 8, quarterColour(2 * d1[q] + q / 2, 0));
        EXPECT_EQ(screen(), frame.pixels);
        EXPECT_EQ(view.tileDrawInfo(1, 0, 0, 0, 0, false), step.frame + 1);
    }
}

TEST_F(MapViewTest, LoopingMapWrapsAcrossItsSeam) {
    // 32-pixel tiles, a 3 x 2 map looping both ways, scrolled so that the screen spans both seams.
    startScreen(64, 64, 32);
    writeBaseImage(32);
    makeMap(3, 2);
    g_mapState.loopX = g_mapState.loopY = 1;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) setCell(0, x, y, x + 3 * y);
    MapView view;
    view.viewX = 80;
    view.viewY = -16;
    clearScreen();
    drawAllPasses(view);
    // The screen's left edge is map pixel 80 (column 2 at x -16), its top edge map pixel 48 (row 1 at
    // y -16).
    ExpectedFrame frame(64, 64);
    const int columns[3] = {2, 0, 1};
    const int rows[3] = {1, 0, 1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            paintBase(frame, columns[i] + 3 * rows[j], -16 + 32 * i, -16 + 32 * j, 32);
    EXPECT_EQ(screen(), frame.pixels);
    EXPECT_EQ(view.viewY, 48);

    // Without the loop the cells beyond the map stay empty.
    g_mapState.loopX = g_mapState.loopY = 0;
    view.viewX = 16;
    view.viewY = 0;
    clearScreen();
    drawAllPasses(view);
    ExpectedFrame edge(64, 64);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) paintBase(edge, i + 3 * j, -16 + 32 * i, 32 * j, 32);
    EXPECT_EQ(screen(), edge.pixels);
}

TEST_F(MapViewTest, ZoomScalesEveryTileAboutTheZoomCentre) {
    startScreen(64, 48, 16);
    writeBaseImage(16);
    makeMap(4, 3);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) setCell(0, x, y, x + 4 * (y % 2));
    g_mapState.zoomX = 32;
    g_mapState.zoomY = 24;
    for (int zoom : {200, 50}) {
        SCOPED_TRACE(zoom);
        g_mapState.zoom = zoom;
        MapView view;
        clearScreen();
        drawAllPasses(view);
        // Corners move away from the centre by (corner - centre) x (zoom - 100) / 100, truncated.
        auto X = [zoom](double x) { return static_cast<int>(x + (x - 32) * (zoom - 100) / 100.0); };
        auto Y = [zoom](double y) { return static_cast<int>(y + (y - 24) * (zoom - 100) / 100.0); };
        ExpectedFrame frame(64, 48);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 3; ++y) {
                const int x1 = X(16 * x), y1 = Y(16 * y);
                frame.rect(x1, y1, X(16 * x + 16) - x1, Y(16 * y + 16) - y1, baseColour(x + 4 * (y % 2)));
            }
        EXPECT_EQ(screen(), frame.pixels);
    }
    // Zoom 0 draws nothing.
    g_mapState.zoom = 0;
    MapView view;
    clearScreen();
    drawAllPasses(view);
    EXPECT_EQ(screen(), std::vector<uint32_t>(64 * 48, 0));
}

TEST_F(MapViewTest, LoadingChecksTheImageSizesAndWidensTheFlagTable) {
    startScreen(64, 48, 16);
    writeBaseImage(16, 6);  // 96 pixels wide: not 8 tiles
    writeAutotile("small.png", 16, 1, 16);
    writeImage("short.png", 16, 64, [](int, int) { return 0xFF000000u; });  // 4 tiles high: too small
    makeMap(2, 2);
    g_mapState.tileFlags.assign(10, 0);
    g_mapState.tileFlags[5] = 0x10;
    g_mapState.tileFlags[6] = 0x110;
    g_mapState.tileFlags[7] = 0x100;
    g_mapState.autotileImageNames[0] = "small.png";
    g_mapState.autotileImageNames[1] = "short.png";
    MapView view;
    ASSERT_EQ(capture.reports().size(), 2u);
    EXPECT_NE(capture.reports()[0].find("96"), std::string::npos);
    EXPECT_NE(capture.reports()[1].find("short.png"), std::string::npos);
    EXPECT_EQ(g_mapState.tileFlags.size(), 32u + 16u);
    EXPECT_EQ(view.priorities.size(), 32u + 16u);
    EXPECT_EQ(view.priorities[5], 2);
    EXPECT_EQ(view.priorities[6], 2);
    EXPECT_EQ(view.priorities[7], 1);
    EXPECT_EQ(view.autotileLoaded[0], 1);
    EXPECT_EQ(view.autotileLoaded[2], 0);
    EXPECT_EQ(view.autotileFrames[0], 1);

    // An empty base image name still draws the autotiles.
    g_mapState.baseImageName.clear();
    setCell(0, 0, 0, 204444);
    MapView autotilesOnly;
    clearScreen();
    drawAllPasses(autotilesOnly);
    ExpectedFrame frame(64, 48);
    const int full[4] = {4, 4, 4, 4};
    paintAutotile(frame, full, 0, 0, 0, 16);
    EXPECT_EQ(screen(), frame.pixels);
}

TEST_F(MapViewTest, PerTileImageModeDrawsEachTileFromItsOwnFrames) {
    startScreen(64, 48, 16);
    writeBaseImage(16);
    // Entry 34 (base tile 1): two 16 x 16 frames, red then green, drawn 2 pixels to the right, each
    // shown for 10 frames.
    writeImage("tile1.png", 16, 32, [](int, int y) { return y < 16 ? 0xFFFF0000u : 0xFF00FF00u; });
    makeMap(4, 3);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) setCell(0, x, y, 1);
    GameSystemState& state = g_gameSystemState;
    state.sysValue121 = 1;
    state.mapViewNames.assign(40, std::string());
    for (auto& table : state.mapViewTables) table.assign(40, 0);
    for (auto& table : state.mapViewTables2) table.assign(40, 0);
    state.mapViewNames[34] = "tile1.png";
    state.mapViewTables[0][34] = 2;
    state.mapViewTables2[0][34] = 2;
    state.mapViewTables2[1][34] = 10;
    MapView view;
    ASSERT_EQ(view.tileImageCells.size(), 40u);
    EXPECT_EQ(view.tileImageCells[34].size(), 2u);
    EXPECT_EQ(view.tileImageSizes[34], 16 * 10000 + 16);
    for (const auto& [counter, colour] :
         {std::pair{0, 0xFF0000u}, std::pair{10, 0x00FF00u}, std::pair{20, 0xFF0000u}}) {
        SCOPED_TRACE(counter);
        g_mapState.frameCounter = counter;
        clearScreen();
        drawAllPasses(view);
        // Columns are not limited to the map in this mode: column -1 shows map column 3.
        ExpectedFrame frame(64, 48);
        for (int c = -1; c < 4; ++c)
            for (int r = 0; r < 3; ++r) frame.rect(16 * c + 2, 16 * r, 16, 16, colour);
        EXPECT_EQ(screen(), frame.pixels);
    }
    // A zoom of 0 and a frame duration of 0 divide by nothing.
    state.mapViewTables2[1][34] = 0;
    g_sceneControl.tileDrawCache[0] = -99999;
    view.drawTiles(0, -1);
    g_mapState.zoom = 0;
    g_sceneControl.tileDrawCache[0] = -99999;
    view.drawTiles(0, -1);
}

TEST_F(MapViewTest, NegativeBaseTileEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    startScreen(64, 48, 16);
    writeBaseImage(16);
    makeMap(4, 3);
    setCell(1, 2, 1, -5);
    MapView view;
    g_sceneControl.tileDrawCache[0] = -99999;
    EXPECT_EXIT(view.drawTiles(0, -1), testing::ExitedWithCode(1), "");
}

TEST_F(MapViewTest, TileDrawInfoAnswersForAQuarterOfACell) {
    startScreen(64, 48, 16);
    writeBaseImage(16);
    writeAutotile("three.png", 16, 3);
    makeMap(3, 2);
    g_mapState.autotileImageNames[10] = "three.png";  // autotile 12
    setCell(1, 1, 1, 1204123);
    setCell(0, 0, 0, 7);
    MapView view;
    view.animFrame = 4;  // frame 4 mod 3 = 1
    struct Case {
        int kind, x, y, layer;
        bool perQuarter;
        int expected;
    };
    const Case cases[] = {
        {0, 2, 2, 1, false, 5234},  // 4123 + 1111
        {0, 2, 3, 1, true, 3},      // lower left: tens digit 2
        {0, 3, 2, 1, true, 2},      // upper right: hundreds digit 1
        {1, 2, 2, 1, false, 2},
        {2, 2, 2, 1, false, 3},
        {4, 2, 2, 1, false, 60},
        {3, 2, 2, 1, false, -1},
        {3, 2, 2, 1, true, (1 + 2 * 3 * 4) * 2 + 1},          // upper left, digit 4
        {3, 3, 2, 1, true, (1 + 2 * 3 * 1) * 2 + 2},          // upper right, digit 1
        {3, 2, 3, 1, true, 2 * 1 + 2 * 3 * (2 * 2 + 1) + 1},  // lower left, digit 2
        {3, 3, 3, 1, true, 2 * 1 + 2 * 3 * (2 * 3 + 1) + 2},  // lower right, digit 3
        {5, 0, 0, 0, false, 77},
        {9, 0, 0, 0, false, 9},
        {1, 0, 0, 0, false, 1},  // a base tile: no frames
        {0, 6, 0, 0, false, 0},
        {0, 0, 0, 3, false, 0},
        {0, -1, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " (" << c.x << "," << c.y << ") " << c.layer);
        EXPECT_EQ(view.tileDrawInfo(c.kind, 77, c.x, c.y, c.layer, c.perQuarter), c.expected);
    }
}

}  // namespace
