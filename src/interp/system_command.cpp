// Event command 10001: operations outside the event world. Restarting the program, creating a folder,
// saving a screenshot, copying a file, and filling or emptying the map-setting table that the map
// view's tile drawing reads. Every path comes from game data, so each must name a place inside the game
// folder and must not pass through a symbolic link.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_report.h"
#include "base/escape_conversions.h"
#include "base/main_globals.h"
#include "base/path_helpers.h"
#include "platform/files/files.h"
#include "platform/graphics/graphics.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "text/text_expansion.h"
#include "uitext/ui_text.h"

namespace {

constexpr int32_t OpRestart = 14;
constexpr int32_t OpCreateFolder = 16;
constexpr int32_t OpScreenshot = 17;
constexpr int32_t OpCopyFile = 18;
constexpr int32_t OpMapSetting = 20;

constexpr int kScreenshotQuality = 95;

// The map view draws table entry i for tile values below the autotile unit (100,000) as value + 33,
// so no entry above 100,032 is ever drawn; larger numbers from game data would only grow the lists.
constexpr int64_t kMapSettingLastEntry = 100000 + 32;

// The runtime's text-to-integer conversion: optional sign and leading digits, 0 for none; values
// beyond the 32-bit range are clamped.
int32_t leadingInteger(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

// The piece of rest up to the first separator (all of it when there is none); rest continues after the
// separator, or becomes emptyWhenMissing ? "" : unchanged when there is none.
std::string takePiece(std::string& rest, char separator, bool emptyWhenMissing) {
    const size_t at = rest.find(separator);
    std::string piece = rest.substr(0, at);
    if (at != std::string::npos)
        rest.erase(0, at + 1);
    else if (emptyWhenMissing)
        rest.clear();
    return piece;
}

void resetMapSettings(GameSystemState& s) {
    s.mapViewNames.clear();
    s.mapViewTables[0].clear();
    s.mapViewTables[1].clear();
    s.mapViewTables2[0].clear();
    s.mapViewTables2[1].clear();
}

// "name=>number,x,y/frames,frame time": stores one entry of the map-setting table. Numbers 0 and below
// (entries 0 and 1 belong to the map view) and numbers past the drawable range store nothing.
void storeMapSetting(GameSystemState& s, const std::string& name, std::string rest) {
    const int32_t number = leadingInteger(takePiece(rest, ',', false));
    const int32_t x = leadingInteger(takePiece(rest, ',', false));
    const int32_t y = leadingInteger(takePiece(rest, '/', true));
    const int32_t frames = leadingInteger(takePiece(rest, ',', true));
    const int32_t frameTime = leadingInteger(takePiece(rest, ',', false));
    const int64_t entry = int64_t{number} + 1;
    if (entry <= 1 || entry > kMapSettingLastEntry) return;
    const size_t e = static_cast<size_t>(entry);
    // Each list grows on its own, so lists of unequal length (from an older save) still reach the entry.
    if (s.mapViewNames.size() <= e) s.mapViewNames.resize(e + 1);
    for (std::vector<int32_t>* list :
         {&s.mapViewTables[0], &s.mapViewTables[1], &s.mapViewTables2[0], &s.mapViewTables2[1]})
        if (list->size() <= e) list->resize(e + 1, 0);
    s.mapViewNames[e] = name;
    s.mapViewTables[0][e] = x;
    s.mapViewTables[1][e] = y;
    s.mapViewTables2[0][e] = std::max(frames, 1);
    s.mapViewTables2[1][e] = std::max(frameTime, 1);
}

}  // namespace

bool EventRunner::cmdSystemExtended() {
    const int32_t operation = arg(1);
    auto expanded = [this] {
        return escapesToSourceText(expandTextCodes(mapEventId, commonEventId, startMapId, true, false,
                                                   nullptr, nullptr, false, text(0)));
    };
    // A path that would leave the game folder, as written or through a symbolic link, is reported and
    // the operation skipped.
    auto reportRefused = [](const std::string& path) {
        reportRunnerError(
            translateUiTextCopy(
                u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
            path, currentEventLocationText());
    };
    auto refused = [&](const std::string& path) {
        if (isSafeGamePath(1, path) && platform::pathStaysInGameFolder(path)) return false;
        reportRefused(path);
        return true;
    };
    switch (operation) {
        case OpRestart:
            restartProgramLink();
            return true;
        case OpCreateFolder: {
            // One folder, without its parents; an existing folder or a missing parent is no error.
            const std::string& folder = text(0);
            if (!refused(folder) && !platform::makeDirectoryInGameFolder(folder) && errno == EXDEV)
                reportRefused(folder);
            return true;
        }
        case OpScreenshot: {
            const std::string file = expanded();
            if (refused(file)) return true;
            // Replaced through a temporary file, so a full disk leaves the old picture whole: a link at
            // the name that leads out is refused, and a named pipe or a device there fails at once, as
            // any file that cannot be written does.
            std::string jpeg;
            if (platform::encodeScreenJpeg(0, 0, g_screenWidth, g_screenHeight, kScreenshotQuality, jpeg) &&
                !platform::writeFileInGameFolder(file, jpeg) && errno == EXDEV) {
                reportRefused(file);
            }
            return true;
        }
        case OpCopyFile: {
            const std::string both = expanded();
            const size_t at = both.find(">>");
            if (at == std::string::npos) {
                reportRunnerError("[Copy Error] Not found \">>\"", currentEventLocationText(), "");
                return true;
            }
            const std::string source = both.substr(0, at);
            const std::string target = both.substr(at + 2);
            // The copy goes to a temporary name and replaces the target only when complete, so a
            // missing or unreadable source leaves the target as it was.
            if (!refused(source) && !refused(target)) platform::copyFileInGameFolder(source, target);
            return true;
        }
        case OpMapSetting: {
            const std::string setting = expanded();
            if (setting == "RESET") {
                resetMapSettings(g_gameSystemState);
                return true;
            }
            const size_t at = setting.find("=>");
            if (at == std::string::npos) {
                reportRunnerError("[MapSetting Error] Not found \"=>\"", currentEventLocationText(), "");
                return true;
            }
            storeMapSetting(g_gameSystemState, setting.substr(0, at), setting.substr(at + 2));
            g_sceneControl.reloadRequest = 1;
            return true;
        }
        default:
            return true;  // 19 and unknown operations do nothing
    }
}
