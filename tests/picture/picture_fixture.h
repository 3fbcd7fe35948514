/*
 * Gives picture tests a black-box way to check drawing: image files go to disk, a picture shows
 * them by name, and the result is read back from the back screen as pixels. Setup runs first and
 * fills the folder, so a derived fixture that overrides setup or teardown has to call the ones
 * here as well. Drawing helpers rely on the back screen being the current draw target.
 */
#pragma once
// A picture test fixture: a small kit screen, a game folder with plain-coloured images, default game
// settings and an empty picture list; the globals it changes are put back afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "data/game_settings.h"
#include "map/map_state.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_system_state.h"
#include "support/image_files.h"
#include "support/report_test_support.h"

inline constexpr int ScreenW = 160, ScreenH = 120;
inline constexpr int32_t Keep = KeepPictureValue;
// The value 100 in each of three bytes, 0x646464; a red image shown with it still reads 0xFF0000.
inline constexpr int32_t NeutralTone = 100 * 65536 + 100 * 256 + 100;

class PictureFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::startGraphics(ScreenW, ScreenH));
        setDefaultGameSettings(g_gameSettings);
        saved_ = {g_screenScale, g_screenWidth, g_screenHeight, g_frameStep, g_isTestPlay};
        g_screenScale = 1;
        g_screenWidth = ScreenW;
        g_screenHeight = ScreenH;
        g_frameStep = 1;
        g_gameSystemState = GameSystemState();
        g_mapState = Game_MapState();
        g_pictureList.clear(true);
        writeImage("a.png", 64, 32, 0xFF0000);
        writeImage("grid.png", 100, 50, 0x00FF00);
        writeImage("small.png", 30, 30, 0x0000FF);
        writeImage("grey.png", 8, 8, 0x808080);
    }
    // The list is emptied while graphics still run, since its pictures hold image handles. The
    // indices follow the order in which setup filled the saved values.
    void TearDown() override {
        g_pictureList.clear(true);
        g_screenScale = saved_[0];
        g_screenWidth = saved_[1];
        g_screenHeight = saved_[2];
        g_frameStep = saved_[3];
        g_isTestPlay = saved_[4];
        platform::stopGraphics();
    }

    // Paints off screen, then makes the back screen the target again, or later drawing would land
    // in the deleted image.
    void writeImage(const std::string& name, int width, int height, uint32_t rgb) {
        const int image = platform::makeScreen(width, height, false);
        platform::setDrawTarget(image);
        platform::drawBox(0, 0, width, height, rgb, true);
        platform::setDrawTarget(platform::backScreen());
        ASSERT_TRUE(saveImagePngFile(image, folder_.path() + "Data/" + name));
        platform::deleteImage(image);
    }
    // A plain show now: no delay, not relative.
    static void show(Picture& p, const std::string& name, int x, int y, int frames, int opacity = 255, int anchor = 0,
                     int divX = 1, int divY = 1, int kind = 0) {
        // The pattern is fixed at 1, so a test of another pattern calls the picture's own show.
        p.show(divX, divY, x, y, 1, opacity, 0, frames, 100, 100, 0, anchor, NeutralTone, 0, false, kind, name);
    }
    // Pitch counts pixels, not bytes: with a pitch of 160, (5, 5) is element 805. The mask drops
    // the top byte, and coordinates are not range-checked.
    static uint32_t pixel(int x, int y) {
        int pitch = 0;
        return platform::imagePixels(platform::backScreen(), &pitch)[y * pitch + x] & 0xFFFFFF;
    }
    static void clear() { platform::drawBox(0, 0, ScreenW, ScreenH, 0, true); }

    TempGameFolder folder_;
    ReportCapture reports_;

  private:
    std::vector<int> saved_;
};

