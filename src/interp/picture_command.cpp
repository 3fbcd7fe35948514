// Event command 150: shows, moves and erases pictures, or drops their delayed operations, for one
// picture number or a range of numbers; in test play it traces watched pictures to the debug log.
#include <algorithm>
#include <string>

#include "base/encoding.h"
#include "base/escape_conversions.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "map/map_state.h"
#include "picture/picture.h"
#include "picture/picture_list.h"
#include "picture/picture_ranges.h"
#include "runner/event_runner.h"
#include "state/runner_globals.h"
#include "uitext/ui_text.h"

namespace {

// Values of bits 0-3 of the word. tracePictures indexes its words with them and cmdPicture tests
// Move to DelayReset as one range, so the numbers must stay as they are.
enum Action { Show = 0, Move = 1, Erase = 2, DelayReset = 3 };

constexpr int32_t RangeBit = 0x1000000;
constexpr int32_t MapBit = 0x2000000;
constexpr int32_t FourCornerBit = 0x4000000;
constexpr int32_t StringFlagBit = 0x8000000;
// Same value as MapBit, but tested in the tone argument, args[13], and not in the command word.
constexpr int32_t ToneFromPartsBit = 0x2000000;
// 100 in each of the three colour parts, packed as 100 * 65536 + 100 * 256 + 100.
constexpr int32_t NeutralTone = 0x646464;

void tracePictures(int32_t from, int32_t to, int32_t action, int32_t delay) {
    if (g_debugWindowOpen < 1 || g_pictureWatchSet.empty()) return;
    static const char16_t* const Words[] = {u"New", u"Move", u"Delete", u"Delay Reset"};
    std::string word = action >= 0 && action <= 3 ? translateUiText(Words[action]) : std::string();
    // A delay of 5 on a Show gives "New(D5)" before translation; DelayReset shows no delay.
    if (action >= 0 && action <= 2 && delay >= 1) {
        word += '(';
        word += translateUiText(u"D");
        word += std::to_string(delay);
        word += ')';
    }
    logPictureWatch(from, to, word);
}

}  // namespace

