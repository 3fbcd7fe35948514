#include "app/error_report.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "app/error_log.h"
#include "app/error_report_links.h"
#include "base/encoding.h"
#include "base/main_globals.h"
#include "base/path_helpers.h"
#include "platform/events.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/window.h"
#include "runner/frame_budget.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

namespace {

constexpr int CommandsPerFrameLimit = 5000000;
constexpr uint32_t BoxColour = 0x003200;
constexpr uint32_t TextColour = 0xFFFFFF;
// The line that ends a report in the log.
constexpr std::string_view kSeparator = "--------------------";

bool s_reportShowing = false;

// The report last written to the log (its log file, parts and the command that raised it), and how
// often the same report came again since: a report repeated by a loop is written once, and its count
// when a different report comes or the game ends.
struct LoggedReport {
    std::string logPath;
    std::string key;
    int repeats = 0;
};
LoggedReport s_lastLogged;

std::string formatNumber(const char* format, int value) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string locationPieces(int mapEventId, int commonEventId, int commandIndex) {
    std::string text;
    if (mapEventId != -1) text += formatNumber(translateUiText(u"マップEv %d "), mapEventId);
    if (commonEventId != -1) text += formatNumber(translateUiText(u"コモンEv %d "), commonEventId);
    text += formatNumber(translateUiText(u"行 %d 】"), commandIndex);
    return text;
}

std::string removeLineBreaks(std::string text) {
    size_t at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 2);
    return text;
}

// Draws a part at (10, y), on two lines (y and y + 10) when it is as wide as the screen or wider.
void drawPart(const std::string& part, int y, int screenWidth) {
    if (platform::stringWidth(part) >= screenWidth) {
        size_t split = reportLineSplit(part);
        platform::drawString(10, y, part.substr(0, split), TextColour);
        platform::drawString(10, y + 10, part.substr(split), TextColour);
    } else {
        platform::drawString(10, y, part, TextColour);
    }
}

void drawReportBox(const std::string& part1, const std::string& part2, const std::string& part3) {
    if (!platform::graphicsStarted()) return;
    int screenWidth = g_screenWidth;
    if (screenWidth <= 0) platform::backScreenSize(&screenWidth, nullptr);

    int previousTarget = platform::drawTarget();
    platform::setDrawTarget(platform::backScreen());
    platform::setDefaultFont(translateUiText(u"Meiryo"), 11, 5, platform::FontAntialiased);
    platform::setBlendMode(1, 240);
    platform::drawBox(0, 192, screenWidth, 288, BoxColour, true);
    platform::setBlendMode(0, 255);
    platform::setBrightness(255, 255, 255);
    drawPart(part1, 200, screenWidth);
    drawPart(part2, 234, screenWidth);
    platform::drawString(10, 260, part3, TextColour);
    platform::presentBackScreen(platform::isSmoothScaling());
    platform::setDrawTarget(previousTarget);
}

void appendToDebugLog(const std::string& part1, const std::string& part2, const std::string& part3) {
    ErrorReportLinks& links = errorReportLinks();
    const char* locale = gameLocaleName();
    DebugLog& log = *links.debugLogText;
    for (const std::string* part : {&part1, &part2, &part3}) {
        log += utf8ToCodePage(*part, locale);
        log += "\r\n";
    }
    std::string location = " -->[";
    if (*links.currentMapEventId != -1) location += formatNumber("MapEv%d/", *links.currentMapEventId);
    if (*links.currentCommonEventId != -1) {
        location += formatNumber(translateUiText(u"ｺﾓﾝ%d/"), *links.currentCommonEventId);
    }
    location += formatNumber(translateUiText(u"%d行]"), *links.currentCommandLine);
    log += utf8ToCodePage(location, locale);
    log += "\r\n";
    *links.debugLogChanged = 1;
}

// Processes window messages twice, as the wait does between polls; false once the window closes.
bool pumpMessages() {
    platform::processMessages();
    platform::processMessages();
    return !platform::isClosing();
}

void endRunOnClose() {
    *errorReportLinks().commandsThisFrame = CommandsPerFrameLimit;
    g_sceneControl.g_sceneState = -1;
}

// Waits until the player confirms the report; false when the window closed meanwhile.
bool waitForConfirmation() {
    ErrorReportLinks& links = errorReportLinks();
    if (!links.playerCanConfirm()) return true;
    links.beginInput();
    int heldPolls = 0;
    for (;;) {
        ReportInput input = links.pollInput();
        if (input.f11Held || input.f12Held) {
            links.systemKeys();
            return true;
        }
        if (input.decidePressed || input.mousePressed) return true;
        if (input.decideHeld || input.mouseHeld) {
            if (++heldPolls > 10) return true;
        } else {
            heldPolls = 0;
        }
        if (links.waitBetweenPolls(16) < 0 || !pumpMessages()) return false;
    }
}

}  // namespace

void stripGameFolder(const std::string& folder, std::string& part1, std::string& part2, std::string& part3) {
    if (folder.empty()) return;
    size_t at = part1.find(folder);
    if (at != std::string::npos) part1.erase(at, folder.size());
    for (std::string* part : {&part2, &part3}) {
        if (part->compare(0, folder.size(), folder) == 0) part->erase(0, folder.size());
    }
}

