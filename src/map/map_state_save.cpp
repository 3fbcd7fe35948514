// The save form of the map state: map id, scroll, size and tiles, image names, tile flags, the
// events' character records, the zoom and the reserved numbers. Every count is checked against the
// bytes that remain before anything is sized by it.
#include <algorithm>

#include "base/error_report.h"
#include "base/save_cursor.h"
#include "map/map_state.h"
#include "state/scene_control.h"
#include "uitext/ui_text.h"

namespace {

// The fewest bytes a stored character record takes (its fixed fields up to the two routes).
constexpr int32_t kMinStoredCharacterBytes = 40;

int32_t autotileNameCount(int16_t version) {
    if (version < 115) return 7;
    if (version < 138) return 15;
    return 31;
}

}  // namespace

void Game_MapState::save(bool storeTiles) const {
    SaveBufferCursor& c = g_saveCursor;
    c.writeI32(mapId);
    c.writeI32(scrollX);
    c.writeI32(scrollY);
    const int32_t w = std::max(0, width()), h = std::max(0, height());
    c.writeI32(w);
    c.writeI32(h);
    const bool layersMatch = map.layers.size() == 3 && std::all_of(map.layers.begin(), map.layers.end(), [&](const auto& layer) {
        return layer.size() == static_cast<std::size_t>(w) &&
               std::all_of(layer.begin(), layer.end(), [&](const auto& column) { return column.size() == static_cast<std::size_t>(h); });
    });
    if (!storeTiles || !layersMatch) {
        c.writeI32(-1);
    } else {
        for (const auto& layer : map.layers)
            for (const auto& column : layer)
                for (int32_t cell : column) c.writeI32(cell);
    }
    c.writeText32(baseImageName);
    for (int32_t i = 0; i < 31; ++i) c.writeText32(autotileImageNames[static_cast<std::size_t>(i)]);
    c.writeI32(static_cast<int32_t>(tileFlags.size()));
    for (int32_t f : tileFlags) c.writeI32(f);
    c.writeI32(static_cast<int32_t>(events.size()));
    for (const Game_Event& e : events) e.save();
    for (int32_t v : {zoomTargetX, zoomStartX, zoomTargetY, zoomStartY, zoomTarget, zoomStart, zoomDuration,
                      zoomRemaining, zoomX, zoomY, zoom})
        c.writeI32(v);
    c.writeI32(static_cast<int32_t>(reservedInts.size()));
    for (int32_t v : reservedInts) c.writeI32(v);
}

bool Game_MapState::loadTiles(int16_t version) {
    SaveBufferCursor& c = g_saveCursor;
    if (version < 105) return true;
    int32_t w = 0, h = 0;
    if (!c.readI32(w) || !c.readI32(h)) return false;
    // The size rule of map files: a side of 0 must not let the other run up to the cell cap, since
    // every column is an allocation of its own.
    if (!mapSizeFits(w, h)) return c.fail();
    const int64_t cells = int64_t{w} * h;
    // The marker -1 stands alone; otherwise the three layers must fit in what remains.
    int32_t marker = 0;
    const int32_t at = c.position;
    if (!c.readI32(marker)) return false;
    const bool stored = marker != -1;
    if (stored) {
        c.position = at;
        if (cells * 3 * 4 > c.remaining()) return c.fail();
    }
    map.header.width = w;
    map.header.height = h;
    map.layers.assign(3, std::vector<std::vector<int32_t>>(static_cast<std::size_t>(w),
                                                          std::vector<int32_t>(static_cast<std::size_t>(h), 0)));
    if (!stored) {
        g_sceneControl.mapLoadByte = 1;
        return true;
    }
    for (auto& layer : map.layers)
        for (auto& column : layer)
            for (int32_t& cell : column)
                if (!c.readI32(cell)) return false;
    g_sceneControl.mapLoadByte = 0;
    return true;
}

bool Game_MapState::loadTileFlags(int16_t version) {
    SaveBufferCursor& c = g_saveCursor;
    int32_t n = 0;
    if (!c.readCount(n, version >= 100 ? 4 : 1)) return false;
    tileFlags.resize(static_cast<std::size_t>(n), 0);
    for (int32_t& f : tileFlags) {
        if (version >= 100) {
            if (!c.readI32(f)) return false;
        } else {
            uint8_t low = 0;
            if (!c.readU8(low)) return false;
            f = static_cast<int32_t>((static_cast<uint32_t>(f) & ~0xFFu) | low);
        }
    }
    // These saves numbered the base tiles from tile ID 16; they now start at 32.
    if (n > 16 && version < 138) tileFlags.insert(tileFlags.begin() + 16, 16, 0);
    return true;
}

bool Game_MapState::loadEvents(bool setupMap) {
    SaveBufferCursor& c = g_saveCursor;
    int32_t m = 0;
    if (!c.readCount(m, kMinStoredCharacterBytes)) return false;
    if (events.size() < static_cast<std::size_t>(m)) {
        appendDefaultGameEvents(events, static_cast<std::size_t>(m) - events.size());
        if (setupMap) {
            showErrorReport(
                true,
                translateUiText(u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
                translateUiText(u"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
                translateUiText(u"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
        }
    }
    for (int32_t i = 0; i < m; ++i)
        if (!events[static_cast<std::size_t>(i)].load()) return false;
    return true;
}

bool Game_MapState::load(bool setupMap) {
    SaveBufferCursor& c = g_saveCursor;
    const int16_t v = c.version;
    if (!c.readI32(mapId)) return false;
    if (setupMap) setup(mapId);
    if (!c.readI32(scrollX) || !c.readI32(scrollY)) return false;
    if (!loadTiles(v)) return false;
    if (!c.readText32(baseImageName)) return false;
    const int32_t names = autotileNameCount(v);
    for (int32_t i = 0; i < names; ++i)
        if (!c.readText32(autotileImageNames[static_cast<std::size_t>(i)])) return false;
    if (!loadTileFlags(v)) return false;
    if (!loadEvents(setupMap)) return false;
    if (v >= 114) {
        for (int32_t* f : {&zoomTargetX, &zoomStartX, &zoomTargetY, &zoomStartY, &zoomTarget, &zoomStart,
                           &zoomDuration, &zoomRemaining, &zoomX, &zoomY, &zoom})
            if (!c.readI32(*f)) return false;
    }
    int32_t k = 0;
    if (!c.readCount(k, 4)) return false;
    reservedInts.assign(static_cast<std::size_t>(k), 0);
    for (int32_t& r : reservedInts)
        if (!c.readI32(r)) return false;
    if (v < 115) {
        const int32_t n = map.header.tilesetNumber;
        if (n >= 0 && static_cast<std::size_t>(n) < g_tilesets.size()) {
            tileset = g_tilesets[static_cast<std::size_t>(n)];
            tileFlags.assign(tileset.tileFlags.begin(), tileset.tileFlags.end());
        }
    }
    return true;
}
