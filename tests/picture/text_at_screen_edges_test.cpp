// Text that crosses an edge of the screen, in string pictures and message lines: it is drawn as far as
// the screen reaches, without an error report, and the pixels on the screen are those of the same text
// drawn whole on a larger screen and then cut.
#include <string>

#include "picture/picture.h"
#include "text/message_window.h"
#include "text/window_fixture.h"

namespace {

constexpr int32_t NeutralTone = 100 * 65536 + 100 * 256 + 100;
// How far the larger screen reaches beyond each edge of the game screen.
constexpr int Pad = 200;

class TextAtScreenEdges : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        big_ = platform::makeScreen(ScreenW + 2 * Pad, ScreenH + 2 * Pad, false);
        ASSERT_GT(big_, 0);
    }

    // Draws with `drawAt` at (x, y) on the game screen, and at (x + Pad, y + Pad) on the larger
    // screen (which is then the screen the text knows), and compares the game screen with the larger
    // one's middle.
    template <typename DrawAt>
    void expectCutOfWholeDraw(int x, int y, DrawAt drawAt, const std::string& what, bool shows = true) {
        clearScreen();
        drawAt(x, y);
        ASSERT_TRUE(platform::setDrawTarget(big_));
        platform::drawBox(0, 0, ScreenW + 2 * Pad, ScreenH + 2 * Pad, 0, true);
        g_screenWidth = ScreenW + 2 * Pad;
        g_screenHeight = ScreenH + 2 * Pad;
        drawAt(x + Pad, y + Pad);
        g_screenWidth = ScreenW;
        g_screenHeight = ScreenH;
        ASSERT_TRUE(platform::setDrawTarget(platform::backScreen()));
        int backPitch = 0, bigPitch = 0;
        const uint32_t* back = platform::imagePixels(platform::backScreen(), &backPitch);
        const uint32_t* whole = platform::imagePixels(big_, &bigPitch);
        bool wholeInked = false;
        for (int row = 0; row < ScreenH; ++row) {
            for (int column = 0; column < ScreenW; ++column) {
                const uint32_t shown = back[row * backPitch + column] & 0xFFFFFF;
                const uint32_t cut = whole[(row + Pad) * bigPitch + column + Pad] & 0xFFFFFF;
                ASSERT_EQ(shown, cut) << what << ": pixel " << column << "," << row;
            }
        }
        for (int row = 0; row < ScreenH + 2 * Pad && !wholeInked; ++row)
            for (int column = 0; column < ScreenW + 2 * Pad; ++column)
                wholeInked = wholeInked || (whole[row * bigPitch + column] & 0xFFFFFF) != 0;
        EXPECT_EQ(wholeInked, shows) << what << ": the whole draw shows the text";
        EXPECT_TRUE(ReportCapture::reports().empty()) << what << ": " << ReportCapture::reports().front();
    }

    int big_ = -1;
};

struct Placement {
    int x, y;
};
// Across the left, right, top and bottom edges (the screen is 640 x 480, the text about 100 x 16),
// across a corner, and wholly beyond each edge within the band where characters still reach the draw.
constexpr Placement Placements[] = {
    {-30, 200}, {-60, 200}, {-100, 200}, {590, 200}, {300, -5},   {300, -12},
    {300, 470}, {300, 478}, {-40, -8},   {600, 472}, {-130, 200}, {300, -30},
};

// String pictures, plain, zoomed and turned (angles in tenths of a degree).
TEST_F(TextAtScreenEdges, StringPicturesAcrossEveryEdge) {
    struct Look {
        const char* name;
        int zoomX, zoomY, angle;
        int anchor = 0;  // 1: centred on its place, which may then fall between pixels
    };
    const Look looks[] = {{"plain", 100, 100, 0},          {"centred", 100, 100, 0, 1},
                          {"zoomed", 200, 150, 0},         {"shrunk", 50, 50, 0},
                          {"zoomed to nothing", 0, 0, 0},  {"turned", 100, 100, 300},
                          {"turned back", 100, 100, -450}, {"turned, zoomed and centred", 150, 200, 1800, 1}};
    for (const Look& look : looks) {
        for (const Placement& at : Placements) {
            const std::string what =
                std::string(look.name) + " at " + std::to_string(at.x) + "," + std::to_string(at.y);
            expectCutOfWholeDraw(
                at.x, at.y,
                [&](int x, int y) {
                    Picture picture;
                    picture.number = 1;
                    picture.showString(x, y, 1, 255, 0, 0, look.zoomX, look.zoomY, look.angle, look.anchor,
                                       NeutralTone, 0, false, "Hello World");
                    picture.textObject.revealProgress = 1000000.0;  // typed out at once
                    picture.draw(true);
                },
                what, look.zoomX != 0);
        }
    }
}

// Message lines placed by system values 1 and 2 (the text's left and top), the second line longer than
// the first so that it alone crosses the right edge at some places.
TEST_F(TextAtScreenEdges, MessageLinesAcrossEveryEdge) {
    for (const Placement& at : Placements) {
        const std::string what = "message at " + std::to_string(at.x) + "," + std::to_string(at.y);
        expectCutOfWholeDraw(
            at.x, at.y,
            [&](int x, int y) {
                setSystemValue(1, x);
                setSystemValue(2, y);
                MessageWindow window;
                g_sceneControl.pendingMessageText = "Hello World\nand a longer second line";
                g_sceneControl.messageWaitKind = 0;
                for (int frame = 0; frame < 120 && window.messageText.revealProgress < 100.0; ++frame) {
                    window.update();
                    window.draw();
                }
                platform::drawBox(0, 0, ScreenW + 2 * Pad, ScreenH + 2 * Pad, 0, true);
                window.draw();
            },
            what);
    }
}

}  // namespace
