/*
 * Draws the map's three tile layers in passes, so that tiles of higher priority can cover what is
 * drawn between the passes. Pass 0 moves the view by the shake, clears the record of the topmost
 * layer drawn in each cell, and must come first in a frame; pass 1 draws one map row; a later pass
 * takes the whole range again. Each pass goes on from the layer recorded for the cell. Two modes
 * share this scheme: a base image with quartered autotiles, or one image per tile with its own
 * animation. The drawn range is kept in g_sceneControl between frames.
 */
#include "map/map_view.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "data/data_message.h"
#include "data/image_cache.h"
#include "map/map_state.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_mask.h"
#include "runner/runner_links.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

namespace {

constexpr int kSide = MapView::kCellTableSide;
// Cell values below this are base tile numbers. From it on, the value divided by this unit tells
// the autotile and the last four digits give the pattern: 301234 is unit 3 with pattern 1234. Unit
// 1 is the empty autotile, so units 2..32 map to autotile slots 0..30.
constexpr int32_t kAutotileUnit = 100000;
constexpr int32_t kLastAutotileValue = 3300000;

// The start tile of the last row-span rebuild of the per-tile-image mode, kept across frames.
int32_t s_spanStartX = -1;
int32_t s_spanStartY = -1;

// Modulo that stays in 0..modulus-1 for negative values, where % would give a negative index: -1
// on a map 20 tiles wide becomes 19. The modulus must be positive.
int64_t floorMod(int64_t value, int64_t modulus) {
    const int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// Every handle of an image-cache entry (empty for an entry the cache does not hold).
const std::vector<int>& cacheHandles(int32_t entry) {
    static const std::vector<int> none;
    if (entry < 0 || static_cast<size_t>(entry) >= g_imageCache.entries.size()) return none;
    return g_imageCache.entries[static_cast<size_t>(entry)];
}

// The number of cells in one row of the cut image. The 0 for an unknown entry makes the column
// check in drawTiles skip every autotile quarter.
int cacheColumns(int32_t entry) {
    if (entry < 0 || static_cast<size_t>(entry) >= g_imageCache.columns.size()) return 0;
    return g_imageCache.columns[static_cast<size_t>(entry)];
}

// Loads a file into the image cache cut into cells of the given size; its entry, -1 on failure.
int32_t loadCells(const std::string& name, int cellSize) {
    if (!loadCachedGraphic(cellSize, cellSize, 1, name)) return -1;
    auto found = g_imageCache.names.find(name);
    return found == g_imageCache.names.end() ? -1 : found->second;
}

// Outside the layer tables the answer is the empty autotile, so callers can ask for any position,
// also while the layers are missing or smaller than the map's header says.
int32_t cellValue(int layer, int64_t column, int64_t row) {
    const auto& layers = g_mapState.map.layers;
    if (layer < 0 || static_cast<size_t>(layer) >= layers.size()) return kAutotileUnit;
    const auto& columns = layers[static_cast<size_t>(layer)];
    if (column < 0 || static_cast<size_t>(column) >= columns.size()) return kAutotileUnit;
    const auto& cells = columns[static_cast<size_t>(column)];
    if (row < 0 || static_cast<size_t>(row) >= cells.size()) return kAutotileUnit;
    return cells[static_cast<size_t>(row)];
}

// The screen rectangle of a piece: unscaled at (x, y) when the map is drawn at scale 1 and zoom 100,
// else with its corners scaled and moved away from the zoom centre.
void drawPiece(int handle, int x, int y, int size) {
    // The unscaled path draws the image at its own size and ignores the size argument, which
    // counts only when the corners are stretched.
    const int scale = g_screenScale;
    const int zoom = g_mapState.zoom;
    if (scale == 1 && zoom == 100) {
        platform::drawImage(x, y, handle, true);
        return;
    }
    // A point moves away from the zoom centre in proportion to its distance from it: at scale 1,
    // zoom 200 and centre 100, x 150 becomes 150 + 50 * 100 / 100 = 200, while x 100 stays.
    auto zoomedX = [&](double v) {
        const double p = v * scale;
        return p + (p - double(scale) * g_mapState.zoomX) * (zoom - 100) / 100.0;
    };
    auto zoomedY = [&](double v) {
        const double p = v * scale;
        return p + (p - double(scale) * g_mapState.zoomY) * (zoom - 100) / 100.0;
    };
    const double x1 = zoomedX(x), y1 = zoomedY(y), x2 = zoomedX(x + size), y2 = zoomedY(y + size);
    // This setting keeps the fractions of the corners and stretches the bottom edge by half a game
    // pixel at the current scale and zoom, so that neighbouring rows overlap. Otherwise the
    // corners are cut to whole pixels; since both neighbours compute a shared edge from the same
    // coordinate, they still meet.
    if (g_gameSystemState.sysValue122 == 1) {
        platform::drawImageStretchedF(x1, y1, x2, y2 + 0.5 * scale * zoom / 100.0, handle, true);
    } else {
        platform::drawImageStretched(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                                     static_cast<int>(y2), handle, true);
    }
}

void reportImageSize(const std::string& first) {
    showErrorReport(true, first, translateUiTextCopy(u"このままでは強制終了の可能性があります。"),
                    translateUiTextCopy(u"「タイルセット設定」で適切なタイル用ファイルを選択してください"));
}

}  // namespace

// The pattern digits in the order top left, top right, bottom left, bottom right: 301234 gives 1,
// 2, 3, 4. Digits above the last four are dropped.
std::array<int, 4> autotileDigits(int32_t value) {
    const int32_t pattern = static_cast<int32_t>(floorMod(value, 10000));
    return {pattern / 1000, pattern / 100 % 10, pattern / 10 % 10, pattern % 10};
}

MapView::MapView() : MapView({}, {}, {}) {}

// The three large tables come in by value so that renew can hand over the old buffers; assign then
// refills them without a new allocation when their capacity is enough. Their old contents are not
// used. The tables must be filled before init, which loads the images and builds the priorities.
MapView::MapView(std::vector<int32_t> cells, std::vector<int32_t> imageCells, std::vector<int32_t> spans)
    : cellLayers(std::move(cells)), imageCellLayers(std::move(imageCells)), rowSpans(std::move(spans)) {
    cellLayers.assign(kSide * kSide, -1);
    imageCellLayers.assign(kSide * kSide, -1);
    rowSpans.assign(kSide * kSide, 0);
    autotileImages.fill(-1);
    autotileFrames.fill(0);
    autotileLoaded.fill(0);
    priorities.assign(g_mapState.tileFlags.size(), 0);
    init();
}

// Puts the view back to its freshly built state and loads the images again, while the object keeps
// its address, which matters for the pointer drawTiles leaves in g_sceneControl.activeMapView.
void MapView::renew() {
    *this = MapView(std::move(cellLayers), std::move(imageCellLayers), std::move(rowSpans));
}

void MapView::init() {
    // Loading comes first because it may lengthen g_mapState.tileFlags, and the priorities must
    // have one entry for each flag word.
    loadTileset();
    const std::vector<int32_t>& flags = g_mapState.tileFlags;
    priorities.resize(flags.size(), 0);
    // Priority is the lowest pass in which a tile may be drawn. Bit 0x10 wins over 0x100, so a
    // tile with both gets 2 and waits for the pass after the single-row one.
    for (size_t i = 0; i < flags.size(); ++i)
        priorities[i] = (flags[i] & 0x10) ? 2 : (flags[i] & 0x100) ? 1 : 0;
}

// A tile ID outside the table counts as priority 0 and may be drawn in the first pass.
int MapView::priorityOf(int64_t tileId) const {
    if (tileId < 0 || static_cast<uint64_t>(tileId) >= priorities.size()) return 0;
    return priorities[static_cast<size_t>(tileId)];
}

void MapView::loadTileset() {
    const int32_t mode = g_gameSystemState.sysValue121;
    if (mode == 1) {
        const GameSystemState& s = g_gameSystemState;
        const size_t count = s.mapViewNames.size();
        // The handle 0 marks an entry without an image; drawImageTiles tests for it, so entries
        // that have no name or fail to load are skipped there.
        tileImages.assign(count, 0);
        tileImageCells.assign(count, {});
        tileImageSizes.assign(count, 0);
        for (size_t i = 0; i < count; ++i) {
            if (s.mapViewNames[i].empty()) continue;
            const int frames = i < s.mapViewTables2[0].size() ? std::max(1, s.mapViewTables2[0][i]) : 1;
            std::vector<int> handles;
            const int whole = loadDividedGraphic(1, frames, &handles, false, s.mapViewNames[i]);
            if (whole == -1) continue;
            // The first handle stands for the whole image and is dropped below, so an undivided
            // image is listed twice to leave one animation frame.
            if (handles.empty()) handles = {whole, whole};
            tileImages[i] = whole;
            tileImageCells[i].assign(handles.begin() + 1, handles.end());
            int width = 0, height = 0;
            platform::imageSize(tileImageCells[i].front(), &width, &height);
            // Width and height of one frame share a number: 32 by 48 becomes 320048, and
            // drawImageTiles takes it apart with / 10000 and % 10000. The height must therefore
            // stay below 10000.
            tileImageSizes[i] = width * 10000 + height;
        }
        return;
    }
    if (mode != 0) return;
    const int T = g_tileSize;
    // The names are kept as loaded so that drawTiles can notice when the map's base image has
    // changed.
    loadedBaseName = g_mapState.baseImageName;
    for (int i = 0; i < kAutotiles; ++i)
        loadedAutotileNames[static_cast<size_t>(i)] =
            static_cast<size_t>(i) < g_mapState.autotileImageNames.size()
                ? g_mapState.autotileImageNames[static_cast<size_t>(i)]
                : std::string();
    baseImage = -1;
    if (!loadedBaseName.empty()) {
        baseImage = loadCells(loadedBaseName, T);
        int width = 0, height = 0;
        platform::imageSize(cacheHandles(baseImage).empty() ? -1 : cacheHandles(baseImage)[0], &width,
                            &height);
        // The base image is numbered row by row with eight tiles to a row, so another width would
        // shift the tile numbers from the second row on.
        if (baseImage != -1 && width != 8 * T) {
            reportImageSize(formatUiText(
                u"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル", 8 * T, width));
        }
        // Every base tile of the image gets a flag entry.
        const size_t needed = 32 + 8 * static_cast<size_t>(T > 0 ? height / T : 0);
        // IDs 0..31 come before the base tiles. With T 32, an image 512 pixels high has 16 rows
        // and needs 32 + 8 * 16 = 160 entries. The table is lengthened but not cut, and new
        // entries are 0, which means priority 0.
        if (g_mapState.tileFlags.size() < needed) g_mapState.tileFlags.resize(needed, 0);
    }
    for (int i = 0; i < kAutotiles; ++i) {
        const std::string& name = loadedAutotileNames[static_cast<size_t>(i)];
        if (name.empty()) {
            autotileLoaded[static_cast<size_t>(i)] = 0;
            continue;
        }
        autotileLoaded[static_cast<size_t>(i)] = 1;
        // Autotiles are cut into quarter tiles because each quarter of a map cell picks its
        // pattern by its own digit.
        autotileImages[static_cast<size_t>(i)] = loadCells(name, std::max(1, T / 2));
        int width = 0, height = 0;
        const std::vector<int>& handles = cacheHandles(autotileImages[static_cast<size_t>(i)]);
        platform::imageSize(handles.empty() ? -1 : handles[0], &width, &height);
        // Animation frames lie side by side, one tile wide each: a width of 96 with T 32 gives 3
        // frames. The five tiles of height checked below hold the patterns for digits 0..4.
        autotileFrames[static_cast<size_t>(i)] = T > 0 ? width / T : 0;
        if (width < T || height < 5 * T) {
            reportImageSize(formatUiText(
                u"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)",
                name.c_str(), width, height, T, 5 * T));
        }
    }
}

void MapView::drawTiles(int pass, int row) {
    GameSystemState& state = g_gameSystemState;
    // Values of the switch other than -1, 0 and 1 leave the mask as it is.
    if (platform::maskPlaneExists()) {
        if (state.tileOverlaySwitch == -1 || state.tileOverlaySwitch == 0)
            platform::setMaskUse(false);
        else if (state.tileOverlaySwitch == 1)
            platform::setMaskUse(true);
    }
    if (state.sysValue121 == 1) {
        drawImageTiles(pass, row);
        return;
    }
    // A changed base image name reloads the whole tileset. This has to come before the cache
    // handles are fetched below, since they belong to the image just loaded.
    if (loadedBaseName != g_mapState.baseImageName) init();
    if (g_mapState.zoom <= 0) return;
    const int T = g_tileSize;
    const int W = g_mapState.width();
    const int H = g_mapState.height();
    if (T <= 0 || W <= 0 || H <= 0) return;
    const std::vector<int>& baseHandles = cacheHandles(baseImage);
    const int64_t n = static_cast<int64_t>(baseHandles.size());
    g_sceneControl.activeMapView = this;

    const int32_t span = T * H;
    // Pass 0 wraps viewY into one map height and then takes the shake off both coordinates in
    // place. Later passes use the shaken values, so the caller must set viewX and viewY before
    // pass 0 and leave them alone until the last pass; a second pass 0 would apply the shake
    // twice.
    if (pass == 0) {
        if (viewY < 0) viewY += span;
        viewY %= span;
        viewX -= g_mapState.shakeOffsetX;
        viewY -= g_mapState.shakeOffsetY;
    } else {
        viewY %= span;
    }
    animFrame = g_mapState.frameCounter / 20;
    platform::setBlendMode(platform::BlendNone, 255);
    state.mapFlag = 0;
    // -1 means no layer drawn yet, so the layer loop starts at 0 in this pass.
    if (pass == 0) std::fill(cellLayers.begin(), cellLayers.end(), -1);

    int32_t* cache = g_sceneControl.tileDrawCache;
    // -99999 asks for the range to be worked out anew; otherwise the values of earlier frames are
    // used. Whatever changes the screen size, scale or tile size must put the marker back.
    if (cache[0] == -99999) {
        const int scale = std::max(1, g_screenScale);
        auto count = [T](int size) {
            // Whole tiles, one for a rest, one for the scroll offset, and another when they reach
            // less than 32 pixels past the edge. With T 16 and 320 pixels, 20 + 1 = 21 tiles end
            // at 336, so a 22nd is added; with T 32, 11 tiles end at 352 and suffice.
            int tiles = size / T + (size % T > 0 ? 1 : 0) + 1;
            if (size - tiles * T + 32 >= 1) ++tiles;
            return tiles;
        };
        cache[0] = -1;
        cache[1] = -1;
        cache[2] = count(g_screenWidth / scale);
        cache[3] = count(g_screenHeight / scale);
        cache[4] = 1;
        cache[5] = 2;
    }
    const int firstColumn = cache[0], firstRow = cache[1], columnEnd = cache[2], rowEnd = cache[3];

    const bool loopsX = g_mapState.loopX != 0;
    const bool loopsY = g_mapState.loopY != 0;
    // Division and the % for the offsets below both round towards zero, so they agree for a
    // negative view: viewX -5 with T 32 gives tile 0 and offset -5, which puts column 0 at x 5.
    const int32_t tileX = viewX / T;
    const int32_t tileY = viewY / T;
    // Table row r + 2 must exist, and the map row must lie inside the map unless the map loops
    // vertically.
    auto rowVisible = [&](int r) {
        if (r + 2 < 0 || r + 2 >= kSide) return false;
        const int64_t mapRow = int64_t{tileY} + r;
        return loopsY || (mapRow >= 0 && mapRow < H);
    };

    int rFirst = firstRow, rLast = rowEnd - 1;
    if (pass == 1) {
        int64_t u = viewY;
        // Adding the shake back gives the position before it. A view that is negative through the
        // shake alone is not moved by a map height, as its rows near the top are still counted
        // from 0.
        if (viewY < 0 && viewY + g_mapState.shakeOffsetY < 0) u += span;
        // The map row turned into a screen row: with T 32 and viewY 320, map row 12 is screen row
        // 2. It may equal rowEnd, one row further than the other passes go.
        const int64_t r = row - u / T;
        if (r > rowEnd || r < INT32_MIN || !rowVisible(static_cast<int>(r))) return;
        rFirst = rLast = static_cast<int>(r);
    }
    const int offsetX = viewX % T;
    const int offsetY = viewY % T;
    const int half = T / 2;
    for (int r = rFirst; r <= rLast; ++r) {
        if (r + 2 < 0 || r + 2 >= kSide) break;
        if (!rowVisible(r)) continue;
        // Wraps the row round the map: with H 20, tileY 18 and r 3 this is row 1.
        const int64_t mapRow = floorMod(int64_t{tileY} + int64_t{100} * H + r, H);
        const int y0 = T * r - offsetY;
        for (int c = firstColumn; c < columnEnd; ++c) {
            if (c + 1 < 0 || c + 1 >= kSide) continue;
            const int64_t column = int64_t{tileX} + c;
            if (!loopsX && (column < 0 || column >= W)) continue;
            const int64_t mapColumn = floorMod(int64_t{tileX} + int64_t{100} * W + c, W);
            // A reference into the table, so that setting drawn below records the layer for the
            // later passes.
            int32_t& drawn = cellLayers[static_cast<size_t>((r + 2) * kSide + c + 1)];
            const int x0 = T * c - offsetX;
            for (int layer = drawn + 1; layer <= 2; ++layer) {
                const int32_t v = cellValue(layer, mapColumn, mapRow);
                if (v < kAutotileUnit) {
                    if (v < 0) {
                        showErrorReport(
                            true, translateUiTextCopy(u"【エラー】"),
                            translateUiTextCopy(u"存在しないタイル番号でマップを表示しています、指定箇所を今"
                                                u"使用中のチップで上書きしてください"),
                            formatUiText(u"　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)", v, layer + 1,
                                         static_cast<int>(column), static_cast<int>(tileY + r)));
                        exitOnUnusableData();
                    }
                    // Handle 0 is the whole image, so n handles hold cells 0..n-2. With no image
                    // loaded n is 0 and every base tile is skipped.
                    if (v >= n - 1) continue;  // the base image has no such cell
                    // This ends the cell for the pass instead of trying the next layer: a higher
                    // layer drawn now would be covered when this one follows in a later pass.
                    if (priorityOf(int64_t{v} + 32) > pass) break;
                    drawn = layer;
                    drawPiece(baseHandles[static_cast<size_t>(v) + 1], x0, y0, T);
                    continue;
                }
                const int32_t k = v / kAutotileUnit;
                // Autotiles take tile IDs 1..31, one less than their unit, and base tiles start at
                // 32. The empty autotile asks for ID 0.
                if (priorityOf(int64_t{k} - 1) > pass) break;
                if (v > kLastAutotileValue || k < 2 || k > 32 ||
                    autotileLoaded[static_cast<size_t>(k - 2)] == 0)
                    continue;
                drawn = layer;
                const int32_t entry = autotileImages[static_cast<size_t>(k - 2)];
                const std::vector<int>& quarters = cacheHandles(entry);
                const int columns = cacheColumns(entry);
                const int frames = autotileFrames[static_cast<size_t>(k - 2)];
                // An autotile without animation frames shows its first.
                const int f = frames > 0 ? animFrame % frames : 0;
                const std::array<int, 4> digits = autotileDigits(v);
                for (int q = 0; q < 4; ++q) {
                    // Each digit owns two rows of quarters and each frame two columns. Digit 2,
                    // quarter 3 and frame 1 in an image with 6 columns give row 5, column 3 and
                    // index 1 + 5 * 6 + 3 = 34; the 1 skips the whole image.
                    const int quarterRow = 2 * digits[static_cast<size_t>(q)] + q / 2;
                    const int quarterColumn = 2 * f + q % 2;
                    const int64_t index = 1 + int64_t{quarterRow} * columns + quarterColumn;
                    // A digit beyond the image's five pattern rows has no piece.
                    if (quarterColumn >= columns || index >= static_cast<int64_t>(quarters.size())) continue;
                    drawPiece(quarters[static_cast<size_t>(index)], x0 + (q % 2) * half, y0 + (q / 2) * half,
                              half);
                }
            }
        }
    }
}

// Builds for each row a chain of the columns that hold a tile, so that drawImageTiles can jump
// over empty ones. W and H must be positive; the caller checks this.
void MapView::rebuildRowSpans(int c0, int r0, int columnEnd, int rowEnd) {
    const int T = g_tileSize;
    const int W = g_mapState.width();
    const int H = g_mapState.height();
    const int32_t tx0 = static_cast<int32_t>(floorMod(int64_t{viewX / T} + c0 + int64_t{100} * W, W));
    const int32_t ty0 = static_cast<int32_t>(floorMod(int64_t{viewY / T} + r0 + int64_t{100} * H, H));
    // The chains stay valid while the range starts at the same map tile. Code that changes tiles
    // without moving the view must set tileRefresh, or new tiles may be jumped over.
    if (tx0 == s_spanStartX && ty0 == s_spanStartY && g_sceneControl.tileRefresh == 0) return;
    s_spanStartX = tx0;
    s_spanStartY = ty0;
    g_sceneControl.tileRefresh = 0;
    std::fill(rowSpans.begin(), rowSpans.end(), 0);
    // The chains cover the drawn range cell for cell, wrapped round the map's right and bottom edges
    // as the drawing wraps them: a range that starts in the map's last column goes on with its first
    // ones, and a chain that stopped at the edge would skip them all.
    const int columns = std::clamp(columnEnd - c0 + 1, 0, kSide);
    // The extra row covers screen row rowEnd, which pass 1 may still draw.
    const int rows = std::clamp(rowEnd - r0 + 1, 0, kSide);
    for (int j = 0; j < rows; ++j) {
        const int64_t y = (int64_t{ty0} + j) % H;
        int32_t* spans = rowSpans.data() + static_cast<size_t>(j) * kSide;
        int last = 0;
        for (int i = 0; i < columns; ++i) {
            const int64_t x = (int64_t{tx0} + i) % W;
            for (int layer = 0; layer < 3; ++layer) {
                const int32_t v = cellValue(layer, x, y);
                if (v >= kAutotileUnit && v < 2 * kAutotileUnit) continue;  // the empty autotile
                // Each entry holds the next filled column. With tiles in columns 2 and 5, spans[0]
                // is 2, spans[2] is 5 and spans[5] is the end value. Column 0 is where the walk
                // starts, so it is visited even when empty.
                spans[last] = i;
                last = i;
                break;
            }
        }
        // The last link points past columnEnd and so ends the drawing loop; a row without tiles
        // gets it in spans[0].
        spans[last] = columnEnd - c0 + 1;
    }
}

void MapView::drawImageTiles(int pass, int row) {
    const GameSystemState& state = g_gameSystemState;
    const int T = g_tileSize;
    const int W = g_mapState.width();
    const int H = g_mapState.height();
    const int64_t Z = g_mapState.zoom;
    if (T <= 0 || W <= 0 || H <= 0 || Z <= 0) return;
    if (pass == 0) {
        viewX -= g_mapState.shakeOffsetX;
        viewY -= g_mapState.shakeOffsetY;
        std::fill(imageCellLayers.begin(), imageCellLayers.end(), -1);
    }
    animFrame = g_mapState.frameCounter / 20;
    platform::setBlendMode(platform::BlendNone, 255);

    int32_t* cache = g_sceneControl.tileDrawCache;
    if (cache[0] == -99999) {
        const int64_t scale = std::max(1, g_screenScale);
        const int64_t zx = g_mapState.zoomX, zy = g_mapState.zoomY;
        // The spare tiles at both ends grow as the map is zoomed out: from zoom 100 up they are 1
        // and 3, at zoom 50 they are 2 and 6.
        const int64_t m = std::min<int64_t>(Z, 100), a = 100 / m, b = 300 / m;
        auto range = [&](int64_t gameSize, int64_t screenSize, int64_t centre, int64_t extra, int64_t& first,
                         int64_t& end) {
            // The screen edges are traced back through the zoom. With T 32, 320 pixels, scale 1,
            // zoom 200 and centre 160, pixels 80..240 are visible; first becomes 2 - 1 = 1 and end
            // 7 + 3 = 10.
            first = ((Z - 100) * centre / T) / Z - a - extra;
            end = ((gameSize - centre) * 100 / Z + centre) / T + b;
            if (screenSize - T * Z * end / 100 + 32 >= 1) end += 1 + a;
            // A range that has grown too long keeps 150 tiles round its middle, which bounds the
            // work when zoomed far out.
            if (end - first >= 150) {
                const int64_t mid = (first + end) / 2;
                first = mid - 75;
                end = mid + 75;
            }
        };
        int64_t c0, c1, r0, r1;
        range(g_screenWidth / scale, g_screenWidth, zx, 0, c0, c1);
        // Images are drawn downwards from the top of their cell, so the ten more rows above let a
        // tall image that starts off screen still show.
        range(g_screenHeight / scale, g_screenHeight, zy, 10, r0, r1);
        auto toInt = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, -1000000, 1000000));
        };
        cache[0] = toInt(c0);
        cache[1] = toInt(r0);
        cache[2] = toInt(std::min(c0 + 149, c1));
        cache[3] = toInt(std::min(r0 + 149, r1));
        // These offsets turn screen columns and rows into table indexes: a first row of -11 gets
        // the offset 11 and lands on index 0.
        cache[4] = toInt(std::max<int64_t>(1, -c0));
        cache[5] = toInt(std::max<int64_t>(2, -r0));
    }
    const int c0 = cache[0], r0 = cache[1], columnEnd = cache[2], rowEnd = cache[3];
    const int columnOffset = cache[4], rowOffset = cache[5];
    // This must follow the shake, which can change the start tile. Later passes walk the same
    // chains.
    if (pass == 0) rebuildRowSpans(c0, r0, columnEnd, rowEnd);

    const size_t entries = tileImages.size();
    auto tableValue = [](const std::vector<int32_t>& table, size_t i) {
        return i < table.size() ? table[i] : 0;
    };
    const int tileX = viewX / T, tileY = viewY / T;
    const int offsetX = viewX % T, offsetY = viewY % T;
    const int scale = g_screenScale;
    int rFirst = r0, rLimit = rowEnd;
    if (pass == 1) {
        const int64_t r = int64_t{row} - tileY;
        if (r > rowEnd || r < r0) return;
        rFirst = static_cast<int>(r);
        rLimit = rFirst + 1;
    }
    for (int r = rFirst; r < rLimit; ++r) {
        if (pass != 1 && g_mapState.loopY == 0 && (int64_t{tileY} + r < 0 || int64_t{tileY} + r >= H))
            continue;
        const int64_t mapRow = floorMod(int64_t{tileY} + r + int64_t{100} * H, H);
        const int64_t cellRow = int64_t{r} + rowOffset;
        for (int c = c0; c < columnEnd;) {
            const int64_t cellIndex = cellRow * kSide + c + columnOffset;
            // Cells a far zoom centre moves out of the tables are not drawn.
            if (cellRow >= 0 && cellRow < kSide && int64_t{c} + columnOffset >= 0 &&
                int64_t{c} + columnOffset < kSide) {
                const int64_t mapColumn = floorMod(int64_t{tileX} + c + int64_t{100} * W, W);
                int32_t& drawn = imageCellLayers[static_cast<size_t>(cellIndex)];
                for (int layer = drawn + 1; layer <= 2; ++layer) {
                    const int32_t v = cellValue(layer, mapColumn, mapRow);
                    if (v == kAutotileUnit || v == kAutotileUnit + 4444) continue;
                    // Autotiles use their unit as the entry and base tiles follow from 33: value
                    // 300000 is entry 3, base tile 0 is entry 33.
                    const int64_t i = v < kAutotileUnit ? int64_t{v} + 33 : v / kAutotileUnit;
                    if (i < 0 || static_cast<uint64_t>(i) >= entries ||
                        tileImages[static_cast<size_t>(i)] == 0)
                        continue;
                    if (priorityOf(i + 1) > pass) break;
                    drawn = layer;
                    const size_t e = static_cast<size_t>(i);
                    const std::vector<int32_t>& frames = tileImageCells[e];
                    if (frames.empty()) continue;
                    const int32_t duration = tableValue(state.mapViewTables2[1], e);
                    // Each entry animates at its own pace: with a duration of 8 and 3 frames,
                    // counter 60 gives step 7 and frame 1. A duration of 0 holds the first frame.
                    const int64_t step = duration > 0 ? g_mapState.frameCounter / duration : 0;
                    const int handle =
                        frames[static_cast<size_t>(floorMod(step, static_cast<int64_t>(frames.size())))];
                    const int dx = tableValue(state.mapViewTables[0], e);
                    const int dy = tableValue(state.mapViewTables[1], e);
                    const int x = T * c - offsetX, y = T * r - offsetY;
                    if (scale == 1 && Z == 100) {
                        platform::drawImage(x + dx, y + dy, handle, true);
                    } else {
                        const int32_t size = tileImageSizes[e];
                        auto zoomed = [&](double v, int centre) {
                            return v + (v - double(scale) * centre) * double(Z - 100) / 100.0;
                        };
                        // dx and dy are added after the screen scale, so they count screen pixels
                        // here, and the zoom then moves them along with the corner.
                        const double x1 = dx + double(scale) * x, y1 = dy + double(scale) * y;
                        const double x2 = dx + double(scale) * (x + size / 10000);
                        const double y2 = dy + double(scale) * (y + size % 10000);
                        platform::drawImageStretchedF(
                            zoomed(x1, g_mapState.zoomX), zoomed(y1, g_mapState.zoomY),
                            zoomed(x2, g_mapState.zoomX), zoomed(y2, g_mapState.zoomY), handle, true);
                    }
                }
            }
            // The chains are indexed from the start of the range, unlike imageCellLayers, which
            // uses the cached offsets.
            const int64_t spanRow = int64_t{r} - r0, spanColumn = int64_t{c} - c0;
            int32_t next = 0;
            if (spanRow >= 0 && spanRow < kSide && spanColumn >= 0 && spanColumn < kSide)
                next = rowSpans[static_cast<size_t>(spanRow * kSide + spanColumn)];
            // A link that does not lead forward, such as the 0 of a cleared table, falls back to
            // the next column, so the loop cannot stand still.
            c = next > spanColumn ? c0 + next : c + 1;
        }
    }
}

