#include "text/font_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/game_settings.h"
#include "platform/fonts/fonts.h"
#include "state/game_system_state.h"
#include "support/report_test_support.h"
#include "text/font_cache_links.h"

namespace {

class FontCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::startFonts());
        platform::setFontReportHandler([](const std::string&) {});
        setDefaultGameSettings(g_gameSettings);
        g_gameSystemState = GameSystemState();
        g_fontCache = FontCache();
    }
    void TearDown() override {
        g_fontCache = FontCache();
        setDefaultGameSettings(g_gameSettings);
        platform::stopFonts();
        platform::setFontReportHandler(nullptr);
    }
};

TEST_F(FontCacheTest, FontsAreCachedByIndexAndCreatedOnce) {
    selectDefaultFonts();
    FontCache& c = g_fontCache;
    c.get(1, 20, 5, 3, 0);
    int32_t h = c.handles[(1 * 10 + 3) * 2 + 0][20];
    ASSERT_GT(h, 0);
    EXPECT_EQ(c.handle(1, 3, 0, 20), h);
    EXPECT_EQ(c.creations, 1);
    platform::FontInfo info;
    ASSERT_TRUE(platform::fontInfo(h, &info));
    EXPECT_EQ(info.size, 20);
    EXPECT_EQ(info.type, platform::FontPlainEdge);  // mode 0 with an edge
    EXPECT_EQ(info.edgeWidth, 3);

    c.get(1, 20, 5, 3, 0);  // a second request only looks it up
    EXPECT_EQ(c.creations, 1);
    EXPECT_EQ(platform::fontCount(), 1);
    EXPECT_EQ(c.handles[(1 * 10 + 3) * 2 + 0][20], h);

    // Mode 1 is anti-aliased; any other mode is the default mode (1 for text drawing mode 0).
    c.get(0, 16, 5, 0, 7);
    int32_t byDefault = c.handles[FontCache::vectorIndex(0, 0, 1)][16];
    ASSERT_GT(byDefault, 0);
    EXPECT_EQ(c.handle(0, 0, 7, 16), byDefault);
    ASSERT_TRUE(platform::fontInfo(byDefault, &info));
    EXPECT_EQ(info.type, platform::FontAntialiased);

    // A large size grows its vector; a clear brings every vector back to 200 entries of 0.
    c.get(2, 250, 5, 0, 1);
    EXPECT_EQ(c.handles[FontCache::vectorIndex(2, 0, 1)].size(), 251u);
    c.clear();
    for (const auto& v : c.handles) {
        ASSERT_EQ(v.size(), 200u);
        for (int32_t e : v) ASSERT_EQ(e, 0);
    }
    EXPECT_EQ(c.creations, 0);
    EXPECT_EQ(platform::fontCount(), 0);
    EXPECT_FALSE(platform::fontUsable(h));

    // Out-of-range requests are clamped, never written outside the vectors.
    c.get(-4, -5, 5, 99, 0);
    EXPECT_GT(c.handle(0, 9, 0, 0), 0);
    c.get(9, 1 << 30, 5, 0, 0);
    EXPECT_EQ(c.handles[FontCache::vectorIndex(4, 0, 0)].size(), size_t(FontCache::MaxPixelSize) + 1);
}

TEST_F(FontCacheTest, TheHundredAndSecondCreationClearsFirst) {
    selectDefaultFonts();
    FontCache& c = g_fontCache;
    for (int size = 1; size <= 101; ++size) c.get(0, size, 5, 0, 1);
    EXPECT_EQ(c.creations, 101);
    EXPECT_EQ(platform::fontCount(), 101);
    int32_t first = c.handle(0, 0, 1, 1);
    c.get(0, 1, 5, 0, 1);  // even a request of a cached font clears the cache first
    EXPECT_EQ(c.creations, 1);
    EXPECT_EQ(platform::fontCount(), 1);
    EXPECT_FALSE(platform::fontUsable(first));
    EXPECT_GT(c.handle(0, 0, 1, 1), first);
    EXPECT_EQ(c.handle(0, 0, 1, 2), 0);
}

