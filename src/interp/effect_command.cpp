// Event command 290: visual effects on a range of pictures, on one character, on the map view (zoom)
// and on the mask screen with the things drawn through it. The effects themselves run in the picture
// list, the characters, the map state and the mask history; this reads the operands and starts them.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/main_globals.h"
#include "map/character_lookup.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "picture/mask_history.h"
#include "picture/picture.h"
#include "picture/picture_ranges.h"
#include "platform/graphics/graphics_mask.h"
#include "runner/event_runner.h"
#include "state/game_system_state.h"
#include "text/text_expansion.h"
#include "uitext/ui_text.h"

namespace {

enum Target { Pictures = 0, Character = 1, MapView = 2, MaskScreen = 3 };

// Three colour parameters (-100..100 each) packed as value + 100 into bits 16-23, 8-15 and 0-7.
int32_t packCharacterColour(int32_t r, int32_t g, int32_t b) {
    // Clamping keeps a channel within 0 to 200, so it fits its 8 bits and cannot spill into the
    // next one. For example, (100, 0, -100) packs as 200, 100 and 0, which is 0xC86400.
    auto channel = [](int32_t v) { return std::clamp(v, -100, 100) + 100; };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// target - (target - origin) * remaining / max(duration, 1), in 64 bits.
int32_t tween(int32_t target, int32_t origin, int32_t remaining, int32_t duration) {
    // With remaining equal to duration this gives origin, and with remaining 0 it gives target.
    // From 100 to 200 with 5 of 10 frames left it gives 200 - 100 * 5 / 10 = 150. The max keeps a
    // duration of 0 from dividing by zero.
    return static_cast<int32_t>(target - int64_t(target - origin) * remaining / std::max(duration, 1));
}

// Map zoom: the zoom and its centre glide from the values in effect (the centre jumps to the new
// point when the view is at exactly 100 percent).
void startMapZoom(int32_t zoom, int32_t frames, int32_t x, int32_t y) {
    Game_MapState& m = g_mapState;
    // The value in effect has to be worked out before the fields it comes from are overwritten. A
    // new zoom started halfway from 100 to 200 thus begins at 150 instead of jumping.
    const int32_t current = tween(m.zoomTarget, m.zoomStart, m.zoomRemaining, m.zoomDuration);
    if (current == 100) {
        m.zoomStartX = x;
        m.zoomStartY = y;
    } else {
        // The centre shares zoomRemaining and zoomDuration with the zoom, so it must be sampled
        // before the last line of this function restarts them.
        m.zoomStartX = tween(m.zoomTargetX, m.zoomStartX, m.zoomRemaining, m.zoomDuration);
        m.zoomStartY = tween(m.zoomTargetY, m.zoomStartY, m.zoomRemaining, m.zoomDuration);
    }
    m.zoomStart = current;
    m.zoomTargetX = x;
    m.zoomTargetY = y;
    m.zoomTarget = std::max(zoom, 1);
    m.zoomRemaining = m.zoomDuration = frames;
}

}  // namespace

namespace {

void runMaskEffect(EventRunner& runner, int32_t effect) {
    // number resolves an operand through the runner's getNumber, while arg takes the operand as it
    // is written in the command.
    auto number = [&runner](size_t k) { return runner.getNumber(runner.arg(k)); };
    auto arg = [&runner](size_t k) { return runner.arg(k); };
    const int32_t mapEventId = runner.mapEventId;
    switch (effect) {
        case 0:
            // Applies the effect that case 2 gives to a chosen range to nearly the whole int32
            // range instead, with parameters and frames from the operands, and then clears the
            // masks.
            applyPictureEffectRange(-2147483647, 2147483646, 1002, number(5), number(6), number(7), number(2));
            clearMasks();
            break;
        case 1:
        case 2: {
            const int32_t first = number(3), last = number(4);
            applyPictureEffectRange(std::min(first, last), std::max(first, last), effect == 1 ? 1001 : 1002, 0, 0, 0,
                                    0);
            break;
        }
        case 3:
        case 4: {
            // The plane is created on first use. Its creation is recorded with value 0 ahead of
            // the fill below, so the history keeps the order in which things happened.
            if (g_maskHistory.created == 0) {
                platform::createMaskPlane();
                g_maskHistory.created = 1;
                g_maskHistory.record(-1, -1, -1, 0, std::string());
            }
            const int32_t value = effect == 3 ? 0 : 1;
            platform::fillMaskPlane(value);
            g_maskHistory.record(-1, -1, -1, value, std::string());
            break;
        }
        case 5:
        case 6: {
            const std::string file =
                expandTextCodes(mapEventId, runner.commonEventId, runner.startMapId, true, false, nullptr, nullptr, false, runner.text(0));
            g_maskHistory.drawMask(number(5), number(6), effect - 5, arg(7), file);
            // Effects 5 and 6 become 0 and 1 for drawMask. The fourth parameter is the operand
            // itself, unlike the first two, which are resolved as numbers.
            break;
        }
        case 7:
        case 8: {
            const int32_t first = number(3), last = number(4);
            const int64_t low = std::min(first, last), high = std::max(first, last);
            const uint8_t mode = effect == 7 ? 1 : 0;
            // Characters share one number line: -3 to -7 are followers 0 to 4, -2 is the player,
            // -1 is the event running this command, and other numbers are compared with map event
            // IDs. The range -4 to -2 thus covers the player and the first two followers.
            auto inRange = [&](int64_t reference) { return reference >= low && reference <= high; };
            for (int k = 0; k < 5; ++k) {
                if (inRange(-3 - k) && static_cast<size_t>(k) < g_player.followers.size())
                    g_player.followers[static_cast<size_t>(k)].maskMode = mode;
            }
            if (inRange(-2)) g_player.maskMode = mode;
            // The event is touched only while the map it started on is still the current one;
            // after a map change, the same ID could belong to a different event.
            if (inRange(-1) && mapEventId != -1) {
                const int index = findMapEventIndex(g_mapState.map, mapEventId);
                if (index >= 0 && static_cast<size_t>(index) < g_mapState.events.size() &&
                    runner.startMapId == g_mapState.mapId)
                    g_mapState.events[static_cast<size_t>(index)].maskMode = mode;
            }
            for (Game_Event& e : g_mapState.events)
                if (inRange(e.id)) e.maskMode = mode;
            break;
        }
        case 9:
            g_gameSystemState.tileOverlaySwitch = 1;
            break;
        case 10:
            g_gameSystemState.tileOverlaySwitch = 0;
            break;
        default:
            break;
    }
}

}  // namespace

bool EventRunner::cmdEffect() {
    const int32_t word = arg(1);
    // The low four bits choose the target and the next eight the effect. For example, 0x321 is
    // target 1, a character, with effect 0x32 = 50, which sets its graphic.
    const int32_t target = word & 0xF;
    const int32_t effect = (word >> 4) & 0xFF;
    auto number = [this](size_t k) { return getNumber(arg(k)); };
    switch (target) {
        case Pictures: {
            const int32_t first = number(3), last = number(4);
            const int32_t p1 = number(5), p2 = number(6), p3 = number(7), frames = number(2);
            // The two ends may come in either order, so they are sorted before both the effect and
            // the watch log use them.
            const int32_t low = std::min(first, last), high = std::max(first, last);
            applyPictureEffectRange(low, high, effect, p1, p2, p3, frames);
            logPictureWatch(low, high, translateUiText(u"Effect"));
            break;
        }
        case Character: {
            const std::optional<CharacterSelector> who = findCharacter(arg(3));
            Game_Character* c = who ? gameCharacterOf(*who) : nullptr;
            // A selector that finds no character ends the command without a message.
            if (!c) break;
            switch (effect) {
                case 0:
                    c->flashColor = packCharacterColour(number(5), number(6), number(7));
                    c->flashDuration = c->flashRemaining = number(2);
                    break;
                case 1:
                    c->shakeX = number(5);
                    c->shakeY = number(6);
                    c->shakeCount = number(7);
                    c->shakePeriod = std::max(number(2), 1);
                    // The timer starts at two periods, so a period of 10 gives 20. Doubling is
                    // done in 64 bits and capped, because twice a large period would overflow
                    // int32.
                    c->shakeTimer = static_cast<int32_t>(std::min<int64_t>(2 * int64_t(c->shakePeriod), INT32_MAX));
                    break;
                case 2:
                case 3:
                    c->blinkColor = packCharacterColour(number(5), number(6), number(7));
                    c->blinkPeriod = number(2);
                    c->blinkPhase = 0;
                    c->blinkMode = effect == 2 ? 0 : 1;
                    break;
                case 4:
                    // The fade continues from the value in effect, so this line must run before
                    // the target and frame fields change. From 0 to 255 with 10 of 20 frames left,
                    // the new origin is 255 - 127 = 128.
                    c->fadeOrigin = tween(c->fadeTarget, c->fadeOrigin, c->fadeRemaining, c->fadeFrames);
                    c->fadeTarget = number(5);
                    c->fadeFrames = c->fadeRemaining = number(2);
                    break;
                case 5:
                    c->fixedCell = number(5);
                    break;
                case 6:
                    c->height = number(5);
                    break;
                case 7:
                    c->slideBy(number(5), number(6));
                    break;
                case 8:
                    c->alwaysAnimate = std::clamp(arg(5), 0, 1);
                    break;
                case 50:
                    c->setGraphic(expandText(text(0)));
                    break;
                case 51:
                    c->setOverlayGraphic(expandText(text(0)), number(5));
                    break;
                default:
                    break;
            }
            break;
        }
        case MapView:
            if (effect == 0) startMapZoom(number(7), number(2), number(5), number(6));
            break;
        case MaskScreen:
            runMaskEffect(*this, effect);
            break;
        default:
            break;
    }
    return true;
}

