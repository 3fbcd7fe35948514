#include <gtest/gtest.h>

#include "platform/gamepad.h"
#include "platform_fixture.h"

using platform::PadAxis;
using platform::PadButton;

TEST_F(HeadlessPlatform, PadAxesScaleToThousandsWithDeadZone) {
    int pad = platform::injectPad();
    ASSERT_GE(pad, 0);
    ASSERT_EQ(platform::padCount(), pad + 1);
    struct Case {
        int raw;
        int scaled;
    };
    const Case cases[] = {
        {0, 0},        {32767, 1000},  {-32768, -1000},
        {16384, 500},  {-16384, -500}, {4000, 0},  // 122: inside the default dead zone of 150
        {4916, 150},                               // at its edge
        {-4916, -150},
    };
    for (const Case& c : cases) {
        platform::injectPadAxis(pad, PadAxis::LeftX, c.raw);
        platform::injectPadAxis(pad, PadAxis::RightY, c.raw);
        platform::PadState state;
        ASSERT_TRUE(platform::readPad(pad, state));
        EXPECT_EQ(state.x, c.scaled) << c.raw;
        EXPECT_EQ(state.ry, c.scaled) << c.raw;
    }
    EXPECT_EQ(platform::setPadDeadZone(pad, 0.0), 0);
    platform::injectPadAxis(pad, PadAxis::LeftX, 4000);
    platform::PadState state;
    platform::readPad(pad, state);
    EXPECT_EQ(state.x, 122);
    EXPECT_EQ(platform::setPadDeadZone(pad, 1.5), -1);
    EXPECT_EQ(platform::setPadDeadZone(pad + 1, 0.2), -1);

    // The stick's Y reads positive downward; the controller-layout thumb positive upward.
    platform::injectPadAxis(pad, PadAxis::LeftY, -32768);
    platform::readPad(pad, state);
    EXPECT_EQ(state.y, -1000);
    EXPECT_EQ(state.thumbLY, 32767);

    platform::injectPadAxis(pad, PadAxis::LeftTrigger, 32767);
    platform::injectPadAxis(pad, PadAxis::RightTrigger, 0);
    platform::readPad(pad, state);
    EXPECT_EQ(state.leftTrigger, 255);
    EXPECT_EQ(state.rightTrigger, 0);
    EXPECT_EQ(state.z, 1000);
    platform::removeInjectedPads();
    EXPECT_EQ(platform::padCount(), 0);
}

TEST_F(HeadlessPlatform, DirectionPadReadsAsHat) {
    int pad = platform::injectPad();
    struct Case {
        bool up, down, left, right;
        int hat;
    };
    const Case cases[] = {
        {false, false, false, false, -1},  {true, false, false, false, 0},
        {true, false, false, true, 4500},  {false, false, false, true, 9000},
        {false, true, false, true, 13500}, {false, true, false, false, 18000},
        {false, true, true, false, 22500}, {false, false, true, false, 27000},
        {true, false, true, false, 31500}, {true, true, false, false, -1},  // opposite directions cancel
    };
    for (const Case& c : cases) {
        platform::injectPadButton(pad, PadButton::DpadUp, c.up);
        platform::injectPadButton(pad, PadButton::DpadDown, c.down);
        platform::injectPadButton(pad, PadButton::DpadLeft, c.left);
        platform::injectPadButton(pad, PadButton::DpadRight, c.right);
        platform::PadState state;
        platform::readPad(pad, state);
        EXPECT_EQ(state.pov[0], c.hat) << c.up << c.down << c.left << c.right;
        EXPECT_EQ(state.pov[1], -1);
    }
}

TEST_F(HeadlessPlatform, PadButtonsAsNumberedBits) {
    int pad = platform::injectPad();
    EXPECT_EQ(platform::padButtonBits(pad), 0u);
    platform::injectPadButton(pad, PadButton::A, true);
    platform::injectPadButton(pad, PadButton::X, true);
    platform::injectPadButton(pad, PadButton::Start, true);
    platform::injectPadButton(pad, PadButton::DpadUp, true);
    platform::injectPadAxis(pad, PadAxis::LeftX, 32767);
    // A is button 1 (0x10), X button 3 (0x40), Start button 8 (0x800); up from the pad, right from the stick.
    EXPECT_EQ(platform::padButtonBits(pad),
              0x10u | 0x40u | 0x800u | platform::PadBitUp | platform::PadBitRight);
    platform::PadState state;
    platform::readPad(pad, state);
    EXPECT_EQ(state.buttons[0], 128);
    EXPECT_EQ(state.buttons[1], 0);
    EXPECT_EQ(state.controllerButtons[12], 1);  // A
    EXPECT_EQ(state.controllerButtons[0], 1);   // up
    EXPECT_EQ(state.controllerButtons[4], 1);   // start
    EXPECT_EQ(platform::padButtonBits(pad + 1), 0u);
}
