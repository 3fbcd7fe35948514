#include "data/map_file.h"

#include <utility>

#include "data/data_file_scrambler.h"
#include "data/data_message.h"
#include "data/data_paths.h"
#include "data/file_layer.h"
#include "data/file_read_cursor.h"
#include "uitext/ui_text.h"

namespace {

constexpr std::int32_t kMinStoredEventBytes = 30;

void reportDamagedMap(const std::string& displayName) {
    showDataMessageBox(
        formatDataMessage(
            translateUiText(
                u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
            displayName),
        translateUiText(u"マップ移動エラー"));
}

}  // namespace

MapHeader::MapHeader() : name(translateUiText(u"なし")) {}

void MapHeader::read() {
    FileReadCursor& c = g_fileReadCursor;
    name = c.readString();
    tilesetNumber = c.readI32();
    width = c.readI32();
    height = c.readI32();
    eventCount = c.readI32();
}

MapData::MapData() {
    resetLayers();
}

void MapData::resetLayers() {
    std::size_t w = header.width > 0 ? static_cast<std::size_t>(header.width) : 0;
    std::size_t h = header.height > 0 ? static_cast<std::size_t>(header.height) : 0;
    layers.assign(3, std::vector<std::vector<std::int32_t>>(w, std::vector<std::int32_t>(h, kEmptyMapCell)));
}

void MapData::clear() {
    reserved.assign(1280, 0);
    header = MapHeader();
    events.clear();
    resetLayers();
}

bool loadMapFromBuffer(MapData& map, std::string& bytes, const std::string& displayName,
                       const std::string& diskPath) {
    map.reserved.assign(1280, 0);
    map.header = MapHeader();
    map.layers.clear();
    map.events.clear();

    DataFileHeader header = prepareDataFileBody(DataFileKind::Map, bytes);
    FileReadCursor& c = g_fileReadCursor;
    c.begin(bytes, header.textsAreUtf8 ? 1 : 0);
    auto fail = [&] {
        c.end();
        map.clear();
        reportDamagedMap(displayName);
        return false;
    };
    if (!header.complete) return fail();
    c.skip(20);
    c.skip(4);
    std::uint8_t format = c.readU8();
    if (c.damaged || (format != 0x65 && format != 0x66)) return fail();

    MapHeader& h = map.header;
    h.read();
    std::int64_t cells = static_cast<std::int64_t>(h.width) * h.height;
    if (c.damaged || h.width < 0 || h.height < 0 || cells > kMaxMapLayerCells) return fail();
    map.resetLayers();
    if (c.peekI32() == -1) {
        c.skip(4);
    } else if (c.countFits(cells * 3, 4)) {
        // The cells are one run of little-endian int32s in the stored order, checked above to fit:
        // decoded straight from the buffer rather than field by field.
        const std::uint8_t* p = c.buffer + c.position;
        for (auto& layer : map.layers)
            for (auto& column : layer)
                for (std::int32_t& cell : column) {
                    cell = static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                                     std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
                    p += 4;
                }
        c.position += static_cast<std::int32_t>(cells * 3 * 4);
    }
    if (c.damaged || !c.countFits(h.eventCount, kMinStoredEventBytes)) return fail();

    map.events.reserve(static_cast<std::size_t>(h.eventCount));
    for (std::int32_t e = 0; e < h.eventCount; ++e) {
        map.events.emplace_back();
        MapEvent& event = map.events.back();
        c.skip(1);
        event.read();
        if (!c.countFits(event.pageCount, kMinStoredPageBytes)) return fail();
        if (event.pageCount > 0) event.pages.resize(static_cast<std::size_t>(event.pageCount));
        for (std::int32_t p = 0; p < event.pageCount && !c.damaged; ++p)
            event.pages[static_cast<std::size_t>(p)].read();
        c.skip(1);
        if (c.damaged) return fail();
        for (std::size_t i = map.events.size() - 1; i > 0 && map.events[i].id < map.events[i - 1].id; --i)
            std::swap(map.events[i], map.events[i - 1]);
    }
    c.skip(1);
    if (c.damaged) return fail();
    std::int32_t end = c.position;
    c.end();
    verifyDataFileBody(DataFileKind::Map, bytes, header, end, diskPath);
    return true;
}

bool loadMapFile(MapData& map, const std::string& fileName) {
    std::string path = g_gameDataPath + fileName;
    std::string bytes;
    if (!readWholeDataFile(path.c_str(), bytes)) {
        if (fileName.empty()) {
            showDataMessageBox(
                translateUiText(u"マップファイル名が設定されていないマップに移動しようとしました。"),
                translateUiText(u"読み込みエラー"), true);
        } else {
            showDataMessageBox(formatDataMessage(translateUiText(u"マップファイル %s がありません"), path),
                               translateUiText(u"読み込みエラー"), true);
        }
        return false;
    }
    return loadMapFromBuffer(map, bytes, fileName, path);
}

int findMapEventIndex(const MapData& map, std::int32_t id) {
    for (std::size_t i = 0; i < map.events.size(); ++i)
        if (map.events[i].id == id) return static_cast<int>(i);
    return -1;
}
