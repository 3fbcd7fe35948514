// The party-graphics command (270), which edits the six party members' graphics and how the
// followers follow, and the scroll command (281), which scrolls the map view or locks it.
#include <algorithm>
#include <array>
#include <string>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/string_helpers.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "runner/runner_map_seam.h"
#include "state/game_system_state.h"
#include "uitext/ui_text.h"

namespace {

constexpr int kPartySize = 6;

// Party member n (1 the player, 2..6 the followers).
CharacterSelector member(int n) {
    CharacterSelector who;
    who.isPartySlot = true;
    // The selector counts from 0: member 1 becomes 0, member 6 becomes 5.
    who.number = n - 1;
    return who;
}

std::string graphicOf(int n) {
    return characterPropertySeam().graphic(member(n));
}

void setGraphicOf(int n, const std::string& name) {
    characterPropertySeam().setGraphic(member(n), name);
}

// Replaces search by replacement until none is left.
std::string replaceUntilGone(std::string text, std::string_view search, std::string_view replacement) {
    while (text.find(search) != std::string::npos) text = replaceAll(text, search, replacement);
    // The loop ends only if the replacement does not contain the search text; both calls in
    // cmdPartyGraphics keep to this.
    return text;
}

// The product is formed in 64 bits and held to the 32-bit range, so the casts in cmdScrollScreen
// lose nothing: 2000000000 * 4 gives 2147483647.
int64_t clampedProduct(int64_t a, int64_t b) {
    return std::clamp<int64_t>(a * b, INT32_MIN, INT32_MAX);
}

}  // namespace

