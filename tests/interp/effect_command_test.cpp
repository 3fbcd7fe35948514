// The effect command on pictures, characters, the map view and the mask screen, and the string
// command's queries about map events, tiles and pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/shared_globals.h"
#include "map_runner_fixture.h"
#include "picture/mask_history.h"
#include "state/runner_globals.h"

namespace {

enum Target { Pictures = 0, Character = 1, MapView = 2, Mask = 3 };

// The low four bits hold the target and the bits above them the effect. Effect 7 on the mask is 3
// | 7 << 4 = 0x73, as the shift binds tighter than the or.
int32_t effectWord(int target, int effect) {
    return target | effect << 4;
}

// Sends one effect command at a time through a runner of its own and leaves the tests to look at
// the changed globals. One frame is enough, because the effect is set up when the command runs;
// the frame count among the operands tells how long it lasts.
class EffectCommand : public MapRunnerTest {
  protected:
    // One command 290: word, frames, two numbers (range or character), three parameters, a file.
    void effect(int target, int number, std::vector<int32_t> operands, const std::string& file = {},
                int32_t mapEvent = -1) {
        EventListBuilder b;
        b.add(290, {}, {file});
        std::vector<EventCommand> list = closed(b);
        // args is replaced as a whole, so the command number has to go back in as its first entry.
        list.front().args = {290, effectWord(target, number)};
        list.front().args.insert(list.front().args.end(), operands.begin(), operands.end());
        EventRunner runner;
        runner.beginOwnRun(list, mapEvent, -1);
        frame(runner);
    }
};

TEST_F(EffectCommand, PictureEffectsOverARangeGivenEitherWay) {
    // Pictures 4 and 11 lie just outside the range 5 .. 10, so a bound that is off by one shows up
    // in the list below.
    for (int32_t n = 4; n <= 11; ++n) addPicture(n);
    g_debugWindowOpen = 1;
    g_pictureWatchSet = {3, 7, 12};
    // Shake: frames 2, range 10 .. 5, amplitude 6, count 3.
    effect(Pictures, 3, {2, 10, 5, 6, 0, 3});
    std::vector<int32_t> shaken;
    for (const Picture& p : g_pictureList.pictures)
        if (p.fxShakeX == 6) shaken.push_back(p.number);
    EXPECT_EQ(shaken, (std::vector<int32_t>{5, 6, 7, 8, 9, 10}));
    // One trace line, for the watched picture inside the range.
    EXPECT_NE(g_debugLogText.text().find("7"), std::string::npos);
    EXPECT_NE(g_debugLogText.text().find("Effect"), std::string::npos);
    EXPECT_EQ(g_debugLogText.text().find("12"), std::string::npos);
    EXPECT_EQ(g_debugLogChanged, 1);

    g_debugWindowOpen = 0;
    g_debugLogText.clear();
    // The range 1 .. 20 still includes the watched picture 7, so it is the closed debug window
    // that keeps the log empty.
    effect(Pictures, 3, {2, 1, 20, 1, 0, 3});
    EXPECT_TRUE(g_debugLogText.empty());
}

TEST_F(EffectCommand, CharacterEffects) {
    g_player.followers.resize(1);
    effect(Character, 0, {30, -2, 0, 150, -150, 0});
    // Each colour parameter is added to 100 and held within 0 .. 200: 150 gives 250, cut to 200;
    // -150 gives -50, raised to 0; and 0 gives 100.
    EXPECT_EQ(g_player.flashColor, 200 << 16 | 0 << 8 | 100);
    EXPECT_EQ(g_player.flashDuration, 30);
    EXPECT_EQ(g_player.flashRemaining, 30);

    // The player is -2 and the followers count down from -3, so this reaches followers[0].
    effect(Character, 1, {0, -3, 0, 4, 5, 100000});
    const Game_Character& follower = g_player.followers[0];
    EXPECT_EQ(follower.shakeX, 4);
    EXPECT_EQ(follower.shakeY, 5);
    EXPECT_EQ(follower.shakeCount, 100000);
    EXPECT_EQ(follower.shakePeriod, 1);  // frames 0 count as 1
    EXPECT_EQ(follower.shakeTimer, 2);

    Game_Event& e = addEvent(5, 2, 2);
    effect(Character, 3, {12, 5, 0, 10, 20, -30});
    EXPECT_EQ(e.blinkColor, 110 << 16 | 120 << 8 | 70);
    EXPECT_EQ(e.blinkPeriod, 12);
    EXPECT_EQ(e.blinkMode, 1);

    // The opacity offset starts from the value in effect: half way from 0 to 100.
    e.fadeTarget = 100;
    e.fadeOrigin = 0;
    e.fadeFrames = 10;
    e.fadeRemaining = 5;
    effect(Character, 4, {20, 5, 0, -40, 0, 0});
    // The fade stood at 0 + (100 - 0) * 5 / 10 = 50. Taking that as the new origin lets it turn
    // towards -40 without a jump.
    EXPECT_EQ(e.fadeOrigin, 50);
    EXPECT_EQ(e.fadeTarget, -40);
    EXPECT_EQ(e.fadeRemaining, 20);

    effect(Character, 6, {0, 5, 0, 16, 0, 0});
    EXPECT_EQ(e.height, 16);
    effect(Character, 8, {0, 5, 0, 7, 0, 0});
    // The parameter 7 is stored as a plain on flag, not as a number.
    EXPECT_EQ(e.alwaysAnimate, 1);
    // The running event itself, and a reference that finds nobody.
    effect(Character, 5, {0, -1, 0, 3, 0, 0}, {}, 5);
    EXPECT_EQ(e.fixedCell, 3);
    effect(Character, 5, {0, 77, 0, 3, 0, 0});
    effect(Character, 50, {0, 5, 0, 0, 0, 0}, "Chara/hero.png");
    EXPECT_EQ(e.graphicName, "Chara/hero.png");
}

TEST_F(EffectCommand, MapZoomFromTheZoomInEffect) {
    // The last three numbers are the centre x, the centre y and the zoom in percent.
    effect(MapView, 0, {10, 0, 0, 320, 240, 0});
    Game_MapState& m = g_mapState;
    EXPECT_EQ(m.zoomTarget, 1);  // 0 percent zooms to 1
    // At 100 percent the centre jumps to the new point.
    EXPECT_EQ(m.zoomStart, 100);
    EXPECT_EQ(m.zoomStartX, 320);
    EXPECT_EQ(m.zoomRemaining, 10);

    // Zoomed to 200 about (100, 50), half way: the next zoom glides from 150 about (210, 145).
    m.zoomTarget = 200, m.zoomStart = 100, m.zoomTargetX = 100, m.zoomStartX = 320, m.zoomTargetY = 50;
    m.zoomStartY = 240, m.zoomDuration = 10, m.zoomRemaining = 5;
    effect(MapView, 0, {4, 0, 0, 0, 0, 300});
    // With five of ten frames left, each value is at its midpoint: zoom (100 + 200) / 2 = 150, x
    // (320 + 100) / 2 = 210 and y (240 + 50) / 2 = 145.
    EXPECT_EQ(m.zoomStart, 150);
    EXPECT_EQ(m.zoomStartX, 210);
    EXPECT_EQ(m.zoomStartY, 145);
    EXPECT_EQ(m.zoomTarget, 300);
    EXPECT_EQ(m.zoomDuration, 4);
    effect(MapView, 1, {4, 0, 0, 0, 0, 50});
    EXPECT_EQ(m.zoomTarget, 300);  // other effects of the map view do nothing
}

TEST_F(EffectCommand, MaskTargets) {
    g_player.followers.resize(2);
    Game_Event& e = addEvent(1, 0, 0);
    // Range -2 .. -1 from a runner of no map event: only the player.
    effect(Mask, 7, {0, -1, -2, 0, 0, 0});
    // In a range, -1 stands for the running map event. This runner has none, so that number finds
    // nobody and event 1 stays unmasked.
    EXPECT_EQ(g_player.maskMode, 1);
    EXPECT_EQ(g_player.followers[0].maskMode, 0);
    EXPECT_EQ(e.maskMode, 0);
    // The same range from map event 1 takes it in too; then followers and events by range.
    effect(Mask, 7, {0, -2, -1, 0, 0, 0}, {}, 1);
    EXPECT_EQ(e.maskMode, 1);
    effect(Mask, 7, {0, -4, -4, 0, 0, 0});
    EXPECT_EQ(g_player.followers[1].maskMode, 1);
    // Effect 8 clears what effect 7 sets. The range also holds numbers that name nobody, such as
    // -5 with only two followers, and these are passed over.
    effect(Mask, 8, {0, -5, 5, 0, 0, 0});
    EXPECT_EQ(g_player.maskMode, 0);
    EXPECT_EQ(e.maskMode, 0);
    EXPECT_EQ(g_player.followers[1].maskMode, 0);

    for (int32_t n : {1, 2, 3}) addPicture(n);
    effect(Mask, 1, {0, 3, 2, 0, 0, 0});
    EXPECT_EQ(g_pictureList.pictures[0].drawModeFlag, 0);
    EXPECT_EQ(g_pictureList.pictures[1].drawModeFlag, 1);
    EXPECT_EQ(g_pictureList.pictures[2].drawModeFlag, 1);
    // Picture 3 loses its flag although the range is 0 .. 0, so the range does not limit effect 0.
    effect(Mask, 0, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_pictureList.pictures[2].drawModeFlag, 0);

    effect(Mask, 9, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_gameSystemState.tileOverlaySwitch, 1);
    effect(Mask, 10, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_gameSystemState.tileOverlaySwitch, 0);
}

class StringQueries : public MapRunnerTest {
  protected:
    // Runs command 122 with the query as its text and returns what it left in string variable
    // 3000000. A new result replaces the one before, so queries can follow each other within a
    // test.
    std::string query(const std::string& text) {
        EventListBuilder b;
        b.add(122, {3000000, 5 << 8, 0}, {text});
        EventRunner runner;
        runToEnd(runner, b);
        return g_variableStore.getString(3000000);
    }
};

TEST_F(StringQueries, MapEventsTilesAndPictures) {
    Game_Event& hero = addEvent(4, 0, 0);
    hero.graphicName = "Chara/hero.png";
    // In the reply the overlay names follow the event's own graphic name, separated by line
    // breaks.
    hero.overlayNames = {"hat.png", "cape.png"};
    addEvent(6, 2, 0).tileGraphic = 8;
    // The lookup from name to ID goes through this table, and a name without an entry gives -1.
    g_mapState.eventIdByName["door"] = 6;
    g_mapState.baseImageName = "base.png";
    // Tile number 0 asks for the base image and the autotiles follow from 1, so index 2 here
    // answers to number 3.
    g_mapState.autotileImageNames[2] = "water.png";
    Picture& text = addPicture(2);
    // A picture that shows a string answers with its text in place of a file name.
    text.isString = true;
    text.textObject.text = "shown text";
    addPicture(5).fileName = "<SQUARE>";

    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"<<GET_MAPEVENT_ID_FROM_NAME>>door", "6"},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>wall", "-1"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>4", "event4"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>9", "<<NotFound>>"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>x", "<<NotFound>>"},
        {"<<GET_MAPEV_FILENAME>>4", "Chara/hero.png\nhat.png\ncape.png"},
        {"<<GET_MAPEV_FILENAME>>6", "<TILE>40"},
        {"<<GET_MAPEV_FILENAME>>7", "<<NotFound>>"},
        {"<<GET_TILE_FILENAME>>0", "base.png"},
        {"<<GET_TILE_FILENAME>>3", "water.png"},
        {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
        {"<<GET_TILE_FILENAME>>-1", "<<NotFound>>"},
        {"<<GET_FILENAME_FROM_PICTURE>>2", "shown text"},
        {"<<GET_FILENAME_FROM_PICTURE>>5", "<SQUARE>"},
        {"<<GET_FILENAME_FROM_PICTURE>>3", "<<NotFound>>"},
    };
    for (const auto& c : cases) EXPECT_EQ(query(c.text), c.expected) << c.text;
}

}  // namespace
