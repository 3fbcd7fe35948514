// The inline commands that change the map's tile passability (240) and its tileset (241).
#include "base/string_helpers.h"
#include "data/game_settings.h"
#include "interp/event_runner.h"
#include "interp/runner_map_seam.h"
#include "picture/game_system_state.h"

namespace {

constexpr int32_t kRestoreFlags = -1000000;

bool extendedMapDrawing() {
    return g_gameSystemState.sysValue121 == 1;
}

}  // namespace

void EventRunner::cmdTilePassability() {
    const RunnerMapSeam& map = runnerMapSeam();
    if (arg(1) == kRestoreFlags) {
        map.restoreTileFlags();
        return;
    }
    int64_t t = getNumber(arg(1));
    if (arg(1) < 1000000) {
        t = convertChipNumber(static_cast<int>(t));
    } else {
        const auto& words = g_gameSettings.settingWords;
        const int version = words.size() > 15 ? words[15] : 0;
        if ((version < 230 || g_gameSettings.textsAreUtf8 != 1) && t >= 16) t += 16;
    }
    if (extendedMapDrawing()) t += 1;
    // IDs outside int32 cannot name an entry of the table.
    map.setTileFlag(t >= 0 && t <= INT32_MAX ? static_cast<int32_t>(t) : -1, arg(2));
}

void EventRunner::cmdTilesetChange() {
    runnerMapSeam().changeTileset(getNumber(arg(1)), extendedMapDrawing());
}
