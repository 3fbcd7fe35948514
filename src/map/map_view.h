#pragma once
// The map view: draws the three tile layers of the current map, base tiles cut from the base tileset
// image and animated autotiles put together from quarter-tile pieces, in three passes a frame: pass 0
// before the characters, pass 1 once for each map row that the draw order interleaves with the
// characters, pass 2 after them. A cell's layers are drawn in order and each waits for the pass of its
// priority, so an upper layer never draws before a lower one of the same cell. It also answers the
// event interpreter's questions about how a cell is drawn.
//
// A second mode (system value 121 = 1) draws every tile from an image of its own, as the game-system
// state's map view tables name them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class MapView {
  public:
    static constexpr int kAutotiles = 31;       // autotiles 2..32
    static constexpr int kCellTableSide = 200;  // rows and columns of the per-frame cell tables

    // Loads the tileset images of the current map (init).
    MapView();
    // Becomes a new view as the constructor makes one; the per-frame cell tables, which every draw
    // fills anew, keep their memory (a restart and every transfer to another map make a new view).
    void renew();

    // Loads the tileset images and rebuilds the draw priority of every tile ID from the tile flags.
    void init();
    // Loads the base and autotile images named by the map state (or, in the per-tile-image mode, the
    // images of the map view tables).
    void loadTileset();
    // Draws one pass; `row` is the map row of a pass-1 call, -1 otherwise.
    void drawTiles(int pass, int row);
    // Drawing facts of cell (x, y) (in half tiles) of a layer: kind 0 the pattern (digit of the
    // quarter + 1 with perQuarter, else pattern + 1111), 1 the frame shown (from 1), 2 the frame count,
    // 3 the quarter cell shown (from 1, perQuarter only), 4 the frames of one cycle, 5 the value; other
    // kinds give the kind. A cell or layer outside the map gives 0.
    int32_t tileDrawInfo(int32_t kind, int32_t value, int32_t x, int32_t y, int32_t layer,
                         bool perQuarter) const;

    std::string loadedBaseName;
    std::array<std::string, kAutotiles> loadedAutotileNames;
    int32_t baseImage = -1;                          // image-cache entry, cut into T x T cells
    std::array<int32_t, kAutotiles> autotileImages;  // image-cache entries, cut into T/2 x T/2 cells
    std::array<int32_t, kAutotiles> autotileFrames;  // image width / T
    std::vector<uint8_t> priorities;                 // per tile ID: 2 (flag 0x10), 1 (flag 0x100) or 0
    std::array<uint8_t, kAutotiles> autotileLoaded;
    int32_t animFrame = 0;                 // the map state's frame counter / 20
    std::vector<int32_t> cellLayers;       // highest layer drawn this frame per visible cell, -1 none
    std::vector<int32_t> imageCellLayers;  // the same in the per-tile-image mode
    std::vector<int32_t> rowSpans;         // per-tile-image mode: next non-empty column per column
    std::vector<int32_t> tileImages;       // per-tile-image mode: whole image per entry, 0 none
    std::vector<std::vector<int32_t>> tileImageCells;  // the frames per entry
    std::vector<int32_t> tileImageSizes;               // width x 10000 + height of the first frame
    int32_t viewX = 0;                                 // map pixel at the screen's top left
    int32_t viewY = 0;

  private:
    // A new view whose cell tables are the given vectors, set to their start values.
    MapView(std::vector<int32_t> cells, std::vector<int32_t> imageCells, std::vector<int32_t> spans);
    void drawImageTiles(int pass, int row);
    void rebuildRowSpans(int c0, int r0, int columnEnd, int rowEnd);
    // The priority of a tile ID (0 outside the table).
    int priorityOf(int64_t tileId) const;
};

// The four pattern digits of an autotile cell value (upper left, upper right, lower left, lower right).
std::array<int, 4> autotileDigits(int32_t value);
