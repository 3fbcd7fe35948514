/*
 * Brings up graphics, fonts and the program's global state for a window test and puts them back
 * afterwards. SetUp saves five screen globals, resets the rest and installs a small system
 * database. A test then supplies images and system values, draws, and reads the back screen as
 * 24-bit colours. Since the state lives in globals, two tests of this fixture cannot run side by
 * side in one process.
 */
#pragma once
// Shared by the message and choice window tests: the compositor and fonts started on a small screen,
// a System DB whose type 10 names the window images and whose type 12 holds white text, a game folder
// for image files, error reports confirmed at once, and fresh scene control, state and input.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "base/main_globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "state/system_values.h"
#include "support/database_writer.h"
#include "support/report_test_support.h"
#include "support/sample_payloads.h"
#include "text/font_cache.h"
#include "text/text_icons.h"

class WindowTest : public ::testing::Test {
  protected:
    static constexpr int ScreenW = 640, ScreenH = 480;

    void SetUp() override {
        ASSERT_TRUE(platform::startGraphics(ScreenW, ScreenH));
        ASSERT_TRUE(platform::startFonts());
        // The order must match the indices TearDown reads: 0 scale, 1 width, 2 height, 3 tile
        // size, 4 frame step. It has to stand before the assignments below, which overwrite these
        // values.
        saved_ = {g_screenScale, g_screenWidth, g_screenHeight, g_tileSize, g_frameStep};
        g_screenScale = 1;
        g_screenWidth = ScreenW;
        g_screenHeight = ScreenH;
        g_tileSize = 32;
        g_frameStep = 1;
        setDefaultGameSettings(g_gameSettings);
        g_gameSystemState = GameSystemState();
        g_gameSystemState.defaultFontSize = 16;
        g_sceneControl = SceneControl();
        g_sceneControl.g_sceneState = 1;
        g_inputState = InputState{};
        g_fontCache = FontCache();
        selectDefaultFonts();
        Database db;
        // The loop index becomes the type number, so the filler types 0 to 9 and 11 are needed to
        // bring the windows to 10 and the colours to 12.
        for (int t = 0; t < 13; ++t) {
            if (t == 10)
                addDbType(db, "windows", {2000, 1000}, {"file", "cells"}, 3, {0, 1});
            else if (t == 12)
                addDbType(db, "colours", {1000, 1001, 1002}, {"r", "g", "b"}, 1, {255, 255, 255});
            else
                addDbType(db, "type", {1000}, {"a"}, 1);
        }
        g_systemDatabase = db;
    }
    void TearDown() override {
        g_systemDatabase = Database();
        g_sceneControl = SceneControl();
        g_gameSystemState = GameSystemState();
        g_inputState = InputState{};
        g_fontCache = FontCache();
        setDefaultGameSettings(g_gameSettings);
        g_screenScale = saved_[0];
        g_screenWidth = saved_[1];
        g_screenHeight = saved_[2];
        g_tileSize = saved_[3];
        g_frameStep = saved_[4];
        platform::stopFonts();
        platform::stopGraphics();
    }

    // Names an image of System DB type 10 (row 0 message cursor, 1 choice frame, 2 choice cursor) and
    // writes its file.
    void setWindowImage(int row, int cells, int width, int height, uint32_t (*pixel)(int x, int y)) {
        // Row 1 gives "window1.png". The row must be 0 to 2, the rows SetUp gives type 10.
        const std::string name = "window" + std::to_string(row) + ".png";
        const std::vector<uint8_t> png = pngFileOf(width, height, pixel);
        folder.writeFile(name, std::string(png.begin(), png.end()));
        g_systemDatabase.typeData[10].rows[static_cast<size_t>(row)].texts[0] = name;
        g_systemDatabase.typeData[10].rows[static_cast<size_t>(row)].numbers[0] = cells;
    }
    // The leading :: in the body reaches the global function; without it this member would hide
    // that one and the three arguments would not fit.
    static void setSystemValue(int n, int value) {
        ::setSystemValue(SystemValueStore{&g_gameSystemState, true}, n, value);
    }
    static int systemValue(int n) { return getSystemValue(SystemValueStore{&g_gameSystemState, true}, n); }
    // Blending is switched off first so that the black box replaces the old picture instead of
    // mixing with it. The blend mode stays that way afterwards.
    static void clearScreen() {
        platform::setBlendMode(platform::BlendNone, 255);
        platform::drawBox(0, 0, ScreenW, ScreenH, 0, true);
    }
    // The pitch is counted in elements, not bytes, as it scales y directly. The mask drops the top
    // byte: 0xFF102030 reads as 0x102030.
    static uint32_t pixel(int x, int y) {
        int pitch = 0;
        return platform::imagePixels(platform::backScreen(), &pitch)[y * pitch + x] & 0xFFFFFF;
    }
    // Useful after clearScreen, which leaves 0 everywhere. Something drawn in pure black does not
    // count as ink.
    static bool anyInk() {
        for (int y = 0; y < ScreenH; ++y)
            for (int x = 0; x < ScreenW; ++x)
                if (pixel(x, y) != 0) return true;
        return false;
    }

    // As members, these two exist before SetUp runs and are destroyed after TearDown.
    TempGameFolder folder;
    ReportCapture reports;

  private:
    std::array<int, 5> saved_{};
};