TEST_F(FontCacheTest, DefaultFaceFollowsTheLanguage) {
    bool korean = platform::fontFaceExists("Malgun Gothic") || platform::fontFaceExists("Batang") ||
                  platform::fontFaceExists("Gulim");
    struct Case {
        int languageByte;
        const char* face;  // null: the default face is left as it was
    };
    const Case cases[] = {
        {0, "Meiryo"},
        {1, "Meiryo"},
        {-3 & 0xff, "Meiryo"},
        {101, "Meiryo"},
        {200, "Meiryo"},  // -56 as a signed byte
        {5, "Arial"},
        {6, "Segoe UI"},
        {7, "Segoe UI"},
        {9, nullptr},
        {2, korean ? nullptr : "Malgun Gothic"},
    };
    for (const Case& k : cases) {
        if (k.languageByte == 2 && korean) continue;
        g_fontCache.defaultFace = "Kept";
        g_gameSettings.settingBytes[17] = static_cast<int8_t>(k.languageByte);
        selectDefaultFonts();
        const char* expected = k.face ? k.face : "Kept";
        EXPECT_EQ(g_fontCache.defaultFace, expected) << k.languageByte;
        EXPECT_EQ(g_gameSystemState.fontFaceName, expected);
        EXPECT_EQ(platform::defaultFontFace(), expected);
    }
}

TEST_F(FontCacheTest, SelectDefaultFontsSetsFacesTypesAndScale) {
    g_gameSettings.texts[4] = "MS Mincho";  // the face text of slot 1
    struct Case {
        int drawMode, typeNormal, typeEdge, defaultMode, fontScale;
    };
    const Case cases[] = {
        {0, 0x22, 0x23, 1, 100},
        {1, 0x00, 0x01, 0, 100},
        {2, 0x00, 0x01, 0, 200},  // the default mode of mode 1 stays
        {3, 0x00, 0x01, 0, 100},  // an unknown mode changes nothing more
    };
    for (const Case& k : cases) {
        g_gameSettings.settingBytes[14] = static_cast<int8_t>(k.drawMode);
        selectDefaultFonts();
        FontCache& c = g_fontCache;
        EXPECT_EQ(c.typeNormal, k.typeNormal) << k.drawMode;
        EXPECT_EQ(c.typeEdge, k.typeEdge) << k.drawMode;
        EXPECT_EQ(c.defaultMode, k.defaultMode) << k.drawMode;
        EXPECT_EQ(c.fontScale, k.fontScale) << k.drawMode;
        EXPECT_EQ(c.textCodePage, 65001);
        ASSERT_EQ(c.faceNames.size(), 4u);
        EXPECT_EQ(c.faceNames[0], "Meiryo");
        EXPECT_EQ(c.faceNames[1], "MS Mincho");
        for (int32_t charset : c.charsets) EXPECT_EQ(charset, 7);
        EXPECT_EQ(platform::defaultFontSize(), 10);
        EXPECT_EQ(platform::defaultFontThickness(), 5);
    }
}

TEST_F(FontCacheTest, SetFontFaceKeepsExistingFacesAndFallsBackOtherwise) {
    g_gameSettings.texts[3] = "MS Gothic";
    selectDefaultFonts();
    FontCache& c = g_fontCache;
    GameSystemState& gs = g_gameSystemState;
    c.get(0, 16, 5, 0, 1);
    ASSERT_EQ(platform::fontCount(), 1);

    EXPECT_TRUE(setFontFace(1, "MS Mincho"));
    EXPECT_EQ(c.faceNames[1], "MS Mincho");
    EXPECT_EQ(gs.fontFlags[1], 1);
    EXPECT_EQ(gs.fontFaceList[1], "MS Mincho");
    EXPECT_EQ(platform::fontCount(), 0);  // the cache was cleared

    EXPECT_TRUE(setFontFace(0, "No Such Face"));
    EXPECT_EQ(c.faceNames[0], "MS Gothic");  // the game's face for the slot
    EXPECT_EQ(gs.fontFlags[0], -1);
    EXPECT_EQ(gs.fontFaceList[0], "No Such Face");

    EXPECT_TRUE(setFontFace(2, ""));
    EXPECT_EQ(c.faceNames[2], "Meiryo");  // no game face: the default face
    EXPECT_EQ(gs.fontFlags[2], 0);

    EXPECT_TRUE(setFontFace(4, "MS Mincho"));
    EXPECT_EQ(gs.fontFaceName, "MS Mincho");
    EXPECT_EQ(gs.fontFlags[4], 1);
    EXPECT_TRUE(setFontFace(4, "No Such Face"));
    EXPECT_EQ(gs.fontFaceName, "Meiryo");
    EXPECT_EQ(gs.fontFlags[4], -1);

    EXPECT_FALSE(setFontFace(5, "MS Mincho"));
    EXPECT_FALSE(setFontFace(-1, "MS Mincho"));

    // The slot's face is what its fonts are made with.
    c.get(1, 16, 5, 0, 1);
    platform::FontInfo info;
    ASSERT_TRUE(platform::fontInfo(c.handle(1, 0, 1, 16), &info));
    EXPECT_EQ(info.face, "MS Mincho");
    EXPECT_EQ(info.family, "IPAMincho");
}

