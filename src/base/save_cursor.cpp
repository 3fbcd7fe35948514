/*
 * Moves save data one field at a time between variables and the byte buffer of the cursor. A begin
 * call opens each pass by rewinding position and clearing overrun; writers then funnel into store,
 * readers into take or, for the body of a text, readTextBody. Writers return nothing, so overrun
 * has to be checked after a storing pass, while a failing reader returns false and leaves position
 * before the bytes it could not take. Nothing in the buffer names a field, so reads must follow
 * the exact order of the writes.
 */
#include "base/save_cursor.h"

#include <cstring>
#include <limits>

#include "base/encoding.h"

SaveBufferCursor g_saveCursor;

namespace {

SaveLegacyTextConverter g_legacyTextConverter = nullptr;

// The longest text a signed 16-bit length can describe, without its terminating zero.
constexpr size_t kMaxText16Bytes = std::numeric_limits<int16_t>::max() - 1;

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
std::string_view cutAtCharacter(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte cut off, and it exists because text is longer than limit. While
    // it is a continuation byte (10xxxxxx), the cut lies inside a character and moves back: with
    // limit 4, "abc" followed by a three-byte character is cut to 3 bytes.
    size_t end = limit;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

SaveLegacyTextConverter setSaveLegacyTextConverter(SaveLegacyTextConverter converter) {
    SaveLegacyTextConverter previous = g_legacyTextConverter;
    // Null is accepted and brings back the built-in conversion in saveLegacyTextToUtf8.
    g_legacyTextConverter = converter;
    return previous;
}

std::string saveLegacyTextToUtf8(std::string_view legacyText) {
    if (g_legacyTextConverter) return g_legacyTextConverter(legacyText);
    return escapedTextToUtf8(legacyText, gameLocaleName());
}

int32_t SaveBufferCursor::remaining() const {
    return position < size ? size - position : 0;
}

// No buffer is needed, since store tests measureOnly before it looks at buffer. After the pass
// position holds the size to allocate; fetch it before beginWrite sets it back to 0.
void SaveBufferCursor::beginMeasure() {
    buffer = nullptr;
    size = 0;
    position = 0;
    lastFieldSize = 0;
    overrun = 0;
    measureOnly = true;
}

// version, textIsUtf8 and databaseOnSave keep their values here, as they do in beginMeasure.
void SaveBufferCursor::beginWrite(uint8_t* data, int32_t dataSize) {
    buffer = data;
    size = dataSize;
    position = 0;
    lastFieldSize = 0;
    overrun = 0;
    measureOnly = false;
}

void SaveBufferCursor::beginRead(const uint8_t* data, int32_t dataSize, bool utf8) {
    // Readers never write through buffer.
    buffer = const_cast<uint8_t*>(data);
    size = dataSize;
    position = 0;
    lastFieldSize = 0;
    overrun = 0;
    measureOnly = false;
    textIsUtf8 = utf8;
}

void SaveBufferCursor::store(const void* data, int32_t width) {
    if (!measureOnly) {
        // The sum is taken in 64 bits so that a position near the int32_t limit cannot wrap and
        // pass the test.
        if (buffer != nullptr && position >= 0 && int64_t(position) + width <= int64_t(size)) {
            if (width > 0) std::memcpy(buffer + position, data, static_cast<size_t>(width));
        } else {
            overrun = 1;
        }
    }
    lastFieldSize = width;
    // position advances even when the bytes were dropped. With size 10 and position 8, a 4-byte
    // field moves it to 12, so the fields after it are dropped too instead of landing at a wrong
    // offset.
    position += width;
}

void SaveBufferCursor::writeU8(uint8_t value) {
    store(&value, 1);
}

void SaveBufferCursor::writeU16(uint16_t value) {
    // Shifting fixes the byte order whatever the host uses: 0x1234 is stored as 34 12.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    store(bytes, 2);
}

void SaveBufferCursor::writeU32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    store(bytes, 4);
}

void SaveBufferCursor::writeF32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeU32(bits);
}

void SaveBufferCursor::writeBytes(const void* data, int32_t count) {
    store(data, count);
}

void SaveBufferCursor::writeText16(std::string_view text) {
    const std::string_view kept = cutAtCharacter(text, kMaxText16Bytes);
    // The length counts the terminating zero, so "abc" becomes 04 00 61 62 63 00 and an empty text
    // 01 00 00. The cut above keeps it at 32767 or less.
    const int32_t length = static_cast<int32_t>(kept.size()) + 1;
    writeU16(static_cast<uint16_t>(length));
    std::string withZero(kept);
    withZero.push_back('\0');
    store(withZero.data(), length);
}

