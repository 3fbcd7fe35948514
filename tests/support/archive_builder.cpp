/*
 * Turns a tree of files and folders into the bytes of one archive, and moves such trees and bytes
 * to and from disk. buildArchive walks the tree breadth first, growing a name block, a file table
 * and a data block while it fills a folder table sized beforehand. It then joins the three tables
 * into one block, compresses and scrambles that as the options ask, and puts out header, data and
 * table in that order. Entries refer to each other by offsets within their own block, so the
 * blocks can grow and move freely during the walk.
 */
#include "support/archive_builder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "data/archive_format.h"
#include "data/data_location.h"
#include "support/archive_encoders.h"

namespace {

// Writes the low bytes of v, lowest first: 0x1234 in two bytes becomes 34 12. The caller must have
// sized out already.
void putU(std::vector<uint8_t>& out, size_t at, int bytes, uint64_t v) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct NameForms {
    std::string search;
    std::string stored;
};

// The search form is derived from the stored form, not from the UTF-8 name, so the conversion to
// the code page has to come first.
NameForms nameForms(const std::string& utf8, int codePage) {
    NameForms f;
    utf8ToArchiveText(utf8, codePage, f.stored);
    f.search = archiveSearchForm(f.stored, codePage);
    return f;
}

// Appends a name record to the table block; returns its offset.
uint64_t appendName(std::vector<uint8_t>& table, const NameForms& f) {
    const uint64_t offset = table.size();
    const uint64_t units = archiveNameUnits(f.stored.size());
    // Each unit gives four bytes to the search form and four to the stored form, after four bytes
    // of unit count and checksum: 2 units make a 20-byte record. The zero fill pads both forms,
    // and the search form must fit the space measured from the stored one.
    table.resize(offset + 4 + units * 8, 0);
    putU(table, offset, 2, units);
    putU(table, offset + 2, 2, archiveNameCheckSum(f.search));
    std::copy(f.search.begin(), f.search.end(), table.begin() + offset + 4);
    std::copy(f.stored.begin(), f.stored.end(), table.begin() + offset + 4 + units * 4);
    return offset;
}

// Reads the stream's first four bytes as a little-endian number: 10 00 00 00 gives 16. A stream
// shorter than four bytes gives 0.
uint64_t readLzDecodedSize(const std::vector<uint8_t>& lz) {
    uint64_t size = 0;
    for (int i = 3; i >= 0 && lz.size() >= 4; --i) size = (size << 8) | lz[static_cast<size_t>(i)];
    return size;
}

// Huffman layer over `input`: the whole of it, or its first and last span KB with the middle after.
std::vector<uint8_t> huffmanLayer(const std::vector<uint8_t>& input, uint8_t spanKb, uint64_t& huffmanSize) {
    if (!huffmanSpanIsPartial(spanKb, input.size())) {
        auto coded = huffmanEncode(input);
        huffmanSize = coded.size();
        return coded;
    }
    // In the partial case with a span of 1 KB and 5000 input bytes, the first and last 1024 bytes
    // are coded together and the 2952 between them follow as they are. huffmanSize counts the
    // coded part alone, which tells where the middle begins.
    const size_t span = size_t{spanKb} * 1024;
    std::vector<uint8_t> ends(input.begin(), input.begin() + span);
    ends.insert(ends.end(), input.end() - span, input.end());
    auto coded = huffmanEncode(ends);
    huffmanSize = coded.size();
    coded.insert(coded.end(), input.begin() + span, input.end() - span);
    return coded;
}

// A folder waiting for its entries to be written. The node pointer leads into the caller's tree,
// which must stay unchanged during the build.
struct PendingFolder {
    const ArchiveNode* node;
    uint64_t folderOffset;
    uint64_t parentOffset;
    uint64_t ownEntryOffset;
    std::string keySuffix;  // search forms of this folder and its parents up to the root
};

}  // namespace