TEST_F(FontCacheTest, NothingIsMadeBeforeTheFontSystemStarts) {
    platform::stopFonts();
    g_fontCache.get(0, 16, 5, 0, 1);
    EXPECT_EQ(g_fontCache.handle(0, 0, 1, 16), 0);
    EXPECT_EQ(g_fontCache.creations, 0);
    ASSERT_TRUE(platform::startFonts());
}

// While it lives, the font system runs on a fontconfig configuration that lists no font folder: no
// font can be made at all. The font system is started again on the machine's own configuration after.
class NoFontsInstalled {
  public:
    NoFontsInstalled() {
        const char* before = std::getenv("FONTCONFIG_FILE");
        hadBefore_ = before != nullptr;
        if (hadBefore_) before_ = before;
        std::FILE* f = std::fopen(path_.c_str(), "w");
        if (f) {
            std::fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", f);
            std::fclose(f);
        }
        platform::stopFonts();
        setenv("FONTCONFIG_FILE", path_.c_str(), 1);
        started_ = platform::startFonts();
    }
    ~NoFontsInstalled() {
        platform::stopFonts();
        if (hadBefore_)
            setenv("FONTCONFIG_FILE", before_.c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
        std::remove(path_.c_str());
        platform::startFonts();
    }
    bool started() const { return started_; }

  private:
    std::string path_ = testing::TempDir() + "quorvel-no-fonts.conf";
    std::string before_;
    bool hadBefore_ = false;
    bool started_ = false;
};

// A font that cannot be made even after a clear is reported once, with its face; the slot falls back
// to the default face, and the failure is kept: the same request every frame of a text neither tries
// again nor reports again until the cache is cleared.
TEST_F(FontCacheTest, AFontThatCannotBeMadeIsReportedOnceAndItsSlotFallsBack) {
    selectDefaultFonts();
    g_fontCache.faceNames[1] = "No Such Face";
    ReportCollector collector;
    NoFontsInstalled none;
    ASSERT_TRUE(none.started());
    FontCache& c = g_fontCache;
    for (int frame = 0; frame < 5; ++frame) c.get(1, 20, 5, 0, 1);
    ASSERT_EQ(ReportCollector::reports().size(), 1u);
    EXPECT_NE(ReportCollector::reports()[0].find("No Such Face"), std::string::npos);
    EXPECT_NE(ReportCollector::reports()[0].find("This font was not generable."), std::string::npos);
    EXPECT_EQ(c.faceNames[1], c.defaultFace);
    EXPECT_EQ(c.handle(1, 0, 1, 20), -1);
    EXPECT_EQ(c.creations, 1);
    // Another size is another font: one more report.
    c.get(1, 24, 5, 0, 1);
    EXPECT_EQ(ReportCollector::reports().size(), 2u);
    // After a clear the font is tried (and reported) again.
    c.clear();
    c.get(1, 20, 5, 0, 1);
    EXPECT_EQ(ReportCollector::reports().size(), 3u);
    // Sizes past the cleared length: the clear before the second try shrinks the vector, which is grown
    // again before the failure is stored, so the failure is kept there too.
    for (int size : {200, 250, FontCache::MaxPixelSize}) {
        SCOPED_TRACE(size);
        size_t before = ReportCollector::reports().size();
        for (int frame = 0; frame < 3; ++frame) c.get(1, size, 5, 0, 1);
        EXPECT_EQ(ReportCollector::reports().size(), before + 1);
        EXPECT_EQ(c.handles[FontCache::vectorIndex(1, 0, 1)].size(), size_t(size) + 1);
        EXPECT_EQ(c.handle(1, 0, 1, size), -1);
    }
}

}  // namespace
