#include <gtest/gtest.h>

#include "base/shared_globals.h"
#include "picture/picture_list.h"
#include "runner_fixture.h"

namespace {

constexpr int32_t ShowString = 0x20;  // action 0, source 2
constexpr int32_t Range = 0x1000000;
constexpr int32_t ToneParts = 0x2000000;

class PictureCommand : public RunnerTest {
  protected:
    void SetUp() override {
        RunnerTest::SetUp();
        g_pictureList.clear(false);
    }
    void TearDown() override {
        g_pictureList.clear(false);
        RunnerTest::TearDown();
    }
    // A string show of "text" on [from, to] with every operand written out.
    static EventListBuilder& showString(EventListBuilder& b, int32_t word, int32_t from, int32_t to, int32_t delay,
                                        int32_t tone = 0x646464) {
        return b.add(150, {word, from, 0, 1, 1, 1, 255, 10, 20, 50, 0, 0, tone, delay, to, 250, -5, 100}, {"text"});
    }
    static const Picture* picture(int32_t number) {
        const int32_t i = g_pictureList.findIndex(number);
        if (i >= static_cast<int32_t>(g_pictureList.pictures.size())) return nullptr;
        const Picture& p = g_pictureList.pictures[static_cast<size_t>(i)];
        return p.number == number ? &p : nullptr;
    }
};

TEST_F(PictureCommand, ShowsARangeGivenHighToLowWithTheToneFromItsParts) {
    EventListBuilder b;
    // Zoom mode 1: 100 % wide, argument 10 high.
    showString(b, ShowString | Range | (1 << 20), 5, 3, 0, ToneParts);
    EventRunner runner;
    runToEnd(runner, b);
    for (int32_t n : {3, 4, 5}) {
        const Picture* p = picture(n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_TRUE(p->isString);
        EXPECT_EQ(p->textObject.text, "text");
        EXPECT_DOUBLE_EQ(p->xTarget, 10);
        EXPECT_DOUBLE_EQ(p->zoomXTarget, 100);
        EXPECT_DOUBLE_EQ(p->zoomYTarget, 50);
        // Red 250 and green -5 are clamped to 200 and 0.
        EXPECT_EQ(p->toneTarget, (std::array<int32_t, 3>{254, -254, 0}));
    }
    EXPECT_EQ(picture(2), nullptr);
    EXPECT_EQ(picture(6), nullptr);
    // The range bit without its argument acts on the single number.
    EventListBuilder single;
    single.add(150, {ShowString | Range, 9, 0, 1, 1, 1, 255, 0, 0, 100, 0}, {"x"});
    runToEnd(runner, single);
    EXPECT_NE(picture(9), nullptr);
    EXPECT_EQ(g_pictureList.pictures.size(), 4u);
}

TEST_F(PictureCommand, MovesErasesAndDelayResetsTouchOnlyExistingPictures) {
    EventListBuilder b;
    showString(b, ShowString | Range, 3, 5, 0);
    showString(b, ShowString, 7, 7, 3);                      // delayed: filed only
    b.add(150, {3 | Range, 7, 7});                          // delay reset of 7
    b.add(150, {1 | Range | (1 << 16), 1, 0, 0, 0, -1000000, -1000000, 5, 0, 100, -1000000, 0, 0x1000000, 0, 4});
    b.add(150, {2, 4, 0});                                  // erase 4 at once
    EventRunner runner;
    runToEnd(runner, b);
    ASSERT_NE(picture(7), nullptr);
    EXPECT_TRUE(picture(7)->delayEntries.empty());
    EXPECT_DOUBLE_EQ(picture(3)->xTarget, 15);  // moved 5 to the right of where it stood
    EXPECT_DOUBLE_EQ(picture(5)->xTarget, 10);  // outside the moved range
    EXPECT_TRUE(picture(4)->erased);
    EXPECT_NE(picture(3)->movedAt[3], -1);
}

TEST_F(PictureCommand, FourCornerFormsTakeTheCornersFromTheirArguments) {
    constexpr int32_t FourCorner = 0x4000000;
    // Delayed, so the operations are filed with their operands as the picture will run them.
    EventListBuilder b;
    // Show from a file with blend 2 and anchor 1 on [3, 4]; zoom and angle operands are not used.
    b.add(150, {FourCorner | Range | (2 << 8) | (1 << 12), 3, 30, 2, 1, 1, 200, 10, 11, 150, 900, 0, 0x646464, 5, 4,
                0, 0, 0, 0, 20, 21, 22, 23, 24, 25},
          {"a.png"});
    // A four-corner move of 3, relative, blend 15.
    b.add(150, {1 | FourCorner | (15 << 8) | (1 << 16), 3, 8, 0, 0, 2, 128, 1, 2, 150, 900, 0, 0x1000000, 7, 0, 0, 0,
                0, 0, 3, 4, 5, 6, 7, 8});
    // A four-corner bit on a string show is ignored: the string picture is shown as usual.
    b.add(150, {FourCorner | ShowString, 6, 0, 1, 1, 1, 255, 10, 20, 100, 0}, {"text"});
    EventRunner runner;
    runToEnd(runner, b);
    for (int32_t n : {3, 4}) {
        ASSERT_NE(picture(n), nullptr) << n;
        const std::vector<int32_t>& show = picture(n)->delayEntries.at(0);
        EXPECT_EQ(show, (std::vector<int32_t>{5, 5, 2, 1, 10, 11, 20, 21, 22, 23, 24, 25, 1, 200, 2, 30, -1000000,
                                              -1000000, -1000000, 1, 0x646464, 0}))
            << n;
        EXPECT_EQ(picture(n)->delayTexts.at(0).at(0), "a.png");
    }
    ASSERT_EQ(picture(3)->delayEntries.size(), 2u);
    EXPECT_EQ(picture(3)->delayEntries[1], (std::vector<int32_t>{7, 6, 1, 2, 3, 4, 5, 6, 7, 8, 2, 128, 15, 8,
                                                                  -1000000, -1000000, -1000000, 0x1000000, 1}));
    EXPECT_NE(picture(3)->movedAt[3], -1);
    ASSERT_NE(picture(6), nullptr);
    EXPECT_TRUE(picture(6)->isString);
    EXPECT_FALSE(picture(6)->fourCorner);
}

TEST_F(PictureCommand, WatchedPicturesAreTracedOnce) {
    g_debugWindowOpen = 1;
    g_pictureWatchSet = {5, 20};
    EventListBuilder b;
    showString(b, ShowString | Range, 1, 9, 3);
    EventRunner runner;
    runToEnd(runner, b);
    const std::string log = g_debugLogText.text();
    EXPECT_NE(log.find("# PictureWatch=> 5 <New(D3)>"), std::string::npos) << log;
    EXPECT_EQ(log.find("PictureWatch=> 20"), std::string::npos);
    EXPECT_EQ(log.find("PictureWatch", log.find("PictureWatch") + 1), std::string::npos);
}

}  // namespace
