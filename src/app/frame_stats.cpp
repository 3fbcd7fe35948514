/*
 * Counts drawn frames and keeps the window caption up to date, with the state between calls held
 * in g_stats. One call of updateFrameStats stands for one drawn frame: the scale notice may claim
 * the caption first, then a finished second is closed, and updateCaption picks the plain title,
 * the short rate line or the detailed test-play line from g_infoDisplayMode. modeShown ties the
 * steps together: it holds the mode of the last full pass, and -1 makes the plain and short
 * captions be written again.
 */
#include "app/frame_stats.h"

#include <algorithm>
#include <iterator>

#include "app/map_scene.h"
#include "app/test_play_overlay.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "data/game_settings.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/input.h"
#include "platform/window.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

namespace {

// How long the caption shows the notice after the window's scale changed.
constexpr int64_t ScaleNoticeMilliseconds = 3500;
// The detailed line is built every this many drawn frames.
constexpr int DetailedLineInterval = 5;
constexpr int MaxBarSymbols = 21;
// Where the replay's play time is drawn, and its colour.
constexpr int ReplayTimeX = 530;
constexpr int ReplayTimeY = 460;
constexpr uint32_t ReplayTimeColour = 0xEBEBFF;

struct FrameStatsState {
    bool started = false;
    int drawnFrames = 0;
    int64_t secondStart = 0;
    int drawnFps = 0;
    int64_t noticeEnd = 0;
    double scaleSeen = 1.0;
    // 0 when no notice is up or its countdown has run out, otherwise the seconds shown; -1 marks a
    // notice that gave way to a mode change.
    int noticeSecondsShown = 0;
    int modeShown = -1;
    // The values of the short frame-rate line shown last.
    int shownDrawnFps = 60;
    int shownInternalFps = 60;
    int shownSkipIndex = -1;
    int commandRing[5] = {};
    int ringPosition = 0;
};
FrameStatsState g_stats;

const char* onOff(int32_t setting) {
    return setting == 1 ? "ON" : "OFF";
}

// The dictionary's formats write 64-bit values the Windows way; the C library reads "%lld".
std::string withLongLongConversions(const char* format) {
    return replaceAll(format, "%I64d", "%lld");
}

void setCaption(const std::string& text) {
    platform::setWindowCaption(text);
}

std::string detailedFrameRateLine(FrameClock& clock) {
    FrameStatsState& s = g_stats;
    // The update time of the slowest of the last five frames; the newest entry holds a time stamp
    // rather than a duration while a frame has not finished its updates.
    int64_t update = std::max<int64_t>(0, g_frameStartHistory[0]);
    for (int i = 1; i < 5; ++i) update = std::max(update, g_frameStartHistory[i]);
    const std::string bar = updateTimeBar(update);

    // One sample is taken per line built, not per frame, so the maximum below covers five samples
    // spread over some 25 drawn frames.
    s.commandRing[s.ringPosition] = g_commandsThisFrame;
    s.ringPosition = (s.ringPosition + 1) % 5;
    int commands = std::max(0, s.commandRing[0]);
    for (int i = 1; i < 5; ++i) commands = std::max(commands, s.commandRing[i]);

    // A scale below 2, zero included, counts as 1, which also keeps the divisions below defined.
    const int scale = g_screenScale >= 2 ? g_screenScale : 1;
    const char* skip = g_frameSkipSetting == 0 ? "NoSkip" : g_frameSkipSetting == 1 ? "Skipx2" : "Skipx3";
    const int64_t draw = g_frameDrawMicroseconds;
    int mouseX = 0, mouseY = 0;
    platform::getMousePosition(mouseX, mouseY);
    const std::string format = withLongLongConversions(
        translateUiText(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"));
    // Arguments must match the format in order and type, in a translated format too. int64_t may
    // be a plain long, so the casts give %lld the type it reads. Tenths are cut off, not rounded:
    // 12345 microseconds give 12.3 ms, and 12345 commands give 12.3k.
    return formatText(format.c_str(), s.drawnFps, static_cast<long long>(draw / 1000),
                      static_cast<long long>((draw % 1000) / 100), skip, countFrame(false, clock),
                      mouseX / scale, mouseY / scale, platform::imageCount(), commands / 1000,
                      (commands % 1000) / 100, bar.c_str());
}

void drawReplayTime() {
    platform::drawString(ReplayTimeX, ReplayTimeY, replayTimeText(g_replayRecorder.playedFrames),
                         ReplayTimeColour);
}

// The notice after a change of the window scale. False when it holds the caption this frame and
// nothing else is to be done.
bool serveScaleNotice(int64_t now, double scale) {
    FrameStatsState& s = g_stats;
    if (scale != s.scaleSeen) {
        s.noticeEnd = now + ScaleNoticeMilliseconds;
        s.scaleSeen = scale;
    }
    if (now >= s.noticeEnd) {
        // Still nonzero when the notice gave way to a mode change, or when no frame fell into its
        // last second. The caption may still hold the notice, so modeShown is cleared to have it
        // replaced.
        if (s.noticeSecondsShown != 0) {
            s.noticeSecondsShown = 0;
            s.modeShown = -1;
        }
        return true;
    }
    if (scale == 1.0) {
        // Back at the game's size: the notice ends at once.
        if (s.noticeSecondsShown != 0) {
            s.noticeSecondsShown = 0;
            s.modeShown = -1;
        }
        return true;
    }
    if (g_sceneControl.g_infoDisplayMode != s.modeShown) {
        // The mode changed while the notice was up: the notice gives way.
        s.noticeEnd = now;
        s.noticeSecondsShown = -1;
        return true;
    }
    // Whole seconds left, rounded down: a notice starts at 3500 ms and shows 3, changes to 2 below
    // 3000 ms, and reaches 0 below 1000 ms. From then on the normal caption is let through again.
    const int seconds = static_cast<int>((s.noticeEnd - now) / 1000);
    if (seconds != s.noticeSecondsShown) {
        s.noticeSecondsShown = seconds;
        setCaption(
            formatText(translateUiText(u"画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押して"
                                       u"プレイを続けてください。[消去まで %d 秒]"),
                       seconds));
    }
    if (seconds > 0) return false;
    if (seconds == 0) s.modeShown = -1;
    return true;
}

void updateCaption(FrameClock& clock) {
    FrameStatsState& s = g_stats;
    int32_t& mode = g_sceneControl.g_infoDisplayMode;
    if (mode == 0) {
        // Written on a change of mode only, so a new title or cursor lock state does not refresh
        // it by itself.
        if (s.modeShown != 0) setCaption(plainCaption());
    } else if (mode == -10) {
        setCaption(plainCaption());
        // -10 is a one-time request to rewrite the plain caption. mode is a reference, so this 0
        // reaches g_infoDisplayMode and is what modeShown records at the end of the pass; the next
        // frame then writes nothing.
        mode = 0;
    } else if (mode == 1 && !g_isTestPlay) {
        // Passing false reads the measured rate without adding a frame to its windows.
        const int internal = countFrame(false, clock);
        if (mode != s.modeShown || s.drawnFps != s.shownDrawnFps || internal != s.shownInternalFps ||
            g_frameSkipSetting != s.shownSkipIndex) {
            setCaption(shortFrameRateLine(s.drawnFps, internal, g_frameSkipSetting));
            s.shownDrawnFps = s.drawnFps;
            s.shownInternalFps = internal;
            s.shownSkipIndex = g_frameSkipSetting;
        }
    } else if (mode == 1) {
        // Closing a second sets drawnFrames to 0, so a line is also built at that moment, with the
        // new drawnFps.
        if (s.drawnFrames % DetailedLineInterval == 0) setCaption(detailedFrameRateLine(clock));
    }
}

}  // namespace

std::string plainCaption() {
    const std::string soft = g_softModeFlag >= 1 ? translateUiText(u"【ソフトウェアモード】") : "";
    const std::string& title = gameSettingText(0);
    const std::string& addition = gameSettingText(8);
    if (g_sceneControl.mouseClipEnabled != 0) {
        return formatText(translateUiText(u"%s%s 　%s　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[%s]"),
                          title.c_str(), addition.c_str(), soft.c_str(),
                          onOff(g_sceneControl.mouseClipSetting));
    }
    return formatText(translateUiText(u"%s%s 　%s　 F4:画面変更 / F8:情報変更"), title.c_str(),
                      addition.c_str(), soft.c_str());
}

std::string shortFrameRateLine(int drawnFps, int internalFps, int frameSkipIndex) {
    const std::string f5 = gameSettingByte(23) >= 1 ? translateUiText(u"(F5で変更)") : "";
    const std::string level = frameSkipIndex == 0   ? translateUiText(u"高スペック用/なめらか")
                              : frameSkipIndex == 1 ? translateUiText(u"中スペック用/ノーマル")
                                                    : translateUiText(u"低スペック用/ガクガク");
    if (g_sceneControl.mouseClipEnabled != 0) {
        return formatText(
            translateUiText(u"[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更 / F9:カーソルロック[%s]"), drawnFps,
            internalFps, level.c_str(), f5.c_str(), onOff(g_sceneControl.mouseClipSetting));
    }
    return formatText(translateUiText(u"[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更"), drawnFps, internalFps,
                      level.c_str(), f5.c_str());
}

// The bar grows more slowly as time rises: one stroke per millisecond for the first 10, a square
// at 12, 15, 18, 21 and 24, then a star at every fifth from 30. An update of 16650 microseconds
// gives 16.6ms, ten strokes and two squares. The limit of 21 symbols is reached at 56 ms, and the
// loop stops there however long the update was.
std::string updateTimeBar(int64_t updateMicroseconds) {
    const int64_t u = updateMicroseconds;
    std::string bar =
        formatText("%lld.%lld", static_cast<long long>(u / 1000), static_cast<long long>((u % 1000) / 100));
    bar += "ms";
    const std::string square = translateUiText(u"■");
    const std::string star = translateUiText(u"★");
    const int64_t milliseconds = u / 1000;
    int added = 0;
    for (int64_t i = 0; i < milliseconds && added < MaxBarSymbols; ++i) {
        if (i < 10) {
            bar += "|";
            ++added;
        } else if (i <= 25) {
            if (i % 3 == 0) {
                bar += square;
                ++added;
            }
        } else if (i % 5 == 0) {
            bar += star;
            ++added;
        }
    }
    return bar;
}

// Converts at 60 frames a second, so an hour is 216000 frames and a minute 3600. 225015 frames
// give 01:02:30; the 15 left over are dropped.
std::string replayTimeText(int32_t frames) {
    return formatText("%.2i:%.2i:%.2i", frames / 216000, (frames % 216000) / 3600, (frames % 3600) / 60);
}

void updateFrameStats() {
    updateFrameStats(platformFrameClock());
}

void updateFrameStats(FrameClock& clock) {
    FrameStatsState& s = g_stats;
    const int64_t now = clock.milliseconds();
    // Without this the first call would measure from 0 and could close a second holding a single
    // frame.
    if (!s.started) {
        s.started = true;
        s.secondStart = now;
    }
    ++s.drawnFrames;
    // Returning here leaves modeShown at the mode from before the notice, which is how
    // serveScaleNotice notices a mode change while it is up.
    if (!serveScaleNotice(now, platform::windowSizeRate())) return;
    // The frame that ends the second is already counted. The result is the plain count, not
    // divided by the time that really passed.
    if (now - s.secondStart > 999) {
        s.drawnFps = s.drawnFrames;
        s.drawnFrames = 0;
        s.secondStart = now;
    }
    if (g_replayPlaying) drawReplayTime();
    updateCaption(clock);
    if (g_isTestPlay && g_inputState.fKeyHeld[8]) drawTestPlayOverlay();
    g_gameSystemState.sysValue32 = s.drawnFps;
    // Must follow updateCaption, which compares against the old value and may turn -10 into 0.
    s.modeShown = g_sceneControl.g_infoDisplayMode;
}

// Stays 0 until the first second has been closed.
int drawnFramesPerSecond() {
    return g_stats.drawnFps;
}

// Also returns modeShown to -1, so the next pass in mode 0 writes the caption again.
void resetFrameStats() {
    g_stats = FrameStatsState{};
}
