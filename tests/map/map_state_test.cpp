// The map state: loading a map written by the fixture writers, scroll, shake and zoom frame by frame,
// the save form, damaged files and saves, and the tile commands of the event runner.
#include <climits>
#include <cstring>
#include <filesystem>

#include "base/save_cursor.h"
#include "data/database.h"
#include "data/message_capture.h"
#include "map_fixture.h"
#include "runner/event_runner.h"
#include "runner/runner_map_seam.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "support/data_writers/map_writer.h"
#include "support/database_writer.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

class MapState : public MapFixture {
  protected:
    void SetUp() override {
        MapFixture::SetUp();
        savedTilesets_ = g_tilesets;
        std::filesystem::create_directories(folder_.path() + "Data/MapData");
        g_systemDatabase = Database();
        addMapSettingsType(g_systemDatabase, {mapFileNameFor(0), mapFileNameFor(1)});
        // Tileset 0 with a wall at base tile 1 and a tag on base tile 2.
        Tileset tiles;
        tiles.imageFiles[0] = "base.png";
        tiles.imageFiles[5] = "water.png";
        tiles.tileFlags.assign(64, 0);
        tiles.tileFlags[33] = 0xF;
        tiles.tileTags.assign(64, 0);
        tiles.tileTags[34] = 6;
        g_tilesets = {tiles};
    }
    void TearDown() override {
        g_tilesets = savedTilesets_;
        g_systemDatabase = Database();
        g_sceneControl = SceneControl();
        MapFixture::TearDown();
    }
    // A map of w x h tiles with a wall on tile (1, 1) and the given events, written as map n.
    void writeMap(int n, int32_t w, int32_t h, std::vector<MapEvent> events = {}) {
        MapData m;
        m.header.width = w;
        m.header.height = h;
        m.resetLayers();
        for (auto& column : m.layers[0]) std::fill(column.begin(), column.end(), 0);
        m.layers[0][1][1] = 1;
        m.events = std::move(events);
        m.header.eventCount = static_cast<int32_t>(m.events.size());
        ASSERT_TRUE(writeMapFile(folder_.path() + "Data/" + mapFileNameFor(n), m));
    }
    static MapEvent event(int32_t id, const std::string& name, int32_t x, int32_t y) {
        MapEvent e;
        e.id = id;
        e.name = name;
        e.x = x;
        e.y = y;
        return e;
    }
    void setLoop(int32_t kind) {
        g_systemDatabase.typeData[0].rows[0].numbers[2] = kind;
    }

    TempGameFolder folder_;
    MessageCapture messages_;
    std::vector<Tileset> savedTilesets_;
};

TEST_F(MapState, SetupLoadsTheMapItsTilesetAndItsEvents) {
    writeMap(0, 25, 18, {event(4, "door", 3, 2), event(9, "chest", 24, 17), event(12, "door", 0, 6)});
    g_mapState.scrollX = 77;
    g_player.moveTo(10, 10, 0);
    g_mapState.setup(0);
    ASSERT_EQ(g_sceneControl.g_sceneState, 1);
    EXPECT_EQ(g_mapState.mapId, 0);
    EXPECT_EQ(g_mapState.width(), 25);
    EXPECT_EQ(g_mapState.height(), 18);
    EXPECT_EQ(g_mapState.scrollX, 0);
    EXPECT_EQ(g_mapState.baseImageName, "base.png");
    EXPECT_EQ(g_mapState.autotileImageNames[4], "water.png");
    ASSERT_EQ(g_mapState.events.size(), 3u);
    EXPECT_EQ(g_mapState.events[1].id, 9);
    EXPECT_EQ(g_mapState.events[1].cellX, 48);
    EXPECT_EQ(g_mapState.events[1].cellY, 34);
    EXPECT_EQ(g_mapState.eventIdByName.at("door"), 12);  // the later of two names wins
    EXPECT_FALSE(g_mapState.isCellPassable(2, 2));       // the wall of the tileset
    EXPECT_EQ(g_mapState.tileTagAt(0, 0), 0);
    EXPECT_EQ(g_mapState.scrollStepX, 4);
    EXPECT_FALSE(g_mapState.loopX);

    // Moving characters on it: the wall and the map edge stop them.
    Game_Character walker = placed(0, 0);
    walker.stepRight(true);
    EXPECT_EQ(walker.cellX, 1);
    walker.stepDown(true);
    EXPECT_EQ(walker.cellY, 0);  // its feet would reach cell 2 of row 2: the wall on tile (1, 1)
}

