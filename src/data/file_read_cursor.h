#pragma once
// The data-file reader cursor: one whole data file in one buffer, read field by field. All fields are
// little-endian; a string is an int32 length counting its terminating zero, then that many bytes.
//
// Every read is bounds-checked. A field that does not fit in the bytes that remain, a negative
// length, or a count that the remaining bytes cannot hold marks the file damaged: the read gives 0 or
// an empty text, the position moves to the end, and every later read gives 0 as well. Loaders test
// `damaged` and take their damaged-file path.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct FileReadCursor {
    const std::uint8_t* buffer = nullptr;
    std::int32_t size = 0;
    std::int32_t position = 0;
    // Texts are UTF-8 (1) or in the game's legacy code page (0).
    int textsAreUtf8 = 0;
    // Width of the last item read: 1, 2, 4, or a text's stored length.
    std::int32_t lastItemSize = 0;
    bool damaged = false;

    // Points the cursor at a buffer: position 0, not damaged.
    void begin(const std::uint8_t* data, std::int32_t dataSize, int utf8);
    // A file too large for the 32-bit position is damaged from the start.
    void begin(const std::string& data, int utf8);
    // Detaches the buffer (the loader frees it).
    void end();

    std::int32_t remaining() const { return position < size ? size - position : 0; }
    // Marks the file damaged and moves to its end.
    void markDamaged();

    std::uint8_t readU8() {
        lastItemSize = 1;
        if (!has(1)) return 0;
        return buffer[position++];
    }
    std::int8_t readI8() { return static_cast<std::int8_t>(readU8()); }
    std::int16_t readI16();
    std::int32_t readI32() {
        lastItemSize = 4;
        std::int32_t v = peekI32();
        if (!damaged) position += 4;
        return v;
    }
    // count int32s into out in one step (an argument list); when they do not all fit the file is
    // damaged and out is zero-filled, as count single reads would leave it.
    void readI32s(std::int32_t* out, std::int32_t count) {
        lastItemSize = 4;
        if (count <= 0) return;
        if (!has(std::int64_t{count} * 4)) {
            std::memset(out, 0, static_cast<std::size_t>(count) * 4);
            return;
        }
        loadI32s(out, buffer + position, count);
        position += count * 4;
    }
    // count little-endian int32s at p into out (p is known to hold them).
    // A plain loop: lists are a handful of values, for which a block copy costs more to start.
    static void loadI32s(std::int32_t* out, const std::uint8_t* p, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i, p += 4)
            out[i] = static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                               std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    }
    // The next int32 without moving; 0 (and damaged) when it does not fit.
    std::int32_t peekI32() {
        if (!has(4)) return 0;
        const std::uint8_t* p = buffer + position;
        return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                         std::uint32_t{p[3]} << 24);
    }
    // A string; converted to UTF-8 unless textsAreUtf8. The position advances by 4 + length.
    std::string readString();
    // The stored bytes of a string (up to its first zero), without conversion.
    std::string readRawString();
    // count bytes appended to out.
    void readBytes(std::vector<std::uint8_t>& out, std::int32_t count);
    void skip(std::int32_t count) {
        if (has(count)) position += count;
    }
    // An element count: negative, or more elements (each at least minElementBytes long) than the
    // remaining bytes could hold, marks the file damaged and gives 0.
    std::int32_t readCount(std::int32_t minElementBytes);
    // Checks a count read in another width against the remaining bytes the same way.
    bool countFits(std::int64_t count, std::int32_t minElementBytes) {
        // count * minElementBytes > remaining, without a division (this runs for every list of every
        // command of a map); counts above the remaining bytes are refused first, so the product fits.
        const std::int64_t left = remaining();
        if (damaged || count < 0 || (minElementBytes > 0 && (count > left || count * minElementBytes > left))) {
            markDamaged();
            return false;
        }
        return true;
    }

  private:
    // The field readers are defined here, inline: a map file is read a byte or an int32 at a time.
    bool has(std::int64_t bytes) {
        if (!damaged && bytes >= 0 && bytes <= remaining()) return true;
        markDamaged();
        return false;
    }
};

// The one cursor of the program, shared by every loader (loaders never nest).
extern FileReadCursor g_fileReadCursor;
