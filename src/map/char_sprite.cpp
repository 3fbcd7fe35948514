/*
 * Draws one map character from cells of cached images: a chip or tileset cell, overlay layers of
 * the same cut, and a shadow on the ground line. A frame starts in draw, whose prepareFrame looks
 * the character up, loads what changed, picks the cell for facing and pattern, and works out place
 * and opacity; the constructor runs that same preparation without drawing. Loading has to come
 * before the cell choice, because the choice uses the column count and chip kind the load leaves
 * behind. Images are held as entry numbers into the shared image cache, and a failed load hides
 * the whole sprite through loadFailed.
 */
#include "map/char_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/image_cache.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "map/map_units.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_mask.h"
#include "runner/runner_links.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

namespace {

constexpr int32_t kShadowType = 9;  // system database type of the shadow images
constexpr int32_t kNoShadow = 255;

// An entry outside the cache, such as the -1 for "no image", gives an empty list, so callers test
// the size instead of the entry. The result refers to the cache's own list, so fetch it after
// loading and do not keep it across a load.
const std::vector<int>& cacheHandles(int32_t entry) {
    static const std::vector<int> none;
    if (entry < 0 || static_cast<size_t>(entry) >= g_imageCache.entries.size()) return none;
    return g_imageCache.entries[static_cast<size_t>(entry)];
}

// Loads a file into the image cache cut into rows x columns cells; its entry, -1 on failure.
int32_t loadCut(const std::string& name, int rows, int columns) {
    if (!loadCachedGraphic(rows, columns, 0, name)) return -1;
    auto found = g_imageCache.names.find(name);
    return found == g_imageCache.names.end() ? -1 : found->second;
}

// Handle 0 of an entry is the uncut image and the cells follow from 1, which is why cell numbers
// in this code are one-based.
void wholeSize(int32_t entry, int* width, int* height) {
    const std::vector<int>& handles = cacheHandles(entry);
    platform::imageSize(handles.empty() ? -1 : handles[0], width, height);
}

// Moves v away from the zoom centre by the zoom's excess over 100 percent: v 300, centre 200 and
// zoom 150 give 300 + 100 * 50 / 100 = 350. At zoom 100 v is unchanged. The product is taken in 64
// bits and the sum is clamped, so far-off positions do not wrap back onto the screen.
int32_t zoomed(int32_t v, int32_t centre, int32_t zoom) {
    return clampToInt32(v + (int64_t{v} - centre) * (int64_t{zoom} - 100) / 100);
}

int32_t scaled(int32_t size, int32_t zoom) {
    return static_cast<int32_t>(int64_t{size} * zoom / 100);
}

// A packed colour channel (stored + 100) less 100.
int32_t channel(int32_t packed, int c) {
    // Channel 0 is the top byte of the three, 2 the lowest. A stored 100 means no change, and the
    // result lies in -100 .. 155.
    return ((packed >> (16 - 8 * c)) & 0xFF) - 100;
}

// The blend of a sprite drawn with opacity o, divided by q on a bush.
void setSpriteBlend(int32_t blendIndex, int32_t o, bool bush) {
    // On a bush this blend serves the lowest rows, at a third of the opacity: 255 becomes 85.
    // drawFigure sets its own blend for the rows above them.
    const int q = bush ? 3 : 1;
    switch (blendIndex) {
        case 0:
            if (o == 255 && !bush)
                platform::setBlendMode(platform::BlendNone, 255);
            else
                platform::setBlendMode(platform::BlendAlpha, o / q);
            break;
        case 1:
            platform::setBlendMode(platform::BlendAdd, o / q);
            break;
        case 2:
            platform::setBlendMode(platform::BlendSubtract, o / q);
            break;
        case 3:
            platform::setBlendMode(platform::BlendMultiplyAlpha, o / q);
            break;
        default:
            break;
    }
}

// Draws rows [top, top + rows) of a cell stretched to the game-pixel rectangle (x1, y1)-(x2, y2), or
// unscaled at (x1, y1).
void drawCellPart(int handle, int top, int rows, int x1, int y1, int x2, int y2, bool unscaled) {
    int width = 0, height = 0;
    platform::imageSize(handle, &width, &height);
    // A layer no taller than the bush part leaves no rows for its upper piece; the test below then
    // draws nothing.
    rows = std::min(rows, height - top);
    if (rows <= 0 || width <= 0) return;
    if (unscaled) {
        platform::drawImageRect(x1, y1, 0, top, width, rows, handle, true);
        return;
    }
    // The sub-image is a handle made for this one draw and must be deleted after it, or every
    // frame on a bush would leave more handles behind.
    const int part = platform::makeSubImage(handle, 0, top, width, rows);
    const int s = g_screenScale;
    platform::drawImageStretched(x1 * s, y1 * s, x2 * s, y2 * s, part, true);
    platform::deleteImage(part);
}

}  // namespace

