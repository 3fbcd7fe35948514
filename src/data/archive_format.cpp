/*
 * Translates the archive's header and table entries between little-endian bytes and structs, and
 * supplies the text, checksum and key routines that work on their contents. Nothing here keeps
 * state between calls. Each parse function and its write counterpart share one set of byte
 * offsets, so a layout change has to be made in both. Names are converted to the archive's code
 * page first and folded to search form afterwards, because folding depends on that encoding.
 */
#include "data/archive_format.h"

#include <iconv.h>
#include <zlib.h>

#include <cerrno>

namespace {

// Starts at the highest byte, so 34 12 gives 0x1234 on a host of either byte order. The caller
// must supply that many readable bytes, at most eight.
uint64_t get(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Writes the low byte first and drops bits above the requested width.
void put(uint8_t* p, int bytes, uint64_t v) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

const char* iconvName(int codePage) {
    switch (codePage) {
        case 932:
            return "CP932";
        case 936:
            return "CP936";
        case 949:
            return "CP949";
        case 950:
            return "CP950";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 1252:
            return "CP1252";
        case 32764:
            return "ISO-8859-15";
        case 32766:
            return "UTF-32LE";
        case 32767:
            return "UTF-32BE";
        default:
            return "UTF-8";
    }
}

bool convert(std::string_view in, const char* from, const char* to, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    // The largest growth is ASCII to UTF-32, four bytes for one, so a single iconv call has room
    // enough. Three ASCII letters get 28 bytes, use 12, and the resize below removes the 16 left
    // over.
    std::string buffer(in.size() * 4 + 16, '\0');
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    const size_t result = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // An invalid or incomplete sequence fails the whole conversion; out was cleared at the start,
    // so no partial text gets through.
    if (result == static_cast<size_t>(-1)) return false;
    buffer.resize(buffer.size() - dstLeft);
    out = std::move(buffer);
    return true;
}

uint32_t crc32Of(std::string_view bytes) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                                       static_cast<uInt>(bytes.size())));
}

}  // namespace

ArchiveHeader parseArchiveHeader(const uint8_t* b) {
    ArchiveHeader h;
    h.magic = static_cast<uint16_t>(get(b, 2));
    h.version = static_cast<uint16_t>(get(b + 2, 2));
    h.tableSize = static_cast<uint32_t>(get(b + 4, 4));
    h.dataBase = get(b + 8, 8);
    h.tableOffset = get(b + 16, 8);
    h.fileTableOffset = get(b + 24, 8);
    h.folderTableOffset = get(b + 32, 8);
    h.codePage = static_cast<uint32_t>(get(b + 40, 4));
    h.flags = static_cast<uint32_t>(get(b + 44, 4));
    h.huffmanSpanKb = b[48];
    return h;
}

void writeArchiveHeader(const ArchiveHeader& h, uint8_t* b) {
    // Header bytes that no field below covers are written as zero instead of keeping whatever the
    // buffer held.
    for (size_t i = 0; i < ArchiveHeaderSize; ++i) b[i] = 0;
    put(b, 2, h.magic);
    put(b + 2, 2, h.version);
    put(b + 4, 4, h.tableSize);
    put(b + 8, 8, h.dataBase);
    put(b + 16, 8, h.tableOffset);
    put(b + 24, 8, h.fileTableOffset);
    put(b + 32, 8, h.folderTableOffset);
    put(b + 40, 4, h.codePage);
    put(b + 44, 4, h.flags);
    b[48] = h.huffmanSpanKb;
}

ArchiveFileEntry parseArchiveFileEntry(const uint8_t* b) {
    ArchiveFileEntry e;
    e.nameOffset = get(b, 8);
    e.attributes = get(b + 8, 8);
    e.creationTime = get(b + 16, 8);
    e.lastAccessTime = get(b + 24, 8);
    e.lastWriteTime = get(b + 32, 8);
    e.dataOffset = get(b + 40, 8);
    e.dataSize = get(b + 48, 8);
    e.lzSize = get(b + 56, 8);
    e.huffmanSize = get(b + 64, 8);
    return e;
}

void writeArchiveFileEntry(const ArchiveFileEntry& e, uint8_t* b) {
    put(b, 8, e.nameOffset);
    put(b + 8, 8, e.attributes);
    put(b + 16, 8, e.creationTime);
    put(b + 24, 8, e.lastAccessTime);
    put(b + 32, 8, e.lastWriteTime);
    put(b + 40, 8, e.dataOffset);
    put(b + 48, 8, e.dataSize);
    put(b + 56, 8, e.lzSize);
    put(b + 64, 8, e.huffmanSize);
}

