// Steps, passability among characters, the frame update, jumps, turns and slides.
#include <climits>

#include "map_fixture.h"

namespace {

using CharacterMovement = MapFixture;

// Runs frames until the character stops moving; returns the number of frames (at most limit).
int framesUntilStill(Game_Character& c, int limit = 200) {
    int frames = 0;
    while (frames < limit && (c.isMoving() || c.jumpTime > 0)) {
        c.updateFrame();
        ++frames;
    }
    return frames;
}

TEST_F(CharacterMovement, EachDirectionStepsOneStepLengthWhenFree) {
    struct Case {
        int32_t d, dx, dy, facing;
    };
    const Case cases[] = {
        {2, 0, 1, 2}, {4, -1, 0, 4}, {6, 1, 0, 6}, {8, 0, -1, 8},
        {1, -1, 1, 2}, {3, 1, 1, 2}, {7, -1, -1, 8}, {9, 1, -1, 8},  // four-direction chips fold diagonals
    };
    for (int32_t length : {1, 2}) {
        setting(8, static_cast<int8_t>(length == 2 ? 1 : 0));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "d" << c.d << " L" << length);
            Game_Character ch = placed(10, 10);
            ch.applyMovementSettings();
            ch.stepInDirection(c.d, true);
            EXPECT_EQ(ch.cellX, 10 + c.dx * length);
            EXPECT_EQ(ch.cellY, 10 + c.dy * length);
            EXPECT_EQ(ch.direction, c.facing);
            EXPECT_EQ(ch.lastStepDirection, c.d);
            EXPECT_TRUE(ch.isMoving());
        }
    }
}

TEST_F(CharacterMovement, TheDiagonalFacingRuleFollowsTheChip) {
    Game_Character ch = placed(10, 10);
    ch.direction = 6;
    ch.stepDownLeft(false);
    EXPECT_EQ(ch.direction, 4);  // facing right, stepping down-left: faces left
    ch = placed(10, 10);
    ch.direction = 8;
    ch.stepDownLeft(false);
    EXPECT_EQ(ch.direction, 2);
    ch = placed(10, 10);
    ch.eightDirChip = 1;
    ch.stepDownLeft(true);
    EXPECT_EQ(ch.direction, 1);
    ch = placed(10, 10);
    ch.directionFix = 1;
    ch.stepDownLeft(true);
    EXPECT_EQ(ch.direction, 2);
    EXPECT_EQ(ch.cellX, 9);
}

TEST_F(CharacterMovement, BlockedStepsTurnButStay) {
    flags(1, 0xF);
    paint(6, 5, 0, 1);  // a wall on cells 12..13 by 10..11
    Game_Character ch = placed(10, 9);
    ch.stepRight(true);
    EXPECT_EQ(ch.cellX, 10);
    EXPECT_EQ(ch.direction, 6);
    ch.stepRight(false);
    EXPECT_EQ(ch.cellX, 10);
    // The right edge: a character is two cells wide, so cell 39 is out of reach from 38.
    ch = placed(38, 0);
    ch.stepRight(true);
    EXPECT_EQ(ch.cellX, 38);
    ch = placed(37, 0);
    ch.stepRight(true);
    EXPECT_EQ(ch.cellX, 38);
    // A blocked diagonal falls back to the free axis only when allowed to.
    ch = placed(10, 9);
    ch.stepDownRight(true);
    EXPECT_EQ(ch.cellX, 10);
    ch.diagonalFallback = 1;
    ch.stepDownRight(true);
    EXPECT_EQ(ch.cellX, 10);
    EXPECT_EQ(ch.cellY, 10);
    EXPECT_EQ(ch.lastStepDirection, 2);
}

TEST_F(CharacterMovement, EventsBlockUnlessPassThroughAndThePartyPassesEventsWithoutGraphic) {
    addEvent(1, 12, 10, true);
    addEvent(2, 10, 11, false);
    addEvent(3, 8, 10, true, true);
    Game_Character mover = placed(10, 10);
    EXPECT_FALSE(mover.isPassable(10, 10, 6));   // event 1 covers cells 12-13; the mover reaches 11-12
    EXPECT_FALSE(mover.isPassable(10, 10, 2));   // an event without graphic still blocks a map event
    EXPECT_TRUE(mover.isPassable(10, 10, 4));    // pass-through event
    g_player.moveTo(10, 10, 1);
    g_player.setGraphic("hero.png");
    EXPECT_TRUE(g_player.isPassable(10, 10, 2));  // the player walks over the event without graphic
    EXPECT_FALSE(g_player.isPassable(10, 10, 6));
    // The player blocks other characters, unless the mover has no graphic.
    g_player.moveTo(20, 20, 1);
    Game_Character below = placed(21, 21);
    below.id = 60;
    EXPECT_FALSE(below.isPassable(21, 21, 8));
    Game_Character ghost;
    ghost.id = 61;
    ghost.moveTo(21, 21, 1);
    EXPECT_TRUE(ghost.isPassable(21, 21, 8));
    below.passThrough = 1;
    EXPECT_TRUE(below.isPassable(21, 21, 8));
}