TEST_F(MapState, LoopSettingsComeFromTheMapSettings) {
    writeMap(0, 20, 15);
    const struct {
        int32_t kind;
        bool x, y;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}};
    for (const auto& c : cases) {
        setLoop(c.kind);
        g_mapState.setup(0);
        EXPECT_EQ(g_mapState.loopX != 0, c.x) << c.kind;
        EXPECT_EQ(g_mapState.loopY != 0, c.y) << c.kind;
    }
}

TEST_F(MapState, PanoramaTextsGiveTheFileAndThreeNumbers) {
    writeMap(0, 20, 15);
    const int32_t type = 0;
    g_systemDatabase.typeData[type].rows[0].numbers[3] = -3;
    // Widen the map settings to 8 items: items 5, 6, 7 are texts.
    Database fresh;
    addDbType(fresh, "map settings", {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003},
              {"file", "bgm", "bgs", "loop", "panorama", "bgm file", "bgs file", "panorama text"}, 1,
              {0, -2, -2, 0, -3});
    fresh.typeData[0].rows[0].texts[0] = mapFileNameFor(0);
    g_systemDatabase = fresh;
    struct Case {
        const char* text;
        const char* file;
        int32_t x, y, divisor;
    };
    const Case cases[] = {
        {"sky.png\n4", "sky.png", 4, 0, 4},
        {"sky.png\r\n4\r\n-2", "sky.png", 4, -2, 0},
        {"sky.png\n1\n2\n3", "sky.png", 1, 2, 3},
        {"sky.png", "sky.png", 0, 0, 0},
        {"7sky.png\n3", "7sky.png", 3, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_systemDatabase.typeData[0].rows[0].texts[3] = c.text;
        g_sceneControl.panoramaReload = 0;
        g_mapState.setup(0);
        EXPECT_EQ(g_gameSystemState.panoramaFile, c.file);
        EXPECT_EQ(g_gameSystemState.panoramaSettings[1], c.x);
        EXPECT_EQ(g_gameSystemState.panoramaSettings[2], c.y);
        EXPECT_EQ(g_gameSystemState.panoramaParallax, c.divisor);
        EXPECT_EQ(g_sceneControl.panoramaReload, 1);
    }
    g_systemDatabase.typeData[0].rows[0].texts[3] = "";
    g_mapState.setup(0);
    EXPECT_EQ(g_sceneControl.panoramaReload, 0);
    EXPECT_EQ(g_gameSystemState.panoramaSettings[0], -1);
}

TEST_F(MapState, AMissingOrDamagedMapEndsTheGameWithoutACrash) {
    g_mapState.setup(1);  // no file written
    EXPECT_EQ(g_sceneControl.g_sceneState, -1);
    g_sceneControl.g_sceneState = 1;
    folder_.writeFile("Data/" + mapFileNameFor(1), std::string("\x00\x57\x00\x00garbage", 11));
    g_mapState.setup(1);
    EXPECT_EQ(g_sceneControl.g_sceneState, -1);
    EXPECT_TRUE(messages_.any());
    // A tileset number outside the list reads nothing outside it.
    g_sceneControl.g_sceneState = 1;
    writeMap(0, 20, 15);
    g_tilesets.clear();
    g_mapState.setup(0);
    EXPECT_EQ(g_sceneControl.g_sceneState, 1);
    EXPECT_FALSE(g_mapState.isCellPassable(0, 0));
    EXPECT_FALSE(g_mapState.canPassTile(0, 0, 2, 1));
}

TEST_F(MapState, ReloadingTheMapFileTakesItsTilesOrTheDamagedPath) {
    writeMap(0, 20, 15, {event(1, "a", 2, 2)});
    g_mapState.setup(0);
    g_mapState.events[0].cellX = 30;
    g_mapState.map.layers[0][1][1] = 0;
    g_mapState.reloadMapFile(0);
    EXPECT_EQ(g_mapState.map.layers[0][1][1], 1);
    EXPECT_EQ(g_mapState.events[0].cellX, 30);  // events stay
    EXPECT_EQ(g_sceneControl.g_sceneState, 1);
    writeMap(0, 30, 15);  // edited to another size since
    g_mapState.reloadMapFile(0);
    EXPECT_EQ(g_sceneControl.g_sceneState, -1);
    EXPECT_EQ(g_mapState.map.layers[0].size(), 20u);
}

TEST_F(MapState, ScrollsRunAlongAStraightLineAndStopAtTheEdges) {
    EXPECT_EQ(g_mapState.scrollX, 0);
    g_mapState.startScroll(0, 0, 4);
    EXPECT_EQ(g_mapState.scrollRemainX, 0);
    EXPECT_EQ(g_mapState.scrollRemainY, 0);
    // Speed 8: at once; a bounded map stops at 0.
    g_mapState.scrollX = 200;
    g_mapState.startScroll(-400, 0, 8);
    g_mapState.update();
    EXPECT_EQ(g_mapState.scrollX, 0);
    EXPECT_EQ(g_mapState.scrollRemainX, 0);
    // Speed 3 (16 a frame) along (300, 400): 9.6 and 12.8 a frame, both axes end together.
    makeMap(100, 100);
    g_mapState.startScroll(300, 400, 3);
    EXPECT_EQ(g_mapState.scrollStepX, 9);
    EXPECT_EQ(g_mapState.scrollStepY, 12);
    int frames = 0;
    while ((g_mapState.scrollRemainX > 0 || g_mapState.scrollRemainY > 0) && frames < 100) {
        g_mapState.update();
        ++frames;
    }
    EXPECT_EQ(frames, 34);
    EXPECT_EQ(g_mapState.scrollX, 300);
    EXPECT_EQ(g_mapState.scrollY, 400);
    // Right and down stop at the last screen of a bounded map: 100 tiles = 12800 quarter px, screen 2560.
    g_mapState.startScroll(20000, 20000, 8);
    g_mapState.update();
    EXPECT_EQ(g_mapState.scrollX, 4 * (3200 - 640));
    EXPECT_EQ(g_mapState.scrollY, 4 * (3200 - 480));
    // A looping map: leftward wraps into the strip, rightward may leave it.
    g_mapState.loopX = 1;
    g_mapState.scrollX = 100;
    g_mapState.startScroll(-400, 0, 8);
    g_mapState.update();
    EXPECT_EQ(g_mapState.scrollX, 12800 - 300);
    g_mapState.startScroll(800, 0, 8);
    g_mapState.update();
    EXPECT_EQ(g_mapState.scrollX, 12800 + 500);
}

TEST_F(MapState, ShakesSwingUntilTheirTimeRunsOutAndEndAtZero) {
    setting(0, 32);
    g_mapState.shakePowerX = 2;
    g_mapState.shakeSpeedX = 4;
    g_mapState.shakeDirX = 1;
    g_mapState.shakeTimeX = 10;
    std::vector<int32_t> values;
    for (int f = 0; f < 30; ++f) {
        g_mapState.update();
        values.push_back(g_mapState.shakeValueX);
    }
    // delta = 4 * 2 * 64 / 10 = 51 a frame; the swing turns past 256.
    EXPECT_EQ(values[0], 51);
    EXPECT_EQ(values[5], 306);
    EXPECT_EQ(values[6], 255);
    EXPECT_EQ(g_mapState.shakeTimeX, 0);
    EXPECT_EQ(values.back(), 0);  // stopped exactly at 0 once the excursion reached it
    EXPECT_EQ(g_mapState.shakeOffsetX, 0);
    g_mapState.shakeTimeX = 100000;
    int nonZero = 0;
    for (int f = 0; f < 500; ++f) {
        g_mapState.update();
        if (f >= 480 && g_mapState.shakeValueX != 0) ++nonZero;
    }
    EXPECT_EQ(g_mapState.shakeTimeX, 100000);
    EXPECT_GT(nonZero, 10);
    EXPECT_EQ(g_mapState.shakeOffsetX, 32 * g_mapState.shakeValueX / 2048);
}

TEST_F(MapState, ZoomsTweenOnePerFrameAndAZeroDurationAppliesAtOnce) {
    g_mapState.zoomTarget = 200;
    g_mapState.zoomStart = 100;
    g_mapState.zoomTargetX = 320;
    g_mapState.zoomDuration = 4;
    g_mapState.zoomRemaining = 4;
    std::vector<int32_t> zooms;
    for (int f = 0; f < 5; ++f) {
        g_mapState.update();
        zooms.push_back(g_mapState.zoom);
    }
    EXPECT_EQ(zooms, (std::vector<int32_t>{125, 150, 175, 200, 200}));
    EXPECT_EQ(g_mapState.zoomX, 320);
    g_mapState.zoomTarget = 50;
    g_mapState.zoomDuration = 0;
    g_mapState.zoomRemaining = 3;
    g_mapState.update();
    EXPECT_EQ(g_mapState.zoom, 50);
}

TEST_F(MapState, TheFrameCounterWraps) {
    g_mapState.frameCounter = 2399999;
    g_mapState.update();
    EXPECT_EQ(g_mapState.frameCounter, 0);
}

std::vector<uint8_t> savedMapState(bool storeTiles = true) {
    SaveBufferCursor& c = g_saveCursor;
    c.beginMeasure();
    c.version = kSaveFormatVersion;
    g_mapState.save(storeTiles);
    std::vector<uint8_t> bytes(static_cast<size_t>(c.position));
    c.measureOnly = false;
    c.beginWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
    c.version = kSaveFormatVersion;
    g_mapState.save(storeTiles);
    return bytes;
}

void readMapState(const std::vector<uint8_t>& bytes, int16_t version) {
    g_saveCursor.beginRead(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    g_saveCursor.version = version;
}

TEST_F(MapState, TheSaveFormRoundTrips) {
    writeMap(0, 20, 15, {event(1, "a", 2, 2), event(2, "b", 5, 5)});
    g_mapState.setup(0);
    g_mapState.scrollX = 123;
    g_mapState.map.layers[2][3][4] = 555;
    g_mapState.tileFlags[40] = 0x1234;
    g_mapState.events[1].cellX = 17;
    g_mapState.zoom = 150;
    g_mapState.reservedInts = {1, 2, 3};
    g_mapState.autotileImageNames[30] = "last.png";
    const std::vector<uint8_t> bytes = savedMapState();

    g_mapState = Game_MapState();
    readMapState(bytes, kSaveFormatVersion);
    ASSERT_TRUE(g_mapState.load(true));
    EXPECT_EQ(g_saveCursor.position, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(g_mapState.mapId, 0);
    EXPECT_EQ(g_mapState.scrollX, 123);
    EXPECT_EQ(g_mapState.map.layers[2][3][4], 555);
    EXPECT_EQ(g_mapState.tileFlags[40], 0x1234);
    EXPECT_EQ(g_mapState.events[1].cellX, 17);
    EXPECT_EQ(g_mapState.zoom, 150);
    EXPECT_EQ(g_mapState.reservedInts, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(g_mapState.autotileImageNames[30], "last.png");
    EXPECT_EQ(savedMapState(), bytes);

    // Without the tiles: the marker, and the map load byte asks for the file's tiles.
    const std::vector<uint8_t> bare = savedMapState(false);
    EXPECT_LT(bare.size(), bytes.size());
    g_mapState.map.layers[2][3][4] = 0;
    readMapState(bare, kSaveFormatVersion);
    ASSERT_TRUE(g_mapState.load(false));
    EXPECT_EQ(g_sceneControl.mapLoadByte, 1);
    EXPECT_EQ(g_mapState.map.layers[0][1][1], 0);
    g_mapState.reloadMapFile(0);
    EXPECT_EQ(g_mapState.map.layers[0][1][1], 1);
}

// A save body of an older version written field by field: no tiles stored, the given names and
// flags (int32 each, or one byte each below version 100), no events.
std::vector<uint8_t> olderSave(int16_t version, int names, const std::vector<int32_t>& flags) {
    SaveBufferCursor& c = g_saveCursor;
    std::vector<uint8_t> bytes(4096);
    c.beginWrite(bytes.data(), 4096);
    c.writeI32(0);
    c.writeI32(0);
    c.writeI32(0);
    if (version >= 105) {
        c.writeI32(0);
        c.writeI32(0);
        c.writeI32(-1);
    }
    c.writeText32("b.png");
    for (int i = 0; i < names; ++i) c.writeText32(std::string("n").append(std::to_string(i)));
    c.writeI32(static_cast<int32_t>(flags.size()));
    for (int32_t f : flags) {
        if (version >= 100)
            c.writeI32(f);
        else
            c.writeU8(static_cast<uint8_t>(f));
    }
    c.writeI32(0);  // events
    if (version >= 114)
        for (int i = 0; i < 11; ++i) c.writeI32(100);
    c.writeI32(0);  // reserved
    bytes.resize(static_cast<size_t>(c.position));
    return bytes;
}

TEST_F(MapState, OlderSavesKeepTheirFlagNumberingAndNames) {
    writeMap(0, 20, 15);
    g_mapState.setup(0);
    g_mapState.autotileImageNames[20] = "kept.png";
    const std::vector<uint8_t> v137 = olderSave(137, 15, std::vector<int32_t>(40, 0x5));
    readMapState(v137, 137);
    ASSERT_TRUE(g_mapState.load(false));
    ASSERT_EQ(g_mapState.tileFlags.size(), 56u);
    EXPECT_EQ(g_mapState.tileFlags[15], 0x5);
    EXPECT_EQ(g_mapState.tileFlags[16], 0);
    EXPECT_EQ(g_mapState.tileFlags[31], 0);
    EXPECT_EQ(g_mapState.tileFlags[32], 0x5);
    EXPECT_EQ(g_mapState.autotileImageNames[14], "n14");
    EXPECT_EQ(g_mapState.autotileImageNames[20], "kept.png");

    // Version 99: one byte per flag replaces only the low byte; below 115 the tileset's flags win.
    g_mapState.tileFlags = {0x300, 0x1FF};
    const std::vector<uint8_t> v99 = olderSave(99, 7, {0x0F, 0x01});
    readMapState(v99, 99);
    ASSERT_TRUE(g_mapState.load(false));
    EXPECT_EQ(g_mapState.tileFlags, std::vector<int32_t>(g_tilesets[0].tileFlags.begin(), g_tilesets[0].tileFlags.end()));
    g_mapState.tileFlags = {0x300, 0x1FF};
    const std::vector<uint8_t> cut = olderSave(99, 7, {0x0F, 0x01});
    g_saveCursor.beginRead(cut.data(), static_cast<int32_t>(cut.size()) - 8, true);
    g_saveCursor.version = 99;
    EXPECT_FALSE(g_mapState.load(false));  // ends before the events
    EXPECT_EQ(g_mapState.tileFlags, (std::vector<int32_t>{0x30F, 0x101}));
}

TEST_F(MapState, CountsThatCannotFitFailWithoutAllocating) {
    SaveBufferCursor& c = g_saveCursor;
    const struct {
        int32_t w, h;
    } sizes[] = {{-1, 5}, {100000, 100000}, {1000, 1000}};
    for (const auto& s : sizes) {
        std::vector<uint8_t> bytes(64);
        c.beginWrite(bytes.data(), 64);
        c.writeI32(0);
        c.writeI32(0);
        c.writeI32(0);
        c.writeI32(s.w);
        c.writeI32(s.h);
        c.writeI32(7);  // a first cell, not the marker
        bytes.resize(static_cast<size_t>(c.position));
        g_mapState = Game_MapState();
        readMapState(bytes, kSaveFormatVersion);
        EXPECT_FALSE(g_mapState.load(false)) << s.w;
        EXPECT_NE(c.overrun, 0);
        EXPECT_EQ(g_mapState.width(), 20) << "the header keeps its size";
    }
    // An event count past the bytes.
    std::vector<uint8_t> forged = olderSave(kSaveFormatVersion, 31, {});
    const size_t eventCount = forged.size() - 4 - 11 * 4 - 4;
    forged[eventCount + 3] = 0x7F;
    g_mapState = Game_MapState();
    readMapState(forged, kSaveFormatVersion);
    EXPECT_FALSE(g_mapState.load(false));
    EXPECT_TRUE(g_mapState.events.empty());
}

// The map sizes a save may hold follow the map-file rule. With the marker -1 in place of the tiles no
// bytes bound the size, so a refused size must fail before any column is made.
TEST_F(MapState, SavedMapSizesFollowTheMapFileRule) {
    constexpr int32_t kHuge = INT32_MAX;
    const int32_t side = static_cast<int32_t>(kMaxMapSide);
    const struct {
        const char* name;
        int32_t w, h;
        bool accepted;
    } sizes[] = {
        {"negative width", -1, 5, false},
        {"negative height", 5, -1, false},
        {"0 x huge", 0, kHuge, false},
        {"huge x 0", kHuge, 0, false},
        {"width over the side cap", side + 1, 1, false},
        {"height over the side cap", 1, side + 1, false},
        {"over the cell cap", 4097, 4097, false},
        {"longest width", side, 0, true},
        {"longest height", 0, side, true},
        {"largest square of tiles", 4096, 4096, true},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.name);
        std::vector<uint8_t> bytes = olderSave(kSaveFormatVersion, 31, {});
        std::memcpy(bytes.data() + 12, &s.w, 4);
        std::memcpy(bytes.data() + 16, &s.h, 4);
        g_mapState = Game_MapState();
        g_mapState.map.layers.clear();
        readMapState(bytes, kSaveFormatVersion);
        EXPECT_EQ(g_mapState.load(false), s.accepted);
        if (s.accepted) {
            ASSERT_EQ(g_mapState.map.layers.size(), 3u);
            EXPECT_EQ(g_mapState.map.layers[2].size(), static_cast<size_t>(s.w));
            if (s.w > 0) {
                EXPECT_EQ(g_mapState.map.layers[2][0].size(), static_cast<size_t>(s.h));
            }
            EXPECT_EQ(g_saveCursor.position, static_cast<int32_t>(bytes.size()));
        } else {
            EXPECT_NE(g_saveCursor.overrun, 0);
            EXPECT_TRUE(g_mapState.map.layers.empty()) << "nothing was made for the refused size";
            EXPECT_EQ(g_mapState.width(), 20) << "the header keeps its size";
        }
    }
    g_mapState = Game_MapState();
}

TEST_F(MapState, ASaveWithMoreEventsThanTheMapPadsTheList) {
    writeMap(0, 20, 15, {event(1, "a", 2, 2), event(2, "b", 3, 3), event(3, "c", 4, 4)});
    g_mapState.setup(0);
    const std::vector<uint8_t> bytes = savedMapState();
    writeMap(0, 20, 15, {event(1, "a", 2, 2)});
    g_mapState = Game_MapState();
    ReportCapture::reports().clear();
    readMapState(bytes, kSaveFormatVersion);
    ASSERT_TRUE(g_mapState.load(true));
    EXPECT_EQ(g_mapState.events.size(), 3u);
    EXPECT_EQ(g_mapState.events[2].id, 3);  // the stored record
    EXPECT_EQ(ReportCapture::reports().size(), 1u);
}

TEST_F(MapState, TheTileCommandsChangeFlagsAndTheTileset) {
    writeMap(0, 20, 15);
    g_mapState.setup(0);
    Tileset second = g_tilesets[0];
    second.tileFlags.assign(64, 0x80);
    second.imageFiles[0] = "other.png";
    g_tilesets.push_back(second);
    g_gameSettings.settingWords[15] = 300;
    g_gameSettings.textsAreUtf8 = 1;
    g_sceneControl.g_sceneState = 1;
    g_stopRunners = false;
    g_resetRequested = false;
    auto run = [](std::vector<EventCommand> commands) {
        commands.back().args = {-1};
        EventRunner runner;
        runner.beginOwnRun(std::move(commands), -1, -1);
        for (int frame = 0; frame < 3 && !runner.isIdle(); ++frame) {
            g_commandsThisFrame = 0;
            runner.update();
        }
    };
    // Chip number 9 is tile ID 9 + 24 = 33 once converted.
    run(EventListBuilder().add(240, {9, 0x3}).build());
    EXPECT_EQ(g_mapState.tileFlags[33], 0x3);
    EXPECT_EQ(g_sceneControl.reloadRequest, 1);
    run(EventListBuilder().add(240, {500, 1}).build());  // outside the table: nothing
    EXPECT_EQ(g_mapState.tileFlags.size(), 64u);
    run(EventListBuilder().add(240, {-1000000, 0}).build());
    EXPECT_EQ(g_mapState.tileFlags[33], 0xF);
    run(EventListBuilder().add(241, {1}).build());
    EXPECT_EQ(g_mapState.baseImageName, "other.png");
    EXPECT_EQ(g_mapState.tilesetTileFlags[0], 0x80);
    EXPECT_EQ(g_sceneControl.charReloadRequest, 1);
    run(EventListBuilder().add(241, {7}).build());  // no tileset 7
    EXPECT_EQ(g_mapState.baseImageName, "other.png");
}

// With the extended map drawing (system value 121 at 1) the tile passability command counts tile
// numbers one on: it writes the flags of the next tile ID, for chip numbers and for IDs from variables.
TEST_F(MapState, TheExtendedMapDrawingMovesTilePassabilityOneTileOn) {
    g_gameSettings.textsAreUtf8 = 1;
    g_sceneControl.g_sceneState = 1;
    g_stopRunners = false;
    g_resetRequested = false;
    const Game_VariableStore savedStore = g_variableStore;
    g_variableStore.variableSets[0].assign(10, 0);
    const struct {
        int32_t operand, variable, version, extended, written;
    } cases[] = {
        {9, 0, 300, 0, 33},  // chip number 9 is tile ID 33
        {9, 0, 300, 1, 34},
        {2000000, 40, 300, 0, 40},  // a tile ID from a variable
        {2000000, 40, 300, 1, 41},
        {2000000, 40, 229, 1, 57},         // older data count the base tiles from 16: 40 is ID 56
        {2000000, 15, 229, 1, 16},         // an autotile ID gets only the one
        {2000000, INT32_MAX, 300, 1, -1},  // one past the int range names no entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.operand) + " " + std::to_string(c.variable) + " version " +
                     std::to_string(c.version) + " extended " + std::to_string(c.extended));
        g_mapState.tileFlags.assign(64, 0);
        g_variableStore.setNumber(2000000, c.variable);
        g_gameSettings.settingWords[15] = c.version;
        g_gameSystemState.sysValue121 = c.extended;
        std::vector<EventCommand> commands = EventListBuilder().add(240, {c.operand, 0x7}).build();
        commands.back().args = {-1};
        EventRunner runner;
        runner.beginOwnRun(std::move(commands), -1, -1);
        g_commandsThisFrame = 0;
        runner.update();
        for (int32_t id = 0; id < 64; ++id)
            EXPECT_EQ(g_mapState.tileFlags[static_cast<size_t>(id)], id == c.written ? 7 : 0) << id;
    }
    g_gameSystemState.sysValue121 = 0;
    g_variableStore = savedStore;
}

}  // namespace

namespace {

// A parallel common event whose run resets the map state (as loading a save does) while the slots
// are being walked: the slots and the running runner survive the walk, and the reset is applied
// after it.
TEST_F(MapState, AResetFromAParallelRunnerWaitsUntilTheWalkEnds) {
    const std::vector<CommonEvent> savedCommons = g_commonEvents;
    g_commonEvents.assign(2, CommonEvent{});
    g_commonEvents[1].trigger = 0x03;  // parallel, always
    g_commonEvents[1].commands = {EventCommand{}};
    g_commonEvents[1].commands.back().args = {-1};
    writeMap(0, 20, 15);
    g_mapState.setup(0);
    ASSERT_EQ(g_mapState.parallelCommons.size(), 1u);
    ASSERT_EQ(g_mapState.parallelCommons[0].runners.size(), 1u);
    g_sceneControl.g_sceneState = 1;
    g_stopRunners = false;
    g_resetRequested = false;

    RunnerMapSeam seam = runnerMapSeam();
    const RunnerMapSeam previous = seam;
    static int resets = 0;
    resets = 0;
    seam.requestMapRefresh = [] {
        ++resets;
        g_mapState.reset();
    };
    setRunnerMapSeam(seam);
    g_mapState.runParallelCommonEvents();
    setRunnerMapSeam(previous);

    EXPECT_GE(resets, 1);
    EXPECT_TRUE(g_mapState.parallelCommons.empty());  // reset after the walk; no map set up since
    g_mapState.setup(0);
    EXPECT_EQ(g_mapState.parallelCommons.size(), 1u);
    g_commonEvents = savedCommons;
}

}  // namespace
