/*
 * Loads, scrolls and draws the two image layers of the map, the panorama and the fog, through one
 * set of routines told apart by a flag. Settings live in the shared game state; a layer object
 * holds only its loaded image, offsets and accumulated scroll. Drawing first compares the loaded
 * number and the reload flag with that state and reloads if needed, then splits the wrapped image
 * into four pieces. Offsets are kept in eighths of a pixel.
 */
#include "map/back_layer.h"

#include <algorithm>
#include <cstdint>

#include "base/error_report.h"
#include "base/escape_conversions.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/image_cache.h"
#include "map/map_state.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "runner/runner_links.h"
#include "runner/string_operations.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

namespace {

// The system-database type whose rows name back-layer images with their speeds and divisor.
constexpr int32_t kBackLayerType = 13;

// The settings of one layer in the game-system state and its reload flag in the scene control.
struct LayerSettings {
    // The members are references, so a write through them changes the shared state at once, and a
    // later read sees changes made by a nested load.
    int32_t& number;
    int32_t& speedX;
    int32_t& speedY;
    int32_t& parallax;
    std::string& file;
    uint8_t& reload;
};

LayerSettings settingsOf(bool fog) {
    GameSystemState& s = g_gameSystemState;
    if (fog)
        return {s.fogSettings[0], s.fogSettings[1], s.fogSettings[2],
                s.fogParallax,    s.fogFile,        g_sceneControl.fogReload};
    return {s.panoramaSettings[0], s.panoramaSettings[1], s.panoramaSettings[2],
            s.panoramaParallax,    s.panoramaFile,        g_sceneControl.panoramaReload};
}

int32_t clampToInt(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Unlike %, the result is never negative: -3 with modulus 8 gives 5. The modulus must be above 0.
int64_t floorMod(int64_t value, int64_t modulus) {
    const int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The cache entry of a file, loading it when the cache does not hold it; -1 when it cannot be loaded.
int cacheEntryOf(const std::string& name) {
    if (name.empty() || !loadCachedGraphic(1, 1, 0, name)) return -1;
    auto found = g_imageCache.names.find(name);
    return found == g_imageCache.names.end() ? -1 : found->second;
}

int wholeImageOf(int entry) {
    // The first handle of an entry is the whole image. An index out of range or an entry without
    // handles gives -1.
    if (entry < 0 || static_cast<size_t>(entry) >= g_imageCache.entries.size()) return -1;
    const std::vector<int>& handles = g_imageCache.entries[static_cast<size_t>(entry)];
    return handles.empty() ? -1 : handles[0];
}

// X(x) = trunc(x x s) + trunc((x - c) x z x s / 100) of the zoomed drawing; `scaled` is the first
// term, given apart for the seam coordinates.
int zoomedCoordinate(int64_t scaled, int64_t x, int64_t centre, int64_t z, int64_t s) {
    // With zoom 200, z is 100: at scale 1 and centre 160, x = 200 lands on 200 + 40 = 240, while
    // the centre itself stays in place.
    return clampToInt(scaled + (x - centre) * z * s / 100);
}

}  // namespace

BackLayerMapMotion currentBackLayerMapMotion() {
    BackLayerMapMotion m;
    m.scrollX = g_mapState.scrollX;
    m.scrollY = g_mapState.scrollY;
    m.shakeX = g_mapState.shakeOffsetX;
    m.shakeY = g_mapState.shakeOffsetY;
    m.zoom = g_mapState.zoom;
    m.zoomX = g_mapState.zoomX;
    m.zoomY = g_mapState.zoomY;
    return m;
}

// Sizes and offsets are in eighths of a pixel. For an image 100 pixels wide, size8 is 800; from
// accum 0 with advance 820 the sum t is 1620, the offset 20 and accum becomes -780. The next step
// reaches 40 and t = 840, giving offset 40, so the scroll continues smoothly.
int32_t wrapBackLayerAxis(int32_t& accum, int64_t advance, int64_t parallax, int64_t shake, int64_t size8) {
    // An image without size gives offset 0 and leaves the accumulator alone, which also keeps the
    // modulus above 0.
    if (size8 <= 0) return 0;
    int64_t advanced = int64_t{accum} + advance;
    const int64_t t = advanced + parallax + shake + size8;
    // A true modulo: a negative sum (a large parallax or shake against the scroll) still gives an
    // offset inside the image. Whole image sizes are taken off the accumulated scroll whenever the sum
    // leaves the image, which keeps it small and leaves every later offset as it was.
    const int64_t offset = floorMod(t, size8);
    if (t > size8 || t < 0) advanced = advanced - t + offset;
    accum = clampToInt(advanced);
    return static_cast<int32_t>(offset);
}

// One vertical and one horizontal seam cut the image into four rectangles that together cover it
// once. At 320 x 240 with sx 20 and sy 10 they measure 300 x 230, 20 x 10, 20 x 230 and 300 x 10.
// A seam at 0 leaves some of them empty, and the caller must skip those.
void backLayerPieces(int width, int height, int sx, int sy, BackLayerPiece pieces[4]) {
    pieces[0] = {0, 0, width - sx, height - sy, sx, sy};
    pieces[1] = {width - sx, height - sy, sx, sy, 0, 0};
    pieces[2] = {width - sx, 0, sx, height - sy, 0, sy};
    pieces[3] = {0, height - sy, width - sx, sy, sx, 0};
}

void BackLayer::loadPanorama() {
    loadByNumber(false);
}
void BackLayer::loadFog() {
    loadByNumber(true);
}
void BackLayer::reloadPanoramaFromText() {
    reloadFromText(false);
}
void BackLayer::reloadFogFromText() {
    reloadFromText(true);
}
void BackLayer::scrollPanorama() {
    scrollStep(false, currentBackLayerMapMotion());
}
void BackLayer::scrollFog() {
    scrollStep(true, currentBackLayerMapMotion());
}
void BackLayer::drawPanorama() {
    draw(false);
}
void BackLayer::drawFog() {
    draw(true);
}

// Number -1 means no image, -2 takes the file name from the layer's text, and other numbers are
// rows of the system database that also supply the speeds.
void BackLayer::loadByNumber(bool fog) {
    LayerSettings s = settingsOf(fog);
    offsetX = offsetY = scrollAccumX = scrollAccumY = 0;
    imageIndex = -1;
    imageName.clear();
    // A small nonzero size stands until an image is loaded.
    width = height = 2;
    const int32_t n = s.number;
    if (n == -1) {
        s.file.clear();
    } else {
        std::string name;
        if (n == -2) {
            name = escapesToSourceText(s.file);
        } else {
            name = getDbString(g_systemDatabase, kBackLayerType, n, 0);
            s.speedX = getDbNumber(g_systemDatabase, kBackLayerType, n, 1);
            s.speedY = getDbNumber(g_systemDatabase, kBackLayerType, n, 2);
            // The divisor is read only when the type has a fourth item; otherwise the previous one
            // stays in force.
            if (getDbItemCount(g_systemDatabase, kBackLayerType) >= 4)
                s.parallax = getDbNumber(g_systemDatabase, kBackLayerType, n, 3);
        }
        if (!name.empty()) {
            const int entry = cacheEntryOf(name);
            if (entry == -1) {
                showErrorReport(true,
                                fog ? formatUiText(u"フォグ画像%d番に変更されましたが、画像がありません！", n)
                                    : formatUiText(u"遠景画像%d番に変更されましたが、画像がありません！", n),
                                name, std::string());
                s.file.clear();
                // Recording the number even on failure keeps draw from loading again and repeating
                // the report on each frame.
                loadedNumber = n;
                return;
            }
            imageIndex = entry;
            imageName = name;
            platform::imageSize(wholeImageOf(entry), &width, &height);
            s.file = name;
        }
    }
    loadedNumber = n;
    if (n == -1 || imageIndex == -1) return;
    // One step right after loading sets the offsets from the current map scroll, so the first
    // drawing already has its parallax.
    scrollStep(fog, currentBackLayerMapMotion());
}

// The text holds up to four lines: name, horizontal speed, vertical speed and divisor. "sky.png",
// "4", "-2", "100" set speeds 4 and -2 and divisor 100; lines left out keep their earlier values.
void BackLayer::reloadFromText(bool fog) {
    LayerSettings s = settingsOf(fog);
    // Cleared first, so a missing file is reported once rather than on every draw.
    s.reload = 0;
    std::string name;
    const size_t firstBreak = s.file.find('\n');
    if (firstBreak != std::string::npos) {
        std::string text = s.file;
        // The panorama takes carriage returns out of every line; the fog keeps them.
        if (!fog) text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        const size_t end1 = text.find('\n');
        name = escapesToSourceText(text.substr(0, end1));
        // Only the name is kept; the speed lines are dropped from the stored text once they are
        // read.
        s.file = name;
        std::string rest = text.substr(end1 + 1);
        s.speedX = leadingDecimalValue(rest);
        const size_t end2 = rest.find('\n');
        if (end2 != std::string::npos) {
            rest = rest.substr(end2 + 1);
            s.speedY = leadingDecimalValue(rest);
            const size_t end3 = rest.find('\n');
            if (end3 != std::string::npos)
                s.parallax = std::clamp(leadingDecimalValue(rest.substr(end3 + 1)), -999, 999);
        }
    } else {
        name = escapesToSourceText(s.file);
    }
    if (name.empty()) {
        // An empty name switches the layer off.
        s.number = -1;
        return;
    }
    const int entry = cacheEntryOf(name);
    if (entry == -1) {
        showErrorReport(true,
                        translateUiTextCopy(fog ? u"フォグ画像が変更されましたが、以下の画像はありません！"
                                                : u"遠景画像が変更されましたが、以下の画像はありません！"),
                        name, std::string());
        imageIndex = -1;
        imageName.clear();
        return;
    }
    imageIndex = entry;
    imageName = name;
    platform::imageSize(wholeImageOf(entry), &width, &height);
    const int gameWidth = g_screenScale > 0 ? g_screenWidth / g_screenScale : g_screenWidth;
    const int gameHeight = g_screenScale > 0 ? g_screenHeight / g_screenScale : g_screenHeight;
    // An image smaller than the screen is reported but still used.
    if (gameWidth > width || gameHeight > height) {
        showErrorReport(true,
                        fog ? formatUiText(u"変更されたフォグ画像が、１画面以上のサイズになっていません！ > "
                                           u"横%d 縦%d (必須 %dx%d以上)",
                                           width, height, gameWidth, gameHeight)
                            : formatUiText(u"変更された遠景画像が、１画面以上のサイズになっていません！ > "
                                           u"横%d 縦%d (必須 %dx%d以上)",
                                           width, height, gameWidth, gameHeight),
                        name,
                        translateUiTextCopy(
                            u"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
    }
    offsetX = offsetY = scrollAccumX = scrollAccumY = 0;
    s.number = -2;
    // Both numbers become -2 together; otherwise the next draw would see a difference and load the
    // layer again by number.
    loadedNumber = -2;
}

void BackLayer::scrollStep(bool fog, const BackLayerMapMotion& map) {
    LayerSettings s = settingsOf(fog);
    if (s.number == -1 || imageIndex == -1) return;
    // At least 1, since the fog speed is divided by it.
    const int64_t step = std::max(1, g_frameStep);
    // The panorama moves by its speed times the frame step, the fog by its speed over the frame step.
    const int64_t advanceX = fog ? s.speedX / step : s.speedX * step;
    const int64_t advanceY = fog ? s.speedY / step : s.speedY * step;
    // Map scroll is in quarter pixels and doubling it gives eighths. A scroll of 400, or 100
    // pixels, with divisor 2 shifts the layer by -400 eighths, or 50 pixels. A divisor of 0 turns
    // parallax off.
    const int64_t px = s.parallax != 0 ? -2 * int64_t{map.scrollX} / s.parallax : 0;
    const int64_t py = s.parallax != 0 ? -2 * int64_t{map.scrollY} / s.parallax : 0;
    const int64_t w8 = 8 * int64_t{width};
    const int64_t h8 = 8 * int64_t{height};
    // The extra whole image size does not change the offset, since the wrap removes it again.
    offsetX = wrapBackLayerAxis(scrollAccumX, advanceX + w8, px, map.shakeX, w8);
    offsetY = wrapBackLayerAxis(scrollAccumY, advanceY + h8, py, map.shakeY, h8);
}

int BackLayer::currentImage() {
    if (imageIndex == -1) return -1;
    // The cache may have been emptied and filled again since the load (a map change releases it):
    // the entry is found again by its file name.
    auto found = g_imageCache.names.find(imageName);
    // A name found under another index also goes through the loader. If loading fails, the index
    // becomes -1 and the layer stays hidden until something loads it again.
    if (found == g_imageCache.names.end() || found->second != imageIndex)
        imageIndex = cacheEntryOf(imageName);
    return wholeImageOf(imageIndex);
}

void BackLayer::draw(bool fog) {
    LayerSettings s = settingsOf(fog);
    // The reload by number comes before the one from text, and either may switch the layer off or
    // lose its image, so the test for both follows them.
    if (loadedNumber != s.number) loadByNumber(fog);
    if (s.reload != 0) reloadFromText(fog);
    if (s.number == -1 || imageIndex == -1) return;
    const int image = currentImage();
    if (image == -1) return;

    if (!fog) {
        if (g_softModeFlag == 0)
            platform::setBlendMode(platform::BlendNone, 255);
        else if (g_softModeFlag == 1)
            platform::setBlendMode(platform::BlendAlpha, 254);
    } else {
        // The fog's opacity is capped by the soft mode: a setting of 255 with flag 1 gives 254.
        // Negative values become 0.
        const int alpha = std::max(0, std::min(g_gameSystemState.fogSettings[4], 255 - g_softModeFlag));
        const int blend = g_gameSystemState.fogSettings[3];
        const int mode = blend <= 0   ? platform::BlendAlpha
                         : blend == 1 ? platform::BlendAdd
                         : blend == 2 ? platform::BlendSubtract
                                      : platform::BlendMultiply;
        platform::setBlendMode(mode, alpha);
    }
    const bool transparent = fog;
    const BackLayerMapMotion map = currentBackLayerMapMotion();
    const int scale = g_screenScale;
    BackLayerPiece pieces[4];
    // At an effective scale of 1 the pieces are copied in whole pixels without stretching.
    if (int64_t{map.zoom} * scale == 100) {
        backLayerPieces(width, height, offsetX / 8, offsetY / 8, pieces);
        for (const BackLayerPiece& p : pieces) {
            if (p.width > 0 && p.height > 0)
                platform::drawImageRect(p.destX, p.destY, p.sourceX, p.sourceY, p.width, p.height, image,
                                        transparent);
        }
        return;
    }
    // Zoomed, or drawn at scale 2: a seam within the first pixel's second half moves to the next pixel.
    if (offsetX >= 4 && offsetX <= 7) offsetX = 8;
    // Without this, offsets 4 to 7 would divide to 0 and leave no seam. The change does not add up
    // over time, because scrollStep works the offset out anew from the accumulator.
    if (offsetY >= 4 && offsetY <= 7) offsetY = 8;
    const int sx = std::min(offsetX / 8, width);
    const int sy = std::min(offsetY / 8, height);
    backLayerPieces(width, height, sx, sy, pieces);
    const int64_t z = int64_t{map.zoom} - 100;
    auto mapX = [&](int x) {
        // The seam keeps its fraction of a pixel: offset 12 at scale 2 gives 3, where the whole
        // pixel sx = 1 would give only 2.
        const int64_t first = x == sx ? int64_t{offsetX} * scale / 8 : int64_t{x} * scale;
        return zoomedCoordinate(first, x, map.zoomX, z, scale);
    };
    auto mapY = [&](int y) {
        const int64_t first = y == sy ? int64_t{offsetY} * scale / 8 : int64_t{y} * scale;
        return zoomedCoordinate(first, y, map.zoomY, z, scale);
    };
    for (const BackLayerPiece& p : pieces) {
        if (p.width <= 0 || p.height <= 0) continue;
        const int piece = platform::makeSubImage(image, p.sourceX, p.sourceY, p.width, p.height);
        // Both edges go through the same mapping, so neighbouring pieces meet at the same
        // coordinate without a gap or overlap.
        platform::drawImageStretched(mapX(p.destX), mapY(p.destY), mapX(p.destX + p.width),
                                     mapY(p.destY + p.height), piece, transparent);
        // The sub-image is made anew for each piece on every draw, so leaving it undeleted would
        // use up handles frame by frame.
        platform::deleteImage(piece);
    }
}
