#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/fonts/fonts.h"

namespace {

// Absolute, with no ".." in it: a path from the game folder that climbs out of it is refused.
const std::string FixtureFont =
    std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path() / "fixtures" / "fixture_sans.ttf")
        .lexically_normal()
        .string();

class FontFaces : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::startFonts());
        platform::setFontReportHandler([this](const std::string& message) { reports.push_back(message); });
    }
    void TearDown() override {
        platform::stopFonts();
        platform::setFontReportHandler(nullptr);
    }
    std::vector<std::string> reports;
};

TEST_F(FontFaces, WindowsFacesResolveThroughTheAliasTable) {
    struct Case {
        const char* face;
        bool exists;
        const char* family;  // the installed family drawing it
    };
    const Case cases[] = {
        {"Meiryo", true, "IPAexGothic"},
        {"メイリオ", true, "IPAexGothic"},
        {"MS UI Gothic", true, "IPAPGothic"},
        {"MS Gothic", true, "IPAGothic"},
        {"ms gothic", true, "IPAGothic"},  // names compare without case
        {"ＭＳ ゴシック", true, "IPAGothic"},
        {"MS Mincho", true, "IPAMincho"},
        {"ＭＳ 明朝", true, "IPAMincho"},
        {"IPAGothic", true, "IPAGothic"},        // an installed family as it is
        {"IPAゴシック", true, "IPAGothic"},      // by its localised name
        {"Arial", true, nullptr},                // a stand-in from Debian's Latin fonts
        {"No Such Face", false, "IPAexGothic"},  // the installed default
        {"", false, "IPAexGothic"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::fontFaceExists(c.face), c.exists) << c.face;
        if (c.family) {
            EXPECT_EQ(platform::resolvedFontFamily(c.face), c.family) << c.face;
        }
    }
}

TEST_F(FontFaces, AliasWithoutInstalledTargetDoesNotExist) {
    // The Korean faces stand for fonts that the test machines do not install.
    if (platform::fontFaceExists("NanumGothic") || platform::fontFaceExists("Noto Sans CJK KR") ||
        platform::fontFaceExists("UnDotum"))
        GTEST_SKIP() << "a Korean stand-in is installed here";
    EXPECT_FALSE(platform::fontFaceExists("Malgun Gothic"));
    EXPECT_FALSE(platform::fontFaceExists("Gulim"));
}

TEST_F(FontFaces, UnknownFaceFallsBackAndIsReportedOnce) {
    std::vector<int> fonts;
    for (int i = 0; i < 5; ++i) fonts.push_back(platform::createFont("No Such Face", 16 + i, 6, 2, 0));
    for (int font : fonts) EXPECT_TRUE(platform::fontUsable(font));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("No Such Face"), std::string::npos);
    platform::FontInfo info;
    ASSERT_TRUE(platform::fontInfo(fonts[0], &info));
    EXPECT_EQ(info.face, "No Such Face");
    EXPECT_EQ(info.family, "IPAexGothic");
    // Drawing widths with it works as with any font.
    EXPECT_GT(platform::fontStringWidth(fonts[0], "あいう"), 0);
}

// Private font files are the game's own: they lie in the game folder.
TEST_F(FontFaces, PrivateFontFilesCountAsInstalledUntilRemoved) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel_fonts_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string fixture = std::filesystem::absolute(FixtureFont).string();
    const std::string previousGameFolder = platform::gameFolder();
    ASSERT_TRUE(platform::setGameFolder(pattern));
    const std::string file = platform::gameFolder() + "game.ttf";
    std::filesystem::copy_file(fixture, file);
    const char* family = "Quorvel Fixture Sans";
    EXPECT_FALSE(platform::fontFaceExists(family));
    ASSERT_TRUE(platform::addPrivateFontFile(file));
    EXPECT_TRUE(platform::fontFaceExists(family));
    EXPECT_EQ(platform::resolvedFontFamily(family), family);
    int font = platform::createFont(family, 20, 6, 2, 0);
    platform::FontInfo info;
    ASSERT_TRUE(platform::fontInfo(font, &info));
    EXPECT_EQ(info.family, family);
    // Characters the private face lacks come from the installed default.
    EXPECT_GT(platform::fontStringWidth(font, "漢"), 0);
    EXPECT_TRUE(reports.empty());

    EXPECT_EQ(platform::privateFontFiles(), std::vector<std::string>{file});
    EXPECT_TRUE(platform::removePrivateFontFile(file));
    EXPECT_FALSE(platform::removePrivateFontFile(file));
    EXPECT_FALSE(platform::fontFaceExists(family));
    EXPECT_FALSE(platform::addPrivateFontFile(file + ".missing"));
    // A font file outside the game folder is none of the game's.
    EXPECT_FALSE(platform::addPrivateFontFile(fixture));
    EXPECT_FALSE(platform::fontFaceExists(family));

    // Shutdown removes the ones still registered.
    ASSERT_TRUE(platform::addPrivateFontFile(file));
    platform::stopFonts();
    ASSERT_TRUE(platform::startFonts());
    EXPECT_TRUE(platform::privateFontFiles().empty());
    EXPECT_FALSE(platform::fontFaceExists(family));
    platform::setGameFolder(previousGameFolder);
    std::filesystem::remove_all(pattern);
}

