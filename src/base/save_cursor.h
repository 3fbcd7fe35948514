#pragma once
// The save buffer cursor: every part of a save is written into, and read back from, one byte buffer
// through the one global cursor g_saveCursor.
//
// Writing runs every part twice over the same data: first with measureOnly set, which only advances
// position, then storing into a buffer of the measured size. Fields are packed little-endian integers
// of 1, 2 or 4 bytes and 32-bit floats; a text is a 16- or 32-bit length L that counts the text's
// bytes plus a terminating zero, followed by those L bytes.
//
// Readers check the bytes that remain before every field; when a field does not fit they set overrun
// and return false, and the part reader returns false at once. Fields already read keep their values.
#include <cstdint>
#include <string>
#include <string_view>

// The format version every save is written with; readers accept this and anything lower.
inline constexpr int16_t kSaveFormatVersion = 140;

// Converts a text stored in the game's legacy code page (escape blocks kept) to UTF-8.
using SaveLegacyTextConverter = std::string (*)(std::string_view legacyText);

struct SaveBufferCursor {
    // The save image being written or read; owned by the operation that drives the pass.
    uint8_t* buffer = nullptr;
    // Offset in buffer of the next byte to store or take.
    int32_t position = 0;
    // Bytes available in buffer. Readers never take a field past it; writers never store past it
    // (a store that would is dropped and sets overrun, so a measuring pass that disagrees with the
    // storing pass cannot write outside the buffer).
    int32_t size = 0;
    // Bytes of the last field stored or taken: 1, 2, 4, or the byte length of a text.
    int32_t lastFieldSize = 0;
    // While set, writers advance position without storing anything.
    bool measureOnly = false;
    // Set by a reader that found the buffer too short for its next field.
    uint8_t overrun = 0;
    // The texts in buffer are UTF-8; when clear they are in the game's legacy code page.
    bool textIsUtf8 = false;
    // Format version of the save in buffer: kSaveFormatVersion while writing, the file's while reading.
    int16_t version = 0;
    // While set, the variable-database type serialisers use this cursor.
    uint8_t databaseOnSave = 0;

    // Bytes left after position (0 when position has passed size).
    int32_t remaining() const;
    // Starts a measuring pass: position 0, overrun clear, nothing stored.
    void beginMeasure();
    // Starts a storing pass into data (size bytes): position 0, overrun clear.
    void beginWrite(uint8_t* data, int32_t dataSize);
    // Starts reading size bytes of data: position 0, overrun clear, texts in the given encoding.
    void beginRead(const uint8_t* data, int32_t dataSize, bool utf8);

    // Writers. Each advances position by the field's width in both passes.
    void writeU8(uint8_t value);
    void writeI8(int8_t value) { writeU8(static_cast<uint8_t>(value)); }
    void writeU16(uint16_t value);
    void writeI16(int16_t value) { writeU16(static_cast<uint16_t>(value)); }
    void writeU32(uint32_t value);
    void writeI32(int32_t value) { writeU32(static_cast<uint32_t>(value)); }
    void writeF32(float value);
    void writeBytes(const void* data, int32_t count);
    // A text with a 16-bit length. Texts too long for a signed 16-bit length are cut at the last
    // whole UTF-8 character that fits, so the field always reads back.
    void writeText16(std::string_view text);
    // A text with a 32-bit length.
    void writeText32(std::string_view text);

    // Readers: true when the field was taken; false (with overrun set) when it does not fit, in which
    // case the target keeps its value.
    bool readU8(uint8_t& value);
    bool readI8(int8_t& value);
    bool readU16(uint16_t& value);
    bool readI16(int16_t& value);
    bool readU32(uint32_t& value);
    bool readI32(int32_t& value);
    bool readF32(float& value);
    bool readBytes(void* data, int32_t count);
    // Steps over count bytes.
    bool skip(int32_t count);
    // Texts: the length is taken unsigned, the bytes are checked against what remains, and the text
    // is the bytes up to the first zero. When textIsUtf8 is clear it is converted to UTF-8.
    bool readText16(std::string& text);
    bool readText32(std::string& text);
    // A signed 32-bit element count: negative counts, and counts whose elements (each at least
    // minElementBytes long) cannot fit in the bytes that remain, set overrun and return false.
    bool readCount(int32_t& count, int32_t minElementBytes);
    // Sets overrun and returns false: for part readers that find a field they cannot accept.
    bool fail();

  private:
    bool take(void* out, int32_t width);
    void store(const void* data, int32_t width);
    bool readTextBody(uint32_t length, std::string& text);
};

// The one cursor of the program; zero at start-up.
extern SaveBufferCursor g_saveCursor;

// Writes the save header at the cursor's position: the title as a text with a 16-bit length, then
// the 16-bit format version. Sets version to kSaveFormatVersion in both passes and lastFieldSize to 2.
// Always returns true.
bool writeSaveHeader(std::string_view gameTitle);

// How legacy-code-page texts of older saves become UTF-8: by default from the game's code page with
// escape blocks kept; a converter installed here replaces that. Returns the converter installed before.
SaveLegacyTextConverter setSaveLegacyTextConverter(SaveLegacyTextConverter converter);
// Converts one stored legacy text with the installed converter.
std::string saveLegacyTextToUtf8(std::string_view legacyText);