// Show hands its arguments to the picture functions for the range and returns; the next three
// actions run through the pictures already in the list. The tone, delay and range arguments are
// read only when the command has enough of them, otherwise the defaults set first stay.
void EventRunner::cmdPicture() {
    const size_t count = currentCommand ? currentCommand->args.size() : 0;
    const int32_t word = arg(1);
    const int32_t action = word & 0xF;
    auto number = [this](size_t k) { return getNumber(arg(k)); };

    int32_t tone = NeutralTone;
    int32_t delay = 0;
    if (action == Show || action == Move) {
        if (count >= 14) {
            tone = arg(13);
            if (tone & ToneFromPartsBit) {
                // Parts above 200 are held there, so none runs over into its neighbour: 100, 50
                // and 250 give 100 * 65536 + 50 * 256 + 200 = 6566600.
                tone = std::clamp(number(16), 0, 200) * 65536 + std::clamp(number(17), 0, 200) * 256 +
                       std::clamp(number(18), 0, 200);
            }
        }
        if (count >= 15) delay = number(14);
    } else if (action == Erase) {
        if (count >= 5) delay = number(4);
        tone = KeepPictureTone;
    }
    int32_t from = number(2);
    int32_t to = from;
    const size_t rangeArgument = action == Erase ? 6 : action == DelayReset ? 3 : 15;
    // The other end of the range sits at a different place for different actions. Either end may
    // be the larger: 9 and 4 give 4 to 9. The upper end is worked out first, because the lower one
    // overwrites the value it needs.
    if ((word & RangeBit) && count > rangeArgument) {
        const int32_t other = number(rangeArgument);
        to = std::max(from, other);
        from = std::min(from, other);
    }
    tracePictures(from, to, action, delay);

    // Zoom mode (bits 20-23).
    int32_t zoomX = 100, zoomY = 100;
    if (action == Show || action == Move) {
        // Modes 1 and 2 set one axis and leave the other at 100; mode 3 reads both, the height
        // from args[19]; mode 4 passes the keep value for both.
        switch ((word >> 20) & 0xF) {
            case 0:
                zoomX = zoomY = number(10);
                break;
            case 1:
                zoomY = number(10);
                break;
            case 2:
                zoomX = number(10);
                break;
            case 3:
                zoomX = number(10);
                zoomY = number(19);
                break;
            case 4:
                zoomX = zoomY = KeepPictureValue;
                break;
            default:
                break;
        }
    }
    const bool relative = ((word >> 16) & 0xF) == 1;
    if (action == Show) {
        PictureShowArguments a;
        a.divX = number(4);
        a.divY = number(5);
        a.x = number(8);
        a.y = number(9);
        a.pattern = number(6);
        a.opacity = number(7);
        // StringFlagBit wins over MapBit when both are set.
        a.option = ((word >> 8) & 0xF) | ((word & StringFlagBit) ? 0x200 : (word & MapBit) ? 0x100 : 0);
        a.frames = number(3);
        a.zoomX = zoomX;
        a.zoomY = zoomY;
        a.angle = number(11);
        a.anchor = (word >> 12) & 0xF;
        a.tone = tone;
        const int32_t source = (word >> 4) & 0xF;
        // Four corners work for sources 0 and 1 only; for another source the bit is ignored and
        // the switch below shows the picture.
        if ((word & FourCornerBit) && (source == 0 || source == 1)) {
            PictureQuadArguments q;
            q.divX = a.divX, q.divY = a.divY;
            q.x1 = a.x, q.y1 = a.y, q.x2 = number(20), q.y2 = number(21), q.x3 = number(22), q.y3 = number(23);
            q.x4 = number(24), q.y4 = number(25);
            q.pattern = a.pattern, q.opacity = a.opacity, q.option = a.option, q.frames = a.frames;
            q.zoomX = q.zoomY = q.angle = KeepPictureValue;
            q.anchor = a.anchor, q.tone = tone;
            const std::string name = source == 0 ? text(0)
                                                 : replaceAll(escapesToSourceText(getString(arg(12))), "\n", "\\n");
            showPictureQuadRange(from, to, name, q, delay, relative);
            return;
        }
        switch (source) {
            case 0:
                showPictureRange(from, to, text(0), a, delay, relative, false);
                break;
            case 1:
                // Line breaks in the string become a backslash and an n here; source 4 passes its
                // text with the breaks kept.
                showPictureRange(from, to, replaceAll(escapesToSourceText(getString(arg(12))), "\n", "\\n"), a, delay,
                                 relative, false);
                break;
            case 2:
                showStringPictureRange(from, to, expandText(text(0)), a, delay, relative);
                break;
            case 3:
                showPictureRange(from, to, text(0), a, delay, relative, true);
                break;
            case 4:
                showPictureRange(from, to, escapesToSourceText(getString(arg(12))), a, delay, relative, true);
                break;
            default:
                break;
        }
        return;
    }
    if (action < Move || action > DelayReset) return;
    std::vector<Picture>& pictures = g_pictureList.pictures;
    // The early break relies on the list being in ascending order of number. Numbers in the range
    // that have no picture are passed over.
    for (size_t i = static_cast<size_t>(g_pictureList.findIndex(from)); i < pictures.size(); ++i) {
        Picture& p = pictures[i];
        if (p.number > to) break;
        if (p.number < from) continue;
        if (action == Move) {
            if (word & FourCornerBit) {
                p.moveQuad(number(8), number(9), number(20), number(21), number(22), number(23), number(24), number(25),
                           number(6), number(7), (word >> 8) & 0xF, number(3), KeepPictureValue, KeepPictureValue,
                           KeepPictureValue, tone, delay, relative);
            } else {
                p.move(number(8), number(9), number(6), number(7), (word >> 8) & 0xF, number(3), zoomX, zoomY, number(11),
                       tone, delay, relative);
            }
            // Notes which command moved the picture last: map, map event, common event and line.
            p.movedAt = {g_mapState.mapId, g_currentMapEventId, g_currentCommonEventId, g_currentCommandLine};
        } else if (action == Erase) {
            p.erase(number(3), delay, tone);
        } else {
            // Only the delayed operations and their texts are dropped, both lists together; the
            // picture stays in the list.
            p.delayEntries.clear();
            p.delayTexts.clear();
        }
    }
}
