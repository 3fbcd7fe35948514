// Event command 124: reads one fact of the running game (a character's position or state, a fact of
// the map at a position, a picture property, or a value of the input, event and memory state) and
// combines it into a variable with an assignment operator.
#include "interp/variable_operation_plus.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/error_report.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "data/game_settings.h"
#include "map/char_sprite.h"
#include "map/character_lookup.h"
#include "map/game_character.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "map/map_view.h"
#include "picture/picture_list.h"
#include "platform/system_info.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "sound/sound_manager.h"
#include "sound/sound_values.h"
#include "state/game_state_links.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

namespace {

// A target below LiteralLimit is taken as a plain variable number and moved up by this base, so 15
// becomes the reference 2000015.
constexpr int32_t NormalVariableBase = 2000000;
constexpr int32_t LiteralLimit = 1000000;

// One-shot flag: warnOutOfMap drops it at the first position outside the map and
// armOutOfMapWarning raises it again.
bool g_outOfMapWarningArmed = true;

// The range is symmetric, -limit to limit, and the limit itself must fit in 32 bits for the cast
// to hold.
int32_t clamp32(int64_t v, int64_t limit) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -limit, limit));
}

// a mod n with the sign of a (n = 0 gives a).
int64_t wrap(int64_t a, int64_t n) {
    // Callers add one whole size first, because the remainder keeps the sign: on a map 20 wide,
    // tile -1 becomes 19 and 19 % 20 stays 19. The test for 0 avoids a division by zero when the
    // map has no size.
    return n == 0 ? a : a % n;
}

int gameScreenWidth() {
    // The screen size is stored scaled, so 640 at scale 2 gives 320; a scale of 0 or less leaves
    // the size undivided.
    return g_screenScale > 0 ? g_screenWidth / g_screenScale : g_screenWidth;
}
int gameScreenHeight() {
    return g_screenScale > 0 ? g_screenHeight / g_screenScale : g_screenHeight;
}

// The tile ID of the older numbering (16 autotile slots) where the game asks for it.
int32_t convertTileId(int32_t id) {
    // Both conditions must hold for the ID to pass unchanged; otherwise the renumbering below
    // applies.
    if (gameDataVersion() >= 230 && g_gameSettings.textsAreUtf8 == 1) return id;
    // IDs 16 to 31 have no counterpart in the older numbering and give -1. Higher ones close the
    // gap, so 40 becomes 24, while 10 stays 10.
    if (id >= 16 && id <= 31) return -1;
    return id >= 32 ? id - 16 : id;
}

int32_t tagOfTile(int32_t tileId) {
    // Negative IDs and IDs past the end of the tag table count as untagged, so callers may pass an
    // ID such as -1 without checking it.
    if (tileId < 0 || static_cast<size_t>(tileId) >= g_mapState.tileTags.size()) return 0;
    return g_mapState.tileTags[static_cast<size_t>(tileId)];
}

// This test guards the downcast to Game_Event in characterFact, so the player and followers must
// keep failing it.
bool isMapEvent(const Game_Character& c) {
    return c.isPlayer == 0 && c.isFollower == 0;
}

