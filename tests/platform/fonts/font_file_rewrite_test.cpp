// A game may rewrite the font files of its own folder while its texts use them (the string command's
// file write truncates a file in place). Those fonts are drawn from a copy in memory: nothing the game
// does to the file afterwards reaches a face in use.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "support/font_fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr int ScreenW = 120, ScreenH = 32;

std::vector<std::uint32_t> screenPixels(int image) {
    int pitch = 0, w = 0, h = 0;
    platform::imageSize(image, &w, &h);
    const std::uint32_t* pixels = platform::imagePixels(image, &pitch);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < h; ++y) out.insert(out.end(), pixels + y * pitch, pixels + y * pitch + w);
    return out;
}

bool hasInk(const std::vector<std::uint32_t>& pixels) {
    for (std::uint32_t p : pixels)
        if (p & 0x00ffffff) return true;
    return false;
}

// A game folder whose Data/ holds a font of its own, registered at start-up as the runtime does.
class GameFontFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quorvel_gamefont_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        fs::create_directories(root_ / "game" / "Data");
        fontPath_ = root_ / "game" / "Data" / "game.ttf";
        const std::string font = gameFontFileBytes();
        ASSERT_FALSE(font.empty());
        std::ofstream(fontPath_, std::ios::binary) << font;
        previousGameFolder_ = platform::gameFolder();
        ASSERT_TRUE(platform::setGameFolder((root_ / "game").string()));
        ASSERT_TRUE(platform::startGraphics(ScreenW, ScreenH));
        ASSERT_TRUE(platform::startFonts());
        platform::setFontReportHandler([](const std::string&) {});
        ASSERT_EQ(platform::addPrivateFontFolder((root_ / "game" / "Data").string()),
                  std::vector<std::string>{fontPath_.string()});
    }
    void TearDown() override {
        platform::stopFonts();
        platform::setFontReportHandler(nullptr);
        platform::stopGraphics();
        platform::setGameFolder(previousGameFolder_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The text drawn alone on the cleared back screen.
    static std::vector<std::uint32_t> drawn(int font, const char* text) {
        const int screen = platform::backScreen();
        platform::setDrawTarget(screen);
        platform::drawBox(0, 0, ScreenW, ScreenH, 0x000000, true);
        if (!platform::drawFontString(2, 2, text, 0xffffff, font)) return {};
        return screenPixels(screen);
    }

    fs::path root_, fontPath_;
    std::string previousGameFolder_;
};

TEST_F(GameFontFile, IsNotMappedWhileItsFontIsInUse) {
    const int font = platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0);
    platform::FontInfo info;
    ASSERT_TRUE(platform::fontInfo(font, &info));
    ASSERT_EQ(info.family, kGameFontFamily);
    ASSERT_TRUE(hasInk(drawn(font, "Abc")));
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        EXPECT_EQ(line.find(fontPath_.string()), std::string::npos) << line;
}

// The file is cut to a few bytes, or to nothing, in place while two fonts of its face are alive; the
// second draws characters it has never drawn, and draws them as the first drew them before the cut.
// Run in a child process, so that a fault there fails the test instead of ending the test program.
TEST_F(GameFontFile, TruncatedInPlaceBetweenTwoTextsKeepsDrawing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::string& left : {std::string("\0\1\0\0\0", 5), std::string()}) {
        auto run = [&]() -> int {
            const int first = platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0);
            const int second = platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0);
            if (first <= 0 || second <= 0) return 2;
            const std::vector<std::uint32_t> before = drawn(first, "Hello 42");
            if (!hasInk(before)) return 3;
            const int descriptor = ::open(fontPath_.c_str(), O_WRONLY | O_TRUNC);
            if (descriptor < 0 ||
                ::write(descriptor, left.data(), left.size()) != static_cast<ssize_t>(left.size()))
                return 4;
            ::close(descriptor);
            if (drawn(second, "Hello 42") != before) return 5;
            if (!hasInk(drawn(first, "xyz"))) return 6;
            // Once every font of the face is gone, the face goes with its copy; a new font of the family
            // reads the file again, finds no font in it and draws with the installed default.
            platform::deleteAllFonts();
            const int again = platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0);
            if (!platform::fontUsable(again) || !hasInk(drawn(again, "Hello"))) return 7;
            return 0;
        };
        EXPECT_EXIT(std::_Exit(run()), ::testing::ExitedWithCode(0), "") << left.size() << " bytes left";
    }
}

}  // namespace
