#include "data/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_set>

#include "data/file_size_limits.h"
#include "data/huffman_codec.h"
#include "data/lz_codec.h"
#include "platform/files/files.h"

namespace {

uint64_t getU16(const uint8_t* p) {
    return uint64_t{p[0]} | uint64_t{p[1]} << 8;
}

// a + b <= limit, without overflow.
bool fits(uint64_t a, uint64_t b, uint64_t limit) {
    return a <= limit && b <= limit - a;
}

// Most bytes one LZ stream byte can stand for: a four-byte reference copies at most 8,195 bytes.
constexpr uint64_t LzMaxExpansion = 2049;

// The largest table block that is decoded from a compressed one. The table lists every file and
// folder of the archive, each with a 72-byte file entry and a name record of at least 12 bytes (a
// folder also with a 32-byte folder entry), so 128 MiB holds well over a million entries: far more
// than any game's data folder has files. A compressed table declaring more is damaged, and is refused
// before its buffer is made (a stored table is read as it is, and so is bounded by the file itself).
constexpr uint64_t MaxDecodedTableBytes = uint64_t{128} << 20;

}  // namespace

std::unique_ptr<ArchiveFile> ArchiveFile::open(const std::string& path, const char* keyText, bool inMemory) {
    // A damaged size can ask for more memory than there is: that is a failed open, not an exception.
    try {
        return openOrNull(path, keyText, inMemory);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<ArchiveFile> ArchiveFile::openOrNull(const std::string& path, const char* keyText,
                                                     bool inMemory) {
    std::unique_ptr<ArchiveFile> archive(new ArchiveFile());
    archive->path_ = path;
    // An archive is game data like the files in it: it is opened only inside the game folder.
    archive->fd_ = platform::openInGameFolder(path, O_RDONLY | O_NONBLOCK);
    if (archive->fd_ < 0) return nullptr;
    struct stat st {};
    // A folder named like an archive is not an archive.
    if (fstat(archive->fd_, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    archive->fileSize_ = static_cast<uint64_t>(st.st_size);

    archive->keyText_ = keyText != nullptr ? std::string(keyText) : std::string(DefaultArchiveKeyText);
    if (archive->keyText_.size() > MaxArchiveKeyTextLength) archive->keyText_.resize(MaxArchiveKeyTextLength);
    archive->key_ = deriveArchiveKey(archive->keyText_);

    if (archive->fileSize_ < ArchiveHeaderSize) return nullptr;
    if (inMemory) {
        if (archive->fileSize_ > static_cast<uint64_t>(kMaxPreloadedArchiveBytes)) return nullptr;
        archive->image_.resize(archive->fileSize_);
        if (!archive->readFile(0, archive->image_.data(), archive->image_.size())) return nullptr;
        ::close(archive->fd_);
        archive->fd_ = -1;
        archive->inMemory_ = true;
    }
    uint8_t headerBytes[ArchiveHeaderSize];
    if (!archive->readFile(0, headerBytes, sizeof(headerBytes))) return nullptr;
    if (!archive->loadTable(headerBytes)) return nullptr;
    if (archive->inMemory_ && archive->scrambled_) archive->unscrambleImage();
    return archive;
}

ArchiveFile::~ArchiveFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ArchiveFile::readFile(uint64_t offset, uint8_t* buffer, size_t count) const {
    if (!fits(offset, count, fileSize_)) return false;
    if (inMemory_) {
        if (count > 0) std::memcpy(buffer, image_.data() + offset, count);
        return true;
    }
    while (count > 0) {
        const ssize_t n = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool ArchiveFile::readStored(uint64_t offset, uint8_t* buffer, size_t count) const {
    if (!fits(header_.dataBase, offset, fileSize_)) return false;
    return readFile(header_.dataBase + offset, buffer, count);
}

bool ArchiveFile::loadTable(const uint8_t* headerBytes) {
    header_ = parseArchiveHeader(headerBytes);
    if (header_.magic != ArchiveMagic || header_.version != ArchiveFormatVersion) return false;
    scrambled_ = (header_.flags & ArchiveFlagNotScrambled) == 0;
    codePage_ = normaliseArchiveCodePage(header_.codePage);
    if (header_.tableOffset > fileSize_) return false;

    const uint64_t tableSize = header_.tableSize;
    if (header_.flags & ArchiveFlagTablePlain) {
        if (!fits(header_.tableOffset, tableSize, fileSize_)) return false;
        table_.resize(tableSize);
        if (!readFile(header_.tableOffset, table_.data(), table_.size())) return false;
        if (scrambled_) xorArchiveBytes(table_.data(), table_.size(), 0, key_);
    } else {
        // Stored as a Huffman stream of an LZ stream, running to the end of the file. Every size is
        // checked before the buffer it asks for is made: the table against its bound, the LZ stream
        // against the table it decodes to (at most two bytes per byte besides its header) and against
        // the Huffman stream (at least one coded bit per byte).
        if (tableSize > MaxDecodedTableBytes) return false;
        std::vector<uint8_t> stored(fileSize_ - header_.tableOffset);
        if (!readFile(header_.tableOffset, stored.data(), stored.size())) return false;
        if (scrambled_) xorArchiveBytes(stored.data(), stored.size(), 0, key_);
        const int64_t lzSize = huffmanDecode(stored.data(), stored.size(), nullptr, 0);
        if (lzSize < static_cast<int64_t>(LzHeaderSize) ||
            static_cast<uint64_t>(lzSize) / 8 > stored.size() ||
            static_cast<uint64_t>(lzSize) > 2 * tableSize + LzHeaderSize) {
            return false;
        }
        std::vector<uint8_t> lz(static_cast<size_t>(lzSize));
        if (huffmanDecode(stored.data(), stored.size(), lz.data(), lz.size()) != lzSize) return false;
        if (lzDecode(lz.data(), lz.size(), nullptr, 0) != static_cast<int64_t>(tableSize)) return false;
        if (tableSize / LzMaxExpansion > lz.size()) return false;
        table_.resize(tableSize);
        if (lzDecode(lz.data(), lz.size(), table_.data(), table_.size()) != static_cast<int64_t>(tableSize)) {
            return false;
        }
    }
    return validateTree();
}

bool ArchiveFile::validateName(uint64_t nameOffset) const {
    if (!fits(nameOffset, 4, table_.size())) return false;
    const uint64_t units = getU16(table_.data() + nameOffset);
    return fits(nameOffset + 4, units * 8, table_.size());
}

bool ArchiveFile::validateFileData(const ArchiveFileEntry& e) const {
    const uint64_t size = e.dataSize;
    if (size == 0) return true;  // reads as empty whatever its layers say
    const uint8_t span = header_.huffmanSpanKb;
    uint64_t layerInput = size;
    if (e.hasLz()) {
        if (e.lzSize < LzHeaderSize || e.lzSize > UINT32_MAX || size > UINT32_MAX) return false;
        if (size / LzMaxExpansion > e.lzSize) return false;
        layerInput = e.lzSize;
    }
    if (e.hasHuffman()) {
        const uint64_t huffmanOutput =
            huffmanSpanIsPartial(span, layerInput) ? uint64_t{span} * 2048 : layerInput;
        // Every decoded byte takes at least one coded bit.
        if (e.huffmanSize == 0 || huffmanOutput / 8 > e.huffmanSize) return false;
    }
    const uint64_t run = archiveStoredRunSize(e, span);
    if (run == 0) return false;
    return fits(header_.dataBase, e.dataOffset, fileSize_) &&
           fits(header_.dataBase + e.dataOffset, run, fileSize_) && run <= SIZE_MAX;
}

bool ArchiveFile::validateTree() {
    const uint64_t size = table_.size();
    if (header_.fileTableOffset > size || !fits(header_.folderTableOffset, ArchiveFolderEntrySize, size)) {
        return false;
    }
    const ArchiveFolderEntry root = folderEntry(0);
    if (root.parentOffset != ArchiveNone) return false;

    struct Pending {
        uint64_t folder;
        uint64_t parent;
        uint64_t ownEntry;
    };
    std::vector<Pending> pending = {{0, ArchiveNone, ArchiveNone}};
    std::unordered_set<uint64_t> seen;
    files_.clear();
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        if (!seen.insert(p.folder).second)
            return false;  // a folder reached twice: a cycle or a shared folder
        if (!fits(header_.folderTableOffset, p.folder, size) ||
            !fits(header_.folderTableOffset + p.folder, ArchiveFolderEntrySize, size)) {
            return false;
        }
        const ArchiveFolderEntry folder = folderEntry(p.folder);
        if (folder.parentOffset != p.parent) return false;
        if (p.ownEntry != ArchiveNone && folder.ownEntryOffset != p.ownEntry) return false;
        if (folder.fileCount > size / ArchiveFileEntrySize) return false;
        if (!fits(header_.fileTableOffset, folder.firstEntryOffset, size) ||
            !fits(header_.fileTableOffset + folder.firstEntryOffset, folder.fileCount * ArchiveFileEntrySize,
                  size)) {
            return false;
        }
        for (uint64_t i = 0; i < folder.fileCount; ++i) {
            const uint64_t entryOffset = folder.firstEntryOffset + i * ArchiveFileEntrySize;
            const ArchiveFileEntry entry = fileEntry(entryOffset);
            if (!validateName(entry.nameOffset)) return false;
            if (entry.isFolder()) {
                pending.push_back({entry.dataOffset, p.folder, entryOffset});
            } else {
                if (!validateFileData(entry)) return false;
                files_.push_back({entryOffset, p.folder});
            }
        }
    }
    return true;
}

void ArchiveFile::unscrambleImage() {
    for (const ArchiveEntryRef& ref : files_) {
        const ArchiveFileEntry e = fileEntry(ref.entryOffset);
        if (e.dataSize == 0) continue;
        const uint64_t run = archiveStoredRunSize(e, header_.huffmanSpanKb);
        const ArchiveKey key = deriveArchiveKey(entryKeyText(ref));
        xorArchiveBytes(image_.data() + header_.dataBase + e.dataOffset, run, e.dataSize, key);
    }
}

ArchiveFileEntry ArchiveFile::fileEntry(uint64_t entryOffset) const {
    return parseArchiveFileEntry(table_.data() + header_.fileTableOffset + entryOffset);
}

ArchiveFolderEntry ArchiveFile::folderEntry(uint64_t folderOffset) const {
    return parseArchiveFolderEntry(table_.data() + header_.folderTableOffset + folderOffset);
}

namespace {

// Length of a padded name: up to its first zero code unit.
size_t paddedNameLength(const uint8_t* p, size_t bytes, size_t unit) {
    size_t n = 0;
    while (n + unit <= bytes) {
        bool zero = true;
        for (size_t k = 0; k < unit; ++k) zero = zero && p[n + k] == 0;
        if (zero) break;
        n += unit;
    }
    return n;
}

}  // namespace

std::string_view ArchiveFile::nameSearchForm(uint64_t nameOffset) const {
    const uint8_t* p = table_.data() + nameOffset;
    const size_t bytes = static_cast<size_t>(getU16(p)) * 4;
    return {reinterpret_cast<const char*>(p + 4),
            paddedNameLength(p + 4, bytes, archiveCodeUnitSize(codePage_))};
}

std::string_view ArchiveFile::nameStored(uint64_t nameOffset) const {
    const uint8_t* p = table_.data() + nameOffset;
    const size_t bytes = static_cast<size_t>(getU16(p)) * 4;
    const uint8_t* stored = p + 4 + bytes;
    return {reinterpret_cast<const char*>(stored),
            paddedNameLength(stored, bytes, archiveCodeUnitSize(codePage_))};
}

bool ArchiveFile::splitPath(std::string_view innerPath, std::vector<std::string>& components) const {
    components.clear();
    std::string current;
    auto finish = [&]() -> bool {
        std::string converted;
        if (!utf8ToArchiveText(current, codePage_, converted)) return false;
        components.push_back(archiveSearchForm(converted, codePage_));
        current.clear();
        return true;
    };
    for (char c : innerPath) {
        if (c == '/' || c == '\\') {
            if (!finish()) return false;
        } else {
            current.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        }
    }
    return finish();
}

bool ArchiveFile::changeFolder(const std::vector<std::string>& components, uint64_t& folderOffset) const {
    uint64_t folder = 0;
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string& name = components[i];
        if (name.empty() && i == 0) {
            folder = 0;
        } else if (name == ".") {
        } else if (name == "..") {
            const ArchiveFolderEntry f = folderEntry(folder);
            if (f.parentOffset == ArchiveNone) return false;
            folder = f.parentOffset;
        } else {
            const ArchiveFolderEntry f = folderEntry(folder);
            const uint16_t sum = archiveNameCheckSum(name);
            bool found = false;
            for (uint64_t k = 0; k < f.fileCount && !found; ++k) {
                const ArchiveFileEntry e = fileEntry(f.firstEntryOffset + k * ArchiveFileEntrySize);
                if (!e.isFolder()) continue;
                const uint8_t* record = table_.data() + e.nameOffset;
                if (getU16(record + 2) != sum || nameSearchForm(e.nameOffset) != name) continue;
                folder = e.dataOffset;
                found = true;
            }
            if (!found) return false;
        }
    }
    folderOffset = folder;
    return true;
}

bool ArchiveFile::findEntry(std::string_view innerPath, ArchiveEntryRef& out) const {
    std::vector<std::string> components;
    if (!splitPath(innerPath, components)) return false;
    const std::string name = components.back();
    components.pop_back();
    uint64_t folder = 0;
    if (!changeFolder(components, folder)) return false;
    const ArchiveFolderEntry f = folderEntry(folder);
    const uint16_t sum = archiveNameCheckSum(name);
    for (uint64_t k = 0; k < f.fileCount; ++k) {
        const uint64_t entryOffset = f.firstEntryOffset + k * ArchiveFileEntrySize;
        const ArchiveFileEntry e = fileEntry(entryOffset);
        if (e.isFolder()) continue;
        if (getU16(table_.data() + e.nameOffset + 2) != sum || nameSearchForm(e.nameOffset) != name) continue;
        out = {entryOffset, folder};
        return true;
    }
    return false;
}

std::string ArchiveFile::entryKeyText(const ArchiveEntryRef& ref) const {
    std::string text = keyText_;
    text += nameSearchForm(fileEntry(ref.entryOffset).nameOffset);
    // The tree check guarantees that the parent chain ends at the root.
    for (uint64_t folder = ref.folderOffset; text.size() < MaxEntryKeyTextLength;) {
        const ArchiveFolderEntry f = folderEntry(folder);
        if (f.parentOffset == ArchiveNone) break;
        text += nameSearchForm(fileEntry(f.ownEntryOffset).nameOffset);
        folder = f.parentOffset;
    }
    if (text.size() > MaxEntryKeyTextLength) text.resize(MaxEntryKeyTextLength);
    return text;
}