int32_t chipPatternCount() {
    return gameSettingByte(7);
}

CharSprite::CharSprite(Target t, int index) : target(t), targetIndex(index) {
    // The first frame's update of the sprite, without drawing: the cell, place and opacity are those of
    // the character from the start (the variable command reads the cell before any frame is drawn).
    // Nothing is put on the screen here: a sprite is made while the frame step updates or builds its
    // draw order, and the screen is cleared before every drawn frame anyway.
    prepareFrame();
}

// Looked up anew at each call, with the index checked against the present list size. The pointer
// leads into those lists, so it must not be kept after they may have been rebuilt.
Game_Character* CharSprite::character() const {
    switch (target) {
        case Target::Player:
            return &g_player;
        case Target::Follower:
            if (targetIndex < 0 || static_cast<size_t>(targetIndex) >= g_player.followers.size()) return nullptr;
            return &g_player.followers[static_cast<size_t>(targetIndex)];
        case Target::Event:
            if (targetIndex < 0 || static_cast<size_t>(targetIndex) >= g_mapState.events.size()) return nullptr;
            return &g_mapState.events[static_cast<size_t>(targetIndex)];
        default:
            return nullptr;
    }
}

// Compares the character's graphic with what was loaded last, reloads the chip when it differs or
// a reload is requested, then refreshes the shadow and finally the overlays. Overlays come last
// because their size is checked against the chip's cells.
void CharSprite::loadChip() {
    Game_Character* cp = character();
    if (!cp) return;
    Game_Character& c = *cp;
    const int32_t T = g_tileSize;
    const int32_t P = chipPatternCount();
    const bool graphicChanged =
        c.tileGraphic != loadedTileGraphic || c.graphicName != loadedName || c.chipKind != loadedChipKind;
    // A chip that failed to load stays hidden until the character's graphic changes; then it is
    // tried again.
    if (loadFailed && !graphicChanged) return;
    // Set for a chip but not for a tileset cell; it makes the shadow load again below even when
    // its number is the same.
    bool chipLoaded = false;
    if (graphicChanged || g_sceneControl.charReloadRequest != 0) {
        loadFailed = 0;
        // The loaded state is recorded before the load is tried. A file that fails therefore no
        // longer counts as changed in the next frame and is not read again each time.
        loadedTileGraphic = c.tileGraphic;
        loadedName = c.graphicName;
        if (c.tileGraphic >= 0) {
            // A cell of the base tileset, 8 tiles across.
            image = loadCachedGraphic(T, T, 1, g_mapState.baseImageName)
                        ? g_imageCache.names.find(g_mapState.baseImageName)->second
                        : -1;
            // Tile 0 is cell 1, since handle 0 is the whole tileset.
            cell = c.tileGraphic + 1;
            cellWidth = cellHeight = height = T;
            halfWidth = T / 2;
            columns = 8;
            loadedChipKind = c.chipKind;
        } else {
            chipLoaded = true;
            loadedChipKind = 0;
            columns = 2 * P;
            if (c.graphicName.empty()) {
                image = -1;
                extraImage = -1;
            } else {
                loadedChipKind = c.chipKind;
                // Column counts for both direction halves; kind 1 has one extra column per half,
                // kind 2 a standing and a moving set. With 3 patterns that is 6, 8 or 12 columns
                // for kinds 0, 1 and 2, and half of it, 3, 4 or 6, without the diagonals.
                columns = c.chipKind == 1 ? 2 * P + 2 : c.chipKind == 2 ? 4 * P : 2 * P;
                if (!c.eightDirChip) columns /= 2;
                // A pattern setting of 0 would leave no column to cut: one column then.
                columns = std::max(1, columns);
                // A negative kind takes the file as one uncut cell, which chooseCells shows
                // whatever the facing.
                if (c.chipKind < 0) {
                    if (c.chipKind == -1) columns = 1;
                    image = loadCut(c.graphicName, 1, 1);
                    int width = 0, h = 0;
                    wholeSize(image, &width, &h);
                    cellWidth = width;
                    cellHeight = h;
                } else {
                    image = loadCut(c.graphicName, 4, columns);
                    int width = 0, h = 0;
                    wholeSize(image, &width, &h);
                    cellWidth = width / columns;
                    cellHeight = h / 4;
                }
                // Leaving here keeps the character's cell size, shadow and overlay flag as they
                // were; prepareFrame sees loadFailed and reports nothing to draw.
                if (image == -1) {
                    loadFailed = 1;
                    return;
                }
                halfWidth = cellWidth / 2;
                height = cellHeight;
            }
        }
    }
    c.cellWidth = cellWidth;
    c.cellHeight = cellHeight;

    // Element 0 is the shadow number, so the list needs at least one element before it is read; a
    // missing one counts as shadow 0.
    if (c.extraGraphic.empty()) c.extraGraphic.resize(1, 0);
    const int32_t shadow = c.extraGraphic[0];
    // A new chip reloads the shadow too, because the shadow's column count depends on whether the
    // chip has diagonals: 6 or 3 with 3 patterns.
    if (chipLoaded || (shadow != c.extraGraphicLoaded && !c.graphicName.empty())) {
        c.extraGraphicLoaded = static_cast<int16_t>(shadow);
        extraColumns = std::max(1, c.eightDirChip ? 2 * P : P);
        extraImage = -1;
        // A shadow row the system database does not hold draws no shadow (and is not reported).
        if (shadow != kNoShadow && gameSettingByte(5) == 1 && getDbDataCount(g_systemDatabase, kShadowType) > shadow) {
            const std::string file = getDbString(g_systemDatabase, kShadowType, shadow, 0);
            if (!file.empty() && file != kDbErrorText) {
                extraImage = loadCut(file, 4, extraColumns);
                int width = 0, h = 0;
                wholeSize(extraImage, &width, &h);
                extraHalfWidth = width / extraColumns / 2;
                extraHeight = h / 4;
            }
        }
    }
    if (c.overlayChanged) loadOverlays(c);
}

