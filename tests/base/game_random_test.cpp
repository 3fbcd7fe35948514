#include "base/game_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(GameRandom, ParkMillerSequenceFromSeedOnePassesOverValuesAboveTwoBillion) {
    gameRandom(GameRandomSet, 1);
    // The raw generator's tenth value, 2007237709, is above 2,000,000,000 and is passed over.
    const std::vector<int> expected = {16807,     282475249,  1622650073, 984943658, 1144108930, 470211272,
                                       101027544, 1457850878, 1458777923, 823564440, 1115438165};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gameRandom(GameRandomNext), expected[i]) << "draw " << i;
    }
}

TEST(GameRandom, NextValueFromGivenStates) {
    struct Case {
        uint32_t state;
        int next;
    };
    const Case cases[] = {
        {1, 16807},
        {2000000000, 1585957156},
        // 16807 * (2^31 - 2) mod (2^31 - 1) = 2147466840 is rejected; the step after it is taken.
        {2147483646u, 1865008398},
        // States at or above the modulus are reduced by the step (0xFFFFFFFF = 2 * (2^31 - 1) + 1).
        {0xFFFFFFFFu, 16807},
    };
    for (const Case& c : cases) {
        gameRandom(GameRandomSet, c.state);
        EXPECT_EQ(gameRandom(GameRandomNext), c.next) << "from " << c.state;
        EXPECT_EQ(gameRandom(GameRandomRead), c.next);
    }
}

TEST(GameRandom, ReadAndSetModes) {
    EXPECT_EQ(gameRandom(GameRandomSet, 12345), 12345);
    EXPECT_EQ(gameRandom(GameRandomRead), 12345);
    EXPECT_EQ(gameRandom(7, 999), 12345);  // any other mode reads without changing the state
    EXPECT_EQ(gameRandom(GameRandomSet, 0x80000000u), INT32_MIN);

    // A state of 0 would stay 0 for ever: it is re-seeded from the tick count and that is returned.
    int seeded = gameRandom(GameRandomSet, 0);
    EXPECT_NE(seeded, 0);
    EXPECT_EQ(gameRandom(GameRandomRead), seeded);
    EXPECT_GT(gameRandom(GameRandomNext), 0);
}
