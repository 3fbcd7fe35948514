#pragma once
// The ".zelk" archive format: header, table block records, names, keys and scrambling. Everything the
// reader and the fixture writer must agree on lives here.
//
// All numbers are little-endian. The 64-byte header names the table block (decoded size, offset in the
// file), the file and folder tables inside it, the data base that entry data offsets count from, the
// code page of the names, flags and the Huffman span. The table block holds the names, the file table
// (72-byte entries) and the folder table (32-byte entries, the root first).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr uint16_t ArchiveMagic = 0x5844;  // "DX"
inline constexpr uint16_t ArchiveFormatVersion = 8;
inline constexpr size_t ArchiveHeaderSize = 64;
inline constexpr size_t ArchiveFileEntrySize = 72;
inline constexpr size_t ArchiveFolderEntrySize = 32;
inline constexpr uint64_t ArchiveNone = ~uint64_t{0};  // no layer, no parent
inline constexpr uint64_t ArchiveFolderAttribute = 0x10;
inline constexpr uint32_t ArchiveFlagNotScrambled = 1;
inline constexpr uint32_t ArchiveFlagTablePlain = 2;
inline constexpr uint8_t ArchiveWholeHuffmanSpan = 255;
inline constexpr int DefaultArchiveCodePage = 932;

struct ArchiveHeader {
    uint16_t magic = ArchiveMagic;
    uint16_t version = ArchiveFormatVersion;
    uint32_t tableSize = 0;
    uint64_t dataBase = 0;
    uint64_t tableOffset = 0;
    uint64_t fileTableOffset = 0;
    uint64_t folderTableOffset = 0;
    uint32_t codePage = DefaultArchiveCodePage;
    uint32_t flags = 0;
    uint8_t huffmanSpanKb = ArchiveWholeHuffmanSpan;

    // The program archive version kept in the high 16 bits of the flags.
    uint32_t programVersion() const { return flags >> 16; }
};

// Reads a header from 64 bytes (no checks beyond the layout).
ArchiveHeader parseArchiveHeader(const uint8_t* bytes);
// Writes a header into 64 bytes (the unread tail is zero).
void writeArchiveHeader(const ArchiveHeader& header, uint8_t* bytes);

struct ArchiveFileEntry {
    uint64_t nameOffset = 0;
    uint64_t attributes = 0;
    uint64_t creationTime = 0;  // Windows file time: 100 ns steps since 1601-01-01 UTC
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t dataOffset = 0;  // a folder: its folder entry's offset in the folder table
    uint64_t dataSize = 0;
    uint64_t lzSize = ArchiveNone;
    uint64_t huffmanSize = ArchiveNone;

    bool isFolder() const { return (attributes & ArchiveFolderAttribute) != 0; }
    bool hasLz() const { return lzSize != ArchiveNone; }
    bool hasHuffman() const { return huffmanSize != ArchiveNone; }
};
ArchiveFileEntry parseArchiveFileEntry(const uint8_t* bytes);
void writeArchiveFileEntry(const ArchiveFileEntry& entry, uint8_t* bytes);

struct ArchiveFolderEntry {
    uint64_t ownEntryOffset = ArchiveNone;  // in the file table; the root has none
    uint64_t parentOffset = ArchiveNone;    // in the folder table; the root has none
    uint64_t fileCount = 0;
    uint64_t firstEntryOffset = 0;  // in the file table
};
ArchiveFolderEntry parseArchiveFolderEntry(const uint8_t* bytes);
void writeArchiveFolderEntry(const ArchiveFolderEntry& entry, uint8_t* bytes);

// ---- Stored data layout -------------------------------------------------------------------------

// Whether the Huffman layer covers only the first and last span KB of a layer input of `size` bytes.
bool huffmanSpanIsPartial(uint8_t spanKb, uint64_t size);
// Bytes of an entry's stored run: S plain, L with LZ only, and H plus the middle bytes left out of a
// partial Huffman span (0 when the sizes cannot describe a run, e.g. an LZ stream below its header).
uint64_t archiveStoredRunSize(const ArchiveFileEntry& entry, uint8_t spanKb);

// ---- Code pages and names -----------------------------------------------------------------------

// The code page the header's value stands for: the supported ones as they are, anything else 932.
int normaliseArchiveCodePage(uint32_t headerCodePage);
// Bytes per code unit of the names (1, 2 for UTF-16, 4 for UTF-32).
size_t archiveCodeUnitSize(int codePage);
// Whether the byte starts a double-byte character in the code page (932, 936, 949, 950).
bool isArchiveDoubleByteLead(int codePage, uint8_t b);
// Converts text between UTF-8 and an archive code page; false when it cannot be converted.
bool utf8ToArchiveText(std::string_view utf8, int codePage, std::string& out);
bool archiveTextToUtf8(std::string_view text, int codePage, std::string& out);
// Upper-cases the letters a to z of a text in the code page, leaving every other character (the
// second bytes of double-byte characters included) unchanged.
std::string archiveSearchForm(std::string_view text, int codePage);
// 16-bit sum of the bytes of a search form.
uint16_t archiveNameCheckSum(std::string_view searchForm);
// Units (of 4 bytes) a name record gives a name of `length` bytes: room for at least one zero byte.
inline uint64_t archiveNameUnits(size_t length) {
    return length / 4 + 1;
}

// ---- Keys and scrambling ------------------------------------------------------------------------

using ArchiveKey = std::array<uint8_t, 7>;
inline constexpr std::string_view DefaultArchiveKeyText = "QMPLRTVW";
inline constexpr size_t MaxArchiveKeyTextLength = 63;
inline constexpr size_t MaxEntryKeyTextLength = 2040;

// The 7-byte key of a key text: CRC-32 of the even-indexed bytes (key bytes 0 to 3) and of the odd-
// indexed bytes (key bytes 4 to 6, its low three bytes). A text shorter than 4 bytes gets the default
// key text appended first.
ArchiveKey deriveArchiveKey(std::string_view keyText);
// XORs a run that starts at `position` of the scrambled stream: byte i with key byte (position + i) % 7.
void xorArchiveBytes(uint8_t* bytes, size_t count, uint64_t position, const ArchiveKey& key);

// The built-in key text of archive kinds 10, 11 and 12 (30, 40 and 45 bytes); empty for other kinds.
std::string builtInArchiveKeyText(int kind);