// Brings the overlay lists in line with the character's overlay names. The lists run in parallel,
// one element per layer, so they are resized together; when nothing but names changed, layers with
// the same name keep their images.
void CharSprite::loadOverlays(Game_Character& c) {
    const size_t n = c.overlayNames.size();
    const bool onlyChanged = loadedChipKind == c.chipKind && g_sceneControl.charReloadRequest == 0 &&
                             overlayImages.size() == n && loadedOverlayNames.size() == n;
    if (!onlyChanged) {
        overlayImages.assign(n, -1);
        loadedOverlayNames.assign(n, std::string());
        overlayHalfWidths.assign(n, 0);
        overlayHeights.assign(n, 0);
        overlayCellWidths.assign(n, 0);
        overlayCellHeights.assign(n, 0);
    }
    int chipWidth = 0, chipHeight = 0;
    wholeSize(image, &chipWidth, &chipHeight);
    const bool whole = loadedChipKind < 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string name = c.overlayNames[i];
        if (onlyChanged && loadedOverlayNames[i] == name) continue;
        loadedOverlayNames[i] = name;
        // Cleared first, so that an empty name, a failed load or a wrong size leaves this layer
        // without an image.
        overlayImages[i] = -1;
        if (name.empty()) continue;
        const int32_t entry = whole ? loadCut(name, 1, 1) : loadCut(name, 4, columns);
        // One missing layer hides the whole sprite. overlayChanged stays set, so the overlays are
        // tried again once a new graphic has cleared the failure.
        if (entry == -1) {
            loadFailed = 1;
            return;
        }
        int width = 0, h = 0;
        wholeSize(entry, &width, &h);
        // A cut chip's size is rebuilt from its cells: 6 columns of 24 x 32 cells expect an
        // overlay of 144 x 128. The same cell number then picks matching pictures from chip and
        // overlay. Without a chip image there is nothing to compare with and any size passes.
        const int expectedWidth = whole ? chipWidth : columns * cellWidth;
        const int expectedHeight = whole ? chipHeight : 4 * cellHeight;
        if (image != -1 && (width != expectedWidth || h != expectedHeight)) {
            showErrorReport(true,
                            formatUiText(u"重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)",
                                         width, h, chipWidth, chipHeight),
                            name, currentEventLocationText());
            // The name is removed from the character itself, so the rejected layer is not loaded
            // and reported again.
            c.overlayNames[i].clear();
            continue;
        }
        const int cw = whole ? width : width / std::max(1, columns);
        const int ch = whole ? h : h / 4;
        overlayImages[i] = entry;
        overlayHalfWidths[i] = cw / 2;
        overlayHeights[i] = ch;
        overlayCellHeights[i] = ch;
        overlayCellWidths[i] = cw;
    }
    // A removed last layer leaves no empty name at the end of the list.
    while (!c.overlayNames.empty() && c.overlayNames.back().empty()) c.overlayNames.pop_back();
    c.overlayChanged = 0;
}

