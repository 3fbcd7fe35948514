// The variable store's part of a save: layout, round trip, what a load keeps of the running game's
// sizes, old format versions and damaged parts.
#include <cstring>

#include "base/game_random.h"
#include "base/save_cursor.h"
#include "state/variable_store_save.h"
#include "variable_store_fixture.h"

namespace {

// Saves twice through the global cursor: the measuring pass leaves the size in position, the
// writing pass fills a buffer of just that size. Both must end at the same position.
std::vector<uint8_t> saveBytes(const Game_VariableStore& store) {
    g_saveCursor.beginMeasure();
    store.save();
    std::vector<uint8_t> bytes(static_cast<size_t>(g_saveCursor.position));
    g_saveCursor.beginWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
    store.save();
    EXPECT_EQ(g_saveCursor.position, static_cast<int32_t>(bytes.size()));
    return bytes;
}

// Points the global cursor at the bytes and loads from them. The cursor keeps its state
// afterwards, so a test can still check position and overrun.
bool loadBytes(Game_VariableStore& store, const std::vector<uint8_t>& bytes, bool live = false,
               int16_t version = kSaveFormatVersion, bool utf8 = true) {
    g_saveCursor.beginRead(bytes.data(), static_cast<int32_t>(bytes.size()), utf8);
    g_saveCursor.version = version;
    return store.load(live);
}

// Little-endian writer for hand-made parts.
struct PartWriter {
    std::vector<uint8_t> bytes;
    PartWriter& i32(int32_t v) {
        // The lowest byte goes first: 99 becomes 63 00 00 00 in hex, and -1 four FF bytes.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    PartWriter& i16(int16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        return *this;
    }
    PartWriter& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // The length counts the closing zero: "ab" is written as 3, 'a', 'b', 0. length16 only narrows
    // the length field to two bytes.
    PartWriter& text(const std::string& s, bool length16 = false) {
        if (length16)
            i16(static_cast<int16_t>(s.size() + 1));
        else
            i32(static_cast<int32_t>(s.size() + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
};

using VariableStoreSaveTest = VariableStoreTest;

TEST_F(VariableStoreSaveTest, LayoutOfMapSelfVariables) {
    Game_VariableStore s = store;
    s.mapSelfVariables.assign(3, {});
    s.mapSelfVariables[2].resize(2);
    s.mapSelfVariables[2][1] = {7, -1};
    s.variableSets.assign(1, {});
    s.stringVariables = {"ab"};
    s.commonSelfNumbers.clear();
    s.commonSelfStrings.assign(1, {"x"});
    // The generator's state is the first number of the part, so it needs a known value.
    gameRandom(GameRandomSet, 99);
    // After the generator state comes the map count, then each map's event count and each event's
    // one-byte value count. Maps 0 and 1 have no events; map 2 has two, one empty and one holding
    // 7 and -1. One set of size 0, one string, no common number lists and one common string list
    // with a one-byte count follow.
    const std::vector<uint8_t> expected = PartWriter{}
                                              .i32(99)
                                              .i32(3)
                                              .i32(0)
                                              .i32(0)
                                              .i32(2)
                                              .u8(0)
                                              .u8(2)
                                              .i32(7)
                                              .i32(-1)
                                              .i32(1)
                                              .i32(0)
                                              .i32(1)
                                              .text("ab")
                                              .i32(0)
                                              .i32(1)
                                              .u8(1)
                                              .text("x")
                                              .bytes;
    EXPECT_EQ(saveBytes(s), expected);
}

TEST_F(VariableStoreSaveTest, RoundTripIntoTheLiveGameAndASnapshot) {
    // The override sends the next number write to map 4, so 1000073 lands in slot 3 of event 7
    // there. That write uses it up.
    store.mapOverride = 4;
    store.setNumber(1000073, 55);
    store.setNumber(2000499, -9);
    store.setNumber(2100000, 3);
    // With its closing zero this text has length 40001, more than a signed 16-bit length can hold.
    store.setString(3000002, std::string(40000, 'q'));
    store.setNumber(15000210, 21);
    store.setString(15000106, "common");
    gameRandom(GameRandomSet, 4242);
    const std::vector<uint8_t> bytes = saveBytes(store);

    // A value other than the saved 4242 shows whether a load touches the generator: the snapshot
    // load must leave 1, the live load below must bring 4242 back.
    gameRandom(GameRandomSet, 1);
    Game_VariableStore snapshot;
    ASSERT_TRUE(loadBytes(snapshot, bytes));
    EXPECT_EQ(gameRandom(GameRandomRead), 1);
    EXPECT_EQ(snapshot.mapSelfVariables, store.mapSelfVariables);
    EXPECT_EQ(snapshot.variableSets, store.variableSets);
    EXPECT_EQ(snapshot.stringVariables, store.stringVariables);
    EXPECT_EQ(snapshot.stringVariables[2].size(), 40000u);
    EXPECT_EQ(snapshot.commonSelfNumbers, store.commonSelfNumbers);
    EXPECT_EQ(snapshot.commonSelfStrings, store.commonSelfStrings);

    Game_VariableStore live;
    ASSERT_TRUE(loadBytes(live, bytes, true));
    EXPECT_EQ(gameRandom(GameRandomRead), 4242);
    // The load must stop exactly at the end of the part, or whatever is read next would be
    // shifted.
    EXPECT_EQ(g_saveCursor.position, static_cast<int32_t>(bytes.size()));
}

// A load keeps the sizes the running game gave the sets and the common events at reset.
TEST_F(VariableStoreSaveTest, LoadKeepsTheRunningGamesSizes) {
    // The save: set 0 of 3 values, 2 strings, 2 common events.
    Game_VariableStore saved = store;
    saved.variableSets.assign(10, {});
    saved.variableSets[0] = {1, 2, 3};
    saved.stringVariables = {"a", "b"};
    saved.commonSelfNumbers.assign(2, std::vector<int32_t>(100, 6));
    saved.commonSelfStrings.assign(2, std::vector<std::string>(5, "s"));
    const std::vector<uint8_t> bytes = saveBytes(saved);

    // The game now has 4 common events; event 3 already holds self numbers.
    resizeCommonEvents(4);
    // Constructed after the resize because the default constructor sizes from the loaded data: 4
    // common events, 500 values in set 0, 20 in set 1. Values beyond the saved ones are then
    // planted to show which survive.
    Game_VariableStore target;
    target.stringVariables = {"x", "y", "z", "w"};
    target.commonSelfNumbers[3][10] = 33;
    target.commonSelfStrings[3][0] = "kept";
    target.variableSets[0][400] = 12;
    target.variableSets[1][19] = 5;
    ASSERT_TRUE(loadBytes(target, bytes));
    ASSERT_EQ(target.variableSets[0].size(), 500u);
    EXPECT_EQ(target.variableSets[0][2], 3);
    // Index 400 held 12 and the save has only 3 values: the rest of a set is zeroed, not kept.
    EXPECT_EQ(target.variableSets[0][400], 0);
    EXPECT_EQ(target.variableSets[1], std::vector<int32_t>(20, 0));  // saved empty: keeps its size, zeroed
    EXPECT_EQ(target.stringVariables, (std::vector<std::string>{"a", "b", "", ""}));
    ASSERT_EQ(target.commonSelfNumbers.size(), 4u);
    EXPECT_EQ(target.commonSelfNumbers[1][99], 6);
    EXPECT_EQ(target.commonSelfNumbers[2], std::vector<int32_t>(100, 0));
    // Common events past the saved two keep their values, whereas sets and strings are cleared
    // past the saved end.
    EXPECT_EQ(target.commonSelfNumbers[3][10], 33);
    ASSERT_EQ(target.commonSelfStrings.size(), 4u);
    EXPECT_EQ(target.commonSelfStrings[3][0], "kept");
    EXPECT_EQ(target.commonSelfStrings[2], std::vector<std::string>(5));

    // A save with more common events than the game keeps them all.
    resizeCommonEvents(1);
    Game_VariableStore smaller;
    ASSERT_TRUE(loadBytes(smaller, bytes));
    EXPECT_EQ(smaller.commonSelfNumbers.size(), 2u);
}

// Texts of saves before version 111 have 16-bit lengths; saves before 125 get their escapes upgraded;
// texts of saves in the game's code page become UTF-8 before their escapes are upgraded.
TEST_F(VariableStoreSaveTest, OldFormatVersions) {
    // Generator state 1, no maps, no sets, one string, no common numbers, one common event with
    // one string; only the width of the text lengths varies.
    auto part = [](bool length16) {
        return PartWriter{}
            .i32(1)
            .i32(0)
            .i32(0)
            .i32(1)
            .text(std::string("old\x01\x05", 5), length16)
            .i32(0)
            .i32(1)
            .u8(1)
            .text(std::string("self\x01\x1F", 6), length16)
            .bytes;
    };
    // The brackets make a converted text recognisable. The converter is a global hook, so the
    // previous one is kept and put back after the loop.
    SaveLegacyTextConverter previousConverter =
        setSaveLegacyTextConverter([](std::string_view t) { return "[" + std::string(t) + "]"; });
    // The old outline escape 01 05 becomes 01 02 05, the old literal backslash 01 1F becomes 01 02 01.
    const std::string oldString("old\x01\x05", 5), newString("old\x01\x02\x05", 6);
    const std::string oldSelf("self\x01\x1F", 6), newSelf("self\x01\x02\x01", 7);
    struct Row {
        int16_t version;
        bool length16;
        bool utf8;
        std::string string0;
        std::string self0;
    };
    // Each limit is tried from both sides: 110 and 111 for the length width, 124 and 125 for the
    // escape upgrade. The last row shows that conversion does not depend on the upgrade.
    const Row rows[] = {
        {110, true, true, newString, newSelf},
        {111, false, true, newString, newSelf},
        {124, false, true, newString, newSelf},
        {125, false, true, oldString, oldSelf},
        {110, true, false, "[" + newString + "]", "[" + newSelf + "]"},
        {125, false, false, "[" + oldString + "]", "[" + oldSelf + "]"},
    };
    for (const Row& row : rows) {
        Game_VariableStore s;
        ASSERT_TRUE(loadBytes(s, part(row.length16), false, row.version, row.utf8)) << row.version;
        EXPECT_EQ(s.stringVariables[0], row.string0) << row.version << " utf8 " << row.utf8;
        EXPECT_EQ(s.commonSelfStrings[0][0], row.self0) << row.version << " utf8 " << row.utf8;
    }
    setSaveLegacyTextConverter(previousConverter);
}

// Damaged parts: short ones set the overrun flag, counts out of range fail without it, and nothing is
// sized to a count the remaining bytes could not hold.
TEST_F(VariableStoreSaveTest, DamagedParts) {
    const std::vector<uint8_t> good = saveBytes(store);
    // The cuts leave nothing, part of the generator state, one byte of the number after the map
    // count, half the part, and all but its last byte.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{9}, good.size() / 2, good.size() - 1}) {
        Game_VariableStore s;
        std::vector<uint8_t> shortPart(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(loadBytes(s, shortPart)) << cut;
        EXPECT_TRUE(g_saveCursor.overrun) << cut;
    }
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool overrun;
    };
    // Negative counts, 10000 sets and 10001 common events are refused for their value, so overrun
    // stays clear. The huge counts fail because no bytes are left to hold that many entries, and
    // the last row announces 50 bytes of text but has one; these set overrun.
    const Row rows[] = {
        {"negative map count", PartWriter{}.i32(0).i32(-1).bytes, false},
        {"negative event count", PartWriter{}.i32(0).i32(1).i32(-5).bytes, false},
        {"set count 10000", PartWriter{}.i32(0).i32(0).i32(10000).bytes, false},
        {"negative set size", PartWriter{}.i32(0).i32(0).i32(1).i32(-1).bytes, false},
        {"common-event count 10001", PartWriter{}.i32(0).i32(0).i32(0).i32(0).i32(10001).bytes, false},
        {"huge map count", PartWriter{}.i32(0).i32(2000000000).bytes, true},
        {"huge set size", PartWriter{}.i32(0).i32(0).i32(1).i32(1000000000).bytes, true},
        {"huge string count", PartWriter{}.i32(0).i32(0).i32(0).i32(INT32_MAX).bytes, true},
        {"string longer than the part", PartWriter{}.i32(0).i32(0).i32(0).i32(1).i32(50).u8('a').bytes, true},
    };
    for (const Row& row : rows) {
        Game_VariableStore s;
        EXPECT_FALSE(loadBytes(s, row.bytes)) << row.what;
        EXPECT_EQ(g_saveCursor.overrun != 0, row.overrun) << row.what;
        // One map may exist, as in the row with map count 1 and event count -5, but the count of
        // 2000000000 must not have sized the table.
        EXPECT_LE(s.mapSelfVariables.size(), 1u) << row.what;
    }
}

}  // namespace
