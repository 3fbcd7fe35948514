/*
 * Walks a borrowed buffer that must outlive the reading. Each reader checks the remaining bytes
 * before touching them and advances only on success. Damage persists until the next begin; end
 * keeps the flag, so a loader can still test it.
 */
#include "data/file_read_cursor.h"

#include <climits>
#include <cstring>

#include "data/legacy_text.h"

FileReadCursor g_fileReadCursor;

void FileReadCursor::begin(const std::uint8_t* data, std::int32_t dataSize, int utf8) {
    buffer = data;
    // A null buffer or negative size becomes size 0, so the first field read marks damage.
    size = data && dataSize > 0 ? dataSize : 0;
    position = 0;
    textsAreUtf8 = utf8;
    lastItemSize = 0;
    damaged = false;
}

void FileReadCursor::begin(const std::string& data, int utf8) {
    if (data.size() > static_cast<std::size_t>(INT32_MAX)) {
        begin(nullptr, 0, utf8);
        // Must follow begin, which clears the flag.
        markDamaged();
        return;
    }
    begin(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::int32_t>(data.size()), utf8);
}

void FileReadCursor::end() {
    buffer = nullptr;
    size = 0;
    position = 0;
}

void FileReadCursor::markDamaged() {
    damaged = true;
    position = size;
}

std::int16_t FileReadCursor::readI16() {
    lastItemSize = 2;
    if (!has(2)) return 0;
    // Bytes 34 12 (hex) give 0x1234; FF FF gives -1.
    std::uint16_t v = static_cast<std::uint16_t>(buffer[position] | (buffer[position + 1] << 8));
    position += 2;
    return static_cast<std::int16_t>(v);
}

std::string FileReadCursor::readRawString() {
    std::int32_t length = readI32();
    if (damaged) return {};
    lastItemSize = length;
    if (!has(length)) return {};
    const char* start = reinterpret_cast<const char*>(buffer + position);
    // Skips the full stored length even if the text ends sooner: length 6 holding "abc", a zero
    // and two more bytes returns "abc" and moves 6.
    position += length;
    return std::string(start, strnlen(start, static_cast<std::size_t>(length)));
}

std::string FileReadCursor::readString() {
    std::string raw = readRawString();
    if (textsAreUtf8 || raw.empty()) return raw;
    return legacyDataTextToUtf8(raw);
}

void FileReadCursor::readBytes(std::vector<std::uint8_t>& out, std::int32_t count) {
    if (!has(count)) return;
    out.insert(out.end(), buffer + position, buffer + position + count);
    position += count;
}

std::int32_t FileReadCursor::readCount(std::int32_t minElementBytes) {
    std::int32_t count = readI32();
    // With 10 bytes left and 4-byte elements, 2 fits and 3 marks damage.
    return countFits(count, minElementBytes) ? count : 0;
}
