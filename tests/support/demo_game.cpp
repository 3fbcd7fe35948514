#include "support/demo_game.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"
#include "support/sample_payloads.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int T = 32;  // tile size
constexpr int kMapWidth = 20;
constexpr int kMapHeight = 15;

uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The window skin: 3 x 3 cells of 16 pixels, a light rim around a dark blue, slightly clear centre.
uint32_t windowSkinPixel(int x, int y) {
    const bool rim = x < 2 || y < 2 || x >= 46 || y >= 46;
    const bool edge = x < 16 || y < 16 || x >= 32 || y >= 32;
    if (rim) return 0xFFE0E0F0u;
    return edge ? 0xE0182050u : 0xD0101840u;
}
// The choice cursor: one animation cell of 3 x 3 cells of 8 pixels, a pale highlight.
uint32_t choiceCursorPixel(int, int) {
    return 0x60FFFFFFu;
}
// The message wait cursor: two cells of 16 x 16, a triangle pointing down that moves one pixel.
uint32_t pauseCursorPixel(int x, int y) {
    const int cellY = y % 16 - (y >= 16 ? 1 : 0);
    const bool inside = cellY >= 4 && cellY < 12 && x >= 4 + (cellY - 4) && x < 12 - (cellY - 4);
    return inside ? 0xFFFFFFFFu : 0x00000000u;
}

// The picture of the demo: a round badge with a bright rim, clear outside the circle.
uint32_t badgePixel(int x, int y) {
    const int dx = x - 32, dy = y - 32;
    const int d2 = dx * dx + dy * dy;
    if (d2 > 31 * 31) return 0x00000000u;
    if (d2 > 27 * 27) return 0xFFFFF0C0u;
    return 0xFF000000u | static_cast<uint32_t>(80 + y * 2) << 16 | static_cast<uint32_t>(40 + x) << 8 | 0xC0u;
}

// The player's character chip: six columns (three walking patterns, then the same three for the
// diagonal facings) by four facings of 32 x 48 cells. A round head over a blue coat; the eyes show
// where the figure looks and the feet swing with the pattern.
uint32_t heroPixel(int x, int y) {
    const int column = x / 32, row = y / 48;
    const int pattern = column % 3;
    const bool diagonal = column >= 3;
    const int cx = x % 32, cy = y % 48;
    // Facing as a horizontal look (-1 left, 0 ahead, 1 right) and whether the face shows.
    static const int lookStraight[4] = {0, -1, 1, 0}, lookDiagonal[4] = {-1, 1, -1, 1};
    const int look = diagonal ? lookDiagonal[row] : lookStraight[row];
    const bool face = diagonal ? row < 2 : row != 3;
    const int hx = cx - 16, hy = cy - 14;
    if (hx * hx + hy * hy < 81) {
        const bool eye = face && cy >= 12 && cy < 15 &&
                         ((look <= 0 && cx >= 11 + 3 * look && cx < 13 + 3 * look) ||
                          (look >= 0 && cx >= 19 + 3 * look && cx < 21 + 3 * look));
        if (eye) return rgb(30, 30, 40);
        return face && cy > 9 ? rgb(240, 200, 160) : rgb(90, 50, 30);
    }
    if (cx >= 9 && cx < 23 && cy >= 23 && cy < 39) return rgb(50, 80, 190);
    const int swing = pattern == 0 ? -2 : pattern == 2 ? 2 : 0;
    if (cy >= 39 && cy < 46 && ((cx >= 10 + swing && cx < 15 + swing) || (cx >= 17 - swing && cx < 22 - swing)))
        return rgb(60, 40, 30);
    return 0u;
}

// A small deterministic noise for texture.
int noise(int x, int y) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) & 15);
}

bool writePng(const std::string& path, int width, int height,
              const std::function<uint32_t(int, int)>& colour) {
    const int image = platform::makeImage(width, height, true);
    int pitch = 0;
    uint32_t* pixels = platform::imagePixels(image, &pitch);
    if (pixels == nullptr) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[y * pitch + x] = colour(x, y);
    platform::imagePixelsChanged(image);
    const bool written = platform::saveImagePng(image, path);
    platform::deleteImage(image);
    return written;
}

