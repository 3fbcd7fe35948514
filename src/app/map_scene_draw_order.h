#pragma once
// The order in which the map's characters and the rows of its middle tile layer are drawn: three
// lists of row buckets (characters below the middle tile layer, interleaved with it, above
// everything), walked bucket by bucket with a tile row after every tile's worth of bands.
#include <vector>

// Draw ids: 0 and above an event sprite index, -10 the player, -11 .. -15 followers 0 .. 4, -1000 - r
// row r of the middle tile layer (every id of -20 or below), -1 the end.
inline constexpr int DrawIdPlayer = -10;
inline constexpr int DrawIdFirstFollower = -11;
inline constexpr int DrawIdEnd = -1;
inline constexpr int DrawIdRowBase = -1000;

// One character as the draw order sees it.
struct DrawCharacter {
    int key = 0;          // screen foot line in pixels
    int heightField = 0;  // the character's height field, in tile-size-code units
    bool under = false;   // drawn below the middle tile layer
    bool top = false;     // drawn above everything
};

// What the draw order reads of the map, the screen and the characters.
struct DrawOrderInput {
    std::vector<DrawCharacter> events;     // in map order
    std::vector<DrawCharacter> followers;  // follower 0 .. 4 (fewer when absent)
    DrawCharacter player;
    int mapHeight = 0;             // tiles
    int tileSize = 16;             // T, also the tile size code
    int screenHeight = 240;        // G, game pixels
    int zoomMode = 0;              // 1: the map is zoomed out; the window of rows widens by the zoom
    int loopMode = 0;              // the map loop mode of the game-system state (system value 121)
    bool loopsVertically = false;  // the map itself loops vertically
    int zoomPercent = 100;
    // The scene control's pan offset; build limits it to -1 at most when zoomed or in loop mode 1.
    int panOffset = 0;
};

class DrawOrder {
  public:
    // 2 for 16-pixel tiles, 4 for 32, 5 for 40 and 4 for 48 (a tile is 8 bands, or 12 at 48).
    static int bandHeightForTileSize(int tileSizeCode);

    void build(DrawOrderInput& input);
    // The next draw id for the start pixel row y0.
    int next(int y0);

    std::vector<std::vector<int>> lists[3];
    int bucketIndex = 0;
    int position = 0;
    int currentList = 0;
    int rowLimit = 0;
    int bandHeight = 2;
    int bandOffset = 0;

  private:
    void place(int list, int id, const DrawCharacter& c, bool party, bool heightTest);
    int bands_ = 8;        // B
    int wrap_ = 1;         // M
    int window_ = 0;       // L
    int visibleRows_ = 0;  // V
    int tileSize_ = 16;
    int mapHeight_ = 0;
    int screenHeight_ = 240;
    int zoomMode_ = 0;
    int loopMode_ = 0;
    bool loopsVertically_ = false;
    int zoomPercent_ = 100;
};
