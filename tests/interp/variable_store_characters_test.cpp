// Character properties by variable ID, through a stand-in map scene installed in the seam.
#include <climits>
#include <map>

#include "state/system_values.h"
#include "variable_store_fixture.h"

namespace {

// The defaults give a character at the origin with direction 2. slidX and slidY add up what
// slideBy was given while the offsets stay put, so a test sees the exact difference asked for.
struct FakeCharacter {
    int32_t halfX = 0, halfY = 0, height = 0, direction = 2, offsetX = 0, offsetY = 0;
    int32_t shadow = 255;  // -1: empty shadow list
    bool eightDirections = false;
    int32_t slidX = 0, slidY = 0;
    std::string graphic;
};

// Map event 4 on the current map; the player and two followers.
struct FakeScene {
    std::map<int32_t, FakeCharacter> events;
    // All six slots have storage whatever the follower count, so a slot beyond that count is
    // missing only through followerCount.
    FakeCharacter party[6];
    int followers = 2;
};
// The seam's lambdas capture nothing and reach the scene through this one static object, so SetUp
// has to replace its contents for each test.
FakeScene& scene() {
    static FakeScene s;
    return s;
}

FakeCharacter* find(CharacterSelector who) {
    if (who.isPartySlot) return who.number >= 0 && who.number <= 5 ? &scene().party[who.number] : nullptr;
    auto it = scene().events.find(who.number);
    return it == scene().events.end() ? nullptr : &it->second;
}

// Maps a field to its storage for reads and writes alike. Null stands for a field without an
// int32_t here, such as HasEightDirectionChip, which readField therefore answers before it
// dereferences the result.
int32_t* field(FakeCharacter& c, CharacterField f) {
    switch (f) {
        case CharacterField::HalfTileX:
            return &c.halfX;
        case CharacterField::HalfTileY:
            return &c.halfY;
        case CharacterField::Height:
            return &c.height;
        case CharacterField::Direction:
            return &c.direction;
        case CharacterField::OffsetX:
            return &c.offsetX;
        case CharacterField::OffsetY:
            return &c.offsetY;
        case CharacterField::ShadowNumber:
            return &c.shadow;
        default:
            return nullptr;
    }
}

CharacterPropertySeam fakeSeam() {
    CharacterPropertySeam seam;
    seam.followerCount = [] { return scene().followers; };
    seam.exists = [](CharacterSelector who) { return find(who) != nullptr; };
    seam.readField = [](CharacterSelector who, CharacterField f) -> int32_t {
        // This and the accessors below dereference what find returns, so the caller must have
        // asked exists first.
        FakeCharacter& c = *find(who);
        if (f == CharacterField::HasEightDirectionChip) return c.eightDirections ? 1 : 0;
        return *field(c, f);
    };
    seam.writeField = [](CharacterSelector who, CharacterField f, int32_t v) {
        if (int32_t* p = field(*find(who), f)) *p = v;
    };
    seam.slideBy = [](CharacterSelector who, int32_t dx, int32_t dy) {
        FakeCharacter& c = *find(who);
        c.slidX += dx;
        c.slidY += dy;
    };
    seam.graphic = [](CharacterSelector who) { return find(who)->graphic; };
    seam.setGraphic = [](CharacterSelector who, const std::string& name) { find(who)->graphic = name; };
    return seam;
}

class VariableStoreCharactersTest : public VariableStoreTest {
  protected:
    void SetUp() override {
        // The base SetUp runs first because it installs an empty seam, which would otherwise
        // replace the fake one.
        VariableStoreTest::SetUp();
        scene() = FakeScene{};
        scene().events[4] = FakeCharacter{};
        setCharacterPropertySeam(fakeSeam());
    }
    FakeCharacter& event4() { return scene().events[4]; }
    FakeCharacter& player() { return scene().party[0]; }
};

// An event ID is 9,100,000 + 10 * event + property, a party ID 9,180,000 + 10 * slot + property:
// 9100045 is property 5, the shadow, of event 4, and 9180025 the same for slot 2.
TEST_F(VariableStoreCharactersTest, PropertyReads) {
    event4() = {-7, 9, 3, 4, 5, -6, 12, false, 0, 0, "event.png"};
    player().halfX = 11;
    // The low half, 0x8008, is 32776 unsigned and 32776 - 65536 = -32760 as a signed 16-bit value,
    // the number expected for 9180006.
    player().direction = 0x18008;  // only the low 16 bits are the direction
    scene().party[2].shadow = -1;  // empty shadow list
    struct Row {
        int32_t id, expected;
    };
    // A missing map event reads 0, a missing party slot -1. Property 9, the graphic, reads 0 as a
    // number.
    const Row rows[] = {
        {9100040, -3},  // half-tile X -7 in tiles: truncated toward zero
        {9100041, 4},  {9100042, -7}, {9100043, 9},  {9100044, 3},      {9100045, 12},
        {9100046, 4},  {9100047, 5},  {9100048, -6}, {9100049, 0},      {9100050, 0},  // no map event 5
        {9179999, 0},  {9180000, 5},  {9180002, 11}, {9180006, -32760}, {9180025, 0},  // empty shadow list
        {9180030, -1},  // slot 3 with two followers
        {9180070, -1},  // slot 7
        {9189999, -1},
    };
    for (const Row& row : rows) EXPECT_EQ(store.getNumber(row.id), row.expected) << row.id;
    EXPECT_EQ(store.getString(9100049), "event.png");
    EXPECT_EQ(store.getString(9100048), "<<ERROR>>");
    EXPECT_EQ(store.getString(9100059), "<<ERROR>>");
    EXPECT_EQ(store.getString(9180039), "<<ERROR>>");
    EXPECT_TRUE(storeReports().empty());
}

TEST_F(VariableStoreCharactersTest, PositionAndOffsetWrites) {
    // Property 0 is in tiles and is stored doubled, 6 becoming 12; property 2 takes half tiles as
    // given.
    store.setNumber(9100040, 6);
    store.setNumber(9100041, -2);
    EXPECT_EQ(event4().halfX, 12);
    EXPECT_EQ(event4().halfY, -4);
    store.setNumber(9100042, 7);
    store.setNumber(9100044, 9);
    EXPECT_EQ(event4().halfX, 7);
    EXPECT_EQ(event4().height, 9);
    // Tiles to half tiles and offset differences wrap instead of overflowing.
    store.setNumber(9100040, INT_MAX);
    // INT_MAX doubled is 0xFFFFFFFE in 32 bits, which is -2.
    EXPECT_EQ(event4().halfX, -2);
    event4().offsetX = 5;
    store.setNumber(9100047, 8);
    // An offset write slides the character by target minus current: 8 - 5 = 3. Below, INT_MIN - 1
    // wraps to INT_MAX.
    EXPECT_EQ(event4().slidX, 3);
    event4().offsetY = 1;
    store.setNumber(9100048, INT_MIN);
    EXPECT_EQ(event4().slidY, INT_MAX);
    // Writes to missing characters and to the graphic as a number are dropped.
    store.setNumber(9100050, 1);
    store.setNumber(9180030, 1);
    store.setNumber(9100049, 1);
    EXPECT_EQ(scene().events.size(), 1u);
    EXPECT_TRUE(storeReports().empty());
}

// Without the eight-direction chip, diagonals 7 and 9 turn event 4 to 2, while party members keep
// the vertical part: 7 and 9 give 8, 1 and 3 give 2. Values out of range act as the nearest of 1
// and 9, so INT_MIN gives 1 with the chip and 100 gives 2 without it.
TEST_F(VariableStoreCharactersTest, DirectionWrites) {
    struct Row {
        int32_t id;  // property 6 of event 4, the player or follower 1
        bool eightDirections;
        int32_t value, stored;
    };
    const Row rows[] = {
        {9100046, false, 9, 2},   {9100046, false, 7, 2}, {9100046, false, 8, 8}, {9100046, false, 0, 2},
        {9100046, false, 100, 2}, {9100046, true, 9, 9},  {9100046, true, 5, 2},  {9100046, true, INT_MIN, 1},
        {9180006, false, 9, 8},   {9180006, false, 7, 8}, {9180006, false, 3, 2}, {9180006, false, 5, 2},
        {9180006, false, 6, 6},   {9180016, false, 1, 2}, {9180016, true, 3, 3},
    };
    for (const Row& row : rows) {
        CharacterSelector who =
            row.id < 9180000 ? CharacterSelector{false, 4} : CharacterSelector{true, (row.id - 9180000) / 10};
        FakeCharacter& c = *find(who);
        c.eightDirections = row.eightDirections;
        store.setNumber(row.id, row.value);
        EXPECT_EQ(c.direction, row.stored) << row.id << " value " << row.value;
    }
}

TEST_F(VariableStoreCharactersTest, ShadowWritesReachTheSystemValues) {
    const SystemValueStore live{&g_gameSystemState, true};
    // The character gets the low 8 bits, 0x45, and system value 36 the low 16 bits, 0x2345.
    // Followers 1 and 2 use system values 87 and 88.
    store.setNumber(9180005, 0x12345);
    EXPECT_EQ(player().shadow, 0x45);
    EXPECT_EQ(getSystemValue(live, 36), 0x2345);
    store.setNumber(9180015, 300);
    EXPECT_EQ(scene().party[1].shadow, 300 & 0xFF);
    EXPECT_EQ(getSystemValue(live, 87), 300);
    // An empty shadow list takes no write; the follower's system value still changes.
    scene().party[2].shadow = -1;
    store.setNumber(9180025, 7);
    EXPECT_EQ(scene().party[2].shadow, -1);
    EXPECT_EQ(getSystemValue(live, 88), 7);
    store.setNumber(9100045, 0x1FF);
    EXPECT_EQ(event4().shadow, 0xFF);
}

TEST_F(VariableStoreCharactersTest, GraphicStrings) {
    store.setString(9100049, "a.png");
    store.setString(9180019, "b.png");
    // There is no event 5, so the store has to drop this write before it reaches setGraphic, and
    // does so without a report.
    store.setString(9100059, "missing.png");
    EXPECT_EQ(event4().graphic, "a.png");
    EXPECT_EQ(scene().party[1].graphic, "b.png");
    EXPECT_EQ(store.getString(9180019), "b.png");
    EXPECT_TRUE(storeReports().empty());
}

// Without a map scene every character is missing.
TEST_F(VariableStoreCharactersTest, StandInHasNoCharacters) {
    setCharacterPropertySeam(CharacterPropertySeam{});
    const SystemValueStore live{&g_gameSystemState, true};
    const int32_t shadowBefore = getSystemValue(live, 36);
    EXPECT_EQ(store.getNumber(9100040), 0);
    EXPECT_EQ(store.getNumber(9180000), -1);
    EXPECT_EQ(store.getString(9180009), "<<ERROR>>");
    store.setNumber(9180005, 3);
    // Unlike a follower with an empty shadow list, a missing player leaves the system value alone
    // too.
    EXPECT_EQ(getSystemValue(live, 36), shadowBefore);
}

}  // namespace