// Turns facing and pattern into the one-based cell number of the chip and, separately, of the
// shadow, whose image has its own column count. It relies on columns and loadedChipKind from the
// last loadChip.
void CharSprite::chooseCells(const Game_Character& c) {
    // A tileset cell was already chosen by loadChip and has no facing or pattern.
    if (loadedTileGraphic != -1) return;
    if (loadedChipKind < 0) {
        cell = 1;
        return;
    }
    const int32_t P = chipPatternCount();
    const bool moving = c.moving || c.wasMoving || c.wasMoving2 || c.alwaysAnimate == 1;
    const int32_t d = c.direction, p = c.pattern, N = columns, E = extraColumns;
    // Rows by facing; the diagonals of an eight-direction chip lie in the right half. Any other
    // facing (none, or one outside 1-9) shows the down pose.
    int32_t row = 0, shift = 0, extraShift = 0;
    if (d == 2 || d == 4 || d == 6 || d == 8) {
        // Facings 2, 4, 6 and 8 give rows 0 to 3; the diagonals 1, 3, 7 and 9 use the same four
        // rows, shifted by half the columns.
        row = (d - 2) / 2;
    } else if (c.eightDirChip && (d == 1 || d == 3 || d == 7 || d == 9)) {
        row = d == 1 ? 0 : d == 3 ? 1 : d == 7 ? 2 : 3;
        shift = N / 2;
        extraShift = E / 2;
    }
    // With 3 patterns and an eight-direction chip of kind 1 (8 columns), facing 9 is row 3 with
    // shift 4, so rowStart is 28. Standing shows cell 29, and moving with pattern 1 shows cell 31.
    // For kind 0 (6 columns), facing 6 with pattern 1 gives 12 + 1 + 1 = 14.
    const int64_t rowStart = int64_t{row} * N + shift;
    int64_t chosen;
    if (loadedChipKind == 1)
        chosen = rowStart + (moving ? p + 2 : 1);
    else if (loadedChipKind == 2)
        chosen = rowStart + p + 1 + (moving ? P : 0);
    else
        chosen = rowStart + p + 1;
    // Clamped rather than wrapped, so an absurd pattern value stays out of range and draw rejects
    // it instead of showing some unrelated cell.
    cell = static_cast<int32_t>(std::clamp<int64_t>(chosen, INT32_MIN, INT32_MAX));
    extraCell = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{row} * E + extraShift + p + 1, INT32_MIN, INT32_MAX));
    // The count includes handle 0, so the highest cell is entries - 1. A fixed cell outside 1 ..
    // entries - 1 is ignored and the chosen one stays.
    const int64_t entries = static_cast<int64_t>(cacheHandles(image).size());
    if (c.fixedCell >= 1 && c.fixedCell < entries) cell = c.fixedCell;
}

