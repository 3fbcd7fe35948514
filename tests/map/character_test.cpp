// The character record: placement, screen position, graphics names and the save form.
#include <climits>
#include <vector>

#include "base/save_cursor.h"
#include "map_fixture.h"

namespace {

using CharacterRecord = MapFixture;

// Opens the shared cursor over a byte vector. The default size is cut down by the min to the whole
// vector, while a smaller size presents a record that ends early. The version is set separately,
// so the same bytes can be read as if they came from an older save. The cursor gets a raw pointer,
// and the callers keep the vector alive until the load is done.
void beginRead(const std::vector<uint8_t>& bytes, int16_t version, size_t size = SIZE_MAX) {
    g_saveCursor.beginRead(bytes.data(), static_cast<int32_t>(std::min(size, bytes.size())), true);
    g_saveCursor.version = version;
}

TEST_F(CharacterRecord, PlacingPastTheMapIsReportedAndClamped) {
    struct Case {
        int32_t x, y, unit, cellX, cellY;
        bool reported;
    };
    // Unit 0 counts tiles and unit 1 counts cells, two to a tile, so tile 3 gives cell 6. The
    // clamp limit is the tile count less one in both units: tile 20 becomes tile 19 and so cell
    // 38, but cell 40 becomes cell 19.
    const Case cases[] = {
        {20, 0, 0, 38, 0, true},    // tile 20 of a 20-tile map: tile 19
        {39, 0, 1, 39, 0, false},   // cell 39 is on the map
        {40, 0, 1, 19, 0, true},    // clamped in the given unit: cell 19
        {3, 14, 0, 6, 28, false},
        {0, 99, 0, 0, 28, true},
        {INT32_MAX, INT32_MAX, 1, 19, 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " unit " << c.unit);
        // Reports pile up across cases, so the list is emptied for the count below to belong to
        // this case alone.
        ReportCapture::reports().clear();
        Game_Character ch;
        // Both fields start nonzero, so the zeros expected below must come from moveTo.
        ch.subOffsetX = 5;
        ch.directionBeforeTurn = 4;
        ch.moveTo(c.x, c.y, c.unit);
        EXPECT_EQ(ch.cellX, c.cellX);
        EXPECT_EQ(ch.cellY, c.cellY);
        EXPECT_EQ(ch.subOffsetX, 0);
        EXPECT_EQ(ch.directionBeforeTurn, 0);
        EXPECT_EQ(ch.drawX, 64 * c.cellX);
        EXPECT_FALSE(ch.isMoving());
        EXPECT_EQ(ReportCapture::reports().size(), c.reported ? 1u : 0u);
    }
}

TEST_F(CharacterRecord, ScreenPositionRoundsUpQuarterPixelsAndWrapsOnLoopingMaps) {
    Game_Character ch;
    g_mapState.scrollX = 400;
    ch.drawX = 399;
    EXPECT_EQ(ch.screenX(false), 16);  // ceil(-1 / 4) is 0, plus half a tile
    // 160 quarter pixels left of the scroll is -40 pixels, plus 16 gives -24. With the loop on,
    // the same position wraps to 616.
    ch.drawX = 400 - 4 * 40;
    EXPECT_EQ(ch.screenX(true), -24);  // no loop: left of the screen
    g_mapState.loopX = 1;
    EXPECT_EQ(ch.screenX(true), 640 - 24);  // the right-hand side of the 640-pixel strip
    // Taking the scroll from this value leaves the 32-bit range, yet the result must still land on
    // the strip.
    ch.drawX = INT32_MIN;
    const int far = ch.screenX(true);
    EXPECT_GE(far, 0);
    EXPECT_LT(far, 640);

    ch.drawY = 0;
    // The top is where jumpTime equals jumpPeak: 7 * 7 is 49, -147 / 5 truncates to -29, and the
    // result is 3. Once jumpTime is 0 the peak no longer counts.
    ch.jumpPeak = 7;
    ch.jumpTime = 7;
    EXPECT_EQ(ch.screenY(false), (0 - 49) * 3 / 5 + 32);  // the top of the arc
    ch.jumpTime = 0;
    EXPECT_EQ(ch.screenY(false), 32);
    ch.height = 10;
    EXPECT_EQ(ch.screenY(false), 22);
    EXPECT_EQ(ch.screenBaseY(), 32);  // the foot line ignores height and jump
}

TEST_F(CharacterRecord, GraphicNamesSetTheChipKind) {
    struct Case {
        const char* name;
        int16_t kind;
    };
    // The ending matches in all lower or all upper case, but not mixed. A "$." anywhere in the
    // name wins over a T ending, as the last case shows.
    const Case cases[] = {
        {"hero.png", 0},  {"heroT.png", 1}, {"heroTX.png", 2}, {"hero$.png", -1},
        {"heroTX.PNG", 2}, {"heroT.Png", 0}, {"a$.pngT.png", -1},
    };
    // One character takes all the names in turn, so each call must also replace the kind left by
    // the one before.
    Game_Character ch;
    for (const Case& c : cases) {
        ch.setGraphic(c.name);
        EXPECT_EQ(ch.chipKind, c.kind) << c.name;
    }
}

TEST_F(CharacterRecord, OverlayLayersAreClampedAndTrailingEmptyNamesDropped) {
    Game_Character ch;
    // Layers run from 0 to 4, so 9 lands on 4 and the gap below it is filled with empty names.
    ch.setOverlayGraphic("top.png", 9);
    EXPECT_EQ(ch.overlayNames, (std::vector<std::string>{"", "", "", "", "top.png"}));
    ch.setOverlayGraphic("first.png", -3);
    // Layer 5 clamps to 4 and clears "top.png". The three empty names under it then trail as well,
    // which leaves one entry.
    ch.setOverlayGraphic("", 5);
    EXPECT_EQ(ch.overlayNames, (std::vector<std::string>{"first.png"}));
    EXPECT_EQ(ch.overlayChanged, 1);
}

Game_Character sampleCharacter() {
    Game_Character ch;
    ch.id = 7;
    ch.cellX = 11;
    ch.cellY = 4;
    ch.height = -3;
    ch.erased = 1;
    ch.tileGraphic = 40;
    ch.setGraphic("walkerTX.png");
    ch.opacity = 128;
    ch.blendMode = 2;
    ch.direction = 9;
    ch.pattern = 0;
    ch.routeForced = 1;
    ch.route.commands.push_back(RouteCommand{12, {1, 2}, "x"});
    ch.savedRoute.moveSpeed = 5;
    ch.moveType = 2;
    ch.moveSpeed = 6;
    ch.moveFrequency = 1;
    ch.animSpeed = 4;
    ch.routeIndex = 3;
    ch.directionFix = 1;
    ch.keptNumbers = {5, -6};
    ch.walkAnim = 0;
    ch.stepAnim = 1;
    ch.blinkColor = 0x646464;
    ch.blinkPeriod = 9;
    ch.stepLength = 2;
    ch.fadeTarget = -50;
    ch.fadeFrames = 30;
    ch.fadeRemaining = 12;
    // Layer 2 puts two empty names in front, so the round trip covers empty strings in the list
    // too.
    ch.setOverlayGraphic("hat.png", 2);
    ch.fixedCell = 3;
    ch.maskMode = 1;
    ch.subOffsetX = 5;
    ch.subOffsetY = 7;
    ch.alwaysAnimate = 1;
    ch.restPattern = 0;
    ch.pageDirection = 8;
    return ch;
}

TEST_F(CharacterRecord, SaveFormRoundTrips) {
    const Game_Character original = sampleCharacter();
    const std::vector<uint8_t> bytes = saveBytes([&] { original.save(); });
    beginRead(bytes, kSaveFormatVersion);
    Game_Character loaded;
    ASSERT_TRUE(loaded.load());
    // Load must consume exactly what save wrote, or whatever follows the record in a save would be
    // read from the wrong place.
    EXPECT_EQ(g_saveCursor.position, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(loaded.id, 7);
    EXPECT_EQ(loaded.cellX, 11);
    EXPECT_EQ(loaded.graphicName, "walkerTX.png");
    EXPECT_EQ(loaded.chipKind, 2);
    EXPECT_EQ(loaded.route, original.route);
    EXPECT_EQ(loaded.savedRoute, original.savedRoute);
    EXPECT_EQ(loaded.keptNumbers, original.keptNumbers);
    EXPECT_EQ(loaded.overlayNames, original.overlayNames);
    EXPECT_EQ(loaded.fadeRemaining, 12);
    EXPECT_EQ(loaded.subOffsetY, 7);
    EXPECT_EQ(loaded.restPattern, 0);
    EXPECT_EQ(loaded.pageDirection, 8);
    // The drawn position is the rest position with the offsets.
    EXPECT_EQ(loaded.drawX, 64 * 11 + 4 * 5);
    EXPECT_EQ(loaded.drawY, 64 * 4 + 4 * 7);
    // Saving the loaded copy again also covers the saved fields that have no check of their own.
    const std::vector<uint8_t> again = saveBytes([&] { loaded.save(); });
    EXPECT_EQ(again, bytes);
}

TEST_F(CharacterRecord, OlderSavesLeaveTheLaterFieldsAlone) {
    const std::vector<uint8_t> bytes = saveBytes([] { sampleCharacter().save(); });
    // The bytes keep the current layout and only the version number is lowered. Load must skip the
    // fields newer than that version and still succeed with bytes left over.
    beginRead(bytes, 137);
    Game_Character old;
    ASSERT_TRUE(old.load());
    EXPECT_EQ(old.subOffsetX, 0);
    EXPECT_TRUE(old.overlayNames.empty());
    EXPECT_EQ(old.fadeRemaining, 12);  // read from 133 on
    beginRead(bytes, 139);
    Game_Character fresh;
    ASSERT_TRUE(fresh.load());
    EXPECT_EQ(fresh.restPattern, Game_Character().restPattern);
    EXPECT_EQ(fresh.alwaysAnimate, 1);
    beginRead(bytes, 111);
    Game_Character oldest;
    ASSERT_TRUE(oldest.load());
    // The sample holds 1 here and 2 for stepLength, so 0 and 1 show that neither was read.
    EXPECT_EQ(oldest.stepAnim, 0);
    EXPECT_EQ(oldest.stepLength, 1);
}

TEST_F(CharacterRecord, ATruncatedRecordFailsAndKeepsWhatWasRead) {
    const std::vector<uint8_t> bytes = saveBytes([] { sampleCharacter().save(); });
    for (size_t size : {size_t{0}, size_t{10}, size_t{60}, bytes.size() - 1}) {
        beginRead(bytes, kSaveFormatVersion, size);
        Game_Character ch;
        EXPECT_FALSE(ch.load()) << size;
        EXPECT_NE(g_saveCursor.overrun, 0) << size;
        // The id and both cell numbers take four bytes each, so from 12 bytes on cellX has been
        // read whole before the failure.
        if (size >= 12) {
            EXPECT_EQ(ch.cellX, 11) << size;
        }
    }
    // A kept-numbers count larger than the bytes that remain allocates nothing and fails.
    Game_Character huge = sampleCharacter();
    huge.keptNumbers.clear();
    std::vector<uint8_t> bad = saveBytes([&] { huge.save(); });
    // The fields before the count, written alone, give the count's offset.
    const Game_Character probe = huge;
    // This mirrors the order and widths of the record's first fields. Zeros will do for the
    // fixed-width ones, but the name and the two routes vary in length and must be the real ones.
    // A field added to the record before the count has to be added here too.
    const std::vector<uint8_t> upToCount = saveBytes([&] {
        SaveBufferCursor& c = g_saveCursor;
        c.writeI32(probe.id);
        c.writeI32(probe.cellX);
        c.writeI32(probe.cellY);
        c.writeI32(probe.height);
        c.writeU8(probe.erased);
        c.writeI32(probe.tileGraphic);
        c.writeText16(probe.graphicName);
        for (int i = 0; i < 4; ++i) c.writeI16(0);
        c.writeU8(0);
        c.writeU8(0);
        probe.route.writeToSave();
        probe.savedRoute.writeToSave();
        for (int i = 0; i < 6; ++i) c.writeI16(0);
        for (int i = 0; i < 3; ++i) c.writeU8(0);
    });
    const size_t at = upToCount.size();
    // Low byte first, these four bytes make 0x7FFFFFFF, the largest positive count. A test for
    // negative counts would let it through, so it has to be compared with the bytes that remain.
    bad[at] = 0xFF;
    bad[at + 1] = 0xFF;
    bad[at + 2] = 0xFF;
    bad[at + 3] = 0x7F;
    // The whole buffer is offered here, so the failure comes from the count and not from a
    // shortened record.
    beginRead(bad, kSaveFormatVersion);
    Game_Character victim;
    EXPECT_FALSE(victim.load());
    EXPECT_TRUE(victim.keptNumbers.empty());
}

}  // namespace
