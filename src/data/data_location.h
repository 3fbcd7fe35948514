#pragma once
// Finding the game's data at start-up: whether the data folder is there as a folder or as packed
// archives, which kind of archive it is, and the archive information file that names the key text and
// the archive extension.
#include <cstdint>
#include <string>
#include <vector>

// Kinds that probeArchiveVersion gives.
enum ArchiveKind : int {
    ArchiveKindDataMissing = -1,     // neither the archive file nor the folder without its extension
    ArchiveKindUnpackedFolder = 0,   // no archive file, but the folder without its extension exists
    ArchiveKindNotArchive = -2,      // the file does not start with the archive magic
    ArchiveKindOtherFormat = 9,      // a packed archive of another format version
    ArchiveKindProgram0 = 10,        // format 8, program archive version 0
    ArchiveKindProgram300 = 11,      // program archive version 300
    ArchiveKindProgram314 = 12,      // program archive version 314
    ArchiveKindUnknownProgram = -3,  // any other program archive version
};

// Classifies the file at the path (UTF-8) by its first 64 bytes (missing bytes read as zero).
int probeArchiveVersion(const std::string& path);

// The archive information file: a scrambled file next to the executable or in the data folder, named by
// one of five base names and one of eight extensions. It carries a seed byte, and a block (descrambled
// with the runtime generator seeded from that byte, each byte XORed with the next value >> 12) that
// holds the key text's length, its characters at a fixed spacing, the index of the archive extension
// and a check byte.
inline constexpr const char* ArchiveInfoBaseNames[5] = {"Game", "List", "Data2", "GameFile", "BasicData2"};
inline constexpr const char* ArchiveInfoExtensions[8] = {".zelk",   ".data",    ".pak", ".bin",
                                                         ".assets", ".content", ".res", ".resource"};
struct ArchiveInfoLayout {
    static constexpr size_t FileSize = 416;
    static constexpr size_t SeedOffset = 7;
    static constexpr size_t BlockOffset = 16;
    static constexpr size_t BlockLength = 400;
    // Offsets inside the block.
    static constexpr size_t KeyLength = 3;
    static constexpr size_t KeyFirst = 10;
    static constexpr size_t KeySpacing = 6;
    static constexpr size_t ExtensionIndex = 394;
    static constexpr size_t Check = BlockLength - 1;
    static constexpr uint8_t CheckValue = 0x5A;
    static constexpr size_t MaxKeyLength = 63;
};

// XORs the block of an information file with the generator sequence of its seed (its own inverse).
void scrambleArchiveInfoBlock(uint8_t* block, size_t length, uint8_t seed);

// The information file's bytes for a key text (at most 63 bytes) and an extension index (0 to 7).
std::vector<uint8_t> encodeArchiveInfoFile(const std::string& keyText, int extensionIndex, uint8_t seed);

// Looks for the information file next to the executable (mode -1: in exeFolder) or in the data folder
// (mode 0: exeFolder + dataFolderPrefix without its final "/"). Returns the key text it holds, or an
// empty text when there is no valid file; a valid file also sets archiveExtension (with its dot).
std::string findGameDataLocation(int mode, const std::string& exeFolder, const std::string& dataFolderPrefix,
                                 std::string& archiveExtension);