// True when both tiles under the feet, in the row below the character's cell and in its own and
// the next column, carry the bush flag in the same layer. A bush on the left in one layer and on
// the right in another does not count, nor does a character that is jumping or raised.
bool CharSprite::onBush(const Game_Character& c) const {
    if (g_mapState.mapId < 0 || g_mapState.width() <= 0 || g_mapState.height() <= 0) return false;
    const std::vector<int32_t>& flags = g_mapState.tileFlags;
    if (flags.empty()) return false;
    auto bushTile = [&](int32_t x, int32_t y, int layer) {
        const int32_t id = g_mapState.tileIdAt(x, y, layer);
        if (id < 0) return false;
        // An ID beyond the flag table takes the table's last entry.
        const size_t i = std::min(static_cast<size_t>(id), flags.size() - 1);
        return (flags[i] & 0x40) != 0;
    };
    const int32_t footY = static_cast<int32_t>(std::min<int64_t>(int64_t{c.cellY} + 1, INT32_MAX));
    const int32_t rightX = static_cast<int32_t>(std::min<int64_t>(int64_t{c.cellX} + 1, INT32_MAX));
    for (int layer = 2; layer >= 0; --layer) {
        if (bushTile(c.cellX, footY, layer) && bushTile(rightX, footY, layer))
            return c.jumpTime <= 0 && c.height <= 0;
    }
    return false;
}

Game_Character* CharSprite::prepareFrame() {
    Game_Character* cp = character();
    if (!cp) return nullptr;
    Game_Character& c = *cp;
    loadChip();
    // Set again each frame, before the failure test, so that a character object newly placed at
    // this index after a list was rebuilt also gets its sprite.
    c.sprite = this;
    if (loadFailed) return nullptr;
    chooseCells(c);

    screenX = clampToInt32(int64_t{c.screenX(true)} + g_mapState.shakeOffsetX);
    screenY = clampToInt32(int64_t{c.screenY(true)} + g_mapState.shakeOffsetY);
    // The ground line, kept apart from screenY, the feet: the shadow and the test against the
    // screen's top use it while the figure is in the air.
    baseY = clampToInt32(int64_t{c.screenBaseY()} + g_mapState.shakeOffsetY);
    priority = c.onTop ? 999 : 0;

    int64_t o = std::min<int32_t>(c.opacity, 255);
    // The fade is an amount added to the opacity, running from fadeOrigin to fadeTarget as
    // fadeRemaining falls to 0. From 0 to -200 over 20 frames, with 15 remaining, it is -200 + 150
    // = -50, so an opacity of 200 shows as 150. The sum may leave 0 .. 255; draw clamps it for the
    // blend.
    o += c.fadeTarget - int64_t{c.fadeTarget - c.fadeOrigin} * c.fadeRemaining / std::max(1, c.fadeFrames);
    opacity = static_cast<int32_t>(std::clamp<int64_t>(o, INT32_MIN, INT32_MAX));
    if (opacity != 0) blendIndex = c.blendMode;
    return cp;
}

