/*
 * Checks how keys, mouse and touch reach the state that the program reads. Two tests look at the
 * table from SDL scancodes to keyboard indexes. The others feed input in two ways, as SDL events
 * that take effect when processMessages handles them and through the inject functions, whose
 * effect is read straight away. Both ways end in the same state, so the tests mix them and check
 * the combined result.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>

#include "platform/events.h"
#include "platform/input.h"
#include "platform/key_scan_codes.h"
#include "platform/window.h"
#include "platform_fixture.h"

TEST(PlatformScanTable, SdlScancodesMapToKeyboardScanIndexes) {
    struct Case {
        SDL_Scancode sdl;
        int scan;
    };
    // Index 0 means no key, so a scancode without a counterpart, such as F24, must give 0.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_F1, 0x3B},
        {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_LGUI, 0xDB},
        // Japanese keys.
        {SDL_SCANCODE_INTERNATIONAL2, platform::ScanKana},
        {SDL_SCANCODE_INTERNATIONAL4, platform::ScanConvert},
        {SDL_SCANCODE_INTERNATIONAL5, platform::ScanNoConvert},
        {SDL_SCANCODE_INTERNATIONAL3, platform::ScanYen},
        {SDL_SCANCODE_INTERNATIONAL1, platform::ScanAbntC1},
        {SDL_SCANCODE_LANG5, platform::ScanKanji},
        {SDL_SCANCODE_GRAVE, platform::ScanGrave},
        // No key.
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_F24, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::scanIndexFromSdlScancode(c.sdl), c.scan) << c.sdl;
    // Codes just outside SDL's range, on either side, give 0 as well.
    EXPECT_EQ(platform::scanIndexFromSdlScancode(-1), 0);
    EXPECT_EQ(platform::scanIndexFromSdlScancode(SDL_NUM_SCANCODES), 0);
}

TEST(PlatformScanTable, NoTwoKeysOfTheMainBlockShareAnIndex) {
    // The SDL code that has claimed each index. 0 can stand for a free index because SDL code 0 is
    // SDL_SCANCODE_UNKNOWN, which maps to index 0 and is skipped.
    std::array<int, platform::KeyStateCount> owner{};
    // Aliases that deliberately share an index (the same physical position reported two ways).
    auto isAlias = [](int sdl) {
        return sdl == SDL_SCANCODE_NONUSHASH || sdl == SDL_SCANCODE_LANG3 || sdl == SDL_SCANCODE_LANG4 ||
               sdl == SDL_SCANCODE_AUDIOMUTE || sdl == SDL_SCANCODE_SYSREQ;
    };
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl) {
        int scan = platform::scanIndexFromSdlScancode(sdl);
        // Aliases are neither checked nor recorded, so they cannot clash with the key whose index
        // they share.
        if (scan == 0 || isAlias(sdl)) continue;
        EXPECT_EQ(owner[scan], 0) << "index " << scan << " used by " << owner[scan] << " and " << sdl;
        owner[scan] = sdl;
    }
}

namespace {

// Only queues the event: the caller must run processMessages before reading the keyboard. A failed
// assertion here returns from this helper, not from the calling test.
void pushKey(SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

}  // namespace

TEST_F(HeadlessPlatform, KeyEventsAndInjectedKeysFillTheKeyboardState) {
    pushKey(SDL_SCANCODE_UP, true);
    pushKey(SDL_SCANCODE_INTERNATIONAL4, true);
    platform::processMessages();
    // An injected key needs no processMessages call before it is read.
    platform::injectKey(platform::ScanSpace, true);
    std::array<uint8_t, platform::KeyStateCount> keys{};
    platform::readKeyboardState(keys.data());
    EXPECT_EQ(keys[platform::ScanUp], 1);
    EXPECT_EQ(keys[platform::ScanConvert], 1);
    EXPECT_EQ(keys[platform::ScanSpace], 1);
    // A held key reads as 1, so the sum counts the held keys; 3 shows that no other index was set
    // along the way.
    int held = 0;
    for (uint8_t key : keys) held += key;
    EXPECT_EQ(held, 3);

    pushKey(SDL_SCANCODE_UP, false);
    platform::processMessages();
    platform::injectKey(platform::ScanSpace, false);
    EXPECT_FALSE(platform::isKeyDown(platform::ScanUp));
    EXPECT_FALSE(platform::isKeyDown(platform::ScanSpace));
    // This key stays down on purpose, for the loss of focus below to release.
    EXPECT_TRUE(platform::isKeyDown(platform::ScanConvert));
    // Indexes on either side of the valid range read as not held.
    EXPECT_FALSE(platform::isKeyDown(-1));
    EXPECT_FALSE(platform::isKeyDown(256));

    // Losing focus releases everything, so no key stays stuck.
    platform::injectWindowActive(false);
    EXPECT_FALSE(platform::isKeyDown(platform::ScanConvert));
    platform::injectWindowActive(true);
}

TEST_F(HeadlessPlatform, MouseButtonsWheelAndPosition) {
    platform::injectMouseButton(platform::MouseLeft, true);
    platform::injectMouseButton(platform::MouseMiddle, true);
    // The buttons are bits of one mask, so releasing the left one must leave the middle one set.
    EXPECT_EQ(platform::mouseButtons(), platform::MouseLeft | platform::MouseMiddle);
    platform::injectMouseButton(platform::MouseLeft, false);
    EXPECT_EQ(platform::mouseButtons(), platform::MouseMiddle);

    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_RIGHT;
    event.button.x = 30;
    event.button.y = 40;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    platform::processMessages();
    // The button from the SDL event joins the middle one, still held since it was injected.
    EXPECT_EQ(platform::mouseButtons(), platform::MouseMiddle | platform::MouseRight);

    platform::injectMouseWheel(2);
    platform::injectMouseWheel(-5);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    platform::processMessages();
    // The injected turns give 2 - 5 = -3, and the flipped direction turns the event's 1 into -1,
    // so the total is -4.
    EXPECT_EQ(platform::takeMouseWheel(), -4);
    EXPECT_EQ(platform::takeMouseWheel(), 0);  // taking resets the count

    // A pointer over a window twice the frame size reads in frame pixels.
    platform::setScreenSize(320, 240);
    platform::setWindowSizeRate(2.0);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 200;
    motion.motion.y = 101;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    platform::processMessages();
    int x = 0;
    int y = 0;
    platform::getMousePosition(x, y);
    // The window is twice the frame: 200 / 2 = 100, and 101 / 2 = 50.5 is cut to 50.
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    // Injected and set positions are already in frame pixels, so the rate of 2 does not change
    // them.
    platform::injectMousePosition(7, 8);
    platform::getMousePosition(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    platform::setMousePosition(300, 200);
    platform::getMousePosition(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    // Leaves a 640 x 480 frame at rate 1 behind instead of the doubled window.
    platform::setScreenSize(640, 480);
    platform::setWindowSizeRate(1.0);
}

TEST_F(HeadlessPlatform, TouchPointsComeAndGo) {
    // Points are told apart by id: a new id adds a point, while a known one moves its point, so
    // three calls leave two points.
    platform::injectTouch(1, 10, 20, true);
    platform::injectTouch(2, 30, 40, true);
    platform::injectTouch(1, 11, 21, true);  // moves
    ASSERT_EQ(platform::touchCount(), 2);
    platform::TouchPoint point;
    ASSERT_TRUE(platform::touchPoint(0, point));
    EXPECT_EQ(point.id, 1);
    EXPECT_EQ(point.x, 11);
    EXPECT_EQ(point.y, 21);
    // Lifting a finger closes the gap: id 2 moves from index 1 to index 0. An index is therefore
    // good only until the next release, and the id is what follows a finger.
    platform::injectTouch(1, 0, 0, false);
    ASSERT_EQ(platform::touchCount(), 1);
    ASSERT_TRUE(platform::touchPoint(0, point));
    EXPECT_EQ(point.id, 2);
    EXPECT_FALSE(platform::touchPoint(1, point));
}
