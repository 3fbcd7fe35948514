/*
 * Checks the platform's window settings, frame presenting, coordinate mapping, closing flag and
 * clipboard without a real display. The platform's state is shared by the whole process, so the
 * tests that change the screen size and rate put them back to 640 by 480 and 1.0. The lifecycle
 * test starts and stops the platform itself and must begin with it down. The closing test also
 * restarts it, to show that the flag does not survive.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/clipboard.h"
#include "platform/events.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "platform_fixture.h"

namespace {

// Every operation is harmless while the platform is down; run before start-up and after shutdown.
void callEverythingWhileDown() {
    EXPECT_FALSE(platform::isStarted());
    EXPECT_EQ(platform::processMessages(), 0);
    // A well-formed frame: 4 pixels of 4 bytes give the pitch of 16. The count therefore stays 0
    // because the platform is down, not because the arguments are refused.
    std::vector<uint32_t> frame(4 * 4, 0xFF000000u);
    platform::presentFrame(frame.data(), 4, 4, 16, true);
    EXPECT_EQ(platform::presentedFrameCount(), 0);
    platform::maximizeWindow();
    EXPECT_FALSE(platform::isWindowMaximized());
    platform::setCursorVisible(true);
    platform::setMouseClip(false);
    EXPECT_FALSE(platform::isWindowActive());
    EXPECT_EQ(platform::displayCount(), 0);
    int width = 0;
    int height = 0;
    EXPECT_FALSE(platform::displaySize(0, width, height));
    // Input injected while the platform is down is dropped, so the state read next shows no key or
    // button held.
    platform::injectKey(platform::ScanA, true);
    EXPECT_FALSE(platform::isKeyDown(platform::ScanA));
    platform::injectMouseButton(platform::MouseLeft, true);
    EXPECT_EQ(platform::mouseButtons(), 0);
    EXPECT_EQ(platform::injectPad(), -1);
    EXPECT_EQ(platform::padCount(), 0);
    // The read fails, yet the first pov entry must hold -1 and not 0.
    platform::PadState pad;
    EXPECT_FALSE(platform::readPad(0, pad));
    EXPECT_EQ(pad.pov[0], -1);
    EXPECT_EQ(platform::makeTextInput(10, true), -1);
    EXPECT_FALSE(platform::setClipboardText("x"));
    EXPECT_EQ(platform::clipboardText(), "");
    platform::shutDown();  // a second shutdown is harmless too
}

}  // namespace

// The driver is chosen through the environment before the first startUp, because SDL reads it when
// its video part starts.
TEST(PlatformLifecycle, CallsAreSafeBeforeStartUpAndAfterShutDown) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    callEverythingWhileDown();
    ASSERT_EQ(platform::startUp(), 0);
    EXPECT_TRUE(platform::isStarted());
    // Starting twice is not counted: the single shutDown below is enough to bring the platform
    // down.
    EXPECT_EQ(platform::startUp(), 0);  // already started
    // The key is never released in this run, so the last check would find it still down if its
    // state outlived shutDown.
    platform::injectKey(platform::ScanA, true);
    EXPECT_TRUE(platform::isKeyDown(platform::ScanA));
    platform::shutDown();
    callEverythingWhileDown();
    // The state of one run does not leak into the next.
    ASSERT_EQ(platform::startUp(), 0);
    EXPECT_FALSE(platform::isKeyDown(platform::ScanA));
    platform::shutDown();
}

TEST_F(HeadlessPlatform, SettingsAreKeptAndReadBack) {
    platform::setScreenSize(320, 240);
    // The client area is the screen size times the rate: 320 by 240 at 2.0 gives 640 by 480. The
    // refused 0.0 must leave 2.0 in force.
    platform::setWindowSizeRate(2.0);
    platform::setWindowSizeRate(0.0);  // refused
    EXPECT_DOUBLE_EQ(platform::windowSizeRate(), 2.0);
    int width = 0;
    int height = 0;
    platform::getWindowClientSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    platform::setWindowCaption("タイトル");
    EXPECT_EQ(platform::windowCaption(), "タイトル");
    // False means full screen. The window mode is restored before the window is maximized.
    EXPECT_EQ(platform::setWindowMode(false), 0);
    EXPECT_FALSE(platform::isWindowed());
    EXPECT_EQ(platform::setWindowMode(true), 0);
    platform::maximizeWindow();
    EXPECT_TRUE(platform::isWindowMaximized());
    platform::restoreWindow();
    EXPECT_FALSE(platform::isWindowMaximized());
    platform::setCursorVisible(false);
    EXPECT_FALSE(platform::isCursorVisible());
    platform::setMouseClip(true);
    EXPECT_TRUE(platform::isMouseClipped());
    platform::setWindowPosition(10, 20);
    int x = 0;
    int y = 0;
    platform::getWindowPosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);

    EXPECT_TRUE(platform::isWindowActive());
    platform::injectWindowActive(false);
    EXPECT_FALSE(platform::isWindowActive());
    platform::injectWindowActive(true);

    // Display 0 is queried next, so the test stops here if there is none. Valid indexes end at the
    // count minus one, which is why the count itself is refused below.
    ASSERT_GE(platform::displayCount(), 1);
    EXPECT_TRUE(platform::displaySize(0, width, height));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_FALSE(platform::displaySize(platform::displayCount(), width, height));
    EXPECT_EQ(platform::pointerDisplayIndex(), 0);
    EXPECT_EQ(platform::desktopColorDepth(), 32);

    // Puts back the shared settings, which other tests would otherwise inherit.
    platform::setWindowSizeRate(1.0);
    platform::setScreenSize(640, 480);
    platform::setWindowCaption("");
    platform::setCursorVisible(true);
    platform::setMouseClip(false);
}

// Only the first call counts. A row of 8 pixels takes 32 bytes, so a pitch of 4 is refused, as are
// a null frame and a width of 0. A valid frame is counted even though nothing is shown.
TEST_F(HeadlessPlatform, PresentFrameCountsButShowsNothingHeadless) {
    std::vector<uint32_t> frame(8 * 6, 0xFF102030u);
    platform::presentFrame(frame.data(), 8, 6, 8 * 4, false);
    platform::presentFrame(nullptr, 8, 6, 8 * 4, false);      // no frame
    platform::presentFrame(frame.data(), 8, 6, 4, false);     // pitch too small for the width
    platform::presentFrame(frame.data(), 0, 6, 8 * 4, true);  // empty
    EXPECT_EQ(platform::presentedFrameCount(), 1);
}

TEST_F(HeadlessPlatform, WindowPixelsMapToFramePixels) {
    struct Case {
        int screenWidth, screenHeight;
        double rate;
        double windowX, windowY;
        int expectedX, expectedY;
    };
    // Window coordinates are divided by the rate and rounded down: 639.9 / 2 = 319.95 gives 319,
    // the last column. Rounding down matters below zero, where -3 / 2 = -1.5 gives -2. Cutting
    // toward zero would turn a window x of -1 into column 0, inside the frame.
    const Case cases[] = {
        {640, 480, 1.0, 100, 50, 100, 50},
        {320, 240, 2.0, 101, 51, 50, 25},  // twice the size: halved, rounded down
        {320, 240, 2.0, 639.9, 479.9, 319, 239},
        {320, 240, 2.0, -3, 0, -2, 0},  // left of the client area: outside the frame
    };
    for (const Case& c : cases) {
        platform::setScreenSize(c.screenWidth, c.screenHeight);
        platform::setWindowSizeRate(c.rate);
        int x = 0;
        int y = 0;
        platform::windowToScreen(c.windowX, c.windowY, x, y);
        EXPECT_EQ(x, c.expectedX) << c.windowX;
        EXPECT_EQ(y, c.expectedY) << c.windowY;
    }
    platform::setScreenSize(640, 480);
    platform::setWindowSizeRate(1.0);
}

TEST_F(HeadlessPlatform, ClosingFlagIsStickyAfterQuitEvent) {
    EXPECT_EQ(platform::processMessages(), 0);
    EXPECT_FALSE(platform::isClosing());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    // The return value is 0 while the program is open and -1 once it is closing; the next call
    // returns -1 again with no new quit event.
    EXPECT_EQ(platform::processMessages(), -1);
    EXPECT_TRUE(platform::isClosing());
    EXPECT_EQ(platform::processMessages(), -1);  // stays set
    platform::shutDown();
    ASSERT_EQ(platform::startUp(), 0);
    EXPECT_FALSE(platform::isClosing());  // a new start begins open
    // Closing can also be asked for without an SDL event, and processMessages reports it the same
    // way.
    platform::requestClose();
    EXPECT_EQ(platform::processMessages(), -1);
}

// Headless the clipboard lives inside the process: the system's clipboard is never touched.
TEST_F(HeadlessPlatform, ClipboardRoundTripsInsideTheProcessHeadless) {
    // Three-byte characters and ASCII must come back unchanged. Setting the text succeeds here,
    // unlike while the platform is down.
    EXPECT_TRUE(platform::setClipboardText("日本語 text"));
    EXPECT_EQ(platform::clipboardText(), "日本語 text");
}