TEST_F(CharacterMovement, ACellIsFreeUnlessABlockingEventCoversIt) {
    addEvent(1, 10, 10, true).tall = 1;
    addEvent(2, 20, 10, false);
    addEvent(3, 30, 10, true, true);
    struct Case {
        int32_t x, y;
        bool free;
    };
    const Case cases[] = {
        {10, 10, false}, {11, 10, false}, {12, 10, true}, {9, 10, true},
        {10, 9, false},  // the row above a tall event
        {10, 11, true},  {20, 10, true},  {30, 10, true}, {50, 10, false},  // 50 wraps to 10
    };
    for (const Case& c : cases) EXPECT_EQ(isCellFreeOfEvents(c.x, c.y), c.free) << c.x << "," << c.y;
}

TEST_F(CharacterMovement, TallCharactersAreTestedFromBothRowsWithHalfTileSteps) {
    flags(1, 0xF);
    paint(6, 4, 0, 1);  // cells 12..13 by 8..9: only the upper row of a tall character at y 9 meets it
    Game_Character ch = placed(10, 9);
    EXPECT_TRUE(ch.isPassable(10, 9, 6));
    ch.tall = 1;
    EXPECT_FALSE(ch.isPassable(10, 9, 6));
    ch.stepLength = 2;
    EXPECT_TRUE(ch.isPassable(10, 10, 6));  // whole-tile steps make one pass
}

TEST_F(CharacterMovement, TheDrawnPositionFollowsAtTheSpeedOfTheTable) {
    struct Case {
        int16_t speed;
        int frames;
    };
    // One cell is 64 quarter pixels; the table gives 1, 2, 4, ... quarter pixels a frame.
    const Case cases[] = {{0, 64}, {3, 8}, {6, 1}, {99, 1}, {-4, 64}};
    for (const Case& c : cases) {
        Game_Character ch = placed(10, 10);
        ch.moveSpeed = c.speed;
        ch.stepRight(true);
        EXPECT_EQ(framesUntilStill(ch), c.frames) << c.speed;
        EXPECT_EQ(ch.drawX, ch.restX());
    }
    // The player's table and the events' table are separate.
    g_gameSettings.settingWords[2 * 3 + 1] = 32;  // player speed 3
    Game_Character& player = g_player;
    player.moveTo(10, 10, 1);
    player.stepRight(true);
    EXPECT_EQ(framesUntilStill(player), 2);
}

TEST_F(CharacterMovement, DiagonalMovesUseThePercentagesOffTheStraightLine) {
    g_gameSystemState.sysValue129 = 50;
    g_gameSystemState.sysValue130 = 0;
    Game_Character ch = placed(10, 10);
    ch.moveSpeed = 3;  // 8 a frame
    ch.stepDownRight(true);
    ch.updateFrame();
    EXPECT_EQ(ch.drawY - 640, 1);  // vertical, the other axis not there yet: at least 1
    EXPECT_EQ(ch.drawX - 640, 4);  // horizontal at 50 %
}

TEST_F(CharacterMovement, TheWalkCycleSwingsThroughThePatterns) {
    Game_Character ch = placed(10, 10);
    ch.animSpeed = 1;  // interval 6
    ch.moveSpeed = 0;  // a long walk
    ch.stepRight(true);
    std::vector<int16_t> patterns;
    for (int f = 0; f < 28; ++f) {
        ch.updateFrame();
        if (f % 7 == 6) patterns.push_back(ch.pattern);
    }
    EXPECT_EQ(patterns, (std::vector<int16_t>{2, 1, 0, 1}));
    ch.animSpeed = 400;  // clamped to the table
    for (int f = 0; f < 100; ++f) ch.updateFrame();
    EXPECT_GE(ch.pattern, 0);
    // Five patterns: the intervals are changed once and the cycle runs 2 3 4 3 2 1 0 1.
    setting(7, 5);
    resetAnimationIntervals();
    Game_Character five = placed(10, 10);
    EXPECT_EQ(five.restPattern, 2);
    five.animSpeed = 1;  // interval 3
    five.moveSpeed = 0;
    five.stepRight(true);
    patterns.clear();
    for (int f = 0; f < 32; ++f) {
        five.updateFrame();
        if (f % 4 == 3) patterns.push_back(five.pattern);
    }
    EXPECT_EQ(patterns, (std::vector<int16_t>{3, 4, 3, 2, 1, 0, 1, 2}));
}

