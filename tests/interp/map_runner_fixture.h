#pragma once
// Runner tests on a small live map: 20 x 15 tiles of base tile 0 (the empty autotile above), map ID 1,
// a fresh player, an empty picture list and default game settings; put back afterwards.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/main_globals.h"
#include "data/game_settings.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "picture/picture_list.h"
#include "runner_fixture.h"
#include "state/game_system_state.h"

class MapRunnerTest : public RunnerTest {
  protected:
    void SetUp() override {
        RunnerTest::SetUp();
        saved_ = {g_tileSize, g_screenWidth, g_screenHeight, g_screenScale};
        g_tileSize = 32;
        g_screenWidth = 640;
        g_screenHeight = 480;
        g_screenScale = 1;
        setDefaultGameSettings(g_gameSettings);
        g_gameSettings.textsAreUtf8 = 1;
        g_mapState = Game_MapState();
        g_mapState.mapId = 1;
        g_mapState.map.header.width = 20;
        g_mapState.map.header.height = 15;
        g_mapState.map.resetLayers();
        for (auto& column : g_mapState.map.layers[0]) std::fill(column.begin(), column.end(), 0);
        g_mapState.tileFlags.assign(64, 0);
        g_mapState.tilesetTileFlags = g_mapState.tileFlags;
        g_mapState.tileTags.assign(64, 0);
        testMapId() = 1;
        g_player = Game_Player();
        g_gameSystemState = GameSystemState();
        g_pictureList.clear(false);
    }
    void TearDown() override {
        g_pictureList.clear(false);
        g_mapState = Game_MapState();
        g_player = Game_Player();
        g_gameSystemState = GameSystemState();
        setDefaultGameSettings(g_gameSettings);
        g_tileSize = saved_[0];
        g_screenWidth = saved_[1];
        g_screenHeight = saved_[2];
        g_screenScale = saved_[3];
        RunnerTest::TearDown();
    }

    // A map event with that ID standing on cell (x, y), appended to the map.
    static Game_Event& addEvent(int32_t id, int32_t x, int32_t y) {
        Game_Event e;
        e.id = id;
        e.cellX = x;
        e.cellY = y;
        MapEvent definition;
        definition.id = id;
        definition.name = "event" + std::to_string(id);
        g_mapState.map.events.push_back(definition);
        g_mapState.events.push_back(e);
        return g_mapState.events.back();
    }
    // Puts a cell value on tile (tx, ty) of a layer (base tile v has tile ID v + 32).
    static void paint(int32_t tx, int32_t ty, int32_t layer, int32_t value) {
        g_mapState.map.layers[static_cast<size_t>(layer)][static_cast<size_t>(tx)][static_cast<size_t>(ty)] = value;
    }
    // A picture in the list, in number order.
    static Picture& addPicture(int32_t number) {
        Picture p;
        p.number = number;
        auto& pictures = g_pictureList.pictures;
        const auto at = pictures.begin() + g_pictureList.findIndex(number);
        Picture& placed = *pictures.insert(at, p);
        const int32_t index = static_cast<int32_t>(&placed - pictures.data());
        g_pictureList.rebuildIndex();
        return pictures[static_cast<size_t>(index)];
    }

  private:
    std::vector<int> saved_;
};