// Reads one fact by item number and leaves the character unchanged. An unknown item gives 0,
// unlike a missing character, for which the command itself stores -1.
int32_t characterFact(const Game_Character& c, int32_t item) {
    const int64_t w = g_mapState.width(), h = g_mapState.height();
    // Stays null for the player and followers; the event-only items below test it, directly or
    // through hasPage, before reading event fields.
    const Game_Event* event = isMapEvent(c) ? static_cast<const Game_Event*>(&c) : nullptr;
    const bool hasPage = event && event->currentPage >= 0;
    const int64_t tile = g_tileSize;
    switch (item) {
        case 0:
            // Cells are half tiles. On a map 20 tiles wide, cell 43 is tile 21, and (21 + 20) % 20
            // gives 1.
            return static_cast<int32_t>(wrap(c.cellX / 2 + w, w));
        case 1:
            return static_cast<int32_t>(wrap(c.cellY / 2 + h, h));
        case 2:
            // The same wrap in half tiles, so the modulus doubles: cell 43 on a map 20 tiles wide
            // gives 83 % 40 = 3.
            return static_cast<int32_t>(wrap(int64_t(c.cellX) + 2 * w, 2 * w));
        case 3:
            return static_cast<int32_t>(wrap(int64_t(c.cellY) + 2 * h, 2 * h));
        case 4:
            return c.height;
        case 5:
            return c.direction;
        case 6:
            return c.screenX(g_mapState.loopX != 0);
        case 7:
            return c.screenY(g_mapState.loopY != 0);
        case 8:
            return c.extraGraphic.empty() ? -1 : c.extraGraphic.front();
        case 9:
            return g_mapState.tileTagAt(c.cellX, c.cellY);
        case 10:
            return c.id;
        case 11: {
            const int64_t mapW = w * tile, mapH = h * tile;
            const int64_t sx = wrap(c.screenX(true), mapW), sy = wrap(c.screenY(true), mapH);
            // A character counts as on screen while it is within a margin of one tile left, right
            // and above, and two tiles below. With 16-pixel tiles and a height of 240, sy may run
            // from -15 to 271. The remainder keeps small negative coordinates, which the upper and
            // left margins rely on.
            return sx > -tile && sx < gameScreenWidth() + tile && sy > -tile && sy < gameScreenHeight() + 2 * tile;
        }
        case 12:
            // Pages are reported from 1, which leaves 0 free for an event without an active page
            // and for characters that are not events.
            return hasPage ? event->currentPage + 1 : 0;
        case 13:
            if (!event) return 0;
            // Without an active page, data from version 230 on reports -1, while older data still
            // reports the event's trigger.
            if (!hasPage) return gameDataVersion() >= 230 ? -1 : event->trigger;
            return event->trigger;
        case 14:
        case 15: {
            // One size check covers both items, since they read bytes 1 and 2.
            if (!hasPage || event->page().extraBytes.size() < 3) return 0;
            return event->page().extraBytes[item == 14 ? 1 : 2];
        }
        case 16: {
            if (event && !hasPage) return 0;
            // The two earlier flags count as well, so the pattern is still reported after moving
            // itself has been cleared.
            const bool movingLately = c.moving || c.wasMoving || c.wasMoving2;
            switch (c.chipKind) {
                case -1:
                    return 0;
                case 1:
                    // The added 1 keeps pattern 0 of a moving character apart from the 0 of a
                    // standing one.
                    return movingLately ? c.pattern + 1 : 0;
                case 2:
                    return movingLately ? c.pattern + gameSettingByte(7) : c.pattern;
                default:
                    return c.pattern;
            }
        }
        case 17: {
            if (event && !hasPage) return 0;
            if (c.isPlayer) {
                // The player also counts as moving while any of four remembered slide values is
                // set; other characters use two of them.
                const bool slid = c.prevSlideX != 0 || c.prevSlideY != 0 || c.prevSlideX2 != 0 || c.prevSlideY2 != 0;
                return c.moving || c.wasMoving || c.wasMoving2 || slid ? 1 : 0;
            }
            Game_Character copy = c;  // isMoving stores what it finds
            return copy.isMoving() || c.prevSlideX != 0 || c.prevSlideY != 0 ? 1 : 0;
        }
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
            // The character sprites are drawn by the map scene; a character without one reports 0.
            if (!c.sprite || c.sprite->character() != &c) return 0;
            // Items 19, 21 and 22 need only the character's own fields, so they return before the
            // chip is loaded.
            if (item == 19) return c.tileGraphic != -1 ? 1 : 4;
            if (item == 21) return c.subOffsetX;
            if (item == 22) return c.subOffsetY;
            // Must come before the reads of cell and columns below.
            c.sprite->loadChip();
            if (item == 20) return c.sprite->cell;
            // The patterns of one facing: a tile has one; an eight-direction chip holds two facings a row.
            if (c.tileGraphic != -1) return 1;
            // An eight-direction chip with 6 columns therefore reports 3 patterns for each facing.
            return c.eightDirChip ? c.sprite->columns / 2 : c.sprite->columns;
        default:
            return 0;
    }
}

// Only reports; the caller goes on to read the position even when it lies outside the map.
void warnOutOfMap(int32_t x, int32_t y, bool halfTiles) {
    if (!g_isTestPlay || !g_outOfMapWarningArmed || (g_debugOptions & 1) != 0) return;
    // The limits are exclusive and follow the unit of the coordinates: a map 20 wide allows 0 to
    // 19 in tiles and 0 to 39 in half tiles.
    const int64_t limitX = int64_t(g_mapState.width()) * (halfTiles ? 2 : 1);
    const int64_t limitY = int64_t(g_mapState.height()) * (halfTiles ? 2 : 1);
    if (x >= 0 && y >= 0 && x < limitX && y < limitY) return;
    // Disarmed before the version check and before the report, so at most one report follows each
    // arming.
    g_outOfMapWarningArmed = false;
    if (gameDataVersion() < 230) return;
    reportRunnerError(formatText(translateUiText(u"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"), x, y,
                                 static_cast<int>(limitX), static_cast<int>(limitY)),
                      translateUiText(u"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です "
                                      u"(動作は可、このｴﾗｰは1度だけ表示されます)"),
                      currentEventLocationText());
}