void SaveBufferCursor::writeText32(std::string_view text) {
    // A save never approaches 2 GiB; cut defensively so the length always fits its field.
    const std::string_view kept = cutAtCharacter(text, std::numeric_limits<int32_t>::max() - 1);
    const int32_t length = static_cast<int32_t>(kept.size()) + 1;
    writeU32(static_cast<uint32_t>(length));
    std::string withZero(kept);
    withZero.push_back('\0');
    store(withZero.data(), length);
}

bool SaveBufferCursor::fail() {
    overrun = 1;
    return false;
}

bool SaveBufferCursor::take(void* out, int32_t width) {
    // A negative width is refused, so skip cannot step backwards. On failure neither out nor
    // position changes.
    if (buffer == nullptr || position < 0 || width < 0 || int64_t(position) + width > int64_t(size)) {
        return fail();
    }
    if (width > 0 && out != nullptr) std::memcpy(out, buffer + position, static_cast<size_t>(width));
    lastFieldSize = width;
    position += width;
    return true;
}

bool SaveBufferCursor::readU8(uint8_t& value) {
    return take(&value, 1);
}

bool SaveBufferCursor::readI8(int8_t& value) {
    uint8_t raw;
    if (!take(&raw, 1)) return false;
    value = static_cast<int8_t>(raw);
    return true;
}

bool SaveBufferCursor::readU16(uint16_t& value) {
    uint8_t bytes[2];
    if (!take(bytes, 2)) return false;
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool SaveBufferCursor::readI16(int16_t& value) {
    uint16_t raw;
    if (!readU16(raw)) return false;
    value = static_cast<int16_t>(raw);
    return true;
}

bool SaveBufferCursor::readU32(uint32_t& value) {
    uint8_t bytes[4];
    if (!take(bytes, 4)) return false;
    value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
            (uint32_t(bytes[3]) << 24);
    return true;
}

bool SaveBufferCursor::readI32(int32_t& value) {
    uint32_t raw;
    if (!readU32(raw)) return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool SaveBufferCursor::readF32(float& value) {
    uint32_t raw;
    if (!readU32(raw)) return false;
    std::memcpy(&value, &raw, 4);
    return true;
}

bool SaveBufferCursor::readBytes(void* data, int32_t count) {
    return take(data, count);
}

bool SaveBufferCursor::skip(int32_t count) {
    return take(nullptr, count);
}

bool SaveBufferCursor::readTextBody(uint32_t length, std::string& text) {
    // Compared unsigned in 64 bits, so a length such as 0xFFFFFFFF is refused rather than read as
    // -1. Once it passes, it also fits an int32_t. The length field itself has been consumed by
    // then, even if this fails.
    if (uint64_t(length) > uint64_t(remaining())) return fail();
    const int32_t width = static_cast<int32_t>(length);
    const char* start = reinterpret_cast<const char*>(buffer + position);
    std::string_view stored(start, static_cast<size_t>(width));
    const size_t zero = stored.find('\0');
    // Only the text ends at the first zero; position below still moves by the full stored length,
    // which keeps the next field aligned.
    if (zero != std::string_view::npos) stored = stored.substr(0, zero);
    text = textIsUtf8 ? std::string(stored) : saveLegacyTextToUtf8(stored);
    lastFieldSize = width;
    position += width;
    return true;
}

bool SaveBufferCursor::readText16(std::string& text) {
    uint16_t length;
    if (!readU16(length)) return false;
    return readTextBody(length, text);
}

bool SaveBufferCursor::readText32(std::string& text) {
    uint32_t length;
    if (!readU32(length)) return false;
    return readTextBody(length, text);
}

bool SaveBufferCursor::readCount(int32_t& count, int32_t minElementBytes) {
    int32_t stored;
    if (!readI32(stored)) return false;
    if (stored < 0) return fail();
    // Stops a damaged count before a caller sizes or loops by it: 1000 elements of at least 4
    // bytes need 4000 bytes, so with 100 left the count is refused. A minElementBytes of 0 leaves
    // only the sign check.
    if (minElementBytes > 0 && int64_t(stored) * minElementBytes > int64_t(remaining())) return fail();
    count = stored;
    return true;
}

bool writeSaveHeader(std::string_view gameTitle) {
    // The begin calls do not touch version, so a write gets it here, in the measuring pass as
    // well, for part writers that depend on it.
    g_saveCursor.version = kSaveFormatVersion;
    g_saveCursor.writeText16(gameTitle);
    g_saveCursor.writeI16(kSaveFormatVersion);
    return true;
}
