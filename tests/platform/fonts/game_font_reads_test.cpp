// What the game's font files cost to read: naming a file's faces at start-up reads only the tables the
// names need, whatever the file's size, and within the budget of the whole start; a font made again
// after every font was deleted takes the bytes read before, unless the file has changed since; the
// bytes kept that no font uses stay within their bound.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_font_folder_test.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "support/font_fixtures.h"

namespace {

namespace fs = std::filesystem;

// A font collection of `faces` faces, each the fixture face (sharing its tables): naming it reads the
// fixture's tables once for every face.
std::string collectionOf(const std::string& font, std::uint32_t faces) {
    auto be32 = [](std::uint32_t value) {
        std::string bytes(4, '\0');
        for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>(value >> (24 - 8 * k));
        return bytes;
    };
    const std::uint32_t header = 12 + 4 * faces;
    std::string ttc = "ttcf" + be32(0x00010000) + be32(faces);
    for (std::uint32_t i = 0; i < faces; ++i) ttc += be32(header);
    std::string face = font;
    const std::size_t tables = static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
    // The table offsets of a collection count from the start of the collection.
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t at = 12 + 16 * i + 8;
        std::uint32_t offset = 0;
        for (int k = 0; k < 4; ++k) offset = offset << 8 | static_cast<unsigned char>(face[at + k]);
        face.replace(at, 4, be32(offset + header));
    }
    return ttc + face;
}

// The fixture face under another family name of the same length (its name table holds the family once,
// in UTF-16).
std::string renamedFont(const std::string& font, const std::string& family) {
    auto utf16 = [](const std::string& ascii) {
        std::string wide;
        for (char c : ascii) wide += std::string{'\0', c};
        return wide;
    };
    const std::string from = utf16(kGameFontFamily);
    const std::string to = utf16(family);
    std::string renamed = font;
    const std::size_t at = renamed.find(from);
    if (at == std::string::npos || from.size() != to.size()) return std::string();
    return renamed.replace(at, from.size(), to);
}

class GameFontReads : public GameFontFolderTest {
  protected:
    void SetUp() override {
        font_ = gameFontFileBytes();
        ASSERT_FALSE(font_.empty());
        ASSERT_NO_FATAL_FAILURE(enterNewGameFolder("quorvel_fontreads", ""));
    }
    std::string data() const { return (root_ / "Data").string(); }
    std::string path(const std::string& name) const { return (root_ / "Data" / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Makes a font of the fixture face and measures a text with it; the bytes of font files read meanwhile.
    static std::uint64_t bytesReadToMakeAFont() {
        const std::uint64_t before = platform::gameFontBytesRead();
        const int font = platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0);
        platform::FontInfo info;
        EXPECT_TRUE(platform::fontInfo(font, &info));
        EXPECT_EQ(info.family, kGameFontFamily);
        EXPECT_GT(platform::fontStringWidth(font, "Abc"), 0);
        return platform::gameFontBytesRead() - before;
    }

    std::string font_;
};

// A font file whose tail runs on (unwritten) far past its tables: its faces are named reading a few
// tens of kilobytes; the file is read whole only once a font of its face is made.
TEST_F(GameFontReads, NamingFacesReadsNotTheSparseTail) {
    write("big.ttf", font_);
    constexpr off_t kTail = off_t{200} << 20;
    ASSERT_EQ(::truncate(path("big.ttf").c_str(), kTail), 0);
    const std::uint64_t before = platform::gameFontBytesRead();
    ASSERT_EQ(platform::addPrivateFontFolder(data()), std::vector<std::string>{path("big.ttf")});
    EXPECT_TRUE(platform::fontFaceExists(kGameFontFamily));
    EXPECT_LT(platform::gameFontBytesRead() - before, font_.size());
    EXPECT_TRUE(reports_.empty()) << reports_.front();
}

// Deleting every font (as a screen-mode switch or a face change does) and making the font again reads
// nothing while the file is unchanged; a file replaced, or rewritten in place, is read again.
TEST_F(GameFontReads, AFontMadeAgainReadsItsFileOnlyWhenItChanged) {
    write("game.ttf", font_);
    ASSERT_EQ(platform::addPrivateFontFolder(data()), std::vector<std::string>{path("game.ttf")});
    EXPECT_EQ(bytesReadToMakeAFont(), font_.size());
    for (int again = 0; again < 3; ++again) {
        platform::deleteAllFonts();
        EXPECT_EQ(bytesReadToMakeAFont(), 0u) << "make " << again;
    }

    // Replaced by another file (renamed over it), one byte longer.
    write("new.ttf", font_ + '\0');
    fs::rename(path("new.ttf"), path("game.ttf"));
    platform::deleteAllFonts();
    EXPECT_EQ(bytesReadToMakeAFont(), font_.size() + 1);
    platform::deleteAllFonts();
    EXPECT_EQ(bytesReadToMakeAFont(), 0u);

    // Rewritten in place (the same file), to another length.
    write("game.ttf", font_ + std::string(2, '\0'));
    platform::deleteAllFonts();
    EXPECT_EQ(bytesReadToMakeAFont(), font_.size() + 2);

    // A font still in use keeps its bytes when the file is rewritten; the next font made reads it.
    const int kept = platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0);
    write("game.ttf", "not a font any more");
    platform::FontInfo info;
    ASSERT_TRUE(platform::fontInfo(kept, &info));
    EXPECT_EQ(info.family, kGameFontFamily);
    EXPECT_GT(platform::fontStringWidth(kept, "xyz"), 0);
    platform::deleteAllFonts();
    const int remade = platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0);
    ASSERT_TRUE(platform::fontInfo(remade, &info));
    EXPECT_NE(info.family, kGameFontFamily);
    EXPECT_GT(platform::fontStringWidth(remade, "Abc"), 0);
}

