// A game's own font file that is, or becomes, a link leading out of the game folder is never read
// through it: at start-up, when fontconfig is told of the game's fonts, and when a font of its face is
// made later. Neither fontconfig nor FreeType is handed a path to resolve itself, so another program
// exchanging the file for such a link at any moment gains nothing.
#include <fcntl.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game_font_folder_test.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "support/font_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The family of the font outside the game folder: the fixture face under another name.
constexpr char kOutsideFamily[] = "Quorvel Outside Sans";

// The fixture font with its family's name changed (in the name table's UTF-16 records), an equally
// good font that only a read outside the game folder can make known.
std::string outsideFontBytes() {
    std::string font = gameFontFileBytes();
    const std::u16string from = u"Fixture", to = u"Outside";
    auto utf16be = [](const std::u16string& text) {
        std::string bytes;
        for (char16_t c : text) {
            bytes += static_cast<char>(c >> 8);
            bytes += static_cast<char>(c & 0xff);
        }
        return bytes;
    };
    const std::string needle = utf16be(from), replacement = utf16be(to);
    for (size_t at = font.find(needle); at != std::string::npos; at = font.find(needle, at))
        font.replace(at, needle.size(), replacement);
    return font;
}

class GameFontLinks : public GameFontFolderTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(enterNewGameFolder("quorvel_fontlinks", "game"));
        fs::create_directories(root_ / "outside");
        std::ofstream(root_ / "game" / "Data" / "game.ttf", std::ios::binary) << gameFontFileBytes();
        std::ofstream(root_ / "outside" / "game.ttf", std::ios::binary) << outsideFontBytes();
    }
    std::string data() const { return (root_ / "game" / "Data").string(); }
    std::string font() const { return (root_ / "game" / "Data" / "game.ttf").string(); }
    bool reported(const std::string& part) const {
        return std::any_of(reports_.begin(), reports_.end(),
                           [&](const std::string& report) { return report.find(part) != std::string::npos; });
    }
    // Puts a link to the outside font in place of the game's font file.
    void linkOut() const {
        fs::remove(font());
        fs::create_symlink(root_ / "outside" / "game.ttf", font());
    }
};

// The font file is a link out at start-up: it is refused and reported, its face stays unknown.
TEST_F(GameFontLinks, ALinkOutAtStartUpIsRefused) {
    linkOut();
    EXPECT_TRUE(platform::addPrivateFontFolder(data()).empty());
    EXPECT_FALSE(platform::addPrivateFontFile(font()));
    EXPECT_FALSE(platform::fontFaceExists(kOutsideFamily));
    EXPECT_FALSE(platform::fontFaceExists(kGameFontFamily));
    EXPECT_TRUE(reported("outside the game folder")) << (reports_.empty() ? "" : reports_[0]);
}

// Another program exchanges the font file with a link out, over and over, while the game starts again
// and again: each start registers the game's own face or nothing, never the one outside.
TEST_F(GameFontLinks, AFileExchangedWithALinkOutDuringStartUpsIsNeverReadOutside) {
    const std::string spare = data() + "/spare";
    fs::create_symlink(root_ / "outside" / "game.ttf", spare);
    auto exchange = [&] {
        return renameat2(AT_FDCWD, font().c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0;
    };
    if (!exchange() || !exchange()) GTEST_SKIP() << "this file system cannot exchange two names";
    std::atomic<bool> done{false};
    std::thread exchanger([&] {
        while (!done.load()) exchange();
    });
    constexpr int kStarts = 20;
    for (int start = 0; start < kStarts; ++start) {
        platform::removeAllPrivateFontFiles();
        const std::vector<std::string> added = platform::addPrivateFontFolder(data());
        EXPECT_LE(added.size(), 1u);
        EXPECT_EQ(platform::fontFaceExists(kGameFontFamily), added.size() == 1);
        EXPECT_FALSE(platform::fontFaceExists(kOutsideFamily)) << "start " << start;
    }
    done = true;
    exchanger.join();
}

// The font file becomes a link out after start-up, before any text needs it: the font made of its face
// does not read through the link (it is reported and the default face draws); a link that stays inside
// the game folder is followed.
TEST_F(GameFontLinks, ALinkOutAfterStartUpIsNotFollowedWhenAFontIsMade) {
    ASSERT_EQ(platform::addPrivateFontFolder(data()), std::vector<std::string>{font()});
    linkOut();
    int made = platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0);
    platform::FontInfo info;
    ASSERT_TRUE(platform::fontInfo(made, &info));
    EXPECT_NE(info.family, kGameFontFamily);
    EXPECT_TRUE(reported("font file cannot be read: " + font()));

    fs::remove(font());
    std::ofstream(root_ / "game" / "kept.ttf", std::ios::binary) << gameFontFileBytes();
    fs::create_symlink("../kept.ttf", font());
    made = platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0);
    ASSERT_TRUE(platform::fontInfo(made, &info));
    EXPECT_EQ(info.family, kGameFontFamily);
    EXPECT_GT(platform::fontStringWidth(made, "Abc"), 0);
}

// A font of the face was made and deleted, so the file's bytes are kept for the next one; the file then
// becomes a link out: the next font neither reads through the link nor takes the bytes kept.
TEST_F(GameFontLinks, ALinkOutAfterAFontWasMadeIsNotFollowedNorAreItsBytesKept) {
    ASSERT_EQ(platform::addPrivateFontFolder(data()), std::vector<std::string>{font()});
    platform::FontInfo info;
    ASSERT_TRUE(platform::fontInfo(platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0),
                                   &info));
    ASSERT_EQ(info.family, kGameFontFamily);
    platform::deleteAllFonts();
    linkOut();
    ASSERT_TRUE(platform::fontInfo(platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0),
                                   &info));
    EXPECT_NE(info.family, kGameFontFamily);
    EXPECT_TRUE(reported("font file cannot be read: " + font()));
}

}  // namespace
