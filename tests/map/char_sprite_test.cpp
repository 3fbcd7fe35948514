// Character sprites drawn into the compositor: the chip cell chosen from facing and pattern, the
// chip setting without columns, a chip that failed to load, and the see-through lower part on bushes.
#include "map/char_sprite.h"

#include "data/game_settings.h"
#include "map/game_player.h"
#include "map/map_view_fixture.h"

namespace {

// Cell i (from 0, row by row) of a chip image: a solid colour of its own.
uint32_t cellColour(int i) {
    return uint32_t(i * 5 + 10) << 16 | uint32_t(250 - i * 4) << 8 | 0x33;
}

class CharSpriteTest : public MapViewFixture {
  protected:
    void SetUp() override {
        MapViewFixture::SetUp();
        savedSettings_ = g_gameSettings;
        if (g_gameSettings.settingBytes.size() < 64) g_gameSettings.settingBytes.resize(64, 0);
        g_gameSettings.settingBytes[1] = 4;  // four-direction chips
        g_gameSettings.settingBytes[5] = 0;  // no shadows
        g_gameSettings.settingBytes[7] = 3;  // three patterns
        g_gameSettings.settingBytes[8] = 0;
        g_gameSettings.settingBytes[9] = 0;
        startScreen(64, 48, 16);
        makeMap(4, 3);
        g_mapState.mapId = 0;
        g_player = Game_Player();
        // Tile (1, 1): the figure's centre at x 24, its feet at y 32.
        place(g_player, 2, 2);
    }
    void TearDown() override {
        g_player = Game_Player();
        g_gameSettings = savedSettings_;
        MapViewFixture::TearDown();
    }
    static void place(Game_Character& c, int cellX, int cellY) {
        c.cellX = cellX;
        c.cellY = cellY;
        c.drawX = 2 * g_tileSize * cellX;
        c.drawY = 2 * g_tileSize * cellY;
    }
    // A chip of `columns` x 4 cells of 16 x 16 pixels, each cell its own colour.
    void writeChip(const std::string& name, int columns) {
        writeImage(name, 16 * columns, 64,
                   [columns](int x, int y) { return 0xFF000000u | cellColour((y / 16) * columns + x / 16); });
    }
    static uint32_t pixel(int x, int y) { return screen()[static_cast<size_t>(y) * g_screenWidth + x]; }