void CharSprite::draw() {
    Game_Character* cp = prepareFrame();
    if (!cp) return;
    Game_Character& c = *cp;
    // Done before the opacity test, so an invisible character still switches the mask use. A
    // maskMode other than 0 or 1 leaves it as it is.
    if (platform::maskPlaneExists()) {
        if (c.maskMode == 0) platform::setMaskUse(false);
        if (c.maskMode == 1) platform::setMaskUse(true);
    }
    if (opacity == 0) return;
    const bool bush = onBush(c);
    const int32_t drawOpacity = std::clamp(opacity, 0, 255);
    setSpriteBlend(blendIndex, drawOpacity, bush);

    const std::vector<int>& handles = cacheHandles(image);
    if (image == -1 && overlayImages.empty()) return;
    // Cell 0 would be the whole image, so anything below 1 is refused along with cells past the
    // end.
    if (handles.empty() || cell < 1 || static_cast<size_t>(cell) >= handles.size()) return;

    const int32_t T = g_tileSize, S = g_screenScale, Z = g_mapState.zoom;
    const int32_t X = zoomed(screenX, g_mapState.zoomX, Z);
    int32_t Y = zoomed(screenY, g_mapState.zoomY, Z);
    int32_t B = zoomed(baseY, g_mapState.zoomY, Z);
    const int32_t cw = scaled(cellWidth, Z), ch = scaled(cellHeight, Z);
    const int32_t gameWidth = S > 0 ? g_screenWidth / S : g_screenWidth;
    const int32_t gameHeight = S > 0 ? g_screenHeight / S : g_screenHeight;
    // Skips sprites well outside the screen, with a margin of one tile to the sides and below. The
    // top is tested with the ground line and four tiles of margin, because a high jump can lift
    // the feet far out while the shadow is still in view.
    if (int64_t{X} + cw < -T || int64_t{X} - cw > int64_t{gameWidth} + T || int64_t{B} < -4 * int64_t{T} ||
        int64_t{Y} - ch > int64_t{gameHeight} + T)
        return;
    const int64_t footY = int64_t{Y} + g_gameSystemState.sysValue49;
    const int64_t baseLine = int64_t{B} + g_gameSystemState.sysValue49;
    // A figure whose feet are above the screen's top shows nothing of itself (a very high jump puts
    // them far above it); its shadow stays at the foot line.
    const bool figureShown = footY >= -int64_t{T};
    Y = clampToInt32(footY);
    B = clampToInt32(baseLine);

    // The shadow under the figure shrinks toward its centre as the character rises.
    const std::vector<int>& shadowHandles = cacheHandles(extraImage);
    if (extraImage != -1 && shadowHandles.size() >= 2) {
        // A shadow image with fewer cells than the chip's poses shows its nearest cell instead of
        // none.
        extraCell = std::min(std::max(1, extraCell), static_cast<int32_t>(shadowHandles.size()) - 1);
        const int32_t e = scaled(extraHeight, Z);
        const bool shadowOnScreen = baseLine >= -int64_t{T} && baseLine - e <= int64_t{gameHeight} + T;
        // The setting is checked here as well as at loading, so switching shadows off takes effect
        // without a reload.
        if (gameSettingByte(5) == 1 && shadowOnScreen) {
            const int32_t h = std::max(0, c.height);
            const int32_t g = scaled(extraHalfWidth, Z);
            // The shadow is drawn in by m1 at each side and m2 at top and bottom, limited so that
            // it does not vanish. For a half width of 20 and a height of 40, m1 is min(16, 10) =
            // 10 and m2 is min(10, 5) = 5, which halves the width from 40 to 20.
            const int32_t m1 = std::min(4 * g / 5, h / 4), m2 = std::min(g / 2, h / 8);
            const int32_t k = S == 2 ? 2 : 1;
            platform::drawImageStretched((X - g + m1) * k, (B - e + m2) * k, (X + g - m1) * k, (B - m2) * k,
                                         shadowHandles[static_cast<size_t>(extraCell)], true);
        }
    }

    // Flash and blink colours: a brightness change for the figure and an additive second pass.
    const bool coloured = c.flashRemaining > 0 || c.blinkPeriod > 0;
    int32_t total[3] = {0, 0, 0};
    if (coloured) {
        // Strengths are in thousandths: 5 of 20 flash frames left give 250. For the blink, period
        // 20 and phase 5 give 750 in modes 0 and 1; beyond the period mode 0 rises again, while
        // mode 1 would go below zero. Other modes follow the flash strength.
        const int64_t k = int64_t{c.flashRemaining} * 1000 / std::max(1, c.flashDuration);
        const int64_t period = std::max(1, c.blinkPeriod);
        int64_t kb = k;
        if (c.blinkMode == 0) kb = std::llabs(int64_t{c.blinkPhase} - c.blinkPeriod) * 1000 / period;
        if (c.blinkMode == 1) kb = (int64_t{c.blinkPeriod} - c.blinkPhase) * 1000 / period;
        // Without a blink period only the flash colours the figure.
        if (c.blinkPeriod <= 0) kb = 0;
        for (int i = 0; i < 3; ++i) {
            // Channels are percentages, brought to the 0 .. 255 scale by 2.55 and cut to whole
            // numbers: channel 60 at strength 500 is 30 percent, 76. The blink part is added to
            // the flash part.
            const double f = std::trunc(2.55 * static_cast<double>(channel(c.flashColor, i) * k / 1000));
            total[i] = static_cast<int32_t>(
                std::trunc(2.55 * static_cast<double>(channel(c.blinkColor, i) * kb / 1000) + f));
        }
        // This pass can darken but not brighten: a total of -100 gives 155, while a positive one
        // stays at 255. Brightening is left to the additive pass below.
        platform::setBrightness(std::min(255, 255 + total[0]), std::min(255, 255 + total[1]),
                                std::min(255, 255 + total[2]));
    }
    if (figureShown) drawFigure(X, Y, Z, bush, drawOpacity);
    if (coloured) {
        platform::setBlendMode(platform::BlendAdd, 255);
        platform::setBrightness(std::min(255, total[0]), std::min(255, total[1]), std::min(255, total[2]));
        if (figureShown) drawFigure(X, Y, Z, bush, drawOpacity);
    }
    g_gameSystemState.drawScreenTone(false, false, nullptr);
}

