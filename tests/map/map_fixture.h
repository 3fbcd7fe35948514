#pragma once
// A small map in the live map state for the map tests: W x H tiles of base tile 0 on layer 0 and the
// empty autotile above, a flag and tag table of 64 tile IDs, tile size 32 on a 640 x 480 screen, a
// fresh player; every global the tests touch is put back afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "base/main_globals.h"
#include "base/save_cursor.h"
#include "data/game_settings.h"
#include "map/game_character.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "state/game_system_state.h"
#include "state/variable_store.h"
#include "support/report_test_support.h"

// Tile IDs of the base tiles the tests paint with: base tile v has ID v + 32.
inline constexpr int32_t kFloorCell = 0;  // ID 32, no flags

// Writes a part in the two passes of the save writer and returns the bytes.
template <typename Write>
inline std::vector<uint8_t> saveBytes(Write write) {
    g_saveCursor.beginMeasure();
    g_saveCursor.version = kSaveFormatVersion;
    write();
    std::vector<uint8_t> bytes(static_cast<size_t>(g_saveCursor.position));
    g_saveCursor.measureOnly = false;
    g_saveCursor.beginWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
    g_saveCursor.version = kSaveFormatVersion;
    write();
    return bytes;
}

class MapFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        savedSettings_ = g_gameSettings;
        saved_ = {g_tileSize, g_screenWidth, g_screenHeight, g_screenScale, g_frameStep};
        g_tileSize = 32;
        g_screenWidth = 640;
        g_screenHeight = 480;
        g_screenScale = 1;
        g_frameStep = 1;
        // Four-direction chips unless a test asks for eight; eight movement directions.
        g_gameSettings.settingBytes[1] = 4;
        resetAnimationIntervals();
        makeMap(20, 15);
        g_player = Game_Player();
        g_gameSystemState = GameSystemState();
    }
    void TearDown() override {
        g_gameSettings = savedSettings_;
        g_tileSize = saved_[0];
        g_screenWidth = saved_[1];
        g_screenHeight = saved_[2];
        g_screenScale = saved_[3];
        g_frameStep = saved_[4];
        resetAnimationIntervals();
        g_mapState = Game_MapState();
        g_player = Game_Player();
        g_gameSystemState = GameSystemState();
    }

    // A fresh map of w x h tiles, map ID 1, no loops, no events.
    static void makeMap(int32_t w, int32_t h) {
        g_mapState = Game_MapState();
        g_mapState.mapId = 1;
        g_mapState.map.header.width = w;
        g_mapState.map.header.height = h;
        g_mapState.map.resetLayers();
        for (auto& column : g_mapState.map.layers[0]) std::fill(column.begin(), column.end(), kFloorCell);
        g_mapState.tileFlags.assign(64, 0);
        g_mapState.tilesetTileFlags = g_mapState.tileFlags;
        g_mapState.tileTags.assign(64, 0);
    }
    // Puts a cell value on tile (tx, ty) of a layer.
    static void paint(int32_t tx, int32_t ty, int32_t layer, int32_t value) {
        g_mapState.map.layers[static_cast<size_t>(layer)][static_cast<size_t>(tx)][static_cast<size_t>(ty)] =
            value;
    }
    // Sets the flags of base tile v (ID v + 32).
    static void flags(int32_t baseTile, int32_t f) {
        g_mapState.tileFlags[static_cast<size_t>(baseTile + 32)] = f;
    }
    static void setting(size_t byte, int8_t value) { g_gameSettings.settingBytes[byte] = value; }

    // A map event standing on cell (x, y), with or without a graphic, appended to the map.
    static Game_Event& addEvent(int32_t id, int32_t x, int32_t y, bool graphic, bool passThrough = false) {
        Game_Event e;
        e.id = id;
        e.cellX = x;
        e.cellY = y;
        e.drawX = e.restX();
        e.drawY = e.restY();
        e.passThrough = passThrough ? 1 : 0;
        if (graphic) e.setGraphic("chip.png");
        MapEvent definition;
        definition.id = id;
        g_mapState.map.events.push_back(definition);
        g_mapState.events.push_back(e);
        return g_mapState.events.back();
    }
    // A character of the map events' kind placed on cell (x, y).
    static Game_Character placed(int32_t x, int32_t y) {
        Game_Character c;
        c.id = 50;
        c.setGraphic("chip.png");
        c.moveTo(x, y, 1);
        return c;
    }

  private:
    GameSettings savedSettings_;
    std::vector<int> saved_;
    ReportCapture reports_;
};

// The map fixture with a hundred normal variables (IDs 2,000,000-2,000,099) in the live variable store,
// which is put back afterwards.
class MapVariablesFixture : public MapFixture {
  protected:
    void SetUp() override {
        MapFixture::SetUp();
        savedStore_ = g_variableStore;
        g_variableStore.variableSets[0].assign(100, 0);
    }
    void TearDown() override {
        g_variableStore = savedStore_;
        MapFixture::TearDown();
    }

  private:
    Game_VariableStore savedStore_;
};