size_t reportLineSplit(const std::string& text) {
    size_t split = text.size() / 2;
    // Never cut a multi-byte character in two: step back to the byte that starts it.
    while (split > 0 && (static_cast<unsigned char>(text[split]) & 0xC0) == 0x80) --split;
    return split;
}

bool appendErrorLog(const char* line) {
    return appendErrorLogEntry(errorLogPath(), {line == nullptr ? "" : line});
}

void flushRepeatedErrorReport() {
    if (s_lastLogged.repeats > 0) {
        const std::string line =
            formatNumber(translateUiText(u"（同じエラーがさらに %d 回発生しました）"), s_lastLogged.repeats);
        appendErrorLogEntry(s_lastLogged.logPath, {line, kSeparator});
        ErrorReportLinks& links = errorReportLinks();
        *links.debugLogText += utf8ToCodePage(line, gameLocaleName());
        *links.debugLogText += "\r\n";
        *links.debugLogChanged = 1;
    }
    s_lastLogged = LoggedReport{};
}

void dropRepeatedErrorReport() {
    s_lastLogged = LoggedReport{};
}

std::string describeLocationChain(const std::vector<RunnerLocation>& chain, bool upward) {
    std::string text;
    for (size_t i = 0; i < chain.size(); ++i) {
        const RunnerLocation& runner = upward ? chain[i] : chain[chain.size() - 1 - i];
        if (i > 0) text += upward ? " <- \r\n" : " -> \r\n";
        if (runner.mapEventId != -1) text += "Ev" + std::to_string(runner.mapEventId) + " ";
        if (runner.commonEventId != -1) text += "Common" + std::to_string(runner.commonEventId);
        text += " line" + std::to_string(runner.commandIndex - (runner.childRunning ? 1 : 0));
    }
    return text;
}

static std::string shellEventLocationText() {
    ErrorReportLinks& links = errorReportLinks();
    std::string text = translateUiText(u"処理地点:【");
    std::vector<RunnerLocation> chain = links.runningChain();
    if (chain.empty()) {
        return text + locationPieces(*links.currentMapEventId, *links.currentCommonEventId,
                                     *links.currentCommandLine);
    }
    text += locationPieces(chain[0].mapEventId, chain[0].commonEventId, chain[0].commandIndex);
    if (chain.size() > 1) {
        std::vector<RunnerLocation> callers(chain.begin() + 1, chain.end());
        text += "       <=[ " + removeLineBreaks(describeLocationChain(callers, true)) + " ]";
    }
    return text;
}

static void showErrorReportBox(bool flushPendingSaves, std::string part1, std::string part2,
                               std::string part3) {
    ErrorReportLinks& links = errorReportLinks();
    if (*links.resetRequested || g_sceneControl.g_sceneState <= 0) return;
    if (flushPendingSaves) links.writePendingSaves();

    stripGameFolder(exeFolderUtf8(), part1, part2, part3);
    // The same report from the same command as the one just written is only counted.
    std::string key = part1 + '\0' + part2 + '\0' + part3 + '\0' + std::to_string(*links.currentMapEventId) +
                      ' ' + std::to_string(*links.currentCommonEventId) + ' ' +
                      std::to_string(*links.currentCommandLine);
    const std::string logPath = errorLogPath();
    const bool repeated = s_lastLogged.logPath == logPath && s_lastLogged.key == key;
    if (repeated) {
        if (++s_lastLogged.repeats == INT32_MAX) flushRepeatedErrorReport();
    } else {
        flushRepeatedErrorReport();
        appendErrorLogEntry(logPath, {part1, part2, part3, kSeparator});
        s_lastLogged.logPath = logPath;
        s_lastLogged.key = std::move(key);
    }

    // A report raised while another one waits (from the system keys it serves) is logged only.
    if (s_reportShowing) return;
    if (platform::isClosing()) {
        endRunOnClose();
        return;
    }
    s_reportShowing = true;

    std::string face = platform::defaultFontFace();
    int size = platform::defaultFontSize();
    int thickness = platform::defaultFontThickness();
    int type = platform::defaultFontType();
    drawReportBox(part1, part2, part3);

    // A repeat is counted in the debug log as in the file, not written again.
    if (!repeated) appendToDebugLog(part1, part2, part3);
    g_lastErrorText = part1 + "\n" + part2 + "\n" + part3;
    if (!repeated) links.refreshDebugWindow();

    bool confirmed = pumpMessages() && waitForConfirmation();
    // The time the player took is not the running commands' time.
    if (confirmed && links.playerCanConfirm()) restartFrameBudget();
    // The game's texts keep their look: the default font returns to what it was before the box.
    platform::setDefaultFont(face, size, thickness, type);
    s_reportShowing = false;
    if (!confirmed) endRunOnClose();
}

namespace {

// A line of its own: the count of a repeated report logged before it is written first, so that it
// stays with its report.
void logLineOnly(const std::string& line) {
    flushRepeatedErrorReport();
    appendErrorLog(line.c_str());
}

}  // namespace

void installErrorReportBox() {
    installErrorReport(ErrorReportEntry{showErrorReportBox, shellEventLocationText, logLineOnly});
}