// Base tiles: 0 grass, 1 path, 2 flowers, 3 wall; 8 a tree top (drawn above the characters), 9 a tree
// trunk, both clear around them.
uint32_t baseTile(int tile, int x, int y) {
    const int n = noise(x + tile * 97, y);
    switch (tile) {
        case 0:
            return rgb(70 + n, 150 + 2 * n, 60);
        case 1:
            return rgb(190 + n, 160 + n, 110);
        case 2: {
            const bool petal = (x % 16 - 8) * (x % 16 - 8) + (y % 16 - 8) * (y % 16 - 8) < 6;
            return petal ? rgb(240, 120 + 4 * n, 160) : rgb(70 + n, 150 + 2 * n, 60);
        }
        case 3:
            return (y % 16 == 0 || (x + (y / 16) * 16) % 32 == 0) ? rgb(90, 90, 100)
                                                                  : rgb(150 + n, 150 + n, 160);
        case 8: {
            const int dx = x - 16, dy = y - 20;
            return dx * dx + dy * dy < 15 * 15 ? rgb(30 + n, 110 + 3 * n, 40) : 0u;
        }
        case 9: {
            const int dx = x - 16, dy = y + 12;
            if (dx * dx + dy * dy < 15 * 15) return rgb(30 + n, 110 + 3 * n, 40);
            return (x >= 12 && x < 20 && y < 26) ? rgb(110, 70, 40) : 0u;
        }
        default:
            return rgb(70 + n, 150 + 2 * n, 60);
    }
}

// The pond autotile: three frames; the pattern digit of a quarter chooses its edges (0 an outer corner,
// 1 an edge along the sides, 2 an edge along the top or bottom, 3 an inner corner, 4 open water).
uint32_t waterQuarter(int x, int y) {
    const int frame = x / T, digit = y / T;
    const int qx = x % T, qy = y % T;  // position inside the tile
    const int wave = (qx + qy * 2 + frame * 6) % 12 < 2 ? 30 : 0;
    const uint32_t water = rgb(40 + wave, 90 + wave, 200);
    const uint32_t shore = rgb(200, 180, 120);
    const bool nearLeftRight = qx < 4 || qx >= T - 4;
    const bool nearTopBottom = qy < 4 || qy >= T - 4;
    switch (digit) {
        case 0:
            return nearLeftRight || nearTopBottom ? shore : water;
        case 1:
            return nearLeftRight ? shore : water;
        case 2:
            return nearTopBottom ? shore : water;
        case 3:
            return nearLeftRight && nearTopBottom ? shore : water;
        default:
            return water;
    }
}

// The pattern digits of an autotile cell from its eight neighbours (outside the map counts as the same).
int pondPattern(const bool same[3][3]) {
    auto digit = [](bool vertical, bool horizontal, bool diagonal) {
        if (!vertical && !horizontal) return 0;
        if (vertical && !horizontal) return 1;
        if (!vertical && horizontal) return 2;
        return diagonal ? 4 : 3;
    };
    return 1000 * digit(same[0][1], same[1][0], same[0][0]) +
           100 * digit(same[0][1], same[1][2], same[0][2]) + 10 * digit(same[2][1], same[1][0], same[2][0]) +
           digit(same[2][1], same[1][2], same[2][2]);
}

MapData demoMap() {
    MapData map;
    map.header.width = kMapWidth;
    map.header.height = kMapHeight;
    map.resetLayers();
    auto pond = [](int x, int y) { return x >= 12 && x <= 16 && y >= 8 && y <= 11 && !(x == 16 && y == 8); };
    for (int x = 0; x < kMapWidth; ++x) {
        for (int y = 0; y < kMapHeight; ++y) {
            int32_t ground = noise(x, y) < 2 ? 2 : 0;
            if (y == 6 || (x == 5 && y > 6)) ground = 1;
            if (y == 0 || y == kMapHeight - 1 || x == 0 || x == kMapWidth - 1) ground = 3;
            map.layers[0][x][y] = ground;
            if (pond(x, y)) {
                bool same[3][3];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) same[dy + 1][dx + 1] = pond(x + dx, y + dy);
                map.layers[1][x][y] = 2 * 100000 + pondPattern(same);
            }
        }
    }
    for (int x : {3, 8, 9, 16}) {
        const int y = x == 16 ? 3 : 10;
        map.layers[1][x][y] = 9;
        map.layers[2][x][y - 1] = 8;
    }
    return map;
}

// Eight bars of a soft arpeggio at 44.1 kHz, as an Ogg Vorbis file whose loop tag skips the two-bar
// opening on repeats.
std::vector<uint8_t> demoTheme() {
    constexpr int rate = 44100;
    const int notes[] = {60, 64, 67, 72, 67, 64, 57, 60, 64, 69, 64, 60,
                         53, 57, 60, 65, 60, 57, 55, 59, 62, 67, 62, 59};
    const int noteFrames = rate / 4;
    const int count = static_cast<int>(sizeof notes / sizeof notes[0]) * 2;
    std::vector<float> out(static_cast<size_t>(count) * noteFrames * 2, 0.0f);
    for (int n = 0; n < count; ++n) {
        const double hertz = 440.0 * std::pow(2.0, (notes[n % 24] - 69) / 12.0);
        for (int f = 0; f < noteFrames * 2 && (n * noteFrames + f) * 2 + 1 < static_cast<int>(out.size());
             ++f) {
            const double t = static_cast<double>(f) / rate;
            const double envelope = std::exp(-3.0 * t) * std::min(1.0, t * 200.0);
            const double tone = std::sin(2 * M_PI * hertz * t) + 0.3 * std::sin(4 * M_PI * hertz * t);
            const size_t at = static_cast<size_t>(n * noteFrames + f) * 2;
            out[at] += static_cast<float>(0.18 * envelope * tone * (n % 2 == 0 ? 1.0 : 0.7));
            out[at + 1] += static_cast<float>(0.18 * envelope * tone * (n % 2 == 0 ? 0.7 : 1.0));
        }
    }
    const std::string ogg =
        encodeOggVorbis(out, rate, {"TITLE=quorvel demo", "LOOPSTART=" + std::to_string(noteFrames * 6)});
    return std::vector<uint8_t>(ogg.begin(), ogg.end());
}

}  // namespace

