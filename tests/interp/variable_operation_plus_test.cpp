// The variable operation plus command: characters' positions and states, facts of map cells, picture
// properties and other engine values read into variables with the assignment operators.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/input_state.h"
#include "base/shared_globals.h"
#include "interp/variable_operation_plus.h"
#include "map/char_sprite.h"
#include "map/map_view.h"
#include "map_runner_fixture.h"
#include "picture/picture.h"
#include "picture/picture_list.h"

namespace {

enum Kind { CharacterKind = 1, PositionKind = 2, OtherKind = 3, PictureKind = 4 };
constexpr int32_t HalfTiles = 0x20;
constexpr int32_t Indirect = 0x10;
constexpr int32_t Limit = 0x1;
constexpr int32_t V = 2000000;  // normal variables

int32_t word(int kind, int assign = 0, int item = 0, int32_t flags = 0) {
    return flags | assign << 8 | kind << 12 | item << 16;
}

class VariableOperationPlus : public MapRunnerTest {
  protected:
    // Runs one command 124 with target variable 0 and returns that variable.
    int32_t plus(int32_t w, int32_t a3, int32_t a4, int32_t target = V) {
        EventListBuilder b;
        b.add(124, {target, w, a3, a4});
        EventRunner runner;
        runToEnd(runner, b);
        return var(target - V);
    }
};

TEST_F(VariableOperationPlus, SpriteFactsLoadTheChipFirst) {
    Game_Event& e = addEvent(3, 9, 6);
    // Without a sprite every sprite fact is 0.
    for (int32_t item = 18; item <= 22; ++item) EXPECT_EQ(plus(word(CharacterKind), 3, item), 0) << item;
    CharSprite sprite(CharSprite::Target::Event, static_cast<int>(&e - g_mapState.events.data()));
    ASSERT_EQ(e.sprite, &sprite);
    // A tile graphic set after the sprite's last load: one pattern, one facing, the tile's cell.
    e.tileGraphic = 5;
    EXPECT_EQ(plus(word(CharacterKind), 3, 18), 1);
    EXPECT_EQ(plus(word(CharacterKind), 3, 19), 1);
    EXPECT_EQ(plus(word(CharacterKind), 3, 20), 6);
    e.tileGraphic = -1;
    e.subOffsetX = 3;
    EXPECT_EQ(plus(word(CharacterKind), 3, 18), std::max(1, chipPatternCount()));
    EXPECT_EQ(plus(word(CharacterKind), 3, 19), 4);
    EXPECT_EQ(plus(word(CharacterKind), 3, 21), 3);
    e.sprite = nullptr;
}

TEST_F(VariableOperationPlus, CharacterFacts) {
    Game_Event& e = addEvent(3, 9, 6);
    e.direction = 8;
    e.height = 12;
    auto definition = std::make_shared<MapEvent>(*e.definition);
    definition->pages.resize(2);
    definition->pages[1].extraBytes = {0, 5, 7};
    e.definition = definition;
    e.currentPage = 1;
    e.trigger = 2;
    e.extraGraphic = {4};
    g_player.followers.resize(1);
    g_player.followers[0].id = -3;
    g_player.cellX = -3;
    g_player.direction = 4;
    g_player.isPlayer = 1;
    g_player.extraGraphic.clear();  // no shadow

    struct Case {
        int32_t who, item, expected;
    };
    const Case cases[] = {
        {-2, 0, 19},  // -3 / 2 truncates to -1, wrapped into the 20 tiles
        {3, 0, 4},   {3, 1, 3},   {3, 2, 9},   {3, 3, 6},   {3, 4, 12}, {3, 5, 8}, {3, 8, 4},
        {3, 10, 3},  {3, 12, 2},  {3, 13, 2},  {3, 14, 5},  {3, 15, 7}, {-2, 5, 4}, {-2, 10, -2},
        {-2, 8, -1}, {-2, 12, 0}, {-3, 10, -3}, {-2, 99, 0},
        {42, 0, -1},  // nobody
        {-4, 0, -1},  // a follower the party does not have
    };
    for (const Case& c : cases) EXPECT_EQ(plus(word(CharacterKind), c.who, c.item), c.expected) << c.who << "/" << c.item;

    g_player.cellX = 41;
    EXPECT_EQ(plus(word(CharacterKind), -2, 0), 0);
    // An event without a page: page 0, and trigger -1 in data of version 230 or later.
    e.currentPage = -1;
    EXPECT_EQ(plus(word(CharacterKind), 3, 12), 0);
    EXPECT_EQ(plus(word(CharacterKind), 3, 13), -1);
    // The running event's own reference.
    EventListBuilder b;
    b.add(124, {V, word(CharacterKind), -1, 5});
    EventRunner runner;
    runner.beginOwnRun(closed(b), 3, -1);
    frame(runner);
    EXPECT_EQ(var(0), 8);
}

TEST_F(VariableOperationPlus, AssignmentOperatorsAndTargets) {
    // The fact is the map width, 20.
    struct Case {
        int assign;
        int32_t before, expected;
    };
    const Case cases[] = {{0, 7, 20},  {1, 7, 27},  {2, 7, -13}, {3, 7, 140}, {4, 47, 2}, {5, -47, -7},
                          {6, 7, 20},  {7, 7, 7},   {8, -7, 20}, {9, 7, 7},   {15, 7, 7}, {1, 1999999990, 2000000000},
                          {3, -200000000, -2000000000}};
    for (const Case& c : cases) {
        setVar(0, c.before);
        EXPECT_EQ(plus(word(OtherKind, c.assign), 15, 0), c.expected) << c.assign;
    }
    // A fact of 0: division and remainder divide by 1.
    setVar(0, 7);
    EXPECT_EQ(plus(word(OtherKind, 4), 26, 0), 7);
    EXPECT_EQ(plus(word(OtherKind, 5), 26, 0), 0);
    // The limit bit.
    setVar(0, 999990);
    EXPECT_EQ(plus(word(OtherKind, 1, 0, Limit), 15, 0), 999999);
    // Indirect target: variable 1 names variable 5.
    setVar(1, 5);
    plus(word(OtherKind, 0, 0, Indirect), 16, 0, V + 1);
    EXPECT_EQ(var(5), 15);
    EXPECT_EQ(var(1), 5);
}

TEST_F(VariableOperationPlus, PositionFacts) {
    paint(2, 3, 1, 8);  // tile ID 40 on layer 1, layer 2 empty
    g_mapState.tileTags[40] = 6;
    g_mapState.tileFlags[40] = 0x10 | 0x80;
    addEvent(7, 5, 7);
    struct Case {
        int item;
        int32_t x, y, flags, expected;
    };
    const Case cases[] = {
        {4, 2, 3, 0, 40},  {6, 2, 3, 0, 40},  {7, 2, 3, 0, 0},          {5, 2, 3, 0, 32},
        {9, 2, 3, 0, 6},   {18, 2, 3, 0, 17}, {17, 2, 3, 0, 0},         {1, 2, 3, 0, 7},
        {1, 5, 7, HalfTiles, 7}, {1, 4, 7, HalfTiles, -1}, {11, 2, 3, 0, -1},  // no map view
    };
    for (const Case& c : cases)
        EXPECT_EQ(plus(word(PositionKind, 0, c.item, c.flags), c.x, c.y), c.expected) << c.item << " " << c.x;
    // The older numbering with 16 autotile slots.
    g_gameSettings.settingWords[15] = 229;
    EXPECT_EQ(plus(word(PositionKind, 0, 4), 2, 3), 24);
    g_gameSettings.settingWords[15] = 10000;
    g_gameSettings.textsAreUtf8 = 0;
    EXPECT_EQ(plus(word(PositionKind, 0, 4), 2, 3), 24);
    EXPECT_TRUE(reports().empty());
}

// Every position item on one small map: tiles with tags and flags, an autotile, a wall, and map events
// with and without a graphic, one of them at the right edge (it covers the left edge's column too).
TEST_F(VariableOperationPlus, EveryPositionItem) {
    paint(2, 3, 1, 8);  // tile A: ID 40 on layer 1
    g_mapState.tileTags[40] = 6;
    g_mapState.tileFlags[40] = 0x10 | 0x200;
    paint(5, 5, 0, 1);  // tile B: a wall, ID 33
    g_mapState.tileFlags[33] = 0xF;
    g_mapState.tileTags[33] = 3;
    paint(7, 2, 2, 300000 + 1234);  // tile C: autotile slot 2 on layer 2
    paint(3, 3, 2, -1);             // no tile at all on layer 2
    paint(4, 3, 1, 100);            // ID 132, beyond the flag table
    addEvent(1, 16, 8);             // tile (8, 4), with a graphic
    addEvent(2, 20, 8);             // tile (10, 4), no graphic: an invisible trigger
    addEvent(3, 24, 8);             // tile (12, 4), with a graphic but pass-through
    addEvent(4, 39, 20);            // the last cell column
    for (Game_Event& e : g_mapState.events) {
        e.passThrough = e.id == 3 ? 1 : 0;
        if (e.id != 2) e.setGraphic("figure.png");
    }
    MapView view;
    g_sceneControl.activeMapView = &view;

    struct Case {
        int item;
        int32_t x, y, flags, expected;
    };
    // clang-format off
    const Case cases[] = {
        // 0: tile tag of the row below the position, the topmost layer that has one.
        {0, 2, 3, 0, 6}, {0, 4, 5, HalfTiles, 6}, {0, 0, 0, 0, 0},
        // 1: the first event standing on the cell.
        {1, 8, 4, 0, 1}, {1, 10, 4, 0, 2}, {1, 16, 8, HalfTiles, 1}, {1, 17, 8, HalfTiles, -1},
        {1, 0, 0, 0, -1},
        // 2: tiles only.
        {2, 5, 5, 0, 1}, {2, 8, 4, 0, 0}, {2, 10, 10, HalfTiles, 1}, {2, 10, 9, HalfTiles, 0},
        // 3: tiles, or an event that blocks with a graphic; an invisible or pass-through one does not.
        {3, 8, 4, 0, 1}, {3, 10, 4, 0, 0}, {3, 12, 4, 0, 0}, {3, 5, 5, 0, 1}, {3, 2, 3, 0, 0},
        {3, 17, 8, HalfTiles, 1}, {3, 15, 8, HalfTiles, 0}, {3, 0, 20, HalfTiles, 1},
        {3, 39, 20, HalfTiles, 1},
        // 4-7: tile IDs, topmost and by layer.
        {4, 2, 3, 0, 40}, {4, 7, 2, 0, 2}, {4, 0, 0, 0, 32},
        {5, 2, 3, 0, 32}, {6, 2, 3, 0, 40}, {7, 2, 3, 0, 0}, {7, 7, 2, 0, 2},
        // 8-10: tile tags by layer.
        {8, 5, 5, 0, 3}, {9, 2, 3, 0, 6}, {10, 2, 3, 0, 0}, {9, 4, 6, HalfTiles, 6}, {9, 4, 5, HalfTiles, 0},
        // 11-16: the autotile's drawing facts; a cell without an autotile gives -1.
        {11, 7, 2, 0, 1234 + 1111}, {12, 7, 2, 0, 1}, {13, 7, 2, 0, 0}, {14, 7, 2, 0, -1},
        {14, 14, 4, HalfTiles, 1}, {15, 7, 2, 0, 0}, {16, 7, 2, 0, 2}, {11, 2, 3, 0, -1}, {16, 2, 3, 0, -1},
        // 17-19: tile flags by layer; no tile, or one beyond the flag table, gives -1.
        {17, 2, 3, 0, 0}, {18, 2, 3, 0, 1 | 4}, {19, 2, 3, 0, 0}, {17, 5, 5, 0, 0}, {19, 3, 3, 0, -1},
        {18, 4, 3, 0, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(plus(word(PositionKind, 0, c.item, c.flags), c.x, c.y), c.expected)
            << "item " << c.item << " at " << c.x << "," << c.y << (c.flags ? " in half tiles" : "");
    }
    // Tall characters test the cell and the one above it: tile (9, 7) blocks only its upper half.
    paint(9, 7, 0, 2);
    g_mapState.tileFlags[34] = 0x20 | 0x8 | 0x4;
    EXPECT_EQ(plus(word(PositionKind, 0, 2), 9, 7), 0);
    g_gameSettings.settingBytes[9] = 1;
    EXPECT_EQ(plus(word(PositionKind, 0, 2), 9, 7), 1);
    g_gameSettings.settingBytes[9] = 2;  // any other setting counts as blocked
    EXPECT_EQ(plus(word(PositionKind, 0, 2), 0, 0), 1);
    g_gameSettings.settingBytes[9] = 0;
    // Data of version 202 and older take the first tag from the top layer down at the cell itself.
    g_gameSettings.settingWords[15] = 202;
    EXPECT_EQ(plus(word(PositionKind, 0, 0, HalfTiles), 4, 6), 6);
    EXPECT_EQ(plus(word(PositionKind, 0, 0, HalfTiles), 4, 5), 0);
    g_gameSettings.settingWords[15] = 10000;
    g_sceneControl.activeMapView = nullptr;
    EXPECT_TRUE(reports().empty());
}

// A map of no tiles at all (width and height 0): every position item answers, nothing divides by zero
// or reads outside the layers; the character and mouse facts that wrap by the map size keep the value.
TEST_F(VariableOperationPlus, AMapWithoutTilesAnswersEveryItem) {
    addEvent(1, 6, 8);
    g_mapState.events[0].passThrough = 0;
    g_mapState.events[0].setGraphic("figure.png");
    g_mapState.map.header.width = 0;
    g_mapState.map.header.height = 0;
    g_mapState.map.resetLayers();
    const int32_t expected[20] = {0, -1, 1, 1, -1, -1, -1, -1, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int item = 0; item < 20; ++item) {
        EXPECT_EQ(plus(word(PositionKind, 0, item), 0, 0), expected[item]) << item;
        EXPECT_EQ(plus(word(PositionKind, 0, item, HalfTiles), 1, 1), expected[item]) << item;
    }
    const struct { int32_t item, expected; } characterCases[] = {{0, 3}, {1, 4}, {2, 6}, {3, 8}};
    for (const auto& c : characterCases)
        EXPECT_EQ(plus(word(CharacterKind), 1, c.item), c.expected) << c.item;
    plus(word(CharacterKind), 1, 11);
    EXPECT_EQ(plus(word(OtherKind), 15, 0), 0);
    plus(word(OtherKind), 13, 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(VariableOperationPlus, OutOfMapWarningOnlyOnceInTestPlay) {
    armOutOfMapWarning();
    plus(word(PositionKind, 0, 4), 25, 0);
    EXPECT_TRUE(reports().empty());  // not in test play
    g_isTestPlay = 1;
    g_debugOptions = 1;  // "Game_PosErrorStop.txt" present
    plus(word(PositionKind, 0, 4), 25, 0);
    EXPECT_TRUE(reports().empty());
    g_debugOptions = 0;
    plus(word(PositionKind, 0, 4, HalfTiles), 39, 29);  // inside in half tiles
    EXPECT_TRUE(reports().empty());
    plus(word(PositionKind, 0, 4), 25, 0);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_TRUE(reported("25"));
    plus(word(PositionKind, 0, 4), -1, 0);
    EXPECT_EQ(reports().size(), 1u);
    g_isTestPlay = 0;
    armOutOfMapWarning();
}

TEST_F(VariableOperationPlus, PicturePropertiesAndOtherValues) {
    Picture& p = addPicture(4);
    p.widthTarget = 33;
    p.opacityTarget = p.opacityOrigin = 200;
    EXPECT_EQ(plus(word(PictureKind), 4, 2), 33);
    EXPECT_EQ(plus(word(PictureKind), 4, 5), 200);
    EXPECT_EQ(plus(word(PictureKind), 4, 9), 1);
    EXPECT_EQ(plus(word(PictureKind), 5, 9), 0);  // a missing picture is not visible
    EXPECT_EQ(plus(word(PictureKind), 5, 2), -1);
    setVar(9, 4);
    EXPECT_EQ(plus(word(PictureKind), V + 9, 2), 33);  // the number through a variable

    g_inputState.mouseX = 70;
    g_inputState.mouseY = 50;
    g_inputState.mouseDown[0] = true;
    g_inputState.mouseClicked[1] = true;
    addEvent(2, 4, 2);  // tile (2, 1): pixels 64..95, 32..63; its lower half is under the mouse
    const struct {
        int32_t item, expected;
    } cases[] = {{20, 70}, {21, 50}, {7, 1}, {8, 2}, {9, 0}, {13, 2}, {15, 20}, {16, 15}, {26, 1}, {0, 1}, {99, 0},
                 {1, -1}, {2, -1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};  // no BGM or BGS plays
    for (const auto& c : cases) EXPECT_EQ(plus(word(OtherKind), c.item, 0), c.expected) << c.item;
    g_inputState.mouseY = 40;  // the upper half of a short character's tile
    EXPECT_EQ(plus(word(OtherKind), 13, 0), -1);
    g_inputState = InputState{};
    setVar(0, 5);
    EXPECT_EQ(plus(word(7), 0, 0), 5);  // an unknown kind writes nothing
}

// Pictures shown, moved and erased over a range with delays by the picture command, read back by the
// variable operation plus command while the frames pass.
TEST_F(VariableOperationPlus, ReadsBackPicturesOfTheCommandSequence) {
    constexpr int32_t ShowString = 0x20, Range = 0x1000000;
    EventListBuilder shows;
    // Strings on 3 .. 5 at x 10, y 20 with a delay of 2 frames.
    shows.add(150, {ShowString | Range, 3, 0, 1, 1, 1, 255, 10, 20, 50, 0, 0, 0x646464, 2, 5, 0, 0, 0}, {"text"});
    EventRunner runner;
    runToEnd(runner, shows);
    auto read = [&](int32_t number, int32_t property) {
        EventListBuilder b;
        b.add(124, {V, word(PictureKind), number, property});
        runToEnd(runner, b);
        return var(0);
    };
    EXPECT_EQ(read(4, 0), 0);  // created, its show still queued
    for (int i = 0; i < 3; ++i) updateAllPictures();
    EXPECT_EQ(read(4, 0), 10);
    EXPECT_EQ(read(5, 1), 20);
    // Move 4 .. 5 by 30 to the right over 10 frames, erase 3 after a delay of 1.
    EventListBuilder changes;
    changes.add(150, {1 | Range | (1 << 16), 4, 10, 0, 0, KeepPictureValue, KeepPictureValue, 30, 0, 100,
                      KeepPictureValue, 0, KeepPictureTone, 0, 5});
    changes.add(150, {2, 3, 0, 1});
    runToEnd(runner, changes);
    for (int i = 0; i < 5; ++i) updateAllPictures();
    EXPECT_EQ(read(4, 0), 25);  // half way from 10 to 40
    EXPECT_EQ(read(3, 9), 0);   // erased and gone: a missing picture is not visible
    EXPECT_EQ(read(3, 0), -1);
    EXPECT_EQ(read(5, 9), 1);
}

}  // namespace