TEST_F(CharacterMovement, AJumpArcsFrameByFrameAndLands) {
    Game_Character ch = placed(10, 10);
    ch.moveSpeed = 3;
    ch.jump(2, 0);
    EXPECT_EQ(ch.cellX, 12);
    EXPECT_EQ(ch.direction, 6);
    EXPECT_EQ(ch.jumpPeak, (2 - 3 + 15) / 2);
    EXPECT_EQ(ch.jumpTime, 14);
    std::vector<int32_t> xs;
    int lowestY = INT_MAX;
    while (ch.jumpTime > 0) {
        ch.updateFrame();
        xs.push_back(ch.drawX);
        lowestY = std::min(lowestY, ch.screenY(false));
    }
    EXPECT_EQ(xs.size(), 14u);
    EXPECT_EQ(xs.back(), 12 * 64);
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    EXPECT_LT(lowestY, ch.screenBaseY());
    EXPECT_EQ(ch.screenY(false), 10 * 16 + 32 - g_mapState.scrollY / 4);
    // In place: always allowed, 2 * ((15 - speed) / 2) time units.
    Game_Character still = placed(10, 10);
    still.moveSpeed = 4;
    still.direction = 4;
    still.jump(0, 0);
    EXPECT_EQ(still.jumpTime, 2 * ((15 - 4) / 2));
    EXPECT_EQ(still.direction, 4);
    // Onto a wall: the facing changes, the jump does not happen.
    flags(1, 0xF);
    paint(7, 5, 0, 1);
    Game_Character blocked = placed(10, 9);
    blocked.jump(4, 0);
    EXPECT_EQ(blocked.cellX, 10);
    EXPECT_EQ(blocked.direction, 6);
    EXPECT_EQ(blocked.jumpTime, 0);
    // Huge distances stay in range.
    g_mapState.loopX = g_mapState.loopY = 1;
    Game_Character far = placed(10, 10);
    far.jump(INT32_MAX, INT32_MIN);
    EXPECT_GT(far.jumpTime, 0);
}

TEST_F(CharacterMovement, TurnsFollowTheChipAndTheFixedFacing) {
    struct Case {
        bool eight;
        int16_t from, clockwise, counter;
    };
    const Case cases[] = {
        {false, 2, 4, 6}, {false, 8, 6, 4}, {false, 1, 1, 1},
        {true, 2, 1, 3},  {true, 9, 6, 8},  {true, 5, 5, 5},
    };
    for (const Case& c : cases) {
        Game_Character ch;
        ch.eightDirChip = c.eight;
        ch.direction = c.from;
        ch.turnClockwise();
        EXPECT_EQ(ch.direction, c.clockwise) << c.from;
        ch.direction = c.from;
        ch.turnCounterclockwise();
        EXPECT_EQ(ch.direction, c.counter) << c.from;
    }
    Game_Character fixed;
    fixed.directionFix = 1;
    fixed.turnClockwise();
    EXPECT_EQ(fixed.direction, 2);
}

TEST_F(CharacterMovement, TurningAndSteppingRelativeToThePlayer) {
    g_player.moveTo(10, 10, 1);
    struct Case {
        int32_t x, y;
        int16_t toward, away;
    };
    const Case cases[] = {
        {10, 4, 2, 8}, {16, 10, 4, 6}, {4, 10, 6, 4}, {13, 14, 8, 2}, {14, 13, 8, 2}, {30, 12, 4, 6},
    };
    for (const Case& c : cases) {
        Game_Character ch = placed(c.x, c.y);
        ch.turnTowardPlayer();
        EXPECT_EQ(ch.direction, c.toward) << c.x << "," << c.y;
        ch.turnAwayFromPlayer();
        EXPECT_EQ(ch.direction, c.away) << c.x << "," << c.y;
    }
    // Toward the player with 8 directions: the diagonal.
    Game_Character ch = placed(14, 14);
    ch.stepTowardPlayer();
    EXPECT_EQ(ch.cellX, 13);
    EXPECT_EQ(ch.cellY, 13);
    ch = placed(14, 14);
    ch.stepAwayFromPlayer();
    EXPECT_EQ(ch.cellX, 15);
    EXPECT_EQ(ch.cellY, 15);
    // On a looping map the shorter way round counts: from cell 38 the player at 10 is to the right.
    g_mapState.loopX = 1;
    ch = placed(38, 10);
    g_player.moveTo(2, 10, 1);
    ch.turnTowardPlayer();
    EXPECT_EQ(ch.direction, 6);
    // A target that names no character: no step.
    ch = placed(20, 20);
    addEvent(5, 30, 20, true);
    ch.stepTowardTarget(true, 77, 0);
    ch.stepTowardTarget(true, -9, 0);
    EXPECT_EQ(ch.cellX, 20);
    ch.stepTowardTarget(true, 5, 0);
    EXPECT_EQ(ch.cellX, 21);
    ch.stepTowardTarget(false, 5, 10);  // tile (5, 10) is cell (10, 20)
    EXPECT_EQ(ch.cellX, 20);
}

