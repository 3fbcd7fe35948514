// Archives: opening (from disk and in memory), finds over every folder, and reads of every file.
// Compressed entries and compressed table blocks reach the decoders through the archive.
#include <functional>

#include "data/archive_file.h"
#include "data/archive_find.h"
#include "data/archive_stream.h"
#include "fuzz_support.h"
#include "support/archive_builder.h"
#include "support/archive_encoders.h"
#include "support/sample_payloads.h"

namespace {

// Bounds on the work one input may cause, so that the fuzzer stays fast; the reader itself has none.
constexpr int kMaxFinds = 256;
constexpr std::size_t kMaxReadBytes = 8 << 20;
// What the walk accepts from one file, as a loader accepts its kind's largest size: an entry that
// declares more opens undecoded.
constexpr std::int64_t kMaxDecodedEntryBytes = 64 << 20;

void walk(const ArchiveFile& archive, const std::string& folder, int depth, int& finds, std::size_t& readBytes) {
    if (depth > 8) return;
    ArchiveFindResult result;
    auto find = ArchiveFind::start(archive, folder + "*", result);
    if (!find) return;
    do {
        if (++finds > kMaxFinds) return;
        if (result.name == "." || result.name == "..") continue;
        const std::string path = folder + result.name;
        if (result.isFolder) {
            walk(archive, path + "/", depth + 1, finds, readBytes);
            continue;
        }
        auto stream = ArchiveStream::open(archive, path, kMaxDecodedEntryBytes);
        if (!stream) continue;
        std::vector<std::uint8_t> buffer(4096);
        while (readBytes < kMaxReadBytes) {
            const std::size_t n = stream->read(buffer.data(), buffer.size());
            if (n == 0) break;
            readBytes += n;
        }
        stream->seek(-7, 2);
        stream->read(buffer.data(), 16);
    } while (find->next(result));
}

ArchiveNode sampleTree() {
    return ArchiveNode::folder(
        "", {ArchiveNode::file("Root.txt", sampleText(600, 1)), ArchiveNode::file("empty.bin", {}),
             ArchiveNode::folder("BasicData", {ArchiveNode::file("Game.dat", randomBytes(300, 2)),
                                               ArchiveNode::file("mixed.bin", mixedPayload(3000, 3))}),
             ArchiveNode::folder("Picture", {ArchiveNode::folder("Deep", {ArchiveNode::file(
                                                                             "a.b.txt", sampleText(900, 5))})})});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    writeScratchFile("a.zelk", std::string_view(reinterpret_cast<const char*>(data), size));
    for (bool inMemory : {false, true}) {
        auto archive = ArchiveFile::open(fuzzScratchFolder() + "a.zelk", "fuzz-key", inMemory);
        if (!archive) continue;
        int finds = 0;
        std::size_t readBytes = 0;
        walk(*archive, "", 0, finds, readBytes);
        ArchiveEntryRef ref;
        archive->findEntry("BasicData/Game.dat", ref);
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    const struct {
        const char* name;
        ArchivePacking packing;
        bool scrambled;
        bool compressTable;
        std::uint32_t codePage;
    } kinds[] = {
        {"plain", ArchivePacking::Plain, true, true, 65001},
        {"lz", ArchivePacking::Lz, true, false, 65001},
        {"huffman", ArchivePacking::Huffman, false, true, 932},
        {"both", ArchivePacking::Both, true, true, 65001},
        {"mixed", ArchivePacking::Mixed, true, true, 932},
        // Not scrambled, so that a change of the input is a change of what the decoders read.
        {"both-unscrambled", ArchivePacking::Both, false, true, 65001},
        {"mixed-unscrambled", ArchivePacking::Mixed, false, true, 932},
    };
    for (const auto& k : kinds) {
        ArchiveBuildOptions o;
        o.keyText = "fuzz-key";
        o.packing = k.packing;
        o.scrambled = k.scrambled;
        o.compressTable = k.compressTable;
        o.codePage = k.codePage;
        o.huffmanSpanKb = 1;
        seeds.emplace_back(k.name, fuzzBytes(buildArchive(sampleTree(), o)));
    }
    // Entries and a table that declare more than they hold: one entry beyond what the walk accepts,
    // with the Huffman layer over its LZ layer, and a table padded with zeros.
    ArchiveNode tree = sampleTree();
    tree.children.push_back(
        ArchiveNode::packedFile("declares-more.bin", lzEncodeWithZeroTail({'z'}, 100 << 20)));
    ArchiveBuildOptions o;
    o.scrambled = false;
    o.packing = ArchivePacking::Both;
    o.paddedTableSize = 256 << 10;
    seeds.emplace_back("declares-more", fuzzBytes(buildArchive(tree, o)));
    return seeds;
}