// Tests terrain only, without events. A half-tile position is asked as a single cell; a whole tile
// is first turned into cells, and a game setting decides which of them must be passable.
bool tilesBlock(int32_t x, int32_t y, bool halfTiles) {
    const Game_MapState& map = g_mapState;
    if (halfTiles) return !map.isCellPassable(x, y);
    const int32_t cx = static_cast<int32_t>(int64_t(x) * 2), cy = static_cast<int32_t>(int64_t(y) * 2);
    switch (gameSettingByte(9)) {
        case 1:
            // With this setting both the cell and the one above it must be passable, so one
            // blocked cell blocks the tile.
            return !(map.canPassTile(cx, cy, 0, 1) && map.canPassTile(cx, cy - 1, 0, 1));
        case 0:
            return !map.canPassTile(cx, cy, 0, 1);
        default:
            return true;
    }
}

// Reads a fact of the map at a position given in tiles or half tiles. cx and cy are always cells,
// so tile 5 becomes cell 10, while a half-tile 5 stays 5.
int32_t positionFact(int32_t x, int32_t y, bool halfTiles, int32_t item) {
    const Game_MapState& map = g_mapState;
    const int32_t cx = halfTiles ? x : static_cast<int32_t>(int64_t(x) * 2);
    const int32_t cy = halfTiles ? y : static_cast<int32_t>(int64_t(y) * 2);
    switch (item) {
        case 0:
            if (!halfTiles) return map.tileTagAt(cx, cy);
            // Up to version 202 the layers are searched from the top down and the first tag other
            // than 0 wins, so a tagged upper tile hides the tags below it.
            if (gameDataVersion() > 202) return map.tileTagAt(x, y);
            for (int layer = 2; layer >= 0; --layer) {
                const int32_t tag = tagOfTile(map.tileIdAt(x, y, layer));
                if (tag != 0) return tag;
            }
            return 0;
        case 1:
            for (const Game_Event& e : map.events) {
                if (e.erased) continue;
                // In whole tiles an event on cell 10 or 11 matches tile 5. The first event in list
                // order that is not erased is reported, and -1 when there is none.
                const bool here = halfTiles ? e.cellX == x && e.cellY == y : e.cellX / 2 == x && e.cellY / 2 == y;
                if (here) return e.id;
            }
            return -1;
        case 2:
            return tilesBlock(x, y, halfTiles) ? 1 : 0;
        case 3:
            // The map events' own test: only events with a graphic that others cannot walk through
            // block, and a looping map's events are found across its edges.
            if (halfTiles) return !isCellFreeOfEvents(x, y) || !map.isCellPassable(x, y) ? 1 : 0;
            // tilesBlock doubles the coordinates itself and so gets tiles, while
            // isCellFreeOfEvents gets the doubled cell.
            return tilesBlock(x, y, false) || !isCellFreeOfEvents(cx, cy) ? 1 : 0;
        case 4:
            for (int layer = 2; layer >= 0; --layer) {
                const int32_t id = map.tileIdAt(cx, cy, layer);
                // The topmost layer with a tile wins; layer 0 is returned even when it is empty,
                // so the loop always ends with an answer.
                if (id != 0 || layer == 0) return convertTileId(id);
            }
            return 0;
        case 5:
        case 6:
        case 7:
            return convertTileId(map.tileIdAt(cx, cy, item - 5));
        case 8:
        case 9:
        case 10: {
            const int layer = item - 8;
            if (halfTiles) return tagOfTile(map.tileIdAt(x, y, layer));
            // A whole tile takes the larger tag of its two lower cells, so tags 3 and 5 give 5.
            return std::max(tagOfTile(map.tileIdAt(cx, cy + 1, layer)), tagOfTile(map.tileIdAt(cx + 1, cy + 1, layer)));
        }
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16: {
            int layer = 0;
            int32_t id = map.tileIdAt(cx, cy, 0);
            for (int l = 2; l >= 1; --l) {
                const int32_t candidate = map.tileIdAt(cx, cy, l);
                // Looks for an autotile, ID 1 to 31, on layer 2 and then layer 1. If neither has
                // one, the tile of layer 0 stays chosen.
                if (candidate >= 1 && candidate <= 31) {
                    layer = l, id = candidate;
                    break;
                }
            }
            const MapView* view = g_sceneControl.activeMapView;
            // The draw info comes from the active map view, so the result is -1 without a view or
            // when the chosen tile is no autotile.
            if (id < 1 || id > 31 || !view) return -1;
            const int32_t info = view->tileDrawInfo(item - 11, id, cx, cy, layer, halfTiles);
            // Of these items only 16 yields a tile ID, so only it goes through the renumbering;
            // items 11 to 15 are passed on as they are.
            return item == 16 ? convertTileId(info) : info;
        }
        case 17:
        case 18:
        case 19: {
            const int32_t id = map.tileIdAt(cx, cy, item - 17);
            const int32_t flags = map.tileFlagsOf(id);
            if (id < 0 || flags < 0) return -1;
            // Gathers five scattered flag bits into a value from 0 to 31. Flags 0x110, for
            // example, give 1 + 2 = 3, and 0x240 gives 4 + 8 = 12.
            return ((flags & 0x10) ? 1 : 0) | ((flags & 0x100) ? 2 : 0) | ((flags & 0x200) ? 4 : 0) |
                   ((flags & 0x40) ? 8 : 0) | ((flags & 0x80) ? 16 : 0);
        }
        default:
            return 0;
    }
}