TEST_F(CharacterMovement, FacingAVectorNeedsAnEightDirectionChip) {
    struct Case {
        int32_t dx, dy;
        int16_t d;
    };
    const Case cases[] = {{0, -5, 8}, {5, -5, 9}, {5, 0, 6}, {5, 5, 3}, {0, 5, 2}, {-5, 5, 1}, {-5, 0, 4}, {-5, -5, 7}, {-1, -9, 8}};
    for (const Case& c : cases) {
        Game_Character ch;
        ch.eightDirChip = 1;
        ch.faceVector(c.dx, c.dy);
        EXPECT_EQ(ch.direction, c.d) << c.dx << "," << c.dy;
    }
    Game_Character plain;
    plain.faceVector(5, 0);
    EXPECT_EQ(plain.direction, 2);
}

TEST_F(CharacterMovement, SlidesMoveThroughOffsetsAndAcrossFreeCells) {
    Game_Character ch = placed(10, 10);
    ch.slideBy(32, 0);  // a whole tile: two cells, offset back to 0
    EXPECT_EQ(ch.cellX, 12);
    EXPECT_EQ(ch.subOffsetX, 0);
    EXPECT_EQ(ch.drawX, 64 * 10 + 4 * 32);
    EXPECT_EQ(ch.slideX, 32);
    ch.slideBy(5, 0);
    EXPECT_EQ(ch.subOffsetX, 5);
    ch.slideBy(-9, 0);
    EXPECT_EQ(ch.cellX, 11);
    EXPECT_EQ(ch.subOffsetX, 12);
    EXPECT_EQ(ch.slideCrossed, 1);
    EXPECT_EQ(ch.slideTotalX, 28);
    // A wall stops the slide and takes the offset back.
    flags(1, 0xF);
    paint(7, 5, 0, 1);  // cells 14..15
    Game_Character walled = placed(12, 9);
    walled.slideBy(40, 0);
    EXPECT_EQ(walled.cellX, 12);
    EXPECT_EQ(walled.subOffsetX, 0);
    EXPECT_EQ(walled.drawX, 12 * 64);
    // A huge slide on a looping map ends after a few laps.
    g_mapState.loopX = 1;
    flags(1, 0);
    Game_Character looping = placed(0, 0);
    looping.slideBy(INT32_MAX, 0);
    EXPECT_LT(looping.subOffsetX, 16);
}

TEST_F(CharacterMovement, ThePlayersSlideMovesTheCamera) {
    makeMap(60, 15);
    g_player.moveTo(18, 0, 1);  // 288 px: past the middle of the 640-pixel screen... not yet
    const int32_t before = g_mapState.scrollX;
    g_player.slideBy(16, 0);
    EXPECT_EQ(g_mapState.scrollX, before);
    g_player.moveTo(40, 0, 1);  // 640 px
    g_player.slideBy(16, 0);
    EXPECT_EQ(g_mapState.scrollX, 64);
    g_gameSystemState.scrollSwitch = 1;
    g_player.slideBy(16, 0);
    EXPECT_EQ(g_mapState.scrollX, 64);
}

TEST_F(CharacterMovement, ShakeBlinkAndFlashCountDownAndAZeroPeriodDoesNotDivide) {
    Game_Character ch = placed(10, 10);
    ch.shakeX = 8;
    ch.shakeCount = 3;
    ch.shakePeriod = 2;
    ch.shakeTimer = 4;
    std::vector<int32_t> offsets;
    for (int f = 0; f < 13; ++f) {
        ch.updateFrame();
        offsets.push_back(ch.displayOffsetX);
    }
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 4, 8, 4, -0, -4, -8, -4, 0, 4, 8, 4, 0}));
    ch.shakeCount = 100000;
    ch.shakePeriod = 0;
    ch.shakeTimer = 1;
    for (int f = 0; f < 50; ++f) ch.updateFrame();
    EXPECT_GE(ch.shakeCount, 99999);
    ch.blinkPeriod = 3;
    ch.blinkMode = 1;
    ch.blinkPhase = 2;
    ch.flashRemaining = 1;
    ch.updateFrame();
    EXPECT_EQ(ch.blinkPhase, 0);
    EXPECT_EQ(ch.flashRemaining, 0);
}

}  // namespace