// The word holds the operation in bits 0-3, the whole-party operation in bits 4-7 and, in bit 8,
// whether the name comes from a string variable. Operations 0 to 2 work on one member, 3 finds
// members by name and 4 works on the whole party; other values change no graphic.
bool EventRunner::cmdPartyGraphics() {
    const RunnerMapSeam& map = runnerMapSeam();
    map.prepareFollowerImages(g_gameSystemState.sysValue36 & 0xFF);
    const int32_t word = arg(1);
    const int32_t op = word & 0x0F;
    const int32_t partyOp = (word >> 4) & 0x0F;
    int32_t n = 0;
    if (op <= 2) {
        n = getNumber(arg(2));
        if (n < 1) {
            reportRunnerError(translateUiTextCopy(u"キャラ操作エラー：「0」人目以下の値が指定されました"),
                              translateUiTextCopy(u"この指定は「1」人目以上でなければなりません"),
                              currentEventLocationText());
            return true;
        }
        if (n > kPartySize) {
            reportRunnerError(translateUiTextCopy(u"キャラ操作エラー：「7」人目以上の値が指定されました"),
                              translateUiTextCopy(u"この指定は「6」人目以下でなければなりません"),
                              currentEventLocationText());
            return true;
        }
    }
    std::string name;
    if (op >= 1 && op <= 3) {
        if (word & 0x100) {
            // args[3] names the string variable, or holds a variable whose value is its ID.
            name = getString(arg(3));
            if (name == "<<ERROR>>") name = getString(getNumber(arg(3)));
        } else {
            name = text(0);
        }
        // The stored form goes first: two of them in a row become a double backslash, which the
        // next line then brings down to one.
        name = replaceUntilGone(std::move(name), std::string_view("\x01\x02\x01", 3), "\\");
        name = replaceUntilGone(std::move(name), "\\\\", "\\");
    }
    switch (op) {
        case 0:
            setGraphicOf(n, std::string());
            break;
        case 1:
            // Inserts by moving graphics back from the end, so that each is copied before it is
            // overwritten; the sixth drops out. X put at 2 into A B C D E F gives A X B C D E.
            // With n = 6 nothing moves and the graphic is just replaced.
            for (int k = kPartySize - 1; k >= n; --k) setGraphicOf(k + 1, graphicOf(k));
            setGraphicOf(n, name);
            break;
        case 2:
            setGraphicOf(n, name);
            break;
        case 3:
            // Leaves gaps where it clears; operation 4 with partyOp 0 closes them.
            for (int k = 1; k <= kPartySize; ++k)
                if (graphicOf(k) == name) setGraphicOf(k, std::string());
            break;
        case 4:
            switch (partyOp) {
                case 0: {
                    // Closes gaps and keeps the order: A, empty, B becomes A, B, empty. Entries
                    // past count stay empty, so the last loop also clears the places that were
                    // left behind.
                    std::array<std::string, kPartySize> names;
                    int count = 0;
                    for (int k = 1; k <= kPartySize; ++k) {
                        std::string g = graphicOf(k);
                        if (!g.empty()) names[static_cast<size_t>(count++)] = std::move(g);
                    }
                    if (count == 0) break;
                    for (int k = 1; k <= kPartySize; ++k) setGraphicOf(k, names[static_cast<size_t>(k - 1)]);
                    break;
                }
                case 1:
                    for (int k = 1; k <= kPartySize; ++k) setGraphicOf(k, std::string());
                    break;
                case 2:
                    map.gatherFollowers();
                    break;
                case 3:
                case 4:
                    map.setFollowersInStep(partyOp == 3);
                    break;
                case 5:
                case 6:
                    map.setPartyOpacity(partyOp == 5 ? 0 : 255);
                    break;
                case 7: {
                    std::vector<std::string>& saved = g_gameSystemState.partyGraphics;
                    saved.assign(kPartySize, std::string());
                    for (int k = 1; k <= kPartySize; ++k) saved[static_cast<size_t>(k - 1)] = graphicOf(k);
                    break;
                }
                case 8: {
                    const std::vector<std::string> saved = g_gameSystemState.partyGraphics;
                    // A saved list shorter than six clears the members it does not reach; an empty
                    // one clears the whole party.
                    for (int k = 1; k <= kPartySize; ++k)
                        setGraphicOf(k, static_cast<size_t>(k) <= saved.size()
                                            ? saved[static_cast<size_t>(k - 1)]
                                            : std::string());
                    break;
                }
                case 9:
                case 10:
                    g_gameSystemState.followerSwitch = partyOp == 9 ? 1 : 0;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return true;
}

bool EventRunner::cmdScrollScreen() {
    const RunnerMapSeam& map = runnerMapSeam();
    const int32_t word = arg(1);
    const int32_t op = word & 0x0F;
    const int32_t speed = (word >> 4) & 0x0F;
    const bool wait = (word & 0x100) != 0;
    if (op == 0) {
        // The scroll unit is a quarter pixel. With 16-pixel tiles an argument of 3 means 3 tiles
        // or 192 units; with bit 0x200 it means 3 pixels or 12 units.
        const int64_t unit = (word & 0x200) ? 4 : 4 * int64_t{g_tileSize};
        const int64_t dy = clampedProduct(getNumber(arg(3)), unit);
        const int64_t dx = clampedProduct(getNumber(arg(2)), unit);
        map.startScroll(static_cast<int32_t>(dx), static_cast<int32_t>(dy), speed);
        waitingForScroll = wait;
    } else if (op == 1) {
        const MapScrollView v = map.scrollView();
        const int64_t t = g_tileSize;
        const int64_t scale = g_screenScale > 0 ? g_screenScale : 1;
        const int64_t offsetX = g_gameSystemState.cameraOffset[0],
                      offsetY = g_gameSystemState.cameraOffset[1];
        // Centres the view on the player, whose cells are half tiles here. With 16-pixel tiles,
        // cell 30, a width of 320, scale 1 and no offset, (31 * 16 - 320) * 2 = 352 units, which
        // is 88 pixels.
        int64_t tx = ((int64_t{v.playerCellX} + 1) * t - g_screenWidth / scale - 2 * offsetX) * 2;
        int64_t ty = ((int64_t{v.playerCellY} + 1) * t - g_screenHeight / scale - 2 * offsetY) * 2;
        // The bounds count a fixed screen of 20 x 15 tiles.
        if (!v.loopX)
            tx = std::clamp<int64_t>(tx, 0, std::max<int64_t>(0, (int64_t{v.widthTiles} - 20) * t * 4));
        // A looping axis has no edge and is left alone. The inner max keeps the upper bound from
        // falling below 0, which std::clamp requires: a map 10 tiles high stays at 0.
        if (!v.loopY)
            ty = std::clamp<int64_t>(ty, 0, std::max<int64_t>(0, (int64_t{v.heightTiles} - 15) * t * 4));
        // startScroll takes a distance, so the present position is taken off after the target is
        // clamped.
        map.startScroll(static_cast<int32_t>(std::clamp<int64_t>(tx - v.scrollX, INT32_MIN, INT32_MAX)),
                        static_cast<int32_t>(std::clamp<int64_t>(ty - v.scrollY, INT32_MIN, INT32_MAX)),
                        speed);
        waitingForScroll = wait;
    } else if (op == 2) {
        g_gameSystemState.scrollSwitch = 1;
    } else if (op == 3) {
        g_gameSystemState.scrollSwitch = 0;
    }
    return true;
}
