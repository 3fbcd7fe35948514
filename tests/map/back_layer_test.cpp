// The panorama and fog layers: loading by number and by file text, the scroll step with parallax and
// wrap-around, and the layers drawn into the compositor, compared pixel for pixel.
#include "map/back_layer.h"

#include "data/database.h"
#include "map/map_view_fixture.h"
#include "runner/runner_links.h"
#include "support/database_writer.h"
#include "uitext/ui_text.h"

namespace {

// Panorama pixel (x, y): a colour of its own for every column and row.
uint32_t panoramaColour(int x, int y) {
    return uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x80;
}

class BackLayerTest : public MapViewFixture {
  protected:
    void SetUp() override {
        MapViewFixture::SetUp();
        startScreen(64, 48, 16);
        // The system database with the back-layer images in type 13: file, speed x, speed y, divisor.
        g_systemDatabase = Database();
        g_systemDatabase.kind = kDbKindSystem;
        for (int type = 0; type <= 12; ++type) addDbType(g_systemDatabase, "type", {2000}, {"file"}, 1);
        addDbType(g_systemDatabase, "layers", {2000, 1000, 1001, 1002}, {"file", "x", "y", "divisor"}, 4);
        DbDataRow& row = g_systemDatabase.typeData[13].rows[1];
        row.texts[0] = "pano.png";
        row.numbers = {5, 6, 3};
        writeImage("pano.png", 64, 48, [](int x, int y) { return 0xFF000000u | panoramaColour(x, y); });
    }
    void TearDown() override {
        g_systemDatabase = Database();
        MapViewFixture::TearDown();
    }
    // The panorama as drawn at offset (sx, sy) on a 64 x 48 screen.
    static ExpectedFrame shiftedPanorama(int sx, int sy) {
        ExpectedFrame frame(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                frame.rect(x, y, 1, 1, panoramaColour((x - sx + 64) % 64, (y - sy + 48) % 48));
        return frame;
    }
};

TEST(BackLayerScroll, WrapIsATrueModuloAndKeepsTheScrollSmall) {
    struct Case {
        int32_t accum;
        int64_t advance, parallax, shake;
        int32_t offset;
    };
    const int64_t w8 = 512;
    const Case cases[] = {
        {0, 6 + w8, 0, 0, 6},      // the first step of speed 3 at frame step 2
        {-506, 6 + w8, 0, 0, 12},  // and the next
        {0, w8, -400, 0, 112},     // parallax against a scroll to the right
        {0, w8, 0, -3000, 72},     // a shake larger than the image: still inside it
        {100, w8, -2000, 0, 148},  // a parallax larger than the image
        {0, w8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accum);
        int32_t accum = c.accum;
        const int32_t offset = wrapBackLayerAxis(accum, c.advance, c.parallax, c.shake, w8);
        EXPECT_EQ(offset, c.offset);
        EXPECT_GE(offset, 0);
        EXPECT_LT(offset, w8);
        // The accumulated scroll moved by whole image sizes only, and the sum is back inside the image.
        EXPECT_EQ(((int64_t{accum} - c.accum - c.advance) % w8 + w8) % w8, 0);
        const int64_t t = int64_t{accum} + c.parallax + c.shake + w8;
        EXPECT_TRUE(t >= 0 && t <= w8) << t;
    }
}

TEST_F(BackLayerTest, LoadByNumberTakesTheRowsSpeedsAndDivisor) {
    BackLayer layer;
    g_gameSystemState.panoramaSettings[0] = 1;
    layer.loadPanorama();
    EXPECT_EQ(layer.loadedNumber, 1);
    EXPECT_NE(layer.imageIndex, -1);
    EXPECT_EQ(layer.width, 64);
    EXPECT_EQ(layer.height, 48);
    EXPECT_EQ(g_gameSystemState.panoramaSettings[1], 5);
    EXPECT_EQ(g_gameSystemState.panoramaSettings[2], 6);
    EXPECT_EQ(g_gameSystemState.panoramaParallax, 3);
    EXPECT_EQ(g_gameSystemState.panoramaFile, "pano.png");
    EXPECT_EQ(layer.offsetX, 5);  // the load runs one scroll step
    EXPECT_TRUE(capture.reports().empty());

    // A row with an empty file name: no message, no image, and the number counts as loaded.
    g_gameSystemState.panoramaSettings[0] = 3;
    layer.loadPanorama();
    EXPECT_EQ(layer.loadedNumber, 3);
    EXPECT_EQ(layer.imageIndex, -1);
    EXPECT_TRUE(capture.reports().empty());

    // A missing image is reported with its number and name, and not tried again until the number
    // changes.
    g_systemDatabase.typeData[13].rows[2].texts[0] = "none.png";
    g_gameSystemState.fogSettings[0] = 2;
    BackLayer fog;
    fog.drawFog();
    fog.drawFog();
    ASSERT_EQ(capture.reports().size(), 2u);  // the image cache's report and the layer's
    EXPECT_EQ(capture.reports()[1],
              formatUiText(u"フォグ画像%d番に変更されましたが、画像がありません！", 2) + "\nnone.png\n");
    EXPECT_EQ(fog.loadedNumber, 2);
    EXPECT_EQ(g_gameSystemState.fogFile, "");
}

TEST_F(BackLayerTest, FileTextSetsSpeedsAndDivisorByLine) {
    struct Case {
        const char* text;
        bool fog;
        int speedX, speedY, divisor;
        bool loaded;
    };
    const Case cases[] = {
        {"pano.png\n4\n-2\n1500", false, 4, -2, 999, true},
        {"pano.png\n4", false, 4, 70, 80, true},
        {"pano.png", false, 60, 70, 80, true},
        {"pano.png\r\n4\r\n-2\r\n-1500\r\n", false, 4, -2, -999, true},
        {"pano.png\r\n4\r\n", true, 4, 0, 80, false},  // the fog keeps the carriage return
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture.reports().clear();
        int32_t* settings = c.fog ? g_gameSystemState.fogSettings : g_gameSystemState.panoramaSettings;
        int32_t& divisor = c.fog ? g_gameSystemState.fogParallax : g_gameSystemState.panoramaParallax;
        std::string& file = c.fog ? g_gameSystemState.fogFile : g_gameSystemState.panoramaFile;
        uint8_t& reload = c.fog ? g_sceneControl.fogReload : g_sceneControl.panoramaReload;
        settings[0] = 5;
        settings[1] = 60;
        settings[2] = 70;
        divisor = 80;
        file = c.text;
        reload = 1;
        BackLayer layer;
        layer.loadedNumber = 5;
        if (c.fog)
            layer.reloadFogFromText();
        else
            layer.reloadPanoramaFromText();
        EXPECT_EQ(reload, 0);
        EXPECT_EQ(settings[1], c.speedX);
        EXPECT_EQ(settings[2], c.speedY);
        EXPECT_EQ(divisor, c.divisor);
        if (c.loaded) {
            EXPECT_EQ(settings[0], -2);
            EXPECT_EQ(layer.loadedNumber, -2);
            EXPECT_EQ(file, "pano.png");
            EXPECT_TRUE(capture.reports().empty());
        } else {
            EXPECT_EQ(settings[0], 5);
            EXPECT_EQ(layer.loadedNumber, 5);
            EXPECT_EQ(layer.imageIndex, -1);
            ASSERT_FALSE(capture.reports().empty());
            EXPECT_EQ(capture.reports().back(),
                      translateUiTextCopy(u"フォグ画像が変更されましたが、以下の画像はありません！") +
                          "\npano.png\r\n");
        }
    }
    // An empty name switches the layer off; an image smaller than the screen is reported and used.
    g_gameSystemState.panoramaFile = "\n1";
    BackLayer layer;
    layer.reloadPanoramaFromText();
    EXPECT_EQ(g_gameSystemState.panoramaSettings[0], -1);
    writeImage("small.png", 32, 48, [](int, int) { return 0xFF102030u; });
    capture.reports().clear();
    g_gameSystemState.panoramaFile = "small.png";
    layer.reloadPanoramaFromText();
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_NE(capture.reports()[0].find("small.png"), std::string::npos);
    EXPECT_EQ(layer.width, 32);
    EXPECT_EQ(g_gameSystemState.panoramaSettings[0], -2);
}

TEST_F(BackLayerTest, SpeedsFollowTheFrameStep) {
    // Speed 3 at frame step 2: the panorama moves 6 eighths a frame, the fog 1 (3 / 2).
    g_frameStep = 2;
    g_gameSystemState.panoramaFile = g_gameSystemState.fogFile = "pano.png";
    g_gameSystemState.panoramaSettings[0] = g_gameSystemState.fogSettings[0] = -2;
    g_gameSystemState.panoramaSettings[1] = g_gameSystemState.fogSettings[1] = 3;
    BackLayer panorama, fog;
    panorama.loadPanorama();
    fog.loadFog();
    std::vector<int> panoramaOffsets, fogOffsets;
    for (int k = 0; k < 3; ++k) {
        panorama.scrollPanorama();
        fog.scrollFog();
        panoramaOffsets.push_back(panorama.offsetX);
        fogOffsets.push_back(fog.offsetX);
    }
    EXPECT_EQ(panoramaOffsets, (std::vector<int>{12, 18, 24}));
    EXPECT_EQ(fogOffsets, (std::vector<int>{2, 3, 4}));
}

TEST_F(BackLayerTest, PanoramaParallaxAndFogOverIt) {
    makeMap(20, 15);
    // Divisor 2 and the map scrolled 100 pixels right: the panorama moves 50 pixels left (14 mod 64).
    g_gameSystemState.panoramaSettings[0] = 1;
    g_systemDatabase.typeData[13].rows[1].numbers = {0, 0, 2};
    g_mapState.scrollX = 400;
    BackLayer panorama;
    clearScreen();
    panorama.drawPanorama();
    EXPECT_EQ(panorama.offsetX, 112);
    ExpectedFrame frame = shiftedPanorama(14, 0);
    EXPECT_EQ(screen(), frame.pixels);

    // The shake moves it too, unscaled in eighths; the vertical divisor uses the vertical scroll.
    g_mapState.shakeOffsetX = 16;  // two pixels
    g_mapState.scrollY = -96;      // 24 pixels up: the layer moves 12 down
    panorama.scrollPanorama();
    clearScreen();
    panorama.drawPanorama();
    EXPECT_EQ(screen(), shiftedPanorama(16, 12).pixels);

    // An additive fog at full opacity, clear on its left half, adds its colour over the panorama.
    writeImage("fog.png", 64, 48, [](int x, int) { return x < 32 ? 0u : 0xFF101010u; });
    g_gameSystemState.fogFile = "fog.png";
    g_gameSystemState.fogSettings[0] = -2;
    g_gameSystemState.fogSettings[3] = 1;
    g_mapState.shakeOffsetX = 0;
    g_mapState.scrollX = g_mapState.scrollY = 0;
    BackLayer fog;
    fog.drawFog();
    ExpectedFrame fogged = shiftedPanorama(16, 12);
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x) {
            uint32_t& p = fogged.pixels[y * 64 + x];
            uint32_t sum = 0;
            for (int shift : {16, 8, 0})
                sum |= std::min<uint32_t>(((p >> shift) & 0xFF) + 0x10, 255) << shift;
            p = sum;
        }
    EXPECT_EQ(screen(), fogged.pixels);
    int mode = 0, param = 0;
    platform::getBlendMode(&mode, &param);
    EXPECT_EQ(mode, platform::BlendAdd);
    EXPECT_EQ(param, 255);
    // In software mode the fog's opacity stays below 255.
    g_softModeFlag = 1;
    g_gameSystemState.fogSettings[4] = 300;
    fog.drawFog();
    platform::getBlendMode(&mode, &param);
    EXPECT_EQ(param, 254);
}

TEST_F(BackLayerTest, ZoomedPanoramaIsStretchedAboutTheZoomCentre) {
    // At zoom 200 about the screen centre, offset (8, 0) eighths: one pixel of shift doubled, the whole
    // image twice its size around (32, 24).
    makeMap(20, 15);
    g_gameSystemState.panoramaFile = "pano.png";
    g_gameSystemState.panoramaSettings[0] = -2;
    g_mapState.zoom = 200;
    g_mapState.zoomX = 32;
    g_mapState.zoomY = 24;
    BackLayer panorama;
    panorama.loadPanorama();
    panorama.offsetX = 8;
    panorama.offsetY = 0;
    clearScreen();
    panorama.drawPanorama();
    ExpectedFrame frame(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // Screen x = 2 (u + 1) - 32 for the image column u shown at unzoomed x u + 1.
            const int unzoomedX = (x + 32) / 2, unzoomedY = (y + 24) / 2;
            frame.rect(x, y, 1, 1, panoramaColour((unzoomedX - 1 + 64) % 64, unzoomedY));
        }
    EXPECT_EQ(screen(), frame.pixels);
    // A seam offset of 4..7 eighths moves to the next pixel when stretched.
    panorama.offsetX = 5;
    panorama.drawPanorama();
    EXPECT_EQ(panorama.offsetX, 8);
}

}  // namespace
