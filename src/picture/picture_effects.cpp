// Picture effects: starting flashes, tone changes, offsets, shakes, zooms, blinks, pattern
// animations, pivot, angle and opacity offsets, movie control and filters on one picture; the
// per-frame timers are stepped by the picture update and turned into drawing by the draw. Also the
// delay-queue filing shared by the delayed operations and its debug trace line.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/encoding.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "platform/video/movie.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "uitext/ui_text.h"

namespace {

// An effect colour: each percentage p becomes p / 2 + 100 clamped to 0..200 (100 neutral), red in
// bits 16-23, green 8-15, blue 0-7.
int32_t packEffectColour(int32_t r, int32_t g, int32_t b) {
    // The halving truncates toward zero, so -1 still gives the neutral 100. The clamp keeps a
    // channel below 256, so the shifted parts cannot overlap: 100, 0, -50 gives 150, 100, 75,
    // packed as 0x96644B.
    auto channel = [](int32_t p) { return std::clamp(p / 2 + 100, 0, 200); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The value of an effect running from start to target over total frames with remaining frames left.
int32_t effectValue(int32_t target, int32_t start, int32_t total, int32_t remaining) {
    // With remaining equal to total this is start, and with 0 left it is target: from 100 to 200
    // with 4 of 10 frames left, 200 - 100 * 4 / 10 = 160. The product is 64-bit so that large
    // values do not overflow, and a total of 0 divides by 1.
    return static_cast<int32_t>(target - (int64_t(target) - start) * remaining / std::max(1, total));
}

// Restarts an interpolated x, y pair towards (x, y) over f frames from the values now in effect.
void restartPair(int32_t& targetX, int32_t& startX, int32_t& targetY, int32_t& startY, int32_t& total,
                 int32_t& remaining, int32_t x, int32_t y, int32_t f) {
    // Both starts are worked out before the target, total and remaining are overwritten, since
    // they depend on the old values. A pair halfway from 0 to 100 restarts from 50, so the picture
    // does not jump; f = 0 puts the new target in effect at once.
    startX = effectValue(targetX, startX, total, remaining);
    startY = effectValue(targetY, startY, total, remaining);
    targetX = x, targetY = y;
    total = remaining = f;
}

}  // namespace

// Files one operation as a row in each of two parallel lists, so delayEntries and delayTexts must
// grow and shrink together. An entry is the delay, the kind, then the arguments in the order
// given.
void Picture::fileDelayed(int32_t delay, int32_t kind, std::initializer_list<int32_t> arguments,
                          const std::string& text, int32_t watchType) {
    std::vector<int32_t> entry{delay, kind};
    entry.insert(entry.end(), arguments.begin(), arguments.end());
    delayEntries.push_back(std::move(entry));
    delayTexts.push_back({text});
    // The watch line is built now, while the current event and command line are still those that
    // issued the operation. A text row therefore has one or two strings, and a reader must check
    // its size before using the second.
    if (g_isTestPlay && g_debugWindowOpen) delayTexts.back().push_back(watchText(watchType));
}

// Gives an empty string unless this picture is being watched. A type outside 0 to 2 leaves the
// word before the slash empty; type 1 gives "Move/D" before translation.
std::string Picture::watchText(int32_t type) const {
    if (g_debugWindowOpen < 1 || g_pictureWatchSet.empty() || g_pictureWatchSet.count(number) == 0) return {};
    static const char16_t* const Words[] = {u"New", u"Move", u"Delete"};
    std::string word = type >= 0 && type <= 2 ? translateUiText(Words[type]) : "";
    word += "/";
    word += translateUiText(u"D");
    return pictureWatchLine(number, word);
}

std::string pictureWatchLine(int32_t number, const std::string& word) {
    std::string line = formatText(translateUiText(u"# PictureWatch=> %d <%s>"), number, word.c_str());
    line += "\r\n    ";
    line += " -->[";
    // An id of -1 means no such event is current. The two tests are independent, so both ids, one
    // or neither may appear.
    if (g_currentMapEventId != -1) line += formatText("MapEv%d/", g_currentMapEventId);
    if (g_currentCommonEventId != -1) line += formatText(translateUiText(u"ｺﾓﾝ%d/"), g_currentCommonEventId);
    line += formatText(translateUiText(u"%d行]"), g_currentCommandLine);
    return line;
}

// Logs the watched numbers from `from` to `to`, both included. Starting at lower_bound visits just
// the watched numbers, however wide the range is; a `from` above `to` logs nothing.
void logPictureWatch(int32_t from, int32_t to, const std::string& word) {
    if (g_debugWindowOpen < 1 || g_pictureWatchSet.empty()) return;
    for (auto it = g_pictureWatchSet.lower_bound(from); it != g_pictureWatchSet.end() && *it <= to; ++it) {
        // The log text holds bytes in the game locale's code page, so the UTF-8 line is converted
        // before it is appended.
        g_debugLogText += utf8ToCodePage(pictureWatchLine(*it, word), gameLocaleName());
        g_debugLogText += "\r\n";
        g_debugLogChanged = 1;
    }
}

// The meaning of p1 to p3 depends on op. The division can bring a short count down to 0: 3 frames
// at a step of 4 gives f = 0, which for the interpolated effects means the target applies at once.
// Counts of 1 or less pass through unchanged.
void Picture::startEffect(int32_t op, int32_t p1, int32_t p2, int32_t p3, int32_t frames) {
    // Effect timers count frames: a count above 1 is divided by the frame step first.
    const int32_t f = frames > 1 ? frames / std::max(1, g_frameStep) : frames;
    switch (op) {
        case 0:
            fxFlashColor = packEffectColour(p1, p2, p3);
            fxFlashTotal = fxFlashRemaining = f;
            break;
        // Separate fields from op 0, so starting one flash leaves the other running.
        case 17:
            fxRiseFlashColor = packEffectColour(p1, p2, p3);
            fxRiseFlashTotal = fxRiseFlashRemaining = f;
            break;
        case 1: {
            // The change starts from the tone now shown.
            int32_t current = 0;
            // Each channel is interpolated on its own, because arithmetic on the packed number
            // would carry or borrow between colours. Red going from 100 to 200 with 5 of 10 frames
            // left gives 150.
            for (int shift : {16, 8, 0}) {
                const int32_t value = effectValue((fxToneTarget >> shift) & 255, (fxToneStart >> shift) & 255,
                                                  fxToneTotal, fxToneRemaining);
                current |= std::clamp(value, 0, 200) << shift;
            }
            // Stored after the loop, as all three passes still read the old start.
            fxToneStart = current;
            fxToneTarget = packEffectColour(p1, p2, p3);
            fxToneTotal = fxToneRemaining = f;
            break;
        }
        case 2:
            restartPair(fxShiftTargetX, fxShiftStartX, fxShiftTargetY, fxShiftStartY, fxShiftTotal,
                        fxShiftRemaining, p1, p2, f);
            break;
        case 3:
            fxShakeX = p1, fxShakeY = p2, fxShakeCount = p3;
            // The period is kept at 1 or more, and the phase starts at two periods: f = 6 gives
            // 12, f = 0 gives 2.
            fxShakePeriod = std::max(1, f);
            fxShakePhase = 2 * std::max(1, f);
            break;
        case 4: {
            // The zoom now in effect, not its target, decides how the centre restarts. Halfway
            // from 100 to 200 it is 150, so the centre moves on from where it is now.
            const int32_t zoom =
                effectValue(fxFocusZoomTarget, fxFocusZoomStart, fxFocusTotal, fxFocusRemaining);
            if (zoom == 100) {
                // Back at 1:1 the centre jumps to the new point.
                fxFocusStartX = p1, fxFocusStartY = p2;
            } else {
                // Centre and zoom share one total and remaining count, so all three current values
                // must be taken before the timer is reset below.
                fxFocusStartX = effectValue(fxFocusTargetX, fxFocusStartX, fxFocusTotal, fxFocusRemaining);
                fxFocusStartY = effectValue(fxFocusTargetY, fxFocusStartY, fxFocusTotal, fxFocusRemaining);
            }
            fxFocusZoomStart = zoom;
            fxFocusTargetX = p1, fxFocusTargetY = p2, fxFocusZoomTarget = p3;
            fxFocusTotal = fxFocusRemaining = f;
            break;
        }
        case 5:
        case 6:
            fxBlinkColor = packEffectColour(p1, p2, p3);
            fxBlinkPeriod = f;
            fxBlinkPhase = 0;
            // Both blinks use the same fields, so starting one replaces the other; the mode tells
            // them apart.
            fxBlinkMode = op == 5 ? 0 : 1;
            break;
        case 7:
            fxZoomPulseX = p1, fxZoomPulseY = p2, fxZoomPulseHold = p3;
            fxZoomPulsePeriod = f;
            // Counts two periods, so f = 10 gives 20. Unlike the shake, f has no lower limit here,
            // and 0 leaves the counter at 0.
            fxZoomPulseCounter = 2 * f;
            break;
        case 8:
        case 9:
        case 10:
            fxAnimStart = p1, fxAnimEnd = p2;
            fxAnimInterval = fxAnimTimer = f;
            // The first pattern is set at once and the timer is loaded with a full interval. Ops
            // 8, 9 and 10 become modes 0, 1 and 2.
            fxAnimCurrent = p1;
            fxAnimMode = op - 8;
            break;
        case 11:
            restartPair(fxPivotTargetX, fxPivotStartX, fxPivotTargetY, fxPivotStartY, fxPivotTotal,
                        fxPivotRemaining, p1, p2, f);
            break;
        case 12:
            restartPair(fxZoomTargetX, fxZoomStartX, fxZoomTargetY, fxZoomStartY, fxZoomTotal,
                        fxZoomRemaining, p1, p2, f);
            break;
        case 13:
            fxAngleStart = effectValue(fxAngleTarget, fxAngleStart, fxAngleTotal, fxAngleRemaining);
            fxAngleTarget = p1;
            fxAngleTotal = fxAngleRemaining = f;
            break;
        case 14:
            fxOpacityStart = effectValue(fxOpacityTarget, fxOpacityStart, fxOpacityTotal, fxOpacityRemaining);
            fxOpacityTarget = p1;
            fxOpacityTotal = fxOpacityRemaining = f;
            break;
        // Movie control acts on the picture's image; on an image that is no movie the player's calls
        // do nothing, and only the picture's movie fields change.
        case 18:
            // p1 is a percentage, so 150 plays at 1.5 times normal speed. Zero or less pauses the
            // movie and is stored as speed 0.
            if (p1 > 0) {
                platform::setMovieSpeed(drawHandle, p1 * 0.01);
                platform::playMovie(drawHandle);
                movieSpeed = p1;
                moviePlaying = 1;
            } else {
                platform::pauseMovie(drawHandle);
                movieSpeed = 0;
                moviePlaying = 0;
            }
            break;
        case 19:
            platform::seekMovie(drawHandle, p1);
            moviePositionMs = p1;
            break;
        case 20:
            // The player gets the volume combined with the game's own setting, while the picture
            // keeps the plain percentage it was given.
            platform::setMovieVolume(drawHandle, movieKitVolume(p1, g_gameSystemState.volumePercents[0]));
            movieVolume = p1;
            break;
        case 21:
        case 22:
        case 23:
        case 24:
        case 26:
            if (isString || shapeType >= 0 || isMovie == 1) break;
            // The entry begins with the filter number applyFilters switches on: op 21 gives 0 and
            // op 26 gives 5, with 4 left out because op 25 is the reset. It is kept in the list so
            // remakePrivateImage can replay the filters in order on a new copy.
            filters.push_back({op - 21, p1, p2, p3, f});
            // The first filter makes the private copy. The entry is passed by reference into the
            // list, so nothing called from here may add to or clear `filters` before it returns.
            applyFilters(filters.back());
            break;
        case 25: {
            // Every effect back to its reset value; movie state and filters stay.
            const Picture fresh;
            // The reset values come from a default-built Picture, so they are defined in one
            // place. The copying is field by field, and a new effect field must be added here as
            // well to be reset.
            fxFlashColor = fresh.fxFlashColor, fxFlashTotal = fresh.fxFlashTotal,
            fxFlashRemaining = fresh.fxFlashRemaining;
            fxRiseFlashColor = fresh.fxRiseFlashColor, fxRiseFlashTotal = fresh.fxRiseFlashTotal;
            fxRiseFlashRemaining = fresh.fxRiseFlashRemaining;
            fxToneTarget = fresh.fxToneTarget, fxToneStart = fresh.fxToneStart,
            fxToneTotal = fresh.fxToneTotal;
            fxToneRemaining = fresh.fxToneRemaining;
            fxShiftTargetX = fresh.fxShiftTargetX, fxShiftStartX = fresh.fxShiftStartX;
            fxShiftTargetY = fresh.fxShiftTargetY, fxShiftStartY = fresh.fxShiftStartY;
            fxShiftTotal = fresh.fxShiftTotal, fxShiftRemaining = fresh.fxShiftRemaining;
            fxShakeX = fresh.fxShakeX, fxShakeY = fresh.fxShakeY, fxShakeCount = fresh.fxShakeCount;
            fxShakePeriod = fresh.fxShakePeriod, fxShakePhase = fresh.fxShakePhase;
            fxFocusTargetX = fresh.fxFocusTargetX, fxFocusStartX = fresh.fxFocusStartX;
            fxFocusTargetY = fresh.fxFocusTargetY, fxFocusStartY = fresh.fxFocusStartY;
            fxFocusZoomTarget = fresh.fxFocusZoomTarget, fxFocusZoomStart = fresh.fxFocusZoomStart;
            fxFocusTotal = fresh.fxFocusTotal, fxFocusRemaining = fresh.fxFocusRemaining;
            fxBlinkColor = fresh.fxBlinkColor, fxBlinkPeriod = fresh.fxBlinkPeriod;
            fxBlinkPhase = fresh.fxBlinkPhase, fxBlinkMode = fresh.fxBlinkMode;
            fxZoomPulseX = fresh.fxZoomPulseX, fxZoomPulseY = fresh.fxZoomPulseY;
            fxZoomPulseCounter = fresh.fxZoomPulseCounter, fxZoomPulsePeriod = fresh.fxZoomPulsePeriod;
            fxZoomPulseHold = fresh.fxZoomPulseHold;
            fxAnimStart = fresh.fxAnimStart, fxAnimEnd = fresh.fxAnimEnd, fxAnimTimer = fresh.fxAnimTimer;
            fxAnimInterval = fresh.fxAnimInterval, fxAnimMode = fresh.fxAnimMode,
            fxAnimCurrent = fresh.fxAnimCurrent;
            fxPivotTargetX = fresh.fxPivotTargetX, fxPivotStartX = fresh.fxPivotStartX;
            fxPivotTargetY = fresh.fxPivotTargetY, fxPivotStartY = fresh.fxPivotStartY;
            fxPivotTotal = fresh.fxPivotTotal, fxPivotRemaining = fresh.fxPivotRemaining;
            fxZoomTargetX = fresh.fxZoomTargetX, fxZoomStartX = fresh.fxZoomStartX;
            fxZoomTargetY = fresh.fxZoomTargetY, fxZoomStartY = fresh.fxZoomStartY;
            fxZoomTotal = fresh.fxZoomTotal, fxZoomRemaining = fresh.fxZoomRemaining;
            fxAngleTarget = fresh.fxAngleTarget, fxAngleStart = fresh.fxAngleStart;
            fxAngleTotal = fresh.fxAngleTotal, fxAngleRemaining = fresh.fxAngleRemaining;
            fxOpacityTarget = fresh.fxOpacityTarget, fxOpacityStart = fresh.fxOpacityStart;
            fxOpacityTotal = fresh.fxOpacityTotal, fxOpacityRemaining = fresh.fxOpacityRemaining;
            fxZoomActive = fresh.fxZoomActive, fxAngleOpacityActive = fresh.fxAngleOpacityActive;
            fxPivotActive = fresh.fxPivotActive;
            break;
        }
        case 27:
            // Back to the shared image: the private copy, its cells and the filter list go.
            if (privateImage == -1) break;
            // Deletes the private copy and its cells, puts the saved shared handle and cells back
            // and empties the filter list. It must run before the test below, which looks at the
            // restored cells; if there are none, they are cut again from the shared image.
            releaseImages();
            if (cellHandles.empty())
                derivePictureCells(drawHandle, divisionsX, divisionsY, widthTarget, heightTarget,
                                   cellHandles);
            break;
        default:
            break;
    }
}