ArchiveFolderEntry parseArchiveFolderEntry(const uint8_t* b) {
    ArchiveFolderEntry f;
    f.ownEntryOffset = get(b, 8);
    f.parentOffset = get(b + 8, 8);
    f.fileCount = get(b + 16, 8);
    f.firstEntryOffset = get(b + 24, 8);
    return f;
}

void writeArchiveFolderEntry(const ArchiveFolderEntry& f, uint8_t* b) {
    put(b, 8, f.ownEntryOffset);
    put(b + 8, 8, f.parentOffset);
    put(b + 16, 8, f.fileCount);
    put(b + 24, 8, f.firstEntryOffset);
}

bool huffmanSpanIsPartial(uint8_t spanKb, uint64_t size) {
    // The limit is twice the span in KiB: with a span of 10, a size of 20,480 is not partial but
    // 20,481 is, which guarantees that the subtraction in archiveStoredRunSize stays above zero.
    return spanKb != ArchiveWholeHuffmanSpan && size > uint64_t{spanKb} * 2048;
}

uint64_t archiveStoredRunSize(const ArchiveFileEntry& e, uint8_t spanKb) {
    if (!e.hasLz() && !e.hasHuffman()) return e.dataSize;
    // Huffman coding takes the LZ output when there is one, so the span is measured against that
    // size and not the original one.
    const uint64_t layerInput = e.hasLz() ? e.lzSize : e.dataSize;
    if (!e.hasHuffman()) return e.lzSize;
    if (!huffmanSpanIsPartial(spanKb, layerInput)) return e.huffmanSize;
    // The middle is stored without Huffman coding and adds its full length: for an input of
    // 30,000, a span of 10 and a Huffman size of 9,000, it is 9,520 and the run is 18,520 bytes.
    const uint64_t middle = layerInput - uint64_t{spanKb} * 2048;
    // Gives 0 instead of a wrapped sum when the sizes do not fit in 64 bits.
    if (e.huffmanSize > ~uint64_t{0} - middle) return 0;
    return e.huffmanSize + middle;
}

int normaliseArchiveCodePage(uint32_t headerCodePage) {
    switch (headerCodePage) {
        case 932:
        case 936:
        case 949:
        case 950:
        case 1200:
        case 1201:
        case 1252:
        case 32764:
        case 32766:
        case 32767:
        case 65001:
            return static_cast<int>(headerCodePage);
        // An unknown number falls back to the default, so the functions below only have to deal
        // with the code pages listed here.
        default:
            return DefaultArchiveCodePage;
    }
}

bool isArchiveDoubleByteLead(int codePage, uint8_t b) {
    switch (codePage) {
        case 932:
            // Bytes 0xA0 to 0xDF lie between the two lead ranges and stand alone in this code
            // page.
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:
        case 949:
        case 950:
            return b >= 0x81 && b <= 0xFE;
        default:
            return false;
    }
}

size_t archiveCodeUnitSize(int codePage) {
    switch (codePage) {
        case 1200:
        case 1201:
            return 2;
        case 32766:
        case 32767:
            return 4;
        default:
            return 1;
    }
}

bool utf8ToArchiveText(std::string_view utf8, int codePage, std::string& out) {
    // UTF-8 is copied as it is, without a check that the bytes are well formed.
    if (codePage == 65001) {
        out.assign(utf8);
        return true;
    }
    return convert(utf8, "UTF-8", iconvName(codePage), out);
}

bool archiveTextToUtf8(std::string_view text, int codePage, std::string& out) {
    if (codePage == 65001) {
        out.assign(text);
        return true;
    }
    return convert(text, iconvName(codePage), "UTF-8", out);
}

