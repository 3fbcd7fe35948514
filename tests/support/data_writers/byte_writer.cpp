/*
 * Builds multi-byte fields from single bytes, lowest first, so the result does not depend on the
 * host's byte order.
 */
#include "support/data_writers/byte_writer.h"

#include "data/legacy_text.h"

void DataByteWriter::i16(std::int16_t v) {
    auto u = static_cast<std::uint16_t>(v);
    u8(static_cast<std::uint8_t>(u & 0xFF));
    u8(static_cast<std::uint8_t>(u >> 8));
}

void DataByteWriter::i32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
}

void DataByteWriter::string(std::string_view utf8Text) {
    // Converted before it is measured, because the length counts stored bytes.
    std::string stored = utf8_ ? std::string(utf8Text) : utf8ToLegacyDataText(utf8Text);
    i32(static_cast<std::int32_t>(stored.size() + 1));
    raw(stored);
    u8(0);
}

// All four bytes must already have been written; this never extends the buffer.
void DataByteWriter::patchI32(std::size_t offset, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