// Three large font files in use when every font is deleted (a screen-mode switch), made again and let
// go of one at a time: the bytes kept that no font uses stay within the bound at every step, the file
// used longest ago let go of first. The files run on unwritten past the face (read, they cost memory
// but no disk).
TEST_F(GameFontReads, KeptUnusedBytesStayWithinTheBoundAtEveryLetGo) {
    constexpr off_t kSize = off_t{100} << 20;  // two fit the bound, three do not
    static_assert(2 * kSize <= platform::kKeptUnusedFontBytes && 3 * kSize > platform::kKeptUnusedFontBytes);
    const std::vector<std::string> families = {"Quorvel Large Font 1", "Quorvel Large Font 2",
                                               "Quorvel Large Font 3"};
    for (size_t i = 0; i < families.size(); ++i) {
        const std::string name = "large" + std::to_string(i) + ".ttf";
        const std::string bytes = renamedFont(font_, families[i]);
        ASSERT_FALSE(bytes.empty());
        write(name, bytes);
        ASSERT_EQ(::truncate(path(name).c_str(), kSize), 0);
    }
    ASSERT_EQ(platform::addPrivateFontFolder(data()).size(), families.size());
    const auto makeFonts = [&] {
        std::vector<int> fonts;
        for (const std::string& family : families) {
            fonts.push_back(platform::createFont(family, 20, 6, platform::FontAntialiased, 0));
            platform::FontInfo info;
            EXPECT_TRUE(platform::fontInfo(fonts.back(), &info));
            EXPECT_EQ(info.family, family);
            EXPECT_GT(platform::fontStringWidth(fonts.back(), "Abc"), 0);
        }
        return fonts;
    };
    const auto bound = [] { return platform::keptUnusedGameFontBytes() <= platform::kKeptUnusedFontBytes; };

    std::uint64_t before = platform::gameFontBytesRead();
    makeFonts();
    EXPECT_EQ(platform::gameFontBytesRead() - before, 3 * static_cast<std::uint64_t>(kSize));
    EXPECT_EQ(platform::keptUnusedGameFontBytes(), 0u);
    platform::deleteAllFonts();
    EXPECT_EQ(platform::keptUnusedGameFontBytes(), 2 * static_cast<std::uint64_t>(kSize));

    // Made again: the two files kept are not read; the first, let go of, is read again.
    before = platform::gameFontBytesRead();
    std::vector<int> fonts = makeFonts();
    EXPECT_EQ(platform::gameFontBytesRead() - before, static_cast<std::uint64_t>(kSize));
    EXPECT_EQ(platform::keptUnusedGameFontBytes(), 0u);
    for (const int font : fonts) {
        EXPECT_TRUE(platform::deleteFont(font));
        EXPECT_TRUE(bound()) << platform::keptUnusedGameFontBytes();
    }
    platform::deleteAllFonts();
    EXPECT_TRUE(bound()) << platform::keptUnusedGameFontBytes();
}

// What naming costs is taken from one budget: the files it has no room left for are skipped and
// reported together, the faces of those before them are known; a stop asked for ends the adding.
TEST_F(GameFontReads, NamingStaysWithinTheBudgetAndStopsWhenAsked) {
    for (const char* name : {"a.ttf", "b.ttf", "c.ttf", "d.ttf"}) write(name, font_);

    platform::FontNamingBudget budget{2 * platform::kFontNamingFileCost};
    EXPECT_EQ(platform::addPrivateFontFolder(data(), &budget),
              (std::vector<std::string>{path("a.ttf"), path("b.ttf")}));
    EXPECT_EQ(budget.left, 0u);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("2 font file(s) skipped"), std::string::npos) << reports_[0];
    EXPECT_NE(reports_[0].find(path("c.ttf")), std::string::npos) << reports_[0];

    // A file whose naming needs more than is left (a collection of many faces, each named reading the
    // same tables again): it is skipped, and so is every file after it, one that fits included.
    platform::removeAllPrivateFontFiles();
    platform::forgetFontReports();
    reports_.clear();
    for (const char* name : {"a.ttf", "b.ttf", "c.ttf", "d.ttf"}) fs::remove(path(name));
    write("a.ttc", collectionOf(font_, 16));
    write("b.ttc", collectionOf(font_, 1));
    const std::uint64_t before = platform::gameFontBytesRead();
    ASSERT_EQ(platform::addPrivateFontFolder(data()),
              (std::vector<std::string>{path("a.ttc"), path("b.ttc")}));
    const std::uint64_t whole = platform::gameFontBytesRead() - before;
    platform::removeAllPrivateFontFiles();
    budget.left = whole / 2;
    EXPECT_TRUE(platform::addPrivateFontFolder(data(), &budget).empty());
    EXPECT_EQ(budget.left, 0u);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("2 font file(s) skipped"), std::string::npos) << reports_[0];
    EXPECT_FALSE(platform::fontFaceExists(kGameFontFamily));

    platform::removeAllPrivateFontFiles();
    int asked = 0;
    EXPECT_EQ(platform::addPrivateFontFolder(data(), nullptr, [&] { return ++asked > 1; }),
              std::vector<std::string>{path("a.ttc")});
    EXPECT_EQ(asked, 2);
}

}  // namespace