// The innermost runner of the main runner's call chain.
const EventRunner& innermostMainRunner() {
    // Follows the first child at each level until there is none or its pointer is null. The
    // reference points into the live chain and must not be kept once runners may end.
    const EventRunner* runner = &g_mainEventRunner;
    while (!runner->children.empty() && runner->children.front()) runner = runner->children.front().get();
    return *runner;
}

int32_t languageCode() {
    static constexpr int32_t Codes[] = {1, 1, 6, 5, 4, 2, 3, 0, 0, 0, 5};
    // Only the last two decimal digits select the entry, so 102 reads index 2 and gives 6.
    // Anything past index 10 gives 0.
    const int32_t setting = gameSettingByte(17) % 100;
    return setting >= 0 && setting <= 10 ? Codes[setting] : 0;
}

int32_t megabytes(int64_t bytes) {
    // Negative sizes give -1, and parts of a megabyte are dropped.
    return bytes < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(bytes / (1024 * 1024), INT32_MAX));
}

// The runner passed in is the one executing the command. Items 14 and 17 describe it, whereas 18
// and 19 describe the innermost runner of the main chain, which may be a different one.
int32_t otherFact(const EventRunner& runner, int32_t item) {
    const InputState& input = g_inputState;
    // A click wins over a held button: 2 for clicked, 1 for down, 0 for neither.
    auto button = [&](int b) { return input.mouseClicked[b] ? 2 : input.mouseDown[b] ? 1 : 0; };
    const int64_t tile = g_tileSize;
    switch (item) {
        case 0:
            // While a transfer is pending, its destination is reported instead of the map still
            // loaded.
            return g_sceneControl.transferPending ? g_sceneControl.transferTarget[0] : g_mapState.mapId;
        case 1:
        case 2:
            return currentSoundRow(item == 1 ? SoundBgm : SoundBgs);
        case 3:
        case 4:
            return currentSoundPosition(item == 3 ? SoundBgm : SoundBgs);
        case 5:
        case 6:
            return currentSoundLength(item == 5 ? SoundBgm : SoundBgs);
        case 7:
        case 8:
        case 9:
            return button(item - 7);
        case 10:
            return input.wheel;
        case 11:
            return input.mouseDX;
        case 12:
            return input.mouseDY;
        case 13: {
            const int64_t mapW = g_mapState.width() * tile, mapH = g_mapState.height() * tile;
            // Turns the mouse position into map pixels. Scroll is in quarter pixels: scrollX 1200
            // is 300, and with the mouse at 50 on a map 320 pixels wide, (300 + 50 + 320) % 320
            // gives 30.
            const int64_t mouseX = wrap(g_mapState.scrollX / 4 + input.mouseX + mapW, mapW);
            const int64_t mouseY = wrap(g_mapState.scrollY / 4 + input.mouseY + mapH, mapH);
            int32_t best = -1;
            for (const Game_Event& e : g_mapState.events) {
                const int64_t dx = mouseX - int64_t(e.cellX) * tile / 2;
                const int64_t dy = mouseY - int64_t(e.cellY) * tile / 2;
                // An event that is not tall is hit only in the lower half of its tile, 8 to 15 of
                // 16 pixels; a tall one over the full tile.
                const int64_t top = tile / 2 - (e.tall ? tile / 2 : 0);
                // When several events lie under the mouse, the lowest ID wins, whatever their
                // order in the list.
                if (dx >= 0 && dx < tile && dy >= top && dy < tile && (best == -1 || e.id < best)) best = e.id;
            }
            return best;
        }
        case 14:
            return runner.mapEventId;
        case 15:
            return g_mapState.width();
        case 16:
            return g_mapState.height();
        case 17:
            return runner.commonEventId;
        case 18: {
            if (!g_mainEventRunner.commandList()) return -1;
            const EventRunner& inner = innermostMainRunner();
            // The offset keeps common events apart from map events in one number: common event 12
            // gives 500012.
            return inner.mapEventId >= 0 ? inner.mapEventId : 500000 + inner.commonEventId;
        }
        case 19: {
            const EventRunner& inner = innermostMainRunner();
            return inner.mapEventId < 0 && inner.commonEventId < 0 ? -1 : inner.commandIndex;
        }
        case 20:
            return input.mouseX;
        case 21:
            return input.mouseY;
        case 22:
            return megabytes(platform::processWorkingSetBytes());
        case 23:
            return megabytes(platform::availableMemoryBytes());
        case 24:
            return languageCode();
        case 25:
            return g_mapState.map.header.tilesetNumber;
        case 26:
            return static_cast<int32_t>(g_mapState.events.size());
        default:
            return 0;
    }
}

}  // namespace

