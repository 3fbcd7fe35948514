#include "text/text_icons.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "data/scratch_folder.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "support/image_files.h"
#include "text/font_cache.h"
#include "text/font_cache_links.h"

namespace {

// Loads icons by name into fake image handles whose size is the handle number, and records the
// names asked for.
class TextIcons : public ::testing::Test {
  protected:
    void SetUp() override {
        savedDataPath = g_gameDataPath;
        g_gameDataPath = dir.path() + "/Data/";
        g_fontCache = FontCache();
        g_iconImageLoaders = IconImageLoaders{};
        g_iconImageLoaders.loadImage = [this](const std::string& name) {
            loaded.push_back(name);
            if (name.find("broken") != std::string::npos) return -1;
            return nextImage++;
        };
        g_iconImageLoaders.imageSize = [](int image, int* w, int* h) {
            *w = image;
            *h = image + 1;
            return true;
        };
        g_iconImageLoaders.deleteImage = [this](int image) { deleted.push_back(image); };
    }
    void TearDown() override {
        g_gameDataPath = savedDataPath;
        g_iconImageLoaders = IconImageLoaders{};
        g_fontCache = FontCache();
    }

    ScratchFolder dir;
    std::string savedDataPath;
    std::vector<std::string> loaded;
    std::vector<int> deleted;
    int nextImage = 100;
};

TEST_F(TextIcons, ListFileNamesTheIconsInOrder) {
    dir.write("Data/BasicData/EncodedIconList.xxxxx",
              std::string("icon001.png\r\n"
                          "icon0001.png\r\n"
                          "\r\n"  // too short to name an icon
                          "icon0012.png\n"
                          "icon-05.png\n"  // a negative number is ignored
                          "iconbroken7.png\n"
                          "icon0003.png") +              // the last line counts without a line feed
                  std::string("\0icon0004.png\n", 14));  // the text ends at a zero byte
    loadTextIcons();
    const std::vector<std::string> expected = {"BasicData\\icon001.png", "BasicData\\icon0001.png",
                                               "BasicData\\icon0012.png", "BasicData\\iconbroken7.png",
                                               "BasicData\\icon0003.png"};
    EXPECT_EQ(loaded, expected);
    FontCache& c = g_fontCache;
    ASSERT_EQ(c.iconHandles.size(), 13u);
    EXPECT_EQ(c.iconHandles[1], 101);  // the second file for number 1 replaces the first
    EXPECT_EQ(c.iconHandles[12], 102);
    EXPECT_EQ(c.iconHandles[3], 103);
    EXPECT_EQ(c.iconHandles[0], 0);  // "broken" (number 0 from "brok") failed to load
    EXPECT_EQ(c.iconWidths[12], 102);
    EXPECT_EQ(c.iconHeights[12], 103);
    EXPECT_EQ(c.iconWidths.size(), 10000u);
    EXPECT_EQ(c.iconHeights.size(), 10000u);

    EXPECT_EQ(deleted, std::vector<int>{100});  // the replaced image is not kept

    // Loading again deletes the icons held before.
    loadTextIcons();
    // By icon number, then the replaced one of the new load.
    EXPECT_EQ(deleted, (std::vector<int>{100, 101, 103, 102, 104}));
}

TEST_F(TextIcons, WithoutListTheFolderIsSearched) {
    for (const char* name : {"icon005.png", "ICON006.PNG", "icon999.png", "icon0999.png", "icon1000.png",
                             "icon12.png", "icon0007.png", "iconabc.png", "other.png"})
        dir.write(std::string("Data/BasicData/") + name, "x");
    loadTextIcons();
    const std::vector<std::string> expected = {"BasicData\\ICON006.PNG", "BasicData\\icon005.png",
                                               "BasicData\\icon999.png", "BasicData\\iconabc.png",
                                               "BasicData\\icon1000.png"};
    EXPECT_EQ(loaded, expected);
    FontCache& c = g_fontCache;
    ASSERT_EQ(c.iconHandles.size(), 1001u);
    EXPECT_GT(c.iconHandles[5], 0);
    EXPECT_GT(c.iconHandles[6], 0);
    EXPECT_GT(c.iconHandles[999], 0);
    EXPECT_GT(c.iconHandles[1000], 0);
    EXPECT_EQ(c.iconHandles[7], 0);  // four digits below 1000 are not searched
}

TEST_F(TextIcons, MissingFolderOrImagesLeaveNoIcons) {
    loadTextIcons();  // no "BasicData" at all
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(g_fontCache.iconHandles.empty());
    EXPECT_EQ(g_fontCache.iconWidths.size(), 10000u);

    dir.write("Data/BasicData/EncodedIconList.xxxxx", "iconbroken.png\n");
    loadTextIcons();
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(g_fontCache.iconHandles.empty());
}

// Without stand-ins the icon files are read through the file layer and decoded by the compositor.
TEST_F(TextIcons, RealImagesLoadWithTheirSizes) {
    g_iconImageLoaders = IconImageLoaders{};
    ASSERT_TRUE(platform::startGraphics(8, 8));
    int image = platform::makeImage(5, 3, true);
    std::filesystem::create_directories(dir / "Data/BasicData");
    ASSERT_TRUE(saveImagePngFile(image, dir / "Data/BasicData/icon0042.png"));
    dir.write("Data/BasicData/EncodedIconList.xxxxx", "icon0042.png\nicon0043.png\n");  // 43 is missing
    loadTextIcons();
    FontCache& c = g_fontCache;
    ASSERT_EQ(c.iconHandles.size(), 43u);
    EXPECT_GT(c.iconHandles[42], 0);
    EXPECT_EQ(c.iconWidths[42], 5);
    EXPECT_EQ(c.iconHeights[42], 3);
    int held = c.iconHandles[42];
    loadTextIcons();  // the images held before are deleted
    int w = 0, h = 0;
    EXPECT_FALSE(platform::imageSize(held, &w, &h));
    platform::stopGraphics();
}

}  // namespace