std::vector<uint8_t> buildArchive(const ArchiveNode& root, const ArchiveBuildOptions& options) {
    const int codePage = normaliseArchiveCodePage(options.codePage);
    const std::string keyText = options.keyText
                                    ? std::string(options.keyText).substr(0, MaxArchiveKeyTextLength)
                                    : std::string(DefaultArchiveKeyText);

    // Lay the tree out: names first, then the file table, then the folder table. Folders are numbered
    // breadth first, the root first, so their offsets are known before their entries are written.
    std::vector<const ArchiveNode*> folders = {&root};
    // The list grows while it is walked, so the loop goes by index and asks for the size again
    // each time; iterators could be invalidated by push_back.
    for (size_t i = 0; i < folders.size(); ++i) {
        for (const auto& child : folders[i]->children) {
            if (child.isFolder) folders.push_back(&child);
        }
    }
    std::vector<uint8_t> names;
    std::vector<uint8_t> fileTable;
    std::vector<uint8_t> folderTable(folders.size() * ArchiveFolderEntrySize);
    std::vector<uint8_t> data;

    std::deque<PendingFolder> queue = {{&root, 0, ArchiveNone, ArchiveNone, ""}};
    uint64_t nextFolder = 1;
    int fileIndex = 0;
    while (!queue.empty()) {
        // Copied, because pop_front destroys the queue's own element.
        const PendingFolder p = queue.front();
        queue.pop_front();
        ArchiveFolderEntry folder;
        folder.ownEntryOffset = p.ownEntryOffset;
        folder.parentOffset = p.parentOffset;
        folder.fileCount = p.node->children.size();
        folder.firstEntryOffset = fileTable.size();
        // Room for all the children is reserved at once, so they lie side by side and child i is
        // found at firstEntryOffset + i entries. Subfolders add theirs later, when their turn
        // comes.
        fileTable.resize(fileTable.size() + p.node->children.size() * ArchiveFileEntrySize);
        for (size_t i = 0; i < p.node->children.size(); ++i) {
            const ArchiveNode& child = p.node->children[i];
            const NameForms forms = nameForms(child.name, codePage);
            ArchiveFileEntry e;
            e.nameOffset = appendName(names, forms);
            e.creationTime = child.lastWriteTime;
            e.lastAccessTime = child.lastWriteTime;
            e.lastWriteTime = child.lastWriteTime;
            const uint64_t entryOffset = folder.firstEntryOffset + i * ArchiveFileEntrySize;
            if (child.isFolder) {
                e.attributes = ArchiveFolderAttribute;
                // For a folder this is an offset into the folder table, not the data block. It is
                // fixed here, before the folder's own record is written.
                e.dataOffset = nextFolder * ArchiveFolderEntrySize;
                // The suffix runs from the inside out: for folder B inside A it is B's search form
                // followed by A's. The root adds nothing.
                queue.push_back(
                    {&child, e.dataOffset, p.folderOffset, entryOffset, forms.search + p.keySuffix});
                ++nextFolder;
            } else {
                e.attributes = 0x20;
                e.dataSize = child.data.size();
                e.dataOffset = data.size();
                ArchivePacking packing = options.packing;
                // Relies on the enum's order and counts files only, across all folders: file 5
                // gives 5 % 4 = 1, which is Lz.
                if (packing == ArchivePacking::Mixed) packing = static_cast<ArchivePacking>(fileIndex % 4);
                ++fileIndex;
                std::vector<uint8_t> stored;
                if (!child.lzStream.empty()) {
                    e.dataSize = readLzDecodedSize(child.lzStream);
                    e.lzSize = child.lzStream.size();
                    stored = child.lzStream;
                    if (packing == ArchivePacking::Huffman || packing == ArchivePacking::Both) {
                        stored = huffmanLayer(child.lzStream, options.huffmanSpanKb, e.huffmanSize);
                    }
                } else if (child.data.empty() || packing == ArchivePacking::Plain) {
                    stored = child.data;
                } else if (packing == ArchivePacking::Lz) {
                    stored = lzEncode(child.data);
                    e.lzSize = stored.size();
                } else if (packing == ArchivePacking::Huffman) {
                    stored = huffmanLayer(child.data, options.huffmanSpanKb, e.huffmanSize);
                } else {
                    const auto lz = lzEncode(child.data);
                    e.lzSize = lz.size();
                    stored = huffmanLayer(lz, options.huffmanSpanKb, e.huffmanSize);
                }
                if (options.scrambled && !stored.empty()) {
                    // Scrambling comes after the compression layers, with a key of the file's own:
                    // the archive's key text, the file's search form, then its folders', cut to
                    // the maximum length.
                    const ArchiveKey key = deriveArchiveKey(
                        (keyText + forms.search + p.keySuffix).substr(0, MaxEntryKeyTextLength));
                    xorArchiveBytes(stored.data(), stored.size(), e.dataSize, key);
                }
                data.insert(data.end(), stored.begin(), stored.end());
            }
            writeArchiveFileEntry(e, fileTable.data() + entryOffset);
        }
        writeArchiveFolderEntry(folder, folderTable.data() + p.folderOffset);
    }

    ArchiveHeader header;
    header.version = options.formatVersion;
    header.dataBase = ArchiveHeaderSize;
    // Both offsets count from the start of the table block, whose names come first, and so must
    // match the order in which the parts are joined below.
    header.fileTableOffset = names.size();
    header.folderTableOffset = names.size() + fileTable.size();
    header.codePage = options.codePage;
    // Version 3 becomes 0x00030000, leaving the low 16 bits for the flags.
    header.flags = uint32_t{options.programVersion} << 16;
    if (!options.scrambled) header.flags |= ArchiveFlagNotScrambled;
    if (!options.compressTable) header.flags |= ArchiveFlagTablePlain;
    header.huffmanSpanKb = options.huffmanSpanKb;

    std::vector<uint8_t> table = names;
    table.insert(table.end(), fileTable.begin(), fileTable.end());
    table.insert(table.end(), folderTable.begin(), folderTable.end());
    // This is the size before compression; the stored size is not written to the header.
    header.tableSize = static_cast<uint32_t>(table.size());
    header.tableOffset = ArchiveHeaderSize + data.size();
    // A 500-byte table padded to 1000 is declared as 1000 and decodes with 500 zeros at its end. A
    // padded size of 400 changes nothing, nor does any padding of an uncompressed table.
    if (options.compressTable && options.paddedTableSize > table.size()) {
        header.tableSize = options.paddedTableSize;
        table = huffmanEncode(lzEncodeWithZeroTail(table, options.paddedTableSize));
    } else if (options.compressTable) {
        table = huffmanEncode(lzEncode(table));
    }
    if (options.scrambled) xorArchiveBytes(table.data(), table.size(), 0, deriveArchiveKey(keyText));

    std::vector<uint8_t> out(ArchiveHeaderSize);
    writeArchiveHeader(header, out.data());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

bool readFolderTree(const std::string& folder, ArchiveNode& root) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    std::vector<std::string> names;
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        // Following these two entries would make the recursion go round in the same folders.
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting makes the same folder give the same entry order each
    // time.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return false;
        ArchiveNode node;
        node.name = name;
        // Seconds since 1970 become 100-nanosecond steps since 1601, with 11644473600 seconds
        // between the two epochs: a time of 0 gives 116444736000000000.
        node.lastWriteTime = (static_cast<uint64_t>(st.st_mtime) + 11644473600ull) * 10000000ull;
        if (S_ISDIR(st.st_mode)) {
            node.isFolder = true;
            if (!readFolderTree(path, node)) return false;
        } else {
            node.data = readBytesFromFile(path);
        }
        root.children.push_back(std::move(node));
    }
    return true;
}

bool writeArchiveFromFolder(const std::string& folder, const std::string& archivePath,
                            const ArchiveBuildOptions& options) {
    ArchiveNode root;
    root.isFolder = true;
    if (!readFolderTree(folder, root)) return false;
    return writeBytesToFile(archivePath, buildArchive(root, options));
}

bool writeBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a failed write; its own failure
    // counts too, as buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> readBytesFromFile(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (f == nullptr) return out;
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

std::vector<uint8_t> buildArchiveInfoFile(const std::string& keyText, int extensionIndex, uint8_t seed) {
    return encodeArchiveInfoFile(keyText, extensionIndex, seed);
}
