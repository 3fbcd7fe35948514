#include "data/map_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "data/data_file_scrambler.h"
#include "data/data_message.h"
#include "data/data_paths.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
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

bool mapSizeFits(std::int64_t width, std::int64_t height) {
    return width >= 0 && height >= 0 && width <= kMaxMapSide && height <= kMaxMapSide &&
           width * height <= kMaxMapLayerCells;
}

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

namespace {

// Reads the body after the header bytes at the cursor into a cleared map. False when the file is
// damaged.
bool readMapBody(MapData& map) {
    FileReadCursor& c = g_fileReadCursor;
    c.skip(20);
    c.skip(4);
    std::uint8_t format = c.readU8();
    if (c.damaged || (format != 0x65 && format != 0x66)) return false;

    MapHeader& h = map.header;
    h.read();
    if (c.damaged) return false;
    // The size is checked before anything is allocated: each side and the cell count against their
    // caps, and stored cells against the bytes that remain.
    const bool layersStored = c.peekI32() != -1;
    if (!mapSizeFits(h.width, h.height) ||
        (layersStored && !c.countFits(std::int64_t{h.width} * h.height * 3, 4)))
        return false;
    if (!layersStored) {
        map.resetLayers();
        c.skip(4);
    } else {
        // The cells are one run of little-endian int32s in the stored order, checked above to fit:
        // each column is copied straight from the buffer (decoded byte by byte on a big-endian host).
        const std::uint8_t* p = c.buffer + c.position;
        const std::size_t columns = static_cast<std::size_t>(h.width);
        const std::size_t rows = static_cast<std::size_t>(h.height);
        map.layers.assign(3, std::vector<std::vector<std::int32_t>>(columns));
        for (auto& layer : map.layers)
            for (auto& column : layer) {
                column.resize(rows);
                if constexpr (std::endian::native == std::endian::little) {
                    if (rows > 0) std::memcpy(column.data(), p, rows * 4);
                    p += rows * 4;
                } else {
                    for (std::int32_t& cell : column) {
                        cell = static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                                         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
                        p += 4;
                    }
                }
            }
        c.position += static_cast<std::int32_t>(std::int64_t{h.width} * h.height * 3 * 4);
    }
    if (c.damaged || !c.countFits(h.eventCount, kMinStoredEventBytes)) return false;

    map.events.reserve(static_cast<std::size_t>(h.eventCount));
    for (std::int32_t e = 0; e < h.eventCount; ++e) {
        map.events.emplace_back(MapEvent::Unread{});
        MapEvent& event = map.events.back();
        c.skip(1);
        event.read();
        if (!c.countFits(event.pageCount, kMinStoredPageBytes)) return false;
        // An event stored without pages keeps the one new page every event has.
        if (event.pageCount == 0) event.pages.emplace_back();
        event.pages.reserve(static_cast<std::size_t>(event.pageCount));
        for (std::int32_t p = 0; p < event.pageCount && !c.damaged; ++p)
            event.pages.emplace_back(EventPage::Unread{}).read();
        c.skip(1);
        if (c.damaged) return false;
    }
    c.skip(1);
    if (c.damaged) return false;
    // Ascending id; events with equal ids keep their file order.
    const auto byId = [](const MapEvent& a, const MapEvent& b) { return a.id < b.id; };
    if (!std::is_sorted(map.events.begin(), map.events.end(), byId))
        std::stable_sort(map.events.begin(), map.events.end(), byId);
    return true;
}

}  // namespace

bool loadMapFromBuffer(MapData& map, std::string& bytes, const std::string& displayName,
                       const std::string& diskPath) {
    map.reserved.assign(1280, 0);
    map.header = MapHeader();
    map.layers.clear();
    map.events.clear();

    DataFileHeader header = prepareDataFileBody(DataFileKind::Map, bytes);
    FileReadCursor& c = g_fileReadCursor;
    c.begin(bytes, header.textsAreUtf8 ? 1 : 0);
    bool ok = false;
    try {
        ok = header.complete && readMapBody(map);
    } catch (const std::bad_alloc&) {
        // Memory ran out for a file that passed the checks: it is treated as damaged.
        ok = false;
    }
    if (!ok) {
        c.end();
        map.clear();
        reportDamagedMap(displayName);
        return false;
    }
    std::int32_t end = c.position;
    c.end();
    verifyDataFileBody(DataFileKind::Map, bytes, header, end, diskPath);
    return true;
}

namespace {
// The bytes of the last map file read, kept so that the next map is read into storage that is
// already allocated and touched. A buffer larger than this is let go after its load.
std::string g_mapFileBuffer;
constexpr std::size_t kKeptMapFileBufferBytes = std::size_t{16} << 20;

// Lends the kept buffer to one load and takes it back afterwards (a load started meanwhile reads
// into a fresh buffer of its own).
struct BorrowedMapFileBuffer {
    std::string bytes = std::move(g_mapFileBuffer);
    ~BorrowedMapFileBuffer() {
        if (bytes.capacity() <= kKeptMapFileBufferBytes) g_mapFileBuffer = std::move(bytes);
    }
};
}  // namespace

bool loadMapFile(MapData& map, const std::string& fileName) {
    std::string path = g_gameDataPath + fileName;
    BorrowedMapFileBuffer buffer;
    std::string& bytes = buffer.bytes;
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxMapFileBytes);
    if (read == WholeFileRead::TooLarge) {
        reportDamagedMap(fileName);
        return false;
    }
    if (read != WholeFileRead::Done) {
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
