/*
 * Answers two start-up questions from a few bytes on disk. probeArchiveVersion sorts a path into
 * an archive kind by magic, format version and program version, and looks for the unpacked folder
 * when no file opens. findGameDataLocation finds the information file, undoes its scrambling and
 * returns the key text and archive extension. encodeArchiveInfoFile builds such a file with the
 * same layout and the same XOR routine, so a change to either affects both directions.
 */
#include "data/data_location.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/files/files.h"

namespace {

// Names are looked up without regard to letter case when the exact name is missing.
bool isRegularFile(const std::string& path) {
    return platform::fileExists(path);
}
bool exists(const std::string& path) {
    return platform::fileExists(path) || platform::directoryExists(path);
}

// The file for reading through the game folder's confined open: only a regular file inside the game
// folder, never a named pipe that would hold the start, nor a link leading out. Null otherwise.
FILE* openProbe(const std::string& path) {
    const int descriptor = platform::openRegularFileInGameFolder(path);
    if (descriptor < 0) return nullptr;
    FILE* file = ::fdopen(descriptor, "rb");
    // A successful fdopen takes over the descriptor and fclose releases it; after a failure it
    // still belongs to this function.
    if (file == nullptr) ::close(descriptor);
    return file;
}

uint32_t readLe(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    // The lowest byte comes first: 2C 01 gives 0x012C, which is 300. At most 4 bytes fit the
    // result.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The runtime library's generator: state * 214013 + 2531011, output bits 16 to 30.
class RuntimeRandom {
  public:
    explicit RuntimeRandom(uint32_t seed) : state_(seed) {}
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

  private:
    uint32_t state_;
};

}  // namespace

int probeArchiveVersion(const std::string& path) {
    // A folder named like an archive is not an archive: only a regular file is probed.
    FILE* f = openProbe(path);
    if (f == nullptr) {
        std::string stem = path;
        const size_t dot = stem.rfind('.');
        const size_t separator = stem.find_last_of("/\\");
        // Only a dot after the last separator starts an extension: /g/Data.zelk becomes /g/Data,
        // while /g.1/Data stays whole.
        if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) stem.resize(dot);
        return exists(stem) ? ArchiveKindUnpackedFolder : ArchiveKindDataMissing;
    }
    uint8_t header[64] = {};
    const size_t got = std::fread(header, 1, sizeof(header), f);
    (void)got;
    std::fclose(f);
    if (readLe(header, 2) != 0x5844) return ArchiveKindNotArchive;
    if (readLe(header + 2, 2) != 8) return ArchiveKindOtherFormat;
    // The version is the upper half of these four bytes, so it comes from bytes 46 and 47. A file
    // that ends before them leaves zeros there and counts as version 0.
    switch (readLe(header + 44, 4) >> 16) {
        case 0:
            return ArchiveKindProgram0;
        case 300:
            return ArchiveKindProgram300;
        case 314:
            return ArchiveKindProgram314;
        default:
            return ArchiveKindUnknownProgram;
    }
}

void scrambleArchiveInfoBlock(uint8_t* block, size_t length, uint8_t seed) {
    RuntimeRandom random(seed);
    // next() stays below 32768, so the shift leaves 0 to 7 and only the low three bits of a byte
    // change.
    for (size_t i = 0; i < length; ++i) block[i] ^= static_cast<uint8_t>(random.next() >> 12);
}

std::vector<uint8_t> encodeArchiveInfoFile(const std::string& keyText, int extensionIndex, uint8_t seed) {
    using L = ArchiveInfoLayout;
    std::vector<uint8_t> file(L::FileSize);
    // Filler that looks like the rest of the file.
    RuntimeRandom filler(seed * 7u + 1u);
    for (auto& b : file) b = static_cast<uint8_t>(filler.next());
    const size_t length = keyText.size() < L::MaxKeyLength ? keyText.size() : L::MaxKeyLength;
    uint8_t* block = file.data() + L::BlockOffset;
    block[L::KeyLength] = static_cast<uint8_t>(length);
    for (size_t i = 0; i < length; ++i)
        block[L::KeyFirst + i * L::KeySpacing] = static_cast<uint8_t>(keyText[i]);
    block[L::ExtensionIndex] = static_cast<uint8_t>(extensionIndex);
    block[L::Check] = L::CheckValue;
    // The block is scrambled only after its fields are set. The seed goes outside it, at offset 7,
    // where it can be read before anything is descrambled.
    scrambleArchiveInfoBlock(block, L::BlockLength, seed);
    file[L::SeedOffset] = seed;
    return file;
}

std::string findGameDataLocation(int mode, const std::string& exeFolder, const std::string& dataFolderPrefix,
                                 std::string& archiveExtension) {
    using L = ArchiveInfoLayout;
    std::string folder = exeFolder;
    if (mode == 0) {
        std::string prefix = dataFolderPrefix;
        if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
        // No separator is inserted here: /g/ and Data/ give /g/Data/.
        folder += prefix;
        folder += '/';
    }
    std::string found;
    // Every extension of one base name is tried before the next base name. The search stops at the
    // first existing file, and if that one proves invalid the result is empty.
    for (const char* base : ArchiveInfoBaseNames) {
        for (const char* extension : ArchiveInfoExtensions) {
            const std::string candidate = folder + base + extension;
            if (isRegularFile(candidate)) {
                found = candidate;
                break;
            }
        }
        if (!found.empty()) break;
    }
    if (found.empty()) return {};

    FILE* f = openProbe(found);
    if (f == nullptr) return {};
    uint8_t file[L::FileSize] = {};
    const size_t got = std::fread(file, 1, sizeof(file), f);
    std::fclose(f);
    if (got < L::FileSize) return {};  // too short to hold the block

    uint8_t* block = file + L::BlockOffset;
    scrambleArchiveInfoBlock(block, L::BlockLength, file[L::SeedOffset]);
    if (block[L::Check] != L::CheckValue) return {};
    const size_t length = block[L::KeyLength];
    const int extensionIndex = block[L::ExtensionIndex];
    // The length must be bounded before the loop: at 63 the last character sits at 10 + 62 * 6 =
    // 382, inside the 400-byte block, while 255 would reach index 1534.
    if (length > L::MaxKeyLength || extensionIndex > 7) return {};
    std::string key;
    for (size_t i = 0; i < length; ++i)
        key.push_back(static_cast<char>(block[L::KeyFirst + i * L::KeySpacing]));
    archiveExtension = ArchiveInfoExtensions[extensionIndex];
    return key;
}
