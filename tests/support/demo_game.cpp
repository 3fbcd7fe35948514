#include "support/demo_game.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "support/demo_game_art.h"
#include "support/demo_game_sounds.h"
#include "support/event_builder.h"
#include "support/image_files.h"
#include "support/runtime_harness.h"
#include "support/sample_payloads.h"

namespace {

using namespace demo_art;

constexpr int T = kTile;
constexpr int kMapWidth = 20;
constexpr int kMapHeight = 15;
// Normal variables 0..4.
constexpr int32_t V0 = 2000000, V1 = 2000001, V2 = 2000002, V3 = 2000003, V4 = 2000004;
// System value 112: 1 in test play.
constexpr int32_t kTestPlayValue = 9000112;

bool writePng(const std::string& path, int width, int height,
              const std::function<uint32_t(int, int)>& colour) {
    const int image = platform::makeImage(width, height, true);
    int pitch = 0;
    uint32_t* pixels = platform::imagePixels(image, &pitch);
    if (pixels == nullptr) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[y * pitch + x] = colour(x, y);
    platform::imagePixelsChanged(image);
    const bool written = saveImagePngFile(image, path);
    platform::deleteImage(image);
    return written;
}

std::vector<uint8_t> chipFile(const std::function<uint32_t(int, int)>& pixel) {
    return pngFileOf(6 * 32, 4 * 48, pixel);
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
            int32_t ground = demo_art::noise(x, y) < 2 ? 2 : 0;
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

// The opening: the player takes its chip and a friend joins as the first follower; V0 := 1 (so it
// runs once), V1 := 42, V2 := V1 + 8; the looping theme fades in; a title string picture and a badge
// picture fade in; then a message, and a question whose answer (2 yes, 3 no, 3 on cancel) goes into
// V3; then the badge glides down the screen.
std::vector<EventCommand> openingEvent() {
    EventListBuilder opening;
    opening.add(270, {2, 1}, {"hero.png"});    // the player's character chip
    opening.add(270, {2, 2}, {"friend.png"});  // party member 2: the first follower
    opening.add(130, {-1, 5, 9, -1});          // the player stands on the path, on this map
    opening.add(270, {4 | 2 << 4});            // the follower gathers on the player
    opening.add(121, {V0, 1, 0, 0});
    opening.add(121, {V1, 42, 0, 0});
    opening.add(121, {V2, V1, 8, 0});
    opening.add(140, {0, 60});  // BGM row 0, fading in over a second
    // Picture command: operation word, number, frames, divisions, pattern, opacity, x, y, zoom, angle,
    // string variable, tone.
    opening.add(150, {0x20, 1, 30, 1, 1, 1, 255, 16, 12, 100, 0, 0, 0x646464},
                {"quorvel demo - the answer is \\v[1]"});
    opening.add(150, {0x00, 2, 30, 1, 1, 1, 255, 560, 16, 100, 0, 0, 0x646464}, {"badge.png"});
    opening.add(101, {}, {"Welcome to the quorvel demo!\nThe answer is \\v[1], and then \\v[2]."});
    opening.add(101, {}, {"Did you enjoy it?"});
    opening.add(102, {2 | 3 << 4}, {"Yes", "No"});
    for (int32_t k = 2; k <= 3; ++k) opening.add(401, {k}).in().add(121, {V3, k, 0, 0}).out();
    opening.add(499);
    opening.add(150, {0x01, 2, 90, 0, 0, -1000000, -1000000, 560, 390, 100, 900, 0, 0x646464});
    return opening.build();
}

// A one-page event on tile (x, y) that runs when the player faces it and presses the decide key.
MapEvent talkEvent(int32_t id, const std::string& name, int32_t x, int32_t y, const std::string& chip,
                   std::vector<EventCommand> commands) {
    MapEvent event = makeMapEvent(id, x, y, {makeEventPage(0, std::move(commands), chip)});
    event.name = name;
    return event;
}

// The villager: a chime, V4 counts the talks, a message in colour with the star icon, then a choice
// to save to slot 1, load slot 1 or leave (also the cancel case).
MapEvent villager() {
    EventListBuilder talk;
    talk.add(140, {2 << 4, 0});        // SE row 0, the chime
    talk.add(121, {V4, 1, 0, 0x100});  // V4 += 1
    talk.add(101, {},
             {"\\c[2]Mira\\c[0]: Hello, traveller! Have a star: \\i[1]\nWe have talked \\v[4] time(s)."});
    talk.add(102, {3 | 4 << 4}, {"Save slot 1", "Load slot 1", "Never mind"});
    talk.add(401, {2}).in().add(220, {0, 1}).out();
    talk.add(401, {3}).in().add(220, {1, 1}).out();
    talk.add(401, {4}).in().out();
    talk.add(499);
    return talkEvent(1, "villager", 8, 5, "villager.png", talk.build());
}

// The signpost: in test play it asks for the graphic of party member 7, who cannot exist, and the
// error report shows; in normal play it gives a hint.
MapEvent signpost() {
    EventListBuilder read;
    read.add(111, {1, kTestPlayValue, 1, 0x10 | 2});  // test play?
    read.add(401, {1}).in().add(270, {2, 7}, {"nobody.png"}).out();
    read.add(420, {0}).in();
    read.add(101, {}, {"East: Mira, who keeps journeys safe. Face her and press Z.\nSouth-east: the pond."});
    read.out();
    read.add(499);
    return talkEvent(2, "signpost", 3, 5, "signpost.png", read.build());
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
    // Colour code rows: 0 white, 1 sky blue, 2 gold.
    plan.textColours = {{255, 255, 255}, {140, 200, 255}, {255, 210, 80}};
    auto figure = [](const Figure& f) { return [&f](int x, int y) { return figurePixel(f, x, y); }; };
    plan.dataFiles = {{"pause_cursor.png", pngFileOf(16, 32, pauseCursorPixel)},
                      {"window_skin.png", pngFileOf(48, 48, windowSkinPixel)},
                      {"choice_cursor.png", pngFileOf(24, 24, choiceCursorPixel)},
                      {"badge.png", pngFileOf(64, 64, badgePixel)},
                      {"hero.png", chipFile(figure(kHero))},
                      {"friend.png", chipFile(figure(kFriend))},
                      {"villager.png", chipFile(figure(kVillager))},
                      {"signpost.png", chipFile(signpostPixel)},
                      {"BasicData/icon001.png", pngFileOf(24, 24, starIconPixel)},
                      {"demo_theme.ogg", demoThemeOgg()},
                      {"chime.ogg", demoChimeOgg()}};
    plan.soundLists[0] = {"demo_theme.ogg"};
    plan.soundLists[2] = {"chime.ogg"};
    plan.commonEvents.push_back(autoStartCommonEvent(openingEvent()));
    plan.tilesets[0].imageFiles[0] = "Tiles/demo_tiles.png";
    plan.tilesets[0].imageFiles[1] = "Tiles/demo_pond.png";  // autotile 2
    plan.tilesets[0].tileFlags.assign(32 + 16, 0);
    plan.tilesets[0].tileFlags[32 + 8] = 0x10;  // tree tops above the characters
    plan.tilesets[0].tileTags.assign(32 + 16, 0);
    plan.maps[0] = demoMap();
    plan.maps[0].events = {villager(), signpost()};
    plan.maps[0].header.eventCount = static_cast<int32_t>(plan.maps[0].events.size());
    if (!writeGameFolder(folder, plan)) {
        if (error) *error = "cannot write " + folder;
        return false;
    }
    bool imagesWritten = platform::startGraphics(8, 8);
    if (imagesWritten) {
        std::error_code ignored;
        std::filesystem::create_directories(folder + "/Data/Tiles", ignored);
        imagesWritten =
            writePng(folder + "/Data/Tiles/demo_tiles.png", 8 * T, 2 * T,
                     [](int x, int y) { return baseTilePixel((y / T) * 8 + x / T, x % T, y % T); }) &&
            writePng(folder + "/Data/Tiles/demo_pond.png", 3 * T, 5 * T, waterPixel);
        platform::stopGraphics();
    }
    if (!imagesWritten) {
        if (error) *error = "cannot write the tile images below " + folder;
        return false;
    }
    return true;
}
