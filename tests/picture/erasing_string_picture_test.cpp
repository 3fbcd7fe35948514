// A string picture being erased keeps the size it shows: its extra zoom and its zoom pulse stay while
// it fades, so the text does not shrink the frame its erase begins.
#include <algorithm>
#include <array>
#include <cstdint>

#include "picture/picture.h"
#include "text/window_fixture.h"

namespace {

constexpr int32_t NeutralTone = 100 * 65536 + 100 * 256 + 100;

class ErasingStringPicture : public WindowTest {
  protected:
    // The right-most and bottom-most inked pixels of the screen.
    static std::array<int, 2> inkedExtent() {
        int pitch = 0, right = -1, bottom = -1;
        const uint32_t* p = platform::imagePixels(platform::backScreen(), &pitch);
        for (int y = 0; y < ScreenH; ++y)
            for (int x = 0; x < ScreenW; ++x)
                if ((p[y * pitch + x] & 0xFFFFFF) != 0) right = std::max(right, x), bottom = std::max(bottom, y);
        return {right, bottom};
    }
};

TEST_F(ErasingStringPicture, KeepsItsExtraZoomAndZoomPulse) {
    struct Case {
        const char* what;
        int op, p1, p2, frames;
    };
    const Case cases[] = {
        {"extra zoom", 12, 200, 200, 0},
        {"zoom pulse", 7, 60, 60, 10},
    };
    for (const Case& c : cases) {
        // The same text without the effect, for its plain size.
        Picture plain;
        plain.number = 1;
        plain.showString(2, 2, 1, 255, 0, 0, 100, 100, 0, 0, NeutralTone, 0, false, "WM");
        plain.textObject.revealProgress = 1000000.0;
        clearScreen();
        plain.draw(true);
        const std::array<int, 2> plainSize = inkedExtent();
        ASSERT_GT(plainSize[0], 2) << c.what;

        Picture p;
        p.number = 1;
        p.showString(2, 2, 1, 255, 0, 0, 100, 100, 0, 0, NeutralTone, 0, false, "WM");
        p.textObject.revealProgress = 1000000.0;
        p.startEffect(c.op, c.p1, c.p2, 0, c.frames);
        for (int frame = 0; frame < 5; ++frame) p.update();
        clearScreen();
        p.draw(true);
        const std::array<int, 2> shown = inkedExtent();
        EXPECT_GT(shown[0], plainSize[0] + 5) << c.what;  // the effect does enlarge it
        p.erase(100, 0, NeutralTone);
        p.remainingFrames = 99;  // one frame into the fade (the pulse itself is not stepped on)
        clearScreen();
        p.draw(true);
        EXPECT_EQ(inkedExtent(), shown) << c.what;
    }
}

}  // namespace