void armOutOfMapWarning() {
    g_outOfMapWarningArmed = true;
}

// The word packs the whole setup: bit 0 limits the result, bit 4 makes the target indirect, bit 5
// selects half tiles, bits 8 to 11 hold the operator, 12 to 15 the kind of fact and 16 to 23 the
// position item. The command always finishes in one call.
bool EventRunner::cmdVariableOperationPlus() {
    const int32_t word = arg(2);
    int32_t target = arg(1);
    if (word & 0x10) {
        // With an indirect target, the number read names the variable to write; values from
        // 1000000 up are taken as complete references.
        target = getNumber(target);
        if (target < LiteralLimit) target = NormalVariableBase + target;
    }
    const bool halfTiles = (word & 0x20) != 0;
    const int32_t kind = (word >> 12) & 0xF;
    int32_t fact = 0;
    switch (kind) {
        case 1: {
            const std::optional<CharacterSelector> who = findCharacter(arg(3));
            const Game_Character* c = who ? gameCharacterOf(*who) : nullptr;
            fact = c ? characterFact(*c, arg(4)) : -1;
            break;
        }
        case 2: {
            const int32_t x = getNumber(arg(3)), y = getNumber(arg(4));
            warnOutOfMap(x, y, halfTiles);
            fact = positionFact(x, y, halfTiles, (word >> 16) & 0xFF);
            break;
        }
        case 3:
            fact = otherFact(*this, arg(3));
            break;
        case 4: {
            const int32_t number = getNumber(arg(3));
            const int32_t property = arg(4);
            const int32_t i = g_pictureList.findIndex(number);
            if (i < static_cast<int32_t>(g_pictureList.pictures.size()) &&
                g_pictureList.pictures[static_cast<size_t>(i)].number == number) {
                fact = g_pictureList.pictures[static_cast<size_t>(i)].getProperty(property);
            } else {
                // For a picture that does not exist, property 9 gives 0 and the others give -1.
                fact = property == 9 ? 0 : -1;
            }
            break;
        }
        default:
            // An unknown kind returns before the write and leaves the target as it was, as does an
            // unknown operator below.
            return true;
    }
    // Both operands are widened to 64 bits, so even the product of two extreme values cannot
    // overflow before it is clamped.
    const int64_t t = getNumber(target), v = fact;
    int64_t result = 0;
    switch ((word >> 8) & 0xF) {
        case 0:
            result = v;
            break;
        case 1:
            result = clamp32(t + v, 2000000000);
            break;
        case 2:
            result = clamp32(t - v, 2000000000);
            break;
        case 3:
            result = clamp32(t * v, 2000000000);
            break;
        case 4:
            // A divisor of 0 counts as 1, so division keeps the old value and the remainder below
            // becomes 0. Both truncate toward zero: -7 with 2 gives -3 and -1.
            result = t / (v == 0 ? 1 : v);
            break;
        case 5:
            result = t % (v == 0 ? 1 : v);
            break;
        case 6:
            result = std::max(t, v);
            break;
        case 7:
            result = std::min(t, v);
            break;
        case 8:
            // Takes the absolute value of the fact alone; the target's old value plays no part.
            result = std::llabs(v);
            break;
        default:
            return true;
    }
    // The optional limit applies after the operator, so a sum of 1500000 is stored as 999999.
    if (word & 1) result = clamp32(result, 999999);
    // Catches results just past 32 bits, such as the absolute value of INT32_MIN, which is stored
    // as 2147483647.
    setNumber(target, static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX)));
    return true;
}
