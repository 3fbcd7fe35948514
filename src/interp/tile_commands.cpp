// The commands that change the map's tile passability (240), its tileset (241) and its tiles (242).
#include "base/string_helpers.h"
#include "data/game_settings.h"
#include "runner/event_runner.h"
#include "runner/runner_map_seam.h"
#include "state/game_system_state.h"

namespace {

constexpr int32_t kRestoreFlags = -1000000;

bool extendedMapDrawing() {
    return g_gameSystemState.sysValue121 == 1;
}

}  // namespace

int64_t EventRunner::tileNumberOperand(size_t index) {
    int64_t t = getNumber(arg(index));
    if (arg(index) < 1000000) return convertChipNumber(static_cast<int>(t));
    // A tile number from a variable: older games and games whose texts are not UTF-8 count the
    // tiles after the autotile slots from 16.
    const int version = gameDataVersion();
    if ((version < 230 || g_gameSettings.textsAreUtf8 != 1) && t >= 16) t += 16;
    return t;
}

void EventRunner::cmdTilePassability() {
    const RunnerMapSeam& map = runnerMapSeam();
    if (arg(1) == kRestoreFlags) {
        map.restoreTileFlags();
        return;
    }
    int64_t t = tileNumberOperand(1);
    if (extendedMapDrawing()) t += 1;
    // IDs outside int32 cannot name an entry of the table.
    map.setTileFlag(t >= 0 && t <= INT32_MAX ? static_cast<int32_t>(t) : -1, arg(2));
}

void EventRunner::cmdTilesetChange() {
    runnerMapSeam().changeTileset(getNumber(arg(1)), extendedMapDrawing());
}

bool EventRunner::cmdChangeTiles() {
    const int64_t layer = int64_t{getNumber(arg(1))} - 1;
    const int32_t x = getNumber(arg(2));
    const int32_t y = getNumber(arg(3));
    const int32_t width = getNumber(arg(4));
    const int32_t height = getNumber(arg(5));
    const int64_t tile = tileNumberOperand(6);
    // A layer number outside int32 names no layer.
    runnerMapSeam().changeTiles(layer >= 0 && layer <= 2 ? static_cast<int32_t>(layer) : -1, x, y, width, height,
                                tile, extendedMapDrawing());
    return true;
}
