/*
 * Builds byte buffers of differing compressibility, drawing all random choices from a generator
 * seeded by the caller and keeping no state between calls. Images go from a pixel callback to rows
 * of bytes, then through one zlib stream into PNG chunks. The mixed buffer joins noise, images,
 * text and runs of one byte until it is long enough.
 */
#include "support/sample_payloads.h"

#include <zlib.h>

#include <random>
#include <string>

std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

namespace {

void putU32Be(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    putU32Be(out, static_cast<uint32_t>(body.size()));
    // An index rather than a pointer, because the inserts below may reallocate the buffer.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    // The CRC covers the type and the body but not the length, so for an empty IEND it runs over
    // four bytes.
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + body.size()));
    putU32Be(out, static_cast<uint32_t>(crc));
}

}  // namespace

// Calls pixel once per pixel, left to right and top to bottom. samplePngFile draws its noise
// inside the callback, so another order would change its image.
std::vector<uint8_t> pngFileOf(int width, int height, const std::function<uint32_t(int x, int y)>& pixel) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            const uint32_t argb = pixel(x, y);
            // PNG wants red, green, blue, alpha: 0xFF102030 is stored as 10 20 30 FF.
            rows.push_back(static_cast<uint8_t>(argb >> 16));
            rows.push_back(static_cast<uint8_t>(argb >> 8));
            rows.push_back(static_cast<uint8_t>(argb));
            rows.push_back(static_cast<uint8_t>(argb >> 24));
        }
    }
    // compressBound gives the worst case; compress2 then overwrites packedSize with the real
    // length, to which the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9);
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    putU32Be(ihdr, static_cast<uint32_t>(width));
    putU32Be(ihdr, static_cast<uint32_t>(height));
    // Bit depth 8, colour type 6 (RGBA), then the standard compression and filter methods and no
    // interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    putChunk(png, "IHDR", ihdr);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> samplePngFile(int width, int height, uint32_t seed) {
    std::mt19937 rng(seed);
    return pngFileOf(width, height, [&](int x, int y) {
        const uint32_t r = static_cast<uint8_t>(x * 255 / width);
        const uint32_t g = static_cast<uint8_t>(y * 255 / height);
        // The cast wraps the sum at 256: 255 + 3 becomes 2.
        const uint32_t b = static_cast<uint8_t>((x ^ y) + (rng() & 7));
        return 0xFF000000u | r << 16 | g << 8 | b;
    });
}

// Appends whole words and does not trim, so the text may run past size but never ends inside a
// UTF-8 character.
std::vector<uint8_t> sampleText(size_t size, uint32_t seed) {
    static const char* const words[] = {
        "the",   "hero", "walks",   "into",   "village", "and",     "talks",  "with", "an",
        "old",   "man",  "勇者",    "は",     "村",      "に",      "着いた", "。",   "宿屋",
        "で",    "休む", "\\v[12]", "\\c[3]", "HP",      "gold",    "door",   "key",  "chest",
        "opens", "=",    "100",     "-",      "monster", "appears", "!",      "?",
    };
    constexpr size_t wordCount = sizeof(words) / sizeof(words[0]);
    std::mt19937 rng(seed);
    std::string text;
    int lineWords = 0;
    while (text.size() < size) {
        text += words[rng() % wordCount];
        // The limit is drawn anew after each word, so a line has 8 to 13 words.
        if (++lineWords >= 8 + static_cast<int>(rng() % 6)) {
            text += "\r\n";
            lineWords = 0;
        } else {
            text += ' ';
        }
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> mixedPayload(size_t size, uint32_t seed) {
    std::vector<uint8_t> out;
    std::mt19937 rng(seed);
    while (out.size() < size) {
        std::vector<uint8_t> part;
        switch (rng() % 4) {
            case 0:
                part = randomBytes(16 * 1024 + rng() % 16384, rng());
                break;
            case 1:
                part = samplePngFile(64 + rng() % 64, 64 + rng() % 64, rng());
                break;
            case 2:
                part = sampleText(64 * 1024 + rng() % 65536, rng());
                break;
            default:
                part.assign(4096 + rng() % 8192, static_cast<uint8_t>(rng()));
                break;
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    // The last part usually overshoots; cutting it gives exactly size bytes, perhaps ending inside
    // an image or a character.
    out.resize(size);
    return out;
}