bool writeDemoGame(const std::string& folder, std::string* error) {
    GameFolderPlan plan;
    plan.title = "quorvel demo";
    plan.uiLanguage = 1;  // English captions and messages
    plan.settingBytes.push_back({0, T});
    plan.windowImageFiles[0] = "pause_cursor.png";
    plan.windowImageCells[0] = 2;
    plan.windowImageFiles[1] = "window_skin.png";
    plan.windowImageFiles[2] = "choice_cursor.png";
    plan.dataFiles = {{"pause_cursor.png", pngFileOf(16, 32, pauseCursorPixel)},
                      {"window_skin.png", pngFileOf(48, 48, windowSkinPixel)},
                      {"choice_cursor.png", pngFileOf(24, 24, choiceCursorPixel)},
                      {"badge.png", pngFileOf(64, 64, badgePixel)},
                      {"hero.png", pngFileOf(6 * 32, 4 * 48, heroPixel)},
                      {"demo_theme.ogg", demoTheme()}};
    plan.soundLists[0] = {"demo_theme.ogg"};
    // The opening event: the player takes its chip; V0 := 1 (so it runs once), V1 := 42,
    // V2 := V1 + 8; the looping theme fades in; a title string picture and a badge picture fade in;
    // then a message, and a question whose answer (2 yes, 3 no, 3 on cancel) goes into V3; then the
    // badge glides down the screen.
    EventListBuilder opening;
    opening.add(270, {2, 1}, {"hero.png"});  // the player's character chip
    opening.add(130, {-1, 5, 9, -1});         // the player stands on the path, on this map
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(121, {2000001, 42, 0, 0});
    opening.add(121, {2000002, 2000001, 8, 0});
    opening.add(140, {0, 60});  // BGM row 0, fading in over a second
    // Picture command: operation word, number, frames, divisions, pattern, opacity, x, y, zoom, angle,
    // string variable, tone.
    opening.add(150, {0x20, 1, 30, 1, 1, 1, 255, 16, 12, 100, 0, 0, 0x646464}, {"quorvel demo - the answer is \\v[1]"});
    opening.add(150, {0x00, 2, 30, 1, 1, 1, 255, 560, 16, 100, 0, 0, 0x646464}, {"badge.png"});
    opening.add(101, {}, {"Welcome to the quorvel demo!\nThe answer is \\v[1], and then \\v[2]."});
    opening.add(101, {}, {"Did you enjoy it?"});
    opening.add(102, {2 | 3 << 4}, {"Yes", "No"});
    for (int32_t k = 2; k <= 3; ++k) opening.add(401, {k}).in().add(121, {2000003, k, 0, 0}).out();
    opening.add(499);
    opening.add(150, {0x01, 2, 90, 0, 0, -1000000, -1000000, 560, 390, 100, 900, 0, 0x646464});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    plan.tilesets[0].imageFiles[0] = "Tiles/demo_tiles.png";
    plan.tilesets[0].imageFiles[1] = "Tiles/demo_pond.png";  // autotile 2
    plan.tilesets[0].tileFlags.assign(32 + 16, 0);
    plan.tilesets[0].tileFlags[32 + 8] = 0x10;  // tree tops above the characters
    plan.tilesets[0].tileTags.assign(32 + 16, 0);
    plan.maps[0] = demoMap();
    if (!writeGameFolder(folder, plan)) {
        if (error) *error = "cannot write " + folder;
        return false;
    }
    bool imagesWritten = platform::startGraphics(8, 8);
    if (imagesWritten) {
        std::error_code ignored;
        std::filesystem::create_directories(folder + "/Data/Tiles", ignored);
        imagesWritten = writePng(folder + "/Data/Tiles/demo_tiles.png", 8 * T, 2 * T,
                                 [](int x, int y) { return baseTile((y / T) * 8 + x / T, x % T, y % T); }) &&
                        writePng(folder + "/Data/Tiles/demo_pond.png", 3 * T, 5 * T, waterQuarter);
        platform::stopGraphics();
    }
    if (!imagesWritten) {
        if (error) *error = "cannot write the tile images below " + folder;
        return false;
    }
    return true;
}
