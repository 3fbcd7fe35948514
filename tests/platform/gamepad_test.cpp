#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/events.h"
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

namespace {

// Lets SDL deliver what a virtual device did (plugging, buttons, hats, axes) to the pads.
void pump() {
    SDL_JoystickUpdate();
    platform::processMessages();
}

}  // namespace

// A plain pad that SDL has no controller mapping for (3 axes, 32 buttons, 2 hats) is read through the
// joystick layer: every button by its index, the first hat, the first two axes. It is plugged in,
// pressed and unplugged while the program runs.
TEST_F(HeadlessPlatform, PlainPadIsReadByButtonIndexFirstHatAndFirstTwoAxes) {
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 3, 32, 2);
    ASSERT_GE(device, 0) << SDL_GetError();
    ASSERT_FALSE(SDL_IsGameController(device));
    SDL_Joystick* stick = SDL_JoystickOpen(device);  // the test's own hold, to drive the device
    ASSERT_NE(stick, nullptr);
    pump();
    ASSERT_EQ(platform::padCount(), 1);
    platform::PadState state;
    ASSERT_TRUE(platform::readPad(0, state));
    EXPECT_FALSE(state.controllerLayout);
    EXPECT_EQ(state.pov[0], -1);
    EXPECT_EQ(platform::padButtonBits(0), 0u);

    SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick, 19, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick, 31, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTUP);
    SDL_JoystickSetVirtualHat(stick, 1, SDL_HAT_DOWN);  // only the first hat counts
    SDL_JoystickSetVirtualAxis(stick, 0, -32768);
    SDL_JoystickSetVirtualAxis(stick, 1, 16384);
    SDL_JoystickSetVirtualAxis(stick, 2, 32767);  // only the first two axes count
    pump();
    ASSERT_TRUE(platform::readPad(0, state));
    EXPECT_EQ(state.buttons[0], 128);
    EXPECT_EQ(state.buttons[1], 0);
    EXPECT_EQ(state.buttons[19], 128);
    EXPECT_EQ(state.buttons[31], 128);
    EXPECT_EQ(state.pov[0], 4500);
    EXPECT_EQ(state.pov[1], -1);
    EXPECT_EQ(state.x, -1000);
    EXPECT_EQ(state.y, 500);
    EXPECT_EQ(state.z, 0);
    EXPECT_EQ(state.rx, 0);
    EXPECT_EQ(state.leftTrigger, 0);
    // Buttons 1 and 20 as bits (button 32 has none); up and right from the hat, left from the stick,
    // down from the stick at half its travel.
    EXPECT_EQ(platform::padButtonBits(0), 0x10u | (0x10u << 19) | platform::PadBitUp | platform::PadBitRight |
                                              platform::PadBitLeft | platform::PadBitDown);

    SDL_JoystickSetVirtualButton(stick, 0, SDL_RELEASED);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);
    SDL_JoystickSetVirtualAxis(stick, 0, 0);
    SDL_JoystickSetVirtualAxis(stick, 1, 0);
    pump();
    EXPECT_EQ(platform::padButtonBits(0), (0x10u << 19));

    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    pump();
    EXPECT_EQ(platform::padCount(), 0);
    EXPECT_FALSE(platform::readPad(0, state));
    EXPECT_EQ(platform::padButtonBits(0), 0u);
}

// A pad with a controller mapping keeps the controller layer: its buttons in the controller's order,
// its direction pad as the hat, its triggers; plugged after a plain pad, it is the second pad, and it
// becomes the first when the plain one goes.
TEST_F(HeadlessPlatform, MappedPadKeepsTheControllerLayer) {
    const int plain = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 1);
    ASSERT_GE(plain, 0) << SDL_GetError();
    pump();
    const int mapped = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(mapped, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(mapped));
    SDL_Joystick* stick = SDL_JoystickOpen(mapped);
    ASSERT_NE(stick, nullptr);
    pump();
    ASSERT_EQ(platform::padCount(), 2);  // each device once, though a mapped one is also a joystick

    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_X, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pump();
    platform::PadState state;
    ASSERT_TRUE(platform::readPad(1, state));
    EXPECT_TRUE(state.controllerLayout);
    EXPECT_EQ(state.buttons[2], 128);  // X is button 3
    EXPECT_EQ(state.pov[0], 27000);
    EXPECT_EQ(state.rightTrigger, 255);
    EXPECT_EQ(platform::padButtonBits(1), 0x40u | platform::PadBitLeft);

    ASSERT_EQ(SDL_JoystickDetachVirtual(plain), 0);
    pump();
    ASSERT_EQ(platform::padCount(), 1);
    EXPECT_EQ(platform::padButtonBits(0), 0x40u | platform::PadBitLeft);
    SDL_JoystickClose(stick);
    // The mapped device's index moved down when the plain one went.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
        if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    pump();
    EXPECT_EQ(platform::padCount(), 0);
}