// Answers a query about the tile at a half-tile cell; x and y count cells, so their lowest bits
// choose the quarter. The animation answers rest on animFrame as the last drawing left it.
int32_t MapView::tileDrawInfo(int32_t kind, int32_t value, int32_t x, int32_t y, int32_t layer,
                              bool perQuarter) const {
    if (layer < 0 || layer > 2 || x < 0 || y < 0) return 0;
    const int64_t column = x / 2, row = y / 2;
    if (column >= g_mapState.width() || row >= g_mapState.height()) return 0;
    const int32_t v = cellValue(layer, column, row);
    const int32_t k = v / kAutotileUnit;
    const int q = (x % 2) + 2 * (y % 2);
    const int g = k >= 2 && k <= 32 ? autotileFrames[static_cast<size_t>(k - 2)] : 0;
    const std::array<int, 4> d = autotileDigits(v);
    const int f = g > 0 ? animFrame % g : 0;
    switch (kind) {
        case 0:
            // Digits are reported from 1 on; for the whole pattern, adding 1111 raises all four at
            // once, so 1234 becomes 2345.
            return perQuarter ? d[static_cast<size_t>(q)] + 1
                              : static_cast<int32_t>(floorMod(v, 10000)) + 1111;
        case 1:
            return animFrame % std::max(1, g) + 1;
        case 2:
            return g;
        case 3:
            if (!perQuarter) return -1;
            // The piece's index in the cut image, as drawTiles computes it when a row has 2 * g
            // quarters: digit 2, quarter 3, frame 1 and g 3 give 2 + 6 * 5 + 2 = 34.
            switch (q) {
                case 0:
                    return (f + 2 * g * d[0]) * 2 + 1;
                case 1:
                    return (f + 2 * g * d[1]) * 2 + 2;
                case 2:
                    return 2 * f + 2 * g * (2 * d[2] + 1) + 1;
                default:
                    return 2 * f + 2 * g * (2 * d[3] + 1) + 2;
            }
        case 4:
            // The length of a full animation cycle in counts of frameCounter, as animFrame
            // advances every 20.
            return g * 20;
        case 5:
            return value;
        default:
            return kind;
    }
}
