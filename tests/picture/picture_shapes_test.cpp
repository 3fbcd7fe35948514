// Shape pictures and window pictures drawn into their box: rectangles and their outlines, lines and
// their thickness, ellipses, triangles of every direction, and the edges of a window stretched or
// tiled. Small golden images are written as rows of '#' (white) and '.' (black).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "support/image_files.h"

namespace {

class PictureShapes : public PictureFixture {
  protected:
    // Shows a shape or window picture of width x height at (x, y), with the option word.
    static void showWindow(Picture& p, const std::string& name, int x, int y, int width, int height, int option = 0) {
        p.show(width, height, x, y, 1, 255, option, 0, 100, 100, 0, 0, NeutralTone, 0, false, 4, name);
    }
    // The screen's pixels of the rectangle as rows: '#' white, '.' black, '?' anything else.
    static std::vector<std::string> region(int x0, int y0, int width, int height) {
        std::vector<std::string> rows;
        for (int y = y0; y < y0 + height; ++y) {
            std::string row;
            for (int x = x0; x < x0 + width; ++x) {
                const uint32_t rgb = pixel(x, y);
                row += rgb == 0xFFFFFF ? '#' : rgb == 0 ? '.' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
    static std::vector<std::string> drawn(Picture& p, int x0, int y0, int width, int height) {
        clear();
        p.draw(true);
        return region(x0, y0, width, height);
    }
    static bool white(int x, int y) { return pixel(x, y) == 0xFFFFFF; }
};

TEST_F(PictureShapes, RectanglesFilledAndOutlinedAtEachScale) {
    Picture box;
    showWindow(box, "<SQUARE>", 1, 1, 6, 4);
    EXPECT_EQ(drawn(box, 0, 0, 9, 6), (std::vector<std::string>{
                                          ".........",
                                          ".######..",
                                          ".######..",
                                          ".######..",
                                          ".######..",
                                          ".........",
                                      }));
    Picture outline;
    showWindow(outline, "<SQUARE>FRAME", 1, 1, 6, 4);
    EXPECT_EQ(drawn(outline, 0, 0, 9, 6), (std::vector<std::string>{
                                              ".........",
                                              ".######..",
                                              ".#....#..",
                                              ".#....#..",
                                              ".######..",
                                              ".........",
                                          }));
    // At screen scale 2 the box is (2, 2)-(14, 10) on the screen.
    g_screenScale = 2;
    Picture scaled;
    showWindow(scaled, "<SQUARE>", 1, 1, 6, 4);
    clear();
    scaled.draw(true);
    EXPECT_TRUE(white(2, 2));
    EXPECT_TRUE(white(13, 9));
    EXPECT_FALSE(white(14, 9));
    EXPECT_FALSE(white(13, 10));
    EXPECT_FALSE(white(1, 2));
}

TEST_F(PictureShapes, LinesRunFromTheFirstCornerWithTheirThickness) {
    for (int thickness : {1, 3}) {
        Picture line;
        showWindow(line, "<LINE>", 0, 10, 20, 0);
        line.shapeFilled = thickness;
        clear();
        line.draw(true);
        int lit = 0, first = -1;
        for (int y = 0; y < 20; ++y) {
            if (!white(10, y)) continue;
            if (first < 0) first = y;
            ++lit;
        }
        EXPECT_EQ(lit, thickness);
        EXPECT_LE(first, 10);
        EXPECT_GE(first + lit - 1, 10);  // the thickness covers the line's row
        EXPECT_TRUE(white(0, 10));
        EXPECT_FALSE(white(21, 10));
    }
}

TEST_F(PictureShapes, EllipsesFillOrOutlineTheirBox) {
    Picture filled;
    showWindow(filled, "<CIRCLE>", 0, 0, 20, 10);
    clear();
    filled.draw(true);
    EXPECT_TRUE(white(10, 5));
    EXPECT_TRUE(white(2, 5));
    EXPECT_TRUE(white(17, 5));
    EXPECT_FALSE(white(1, 1));    // the box's corners lie outside the ellipse
    EXPECT_FALSE(white(18, 9));
    EXPECT_FALSE(white(22, 5));

    Picture outline;
    showWindow(outline, "<CIRCLE>FRAME", 0, 0, 20, 10);
    clear();
    outline.draw(true);
    EXPECT_FALSE(white(10, 5));
    EXPECT_FALSE(white(5, 5));
    auto litBetween = [](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            if (white(x, y)) return true;
        return false;
    };
    EXPECT_TRUE(litBetween(10, 0, 1));  // top and bottom of the outline
    EXPECT_TRUE(litBetween(10, 9, 10));
}

TEST_F(PictureShapes, TrianglesPointTheirWayAndUnknownDirectionsDrawNothing) {
    struct Probe {
        int x, y;
        bool lit;
    };
    struct Case {
        const char* name;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"<TRI-DOWN>", {{10, 4, true}, {10, 16, true}, {2, 16, false}, {18, 16, false}}},
        {"<TRI-LEFT>", {{16, 10, true}, {4, 10, true}, {4, 2, false}, {4, 18, false}}},
        {"<TRI-RIGHT>", {{4, 10, true}, {16, 10, true}, {16, 2, false}, {16, 18, false}}},
        {"<TRI-UP>", {{10, 16, true}, {10, 4, true}, {2, 4, false}, {18, 4, false}}},
        {"<TRI-DOWN>FRAME", {{10, 0, true}, {10, 6, false}, {2, 16, false}}},  // outline only
    };
    for (const Case& c : cases) {
        Picture p;
        showWindow(p, c.name, 0, 0, 20, 20);
        clear();
        p.draw(true);
        for (const Probe& probe : c.probes) EXPECT_EQ(white(probe.x, probe.y), probe.lit) << c.name << " " << probe.x << "," << probe.y;
    }
    // A direction other than the four draws nothing.
    Picture other;
    showWindow(other, "<TRI-DOWN>", 0, 0, 20, 20);
    other.shapeParam = 5;
    EXPECT_EQ(drawn(other, 0, 0, 20, 20), std::vector<std::string>(20, std::string(20, '.')));
}

TEST_F(PictureShapes, WindowEdgesAndCentreAreStretchedOrTiled) {
    // A 30 x 30 window image of 10 x 10 cells, all blue but the centre cell: its left half red, its
    // right half green.
    const int image = platform::makeScreen(30, 30, false);
    platform::setDrawTarget(image);
    platform::drawBox(0, 0, 30, 30, 0x0000FF, true);
    platform::drawBox(10, 10, 15, 20, 0xFF0000, true);
    platform::drawBox(15, 10, 20, 20, 0x00FF00, true);
    platform::setDrawTarget(platform::backScreen());
    ASSERT_TRUE(saveImagePngFile(image, folder_.path() + "Data/win.png"));
    platform::deleteImage(image);

    constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
    struct Case {
        int width;
        int option;
        std::vector<uint32_t> row;  // the pixels x = 10, 12, 15, 17, 20, 27, 37 of row 25
    };
    const Case cases[] = {
        {50, 0, {R, R, R, R, R, G, G}},      // stretched: the centre cell spans 30 pixels
        {50, 0x200, {R, R, G, G, R, G, G}},  // tiled from the span's left edge (offset 0)
        {55, 0x200, {G, R, R, G, G, G, G}},  // a 35-pixel span: tiles moved by (45 mod 20) / 2 = 2
    };
    for (const Case& c : cases) {
        Picture window;
        showWindow(window, "win.png", 0, 0, c.width, 50, c.option);
        ASSERT_EQ(window.cellHandles.size(), 9u);
        clear();
        window.draw(true);
        std::vector<uint32_t> row;
        for (int x : {10, 12, 15, 17, 20, 27, 37}) row.push_back(pixel(x, 25));
        EXPECT_EQ(row, c.row) << c.width << " option " << c.option;
        EXPECT_EQ(pixel(5, 5), B);  // corners at their own size
        EXPECT_EQ(pixel(c.width - 5, 45), B);
        EXPECT_EQ(pixel(25, 5), B);  // the top edge
        EXPECT_EQ(pixel(c.width + 1, 25), 0u);
    }
}

}  // namespace