// Puts the chip cell and then the overlays on top of each other, with (X, Y) as the bottom centre
// of each layer. The caller sets blend mode and brightness first; on a bush this method changes
// the blend halfway.
void CharSprite::drawFigure(int X, int Y, int Z, bool bush, int o) {
    const int32_t T = g_tileSize, S = g_screenScale;
    const bool unscaled = S == 1 && Z == 100;
    struct Layer {
        int handle;
        int32_t halfWidth, height;
    };
    std::vector<Layer> layers;
    const std::vector<int>& handles = cacheHandles(image);
    if (cell >= 1 && static_cast<size_t>(cell) < handles.size())
        layers.push_back({handles[static_cast<size_t>(cell)], halfWidth, height});
    for (size_t i = 0; i < overlayImages.size(); ++i) {
        const std::vector<int>& overlay = cacheHandles(overlayImages[i]);
        // An overlay without this cell is left out while the other layers are still drawn.
        if (cell < 1 || static_cast<size_t>(cell) >= overlay.size()) continue;
        layers.push_back({overlay[static_cast<size_t>(cell)], overlayHalfWidths[i], overlayHeights[i]});
    }
    if (!bush) {
        for (const Layer& l : layers) {
            const int32_t hw = scaled(l.halfWidth, Z), h = scaled(l.height, Z);
            if (unscaled)
                platform::drawImage(X - l.halfWidth, Y - l.height, l.handle, true);
            else
                platform::drawImageStretched((X - hw) * S, (Y - h) * S, (X + hw) * S, Y * S, l.handle, true);
        }
        return;
    }
    // On a bush the lowest half tile is see-through; the part above is drawn whole.
    const int32_t lowRows = T / 2;
    // With a tile size of 16 the lower part is 8 rows, so a 32-row cell is split into rows 24 to
    // 31 here and rows 0 to 23 after the blend change. All lower parts go first, so the blend is
    // switched once for all layers.
    const int32_t lowHeight = scaled(lowRows, Z);
    for (const Layer& l : layers) {
        const int32_t hw = unscaled ? l.halfWidth : scaled(l.halfWidth, Z);
        const int32_t rows = std::min(lowRows, l.height);
        drawCellPart(l.handle, l.height - rows, rows, X - hw, unscaled ? Y - rows : Y - lowHeight, X + hw, Y,
                     unscaled);
    }
    // The upper rows get the undivided opacity o, where the lower ones had a third of it in the
    // normal pass.
    platform::setBlendMode(blendIndex + 1, o);
    for (const Layer& l : layers) {
        const int32_t hw = unscaled ? l.halfWidth : scaled(l.halfWidth, Z);
        const int32_t h = unscaled ? l.height : scaled(l.height, Z);
        const int32_t upper = l.height - std::min(lowRows, l.height);
        // The bottom edge equals the top edge of the lower part, in both the scaled and the
        // unscaled case, so the two pieces meet without a gap or an overlap.
        drawCellPart(l.handle, 0, upper, X - hw, Y - h, X + hw, unscaled ? Y - std::min(lowRows, l.height) : Y - lowHeight,
                     unscaled);
    }
}