    GameSettings savedSettings_;
};

TEST_F(CharSpriteTest, CellFollowsFacingPatternAndChipKind) {
    writeChip("plain3.png", 3);
    writeChip("plain6.png", 6);
    writeChip("walkT.png", 4);
    writeChip("runTX.png", 6);
    const struct {
        const char* name;
        bool eightDir;
        int direction, pattern;
        bool moving;
        int fixedCell;
        int cell;
    } cases[] = {
        {"plain3.png", false, 2, 1, false, 0, 2},
        {"plain3.png", false, 4, 2, false, 0, 6},
        {"plain3.png", false, 8, 0, false, 0, 10},
        // No facing, a facing outside 1-9, and a diagonal without an eight-direction chip: the down pose.
        {"plain3.png", false, 0, 1, false, 0, 2},
        {"plain3.png", false, 12, 1, false, 0, 2},
        {"plain3.png", false, -3, 2, false, 0, 3},
        {"plain3.png", false, 7, 1, false, 0, 2},
        // Eight directions: the diagonals lie in the right half.
        {"plain6.png", true, 7, 1, false, 0, 17},
        {"plain6.png", true, 3, 0, false, 0, 10},
        {"plain6.png", true, 6, 2, false, 0, 15},
        // A "T" chip shows its first column at rest.
        {"walkT.png", false, 6, 2, false, 0, 9},
        {"walkT.png", false, 6, 1, true, 0, 11},
        // A "TX" chip walks in the columns right of its resting ones.
        {"runTX.png", false, 4, 1, true, 0, 11},
        {"runTX.png", false, 4, 1, false, 0, 8},
        // A fixed cell inside the chip's 12 cells wins; one beyond them is ignored.
        {"plain3.png", false, 8, 1, false, 5, 5},
        {"plain3.png", false, 8, 1, false, 12, 12},
        {"plain3.png", false, 8, 1, false, 20, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " facing " + std::to_string(c.direction) + " pattern " +
                     std::to_string(c.pattern));
        g_player.setGraphic(c.name);
        g_player.eightDirChip = c.eightDir ? 1 : 0;
        g_player.direction = static_cast<int16_t>(c.direction);
        g_player.pattern = static_cast<int16_t>(c.pattern);
        g_player.moving = c.moving ? 1 : 0;
        g_player.fixedCell = c.fixedCell;
        CharSprite sprite(CharSprite::Target::Player, 0);
        EXPECT_EQ(g_player.sprite, &sprite);
        clearScreen();
        sprite.draw();
        EXPECT_EQ(sprite.cell, c.cell);
        ExpectedFrame frame(64, 48);
        frame.rect(16, 16, 16, 16, cellColour(c.cell - 1));
        EXPECT_EQ(screen(), frame.pixels);
    }
    EXPECT_TRUE(capture.reports().empty());
}

// A new sprite is updated as a frame's drawing would update it: its cell follows the facing and its
// place the character before any frame is drawn, and making it draws nothing.
TEST_F(CharSpriteTest, ANewSpriteHasTheCellAndPlaceOfItsFirstFrame) {
    writeChip("plain3.png", 3);
    g_player.setGraphic("plain3.png");
    g_player.direction = 4;
    g_player.pattern = 2;
    g_player.onTop = 1;
    clearScreen();
    CharSprite sprite(CharSprite::Target::Player, 0);
    EXPECT_EQ(sprite.cell, 6);
    EXPECT_EQ(sprite.screenX, 24);
    EXPECT_EQ(sprite.screenY, 32);
    EXPECT_EQ(sprite.baseY, 32);
    EXPECT_EQ(sprite.priority, 999);
    EXPECT_EQ(sprite.opacity, 255);
    EXPECT_EQ(screen(), ExpectedFrame(64, 48).pixels);
    EXPECT_TRUE(capture.reports().empty());
}

// A jump far higher than any screen: at every point of the arc the figure stays above its feet (its
// height never wraps round to below them), and it is drawn nowhere on the screen.
TEST_F(CharSpriteTest, AHugeJumpStaysAboveItsFeet) {
    writeChip("plain3.png", 3);
    g_player.setGraphic("plain3.png");
    CharSprite sprite(CharSprite::Target::Player, 0);
    const int32_t peak = (1 << 30) - 1;
    g_player.jumpPeak = peak;
    const int32_t feet = g_player.screenBaseY();
    for (int32_t left : {2 * peak - 1, 2 * peak - 2, 2 * peak - 40, peak + 7, peak, 3, 1}) {
        g_player.jumpTime = left;
        EXPECT_LT(g_player.screenY(false), feet - 1000) << left;
        clearScreen();
        sprite.draw();
        EXPECT_EQ(screen(), ExpectedFrame(64, 48).pixels) << left;
    }
    g_player.jumpTime = g_player.jumpPeak = 0;
}

TEST_F(CharSpriteTest, ChipSettingWithoutColumnsUsesOne) {
    g_gameSettings.settingBytes[7] = 0;
    writeChip("single.png", 1);
    g_player.setGraphic("single.png");
    g_player.direction = 4;
    g_player.pattern = 0;
    CharSprite sprite(CharSprite::Target::Player, 0);
    EXPECT_EQ(sprite.columns, 1);
    EXPECT_EQ(g_player.cellWidth, 16);
    EXPECT_EQ(g_player.cellHeight, 16);
    clearScreen();
    sprite.draw();
    EXPECT_EQ(sprite.cell, 2);
    EXPECT_EQ(pixel(24, 24), cellColour(1));
    EXPECT_TRUE(capture.reports().empty());
}

TEST_F(CharSpriteTest, FailedChipIsTriedAgainWhenTheGraphicChanges) {
    writeChip("plain3.png", 3);
    g_player.setGraphic("missing.png");
    CharSprite sprite(CharSprite::Target::Player, 0);
    EXPECT_EQ(sprite.loadFailed, 1);
    EXPECT_EQ(capture.reports().size(), 1u);
    clearScreen();
    sprite.draw();
    EXPECT_EQ(pixel(24, 24), 0u);
    // The same graphic is not tried (and reported) again each frame, nor on a reload request.
    g_sceneControl.charReloadRequest = 1;
    sprite.draw();
    g_sceneControl.charReloadRequest = 0;
    EXPECT_EQ(capture.reports().size(), 1u);

    g_player.setGraphic("plain3.png");
    sprite.draw();
    EXPECT_EQ(sprite.loadFailed, 0);
    EXPECT_EQ(pixel(24, 24), cellColour(1));
    EXPECT_EQ(capture.reports().size(), 1u);
}

TEST_F(CharSpriteTest, BushShowsTheLowerHalfTileThrough) {
    writeImage("white.png", 48, 64, [](int, int) { return 0xFFFFFFFFu; });
    setCell(0, 1, 1, 5);  // under the feet
    g_mapState.tileFlags[32 + 5] = 0x40;
    const struct {
        const char* label;
        int jumpTime;
        int blendMode;
        uint32_t lower, upper;
    } cases[] = {
        {"standing", 0, 0, 0x555555, 0xFFFFFF},
        {"jumping", 4, 0, 0xFFFFFF, 0xFFFFFF},
        {"additive", 0, 1, 0x555555, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        g_player.setGraphic("white.png");
        g_player.jumpTime = c.jumpTime;
        g_player.jumpPeak = c.jumpTime / 2;
        g_player.blendMode = static_cast<int16_t>(c.blendMode);
        CharSprite sprite(CharSprite::Target::Player, 0);
        clearScreen();
        sprite.draw();
        ExpectedFrame frame(64, 48);
        frame.rect(16, 16, 16, 8, c.upper);
        frame.rect(16, 24, 16, 8, c.lower);
        EXPECT_EQ(screen(), frame.pixels);
    }
    EXPECT_TRUE(capture.reports().empty());
}

TEST_F(CharSpriteTest, ZoomKeepsTheCentreAndDoublesTheSize) {
    writeChip("plain3.png", 3);
    g_player.setGraphic("plain3.png");
    g_player.pattern = 0;
    g_mapState.zoom = 200;
    g_mapState.zoomX = 24;  // the figure's centre
    g_mapState.zoomY = 32;  // its feet
    CharSprite sprite(CharSprite::Target::Player, 0);
    clearScreen();
    sprite.draw();
    ExpectedFrame frame(64, 48);
    frame.rect(8, 0, 32, 32, cellColour(0));
    EXPECT_EQ(screen(), frame.pixels);
}

TEST_F(CharSpriteTest, OpacityTweenedToZeroDrawsNothing) {
    writeChip("plain3.png", 3);
    g_player.setGraphic("plain3.png");
    g_player.opacity = 200;
    g_player.fadeTarget = -200;
    g_player.fadeOrigin = 0;
    g_player.fadeFrames = 10;
    g_player.fadeRemaining = 0;
    CharSprite sprite(CharSprite::Target::Player, 0);
    clearScreen();
    sprite.draw();
    EXPECT_EQ(sprite.opacity, 0);
    EXPECT_EQ(screen(), ExpectedFrame(64, 48).pixels);
}

TEST_F(CharSpriteTest, FlashColourBrightensOrDarkensTheFigure) {
    writeChip("plain3.png", 3);
    g_player.setGraphic("plain3.png");
    g_player.pattern = 0;
    const uint32_t base = cellColour(0);
    const struct {
        int red;  // flash red channel, -100..100 (green and blue neutral)
        int remaining;
        uint32_t expected;
    } cases[] = {
        {100, 10, base + 0x0A0000},  // the red channel drawn once more on an additive pass
        {-100, 10, base & 0x00FFFF},  // red taken out by the brightness
        {100, 5, base + 0x050000},    // half way: the second pass at brightness 127
        {100, 0, base},               // over
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.red);
        g_player.flashColor = ((c.red + 100) * 256 + 100) * 256 + 100;
        g_player.flashDuration = 10;
        g_player.flashRemaining = c.remaining;
        CharSprite sprite(CharSprite::Target::Player, 0);
        clearScreen();
        sprite.draw();
        ExpectedFrame frame(64, 48);
        frame.rect(16, 16, 16, 16, c.expected);
        EXPECT_EQ(screen(), frame.pixels) << std::hex << pixel(24, 24);
        // The brightness is back at the screen tone's (neutral: full).
        int r = 0, g = 0, b = 0;
        platform::getBrightness(&r, &g, &b);
        EXPECT_EQ(r + g + b, 3 * 255);
    }
}

TEST_F(CharSpriteTest, OverlayOfAnotherSizeIsReportedAndDropped) {
    writeChip("plain3.png", 3);
    writeImage("hat.png", 48, 64, [](int, int y) { return y % 16 < 4 ? 0xFF0000FFu : 0u; });
    writeImage("big.png", 64, 64, [](int, int) { return 0xFFFF0000u; });
    g_player.setGraphic("plain3.png");
    g_player.pattern = 0;
    g_player.setOverlayGraphic("hat.png", 1);
    g_player.setOverlayGraphic("big.png", 2);
    CharSprite sprite(CharSprite::Target::Player, 0);
    clearScreen();
    sprite.draw();
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(g_player.overlayNames, std::vector<std::string>{"hat.png"});
    EXPECT_EQ(g_player.overlayChanged, 0);
    ExpectedFrame frame(64, 48);
    frame.rect(16, 16, 16, 16, cellColour(0));
    frame.rect(16, 16, 16, 4, 0x0000FF);
    EXPECT_EQ(screen(), frame.pixels);
}

}  // namespace
