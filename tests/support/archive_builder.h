#pragma once
// Writes ".zelk" archives for tests, tools and benchmarks: from an in-memory tree or from a folder on
// disk, scrambled or not, with the table block compressed or not and with the entries stored plain,
// LZ-compressed, Huffman-compressed or both.
#include <cstdint>
#include <string>
#include <vector>

enum class ArchivePacking {
    Plain,
    Lz,
    Huffman,
    Both,
    Mixed /* file i of the archive: Plain, Lz, Huffman, Both */
};

struct ArchiveBuildOptions {
    const char* keyText = nullptr;  // null: the default key text
    bool scrambled = true;
    bool compressTable = true;
    ArchivePacking packing = ArchivePacking::Plain;
    uint8_t huffmanSpanKb = 255;
    uint32_t codePage = 65001;
    uint16_t programVersion = 0;  // kept in the high 16 bits of the header flags
    uint16_t formatVersion = 8;
    // Above the table block's own size: the compressed table decodes to the table followed by zeros
    // up to this size, which the header declares (a table that claims more than it holds).
    uint32_t paddedTableSize = 0;
};

// One file or folder of an archive tree; names are UTF-8.
struct ArchiveNode {
    std::string name;
    bool isFolder = false;
    std::vector<uint8_t> data;
    std::vector<ArchiveNode> children;
    uint64_t lastWriteTime = 0;  // Windows file time
    // When not empty, the file's LZ stream as it is stored (data is not used): the entry declares the
    // stream's decoded size and has the LZ layer, with the Huffman layer over it when the packing is
    // Huffman or Both. Makes entries that declare more than they hold.
    std::vector<uint8_t> lzStream;

    static ArchiveNode file(std::string name, std::vector<uint8_t> data) {
        ArchiveNode n;
        n.name = std::move(name);
        n.data = std::move(data);
        return n;
    }
    static ArchiveNode packedFile(std::string name, std::vector<uint8_t> lzStream) {
        ArchiveNode n;
        n.name = std::move(name);
        n.lzStream = std::move(lzStream);
        return n;
    }
    static ArchiveNode folder(std::string name, std::vector<ArchiveNode> children) {
        ArchiveNode n;
        n.name = std::move(name);
        n.isFolder = true;
        n.children = std::move(children);
        return n;
    }
};

// The bytes of an archive holding the children of root.
std::vector<uint8_t> buildArchive(const ArchiveNode& root, const ArchiveBuildOptions& options);
// Reads a folder tree from disk (files in name order) into an archive tree.
bool readFolderTree(const std::string& folder, ArchiveNode& root);
// Packs a folder tree into an archive file; false when the folder cannot be read or the file written.
bool writeArchiveFromFolder(const std::string& folder, const std::string& archivePath,
                            const ArchiveBuildOptions& options);
bool writeBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytesFromFile(const std::string& path);

// The archive information file that names the key text and the archive extension (index into the
// eight extensions the data location search knows).
std::vector<uint8_t> buildArchiveInfoFile(const std::string& keyText, int extensionIndex, uint8_t seed);