TEST_F(FontFaces, HandlesAreNeverReusedAndRequestsAreClamped) {
    int a = platform::createFont("MS Gothic", 0, -3, 3, 100);
    int b = platform::createFont("MS Gothic", 100000, 50, 0x23, -2);
    int c = platform::createFont("MS Gothic", 12, 6, 0, 5);  // plain: the edge width is not used
    platform::FontInfo info;
    ASSERT_TRUE(platform::fontInfo(a, &info));
    EXPECT_EQ(info.size, platform::MinFontPixelSize);
    EXPECT_EQ(info.thickness, 0);
    EXPECT_EQ(info.type, platform::FontAntialiasedEdge);
    EXPECT_EQ(info.edgeWidth, platform::MaxFontEdgeWidth);
    ASSERT_TRUE(platform::fontInfo(b, &info));
    EXPECT_EQ(info.size, platform::MaxFontPixelSize);
    EXPECT_EQ(info.thickness, platform::MaxFontThickness);
    EXPECT_EQ(info.type, platform::FontAntialiasedEdge);
    EXPECT_EQ(info.edgeWidth, 0);
    ASSERT_TRUE(platform::fontInfo(c, &info));
    EXPECT_EQ(info.edgeWidth, 0);

    EXPECT_TRUE(platform::deleteFont(a));
    EXPECT_FALSE(platform::deleteFont(a));
    EXPECT_FALSE(platform::fontUsable(a));
    EXPECT_EQ(platform::fontStringWidth(a, "A"), -1);
    platform::deleteAllFonts();
    EXPECT_EQ(platform::fontCount(), 0);
    int d = platform::createFont("MS Gothic", 12, 6, 0, 0);
    EXPECT_GT(d, c);

    // Before start-up and after shutdown every call fails quietly.
    platform::stopFonts();
    EXPECT_EQ(platform::createFont("MS Gothic", 12, 6, 0, 0), -1);
    EXPECT_FALSE(platform::fontUsable(d));
    EXPECT_FALSE(platform::fontFaceExists("MS Gothic"));
    EXPECT_EQ(platform::defaultFontHandle(), -1);
    EXPECT_FALSE(platform::drawString(0, 0, "A", 0xffffff));
    ASSERT_TRUE(platform::startFonts());
}

TEST_F(FontFaces, GlyphsAreRasterisedOncePerFontAndWidthsAddUp) {
    int font = platform::createFont("MS Gothic", 16, 6, 2, 0);
    // A monospaced Japanese face: full-width characters are one em, ASCII half of it.
    EXPECT_EQ(platform::fontStringWidth(font, "あ"), 16);
    EXPECT_EQ(platform::fontStringWidth(font, "A"), 8);
    EXPECT_EQ(platform::fontStringWidth(font, "AあA"), 32);
    EXPECT_EQ(platform::fontStringWidth(font, ""), 0);
    EXPECT_EQ(platform::fontCachedGlyphCount(font), 2);
    for (int i = 0; i < 10; ++i) platform::fontStringWidth(font, "AあAい");
    EXPECT_EQ(platform::fontCachedGlyphCount(font), 3);
    // Broken UTF-8 reads as replacement characters, one byte at a time, and never past the end.
    EXPECT_GE(platform::fontStringWidth(font, std::string("\xe3\x81", 2)), 0);
    EXPECT_GE(platform::fontStringWidth(font, std::string("\xff\x80", 2)), 0);
}

TEST_F(FontFaces, DefaultFontFollowsItsSettings) {
    EXPECT_EQ(platform::defaultFontSize(), 16);
    platform::setDefaultFont("Meiryo", 11, 5, platform::FontAntialiased);
    int first = platform::defaultFontHandle();
    ASSERT_GT(first, 0);
    EXPECT_EQ(platform::defaultFontHandle(), first);  // kept while nothing changes
    EXPECT_EQ(platform::stringWidth("あ"), 11);
    platform::setDefaultFontSize(20);
    int second = platform::defaultFontHandle();
    EXPECT_NE(second, first);
    EXPECT_FALSE(platform::fontUsable(first));  // the old one is deleted, not leaked
    EXPECT_EQ(platform::stringWidth("あ"), 20);
    EXPECT_EQ(platform::defaultFontFace(), "Meiryo");
    EXPECT_EQ(platform::defaultFontThickness(), 5);
    EXPECT_EQ(platform::defaultFontType(), platform::FontAntialiased);
    // Deleting all fonts makes it again on the next use.
    platform::deleteAllFonts();
    EXPECT_GT(platform::defaultFontHandle(), second);
}

// The folder is the game folder; a font file that a link puts outside it is left out, one whose link
// stays inside is registered.
TEST_F(FontFaces, FolderRegistersItsFontFilesOnly) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel_fonts_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path base = pattern;
    const std::filesystem::path dir = base / "game";
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::copy_file(FixtureFont, dir / "Game.TTF");
    std::ofstream(dir / "broken.ttf") << "not a font";
    std::ofstream(dir / "notes.txt") << "text";
    std::filesystem::copy_file(FixtureFont, dir / "sub" / "deeper.ttf");
    std::filesystem::copy_file(FixtureFont, base / "outside.ttf");
    std::filesystem::create_symlink(base / "outside.ttf", dir / "linked.ttf");
    std::filesystem::create_symlink("sub/deeper.ttf", dir / "inside.ttf");
    const std::string previousGameFolder = platform::gameFolder();
    ASSERT_TRUE(platform::setGameFolder(dir.string()));

    std::vector<std::string> added = platform::addPrivateFontFolder(dir.string());
    EXPECT_EQ(added, (std::vector<std::string>{(dir / "Game.TTF").string(), (dir / "inside.ttf").string()}));
    EXPECT_TRUE(platform::fontFaceExists("Quorvel Fixture Sans"));
    EXPECT_EQ(reports.size(), 2u);  // the broken file and the link out, once each
    EXPECT_TRUE(platform::addPrivateFontFolder((dir / "missing").string()).empty());
    platform::removeAllPrivateFontFiles();
    EXPECT_FALSE(platform::fontFaceExists("Quorvel Fixture Sans"));
    platform::setGameFolder(previousGameFolder);
    std::filesystem::remove_all(base);
}

}  // namespace