std::string archiveSearchForm(std::string_view text, int codePage) {
    std::string out(text);
    const size_t unit = archiveCodeUnitSize(codePage);
    const bool bigEndian = codePage == 1201 || codePage == 32767;
    // Only whole units are folded, and a trailing partial unit is kept unchanged. In UTF-16LE, 61
    // 00 becomes 41 00, while 61 30 is another character and stays.
    for (size_t i = 0; i + unit <= out.size(); i += unit) {
        // The byte that holds an ASCII letter's value; every other byte of the unit must be zero.
        const size_t at = bigEndian ? i + unit - 1 : i;
        bool ascii = true;
        for (size_t k = 0; k < unit; ++k) {
            if (i + k != at && out[i + k] != 0) ascii = false;
        }
        const uint8_t b = static_cast<uint8_t>(out[at]);
        if (ascii && b >= 'a' && b <= 'z') out[at] = static_cast<char>(b - 'a' + 'A');
        // A second byte can have the value of an ASCII letter, as in 83 61 under code page 932;
        // folding it would turn the character into a different one.
        if (unit == 1 && isArchiveDoubleByteLead(codePage, b)) ++i;  // leave the second byte alone
    }
    return out;
}

uint16_t archiveNameCheckSum(std::string_view searchForm) {
    uint32_t sum = 0;
    // The sum wraps at 65,536 and ignores order: AB and BA both give 131, so equal sums do not
    // prove equal names.
    for (char c : searchForm) sum += static_cast<uint8_t>(c);
    return static_cast<uint16_t>(sum);
}

ArchiveKey deriveArchiveKey(std::string_view keyText) {
    std::string text(keyText);
    // Padding a short text also ensures that both halves below get characters.
    if (text.size() < 4) text += DefaultArchiveKeyText;
    std::string even;
    std::string odd;
    // Characters alternate between the halves, so ABCDE gives ACE and BD. Each half has its own
    // CRC, and the key takes all four bytes of the first and the low three of the second, low byte
    // first.
    for (size_t i = 0; i < text.size(); ++i) (i % 2 == 0 ? even : odd).push_back(text[i]);
    const uint32_t a = crc32Of(even);
    const uint32_t b = crc32Of(odd);
    return {static_cast<uint8_t>(a),       static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16),
            static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(b),      static_cast<uint8_t>(b >> 8),
            static_cast<uint8_t>(b >> 16)};
}

void xorArchiveBytes(uint8_t* bytes, size_t count, uint64_t position, const ArchiveKey& key) {
    // The position picks the starting key byte, 10 giving key[3], so a run can be processed in
    // pieces as long as each piece passes its own position. Applying the same call twice restores
    // the bytes.
    size_t k = static_cast<size_t>(position % 7);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] ^= key[k];
        if (++k == 7) k = 0;
    }
}

std::string builtInArchiveKeyText(int kind) {
    // Kinds 10 and 11: keys written out as character codes.
    static constexpr uint8_t kind10[30] = {
        0x4B, 0x72, 0x33, 0x6E, 0x5F, 0x76, 0x41, 0x65, 0x6C, 0x2D, 0x51, 0x38, 0x7A, 0x21, 0x54,
        0x6F, 0x46, 0x69, 0x24, 0x77, 0x59, 0x32, 0x62, 0x4E, 0x5E, 0x68, 0x30, 0x52, 0x6B, 0x3D,
    };
    static constexpr uint8_t kind11[40] = {
        0x6D, 0x37, 0x48, 0x23, 0x71, 0x53, 0x2B, 0x7E, 0x56, 0x61, 0x34, 0x4C, 0x3F, 0x67,
        0x50, 0x5B, 0x31, 0x75, 0x43, 0x40, 0x78, 0x5A, 0x39, 0x64, 0x26, 0x4A, 0x73, 0x55,
        0x35, 0x7C, 0x47, 0x6A, 0x2A, 0x44, 0x70, 0x36, 0x58, 0x25, 0x66, 0x4F,
    };
    // The arrays have no terminating zero, so the length is passed explicitly.
    if (kind == 10) return std::string(reinterpret_cast<const char*>(kind10), sizeof(kind10));
    if (kind == 11) return std::string(reinterpret_cast<const char*>(kind11), sizeof(kind11));
    if (kind == 12) {
        // Kind 12: 45 bytes of a linear congruential sequence, each the value modulo 255 with 0 as a blank.
        uint32_t value = 0x2F6B1D93u;
        std::string key;
        for (int i = 0; i < 64; ++i) {
            // The wrap at 32 bits is part of the sequence; a wider type would produce a different
            // key.
            value = value * 1103515245u + 12345u;
            const uint8_t b = static_cast<uint8_t>(value % 255);
            // Replacing 0 keeps the text free of zero bytes, which would end it early when passed
            // as a C string.
            key.push_back(static_cast<char>(b == 0 ? ' ' : b));
        }
        key.resize(45);
        return key;
    }
    // Any other kind gives an empty text.
    return {};
}
