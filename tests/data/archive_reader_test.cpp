// The archive reader on archives written by the fixture builder: every way of storing entries, keys,
// lookups, finds, the open-archive table and damaged archives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "data/archive_file.h"
#include "data/archive_find.h"
#include "data/archive_stream.h"
#include "data/archive_table.h"
#include "data/scratch_folder.h"
#include "support/archive_builder.h"
#include "support/sample_payloads.h"

namespace {

// The sizes, seeds and order of entries here are relied on all over these tests. Expected bytes
// are made again from the same call, such as randomBytes(700, 2) for Game.dat, finds list names in
// this order, and the damage tests patch records by index, so a new entry placed before Picture
// shifts them.
ArchiveNode sampleTree() {
    return ArchiveNode::folder(
        "", {
                ArchiveNode::file("Root.txt", sampleText(3000, 1)),
                ArchiveNode::file("empty.bin", {}),
                ArchiveNode::folder("BasicData", {ArchiveNode::file("Game.dat", randomBytes(700, 2)),
                                                  ArchiveNode::file("big.bin", mixedPayload(300000, 3))}),
                ArchiveNode::folder(
                    "Picture",
                    {ArchiveNode::file("face.png", samplePngFile(40, 30, 4)),
                     ArchiveNode::folder("Deep", {ArchiveNode::file("a.b.png", sampleText(5000, 5))})}),
            });
}

// Every file of the tree with its path inside the archive.
void collectFiles(const ArchiveNode& node, const std::string& prefix,
                  std::vector<std::pair<std::string, const ArchiveNode*>>& out) {
    // The recorded pointers lead into the children of the tree given, so that tree must outlive
    // the list and must not be changed meanwhile. The root is passed with an empty prefix, which
    // gives "Root.txt" rather than "/Root.txt".
    for (const auto& child : node.children) {
        const std::string path = prefix.empty() ? child.name : prefix + "/" + child.name;
        if (child.isFolder) {
            // Folders add only their name to the paths below them; they get no element of their
            // own in the list.
            collectFiles(child, path, out);
        } else {
            out.emplace_back(path, &child);
        }
    }
}

// Sets ok to true only if the entry opened and gave as many bytes as its stream announced. On a
// failed open the result is an empty vector, just as for an empty entry, so callers need ok to
// tell the two apart.
std::vector<uint8_t> readEntry(const ArchiveFile& archive, const std::string& path, bool* ok) {
    auto stream = ArchiveStream::open(archive, path);
    *ok = stream != nullptr;
    std::vector<uint8_t> out;
    if (!stream) return out;
    out.resize(stream->size());
    // Read in uneven pieces so plain entries are unscrambled from the middle of their run.
    size_t done = 0;
    // The pieces grow as 1, 4, 13, 40, 121, 364 and so on. A 700-byte entry is read as those six,
    // 543 bytes in all, and a last piece of 157.
    size_t piece = 1;
    while (done < out.size()) {
        const size_t n = stream->read(out.data() + done, std::min(piece, out.size() - done));
        // A stream that fails before its announced size gives 0; without this exit a damaged entry
        // would loop forever. The bytes not reached stay zero and ok becomes false below.
        if (n == 0) break;
        done += n;
        piece = piece * 3 + 1;
    }
    *ok = done == out.size();
    char extra;
    // Checked after a short read too: a stream that gave up early must also give nothing more and
    // say it is at its end.
    EXPECT_EQ(stream->read(&extra, 1), 0u);
    EXPECT_TRUE(stream->atEnd());
    return out;
}

struct BuildCase {
    const char* name;
    // The key text in here serves both to build the archive and to open it again, so the two
    // cannot differ within a case.
    ArchiveBuildOptions options;
};

// Writes the same tree once for each way of storing it and compares every file with the bytes it
// was built from, with the archive opened both from disk and in memory.
TEST(ArchiveReader, ReadsEveryWayOfStoringEntries) {
    const ArchiveNode tree = sampleTree();
    std::vector<std::pair<std::string, const ArchiveNode*>> files;
    collectFiles(tree, "", files);

    // Starts from the default options and applies one change, so a case names just the fields that
    // differ from the defaults.
    auto with = [](auto change) {
        ArchiveBuildOptions o;
        change(o);
        return o;
    };
    const std::vector<BuildCase> cases = {
        {"plain, scrambled, table compressed", with([](auto&) {})},
        {"not scrambled, plain table", with([](auto& o) { o.scrambled = false, o.compressTable = false; })},
        {"lz", with([](auto& o) { o.packing = ArchivePacking::Lz; })},
        {"huffman whole", with([](auto& o) { o.packing = ArchivePacking::Huffman; })},
        {"both whole", with([](auto& o) { o.packing = ArchivePacking::Both; })},
        {"huffman span 1", with([](auto& o) { o.packing = ArchivePacking::Huffman, o.huffmanSpanKb = 1; })},
        {"both span 2", with([](auto& o) { o.packing = ArchivePacking::Both, o.huffmanSpanKb = 2; })},
        {"span 0", with([](auto& o) { o.packing = ArchivePacking::Both, o.huffmanSpanKb = 0; })},
        {"mixed, key text",
         with([](auto& o) { o.packing = ArchivePacking::Mixed, o.keyText = "secret key"; })},
        {"short key", with([](auto& o) { o.packing = ArchivePacking::Mixed, o.keyText = "ab"; })},
        {"63-byte key", with([](auto& o) {
             // Sixty-one digits and then XY make the 63 bytes.
             o.packing = ArchivePacking::Mixed;
             o.keyText = "0123456789012345678901234567890123456789012345678901234567890XY";
         })},
        {"code page 932", with([](auto& o) { o.packing = ArchivePacking::Mixed, o.codePage = 932; })},
        {"code page 1200", with([](auto& o) { o.packing = ArchivePacking::Mixed, o.codePage = 1200; })},
    };
    ScratchFolder scratch;
    for (const auto& c : cases) {
        // One path serves all cases. The archive is held inside the inner loop, so it is let go
        // before the next case writes over the file.
        const std::string path = scratch / "a.zelk";
        ASSERT_TRUE(writeBytesToFile(path, buildArchive(tree, c.options)));
        for (bool inMemory : {false, true}) {
            auto archive = ArchiveFile::open(path, c.options.keyText, inMemory);
            ASSERT_NE(archive, nullptr) << c.name;
            for (const auto& [inner, node] : files) {
                bool ok = false;
                EXPECT_EQ(readEntry(*archive, inner, &ok), node->data) << c.name << " " << inner;
                // Needed beside the comparison of bytes: if empty.bin failed to open, its empty
                // result would still equal the expected data.
                EXPECT_TRUE(ok) << c.name << " " << inner << (inMemory ? " in memory" : "");
            }
        }
    }
}

TEST(ArchiveReader, KeysFromKeyTexts) {
    // A text of fewer than four bytes is lengthened by a fixed ending before the key is made. The
    // limit shows in the three checks: "" and "abc" equal their lengthened forms, "abcd" does not.
    EXPECT_EQ(deriveArchiveKey("abc"), deriveArchiveKey("abcQMPLRTVW"));
    EXPECT_EQ(deriveArchiveKey(""), deriveArchiveKey("QMPLRTVW"));
    EXPECT_NE(deriveArchiveKey("abcd"), deriveArchiveKey("abcdQMPLRTVW"));

    // An archive written with one key does not read with another (the compressed table no longer
    // decodes); an unscrambled one reads whatever key is given.
    ScratchFolder scratch;
    ArchiveBuildOptions keyed;
    // Scrambling is left at its default, which is on; with it off the wrong key below would open
    // the archive as well.
    keyed.keyText = "right";
    ASSERT_TRUE(writeBytesToFile(scratch / "k.zelk", buildArchive(sampleTree(), keyed)));
    EXPECT_EQ(ArchiveFile::open(scratch / "k.zelk", "wrong", false), nullptr);
    EXPECT_NE(ArchiveFile::open(scratch / "k.zelk", "right", false), nullptr);
    ArchiveBuildOptions open;
    open.scrambled = false;
    open.packing = ArchivePacking::Mixed;
    ASSERT_TRUE(writeBytesToFile(scratch / "o.zelk", buildArchive(sampleTree(), open)));
    auto archive = ArchiveFile::open(scratch / "o.zelk", "anything", false);
    ASSERT_NE(archive, nullptr);
    bool ok = false;
    EXPECT_EQ(readEntry(*archive, "BasicData/Game.dat", &ok), randomBytes(700, 2));

    // The built-in keys of the three archive kinds.
    EXPECT_EQ(builtInArchiveKeyText(10).size(), 30u);
    EXPECT_EQ(builtInArchiveKeyText(11).size(), 40u);
    const std::string key12 = builtInArchiveKeyText(12);
    EXPECT_EQ(key12.size(), 45u);
    // Key texts are handed on as C strings, so a zero byte inside would cut the key short without
    // an error.
    EXPECT_EQ(key12.find('\0'), std::string::npos);
    // A kind that has no built-in key gives an empty text.
    EXPECT_TRUE(builtInArchiveKeyText(9).empty());
}

TEST(ArchiveReader, HeaderVersionAndCodePage) {
    ScratchFolder scratch;
    // Everything but the version is written as usual, so a null result comes from the version
    // check and not from a broken table.
    for (uint16_t version : {7, 9}) {
        ArchiveBuildOptions o;
        o.formatVersion = version;
        ASSERT_TRUE(writeBytesToFile(scratch / "v.zelk", buildArchive(sampleTree(), o)));
        EXPECT_EQ(ArchiveFile::open(scratch / "v.zelk", nullptr, false), nullptr) << version;
    }
    // Code page 32765 is not one of the archive code pages: names are read as code page 932.
    ArchiveNode tree =
        ArchiveNode::folder("", {ArchiveNode::folder("画像", {ArchiveNode::file("顔.png", {1, 2, 3})})});
    ArchiveBuildOptions o;
    o.codePage = 32765;
    ASSERT_TRUE(writeBytesToFile(scratch / "cp.zelk", buildArchive(tree, o)));
    auto archive = ArchiveFile::open(scratch / "cp.zelk", nullptr, false);
    ASSERT_NE(archive, nullptr);
    // The archive reports the code page it really uses, not the number in its header.
    EXPECT_EQ(archive->codePage(), 932);
    bool ok = false;
    EXPECT_EQ(readEntry(*archive, "画像/顔.png", &ok), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(ok);
}

TEST(ArchiveReader, PathsInsideTheArchive) {
    ScratchFolder scratch;
    ASSERT_TRUE(writeBytesToFile(scratch / "p.zelk", buildArchive(sampleTree(), {})));
    auto archive = ArchiveFile::open(scratch / "p.zelk", nullptr, false);
    ASSERT_NE(archive, nullptr);
    const auto game = randomBytes(700, 2);
    const auto root = sampleText(3000, 1);
    struct Case {
        const char* path;
        // The null pointer does double duty: it also says that ok must be false.
        const std::vector<uint8_t>* expected;  // null: not found
    };
    // Paths are resolved before the lookup: in "Picture/Deep/../../BasicData/./Game.dat" the two
    // ".." lead back to the root and "." is dropped. Going above the root fails instead of
    // stopping there, and "Game.da" shows that a name must match whole, not just at its start.
    const Case cases[] = {
        {"basicdata/GAME.DAT", &game},
        {"BasicData\\Game.dat", &game},
        {"BasicData/../root.txt", &root},
        {"Picture/Deep/../../BasicData/./Game.dat", &game},
        {"/Root.txt", &root},
        {"../Root.txt", nullptr},  // ".." above the root
        {"BasicData", nullptr},    // a folder is not a file
        {"Missing/Game.dat", nullptr},
        {"BasicData/Game.da", nullptr},
    };
    for (const auto& c : cases) {
        bool ok = false;
        const auto data = readEntry(*archive, c.path, &ok);
        EXPECT_EQ(ok, c.expected != nullptr) << c.path;
        if (c.expected) {
            EXPECT_EQ(data, *c.expected) << c.path;
        }
    }
    // An empty entry opens and reads nothing.
    bool ok = false;
    EXPECT_TRUE(readEntry(*archive, "empty.bin", &ok).empty());
    EXPECT_TRUE(ok);
}

TEST(ArchiveReader, LongEntryKeyTextsAreCut) {
    // Twelve folders of 200-byte names: the entry key text passes 2,040 bytes and is cut.
    ArchiveNode node = ArchiveNode::file("deep.txt", sampleText(500, 9));
    std::string path = "deep.txt";
    // Builds from the inside out: round 0 wraps the file in the "a" folder and round 11 adds the
    // outermost "l" folder. Each name is 199 letters and an "x", so the finished path has 12 * 201
    // + 8 = 2420 bytes.
    for (int i = 0; i < 12; ++i) {
        const std::string name = std::string(199, static_cast<char>('a' + i)) + "x";
        // The braces copy the tree built so far into the new folder before node is overwritten.
        node = ArchiveNode::folder(name, {node});
        path = name + "/" + path;
    }
    ScratchFolder scratch;
    ArchiveBuildOptions o;
    o.packing = ArchivePacking::Huffman;
    // The chain goes into an unnamed root, as the root's own name is not part of any path. Builder
    // and reader have to cut the key text at the same byte, or the contents would not come back
    // equal.
    ASSERT_TRUE(writeBytesToFile(scratch / "l.zelk", buildArchive(ArchiveNode::folder("", {node}), o)));
    for (bool inMemory : {false, true}) {
        auto archive = ArchiveFile::open(scratch / "l.zelk", nullptr, inMemory);
        ASSERT_NE(archive, nullptr);
        bool ok = false;
        EXPECT_EQ(readEntry(*archive, path, &ok), sampleText(500, 9));
        EXPECT_TRUE(ok);
    }
}

TEST(ArchiveReader, StreamSeekAndTell) {
    ScratchFolder scratch;
    // Positions must mean the same for an entry stored as it is and for one stored packed.
    for (ArchivePacking packing : {ArchivePacking::Plain, ArchivePacking::Both}) {
        ArchiveBuildOptions o;
        o.packing = packing;
        ASSERT_TRUE(writeBytesToFile(scratch / "s.zelk", buildArchive(sampleTree(), o)));
        auto archive = ArchiveFile::open(scratch / "s.zelk", nullptr, false);
        ASSERT_NE(archive, nullptr);
        auto stream = ArchiveStream::open(*archive, "Root.txt");
        ASSERT_NE(stream, nullptr);
        const auto text = sampleText(3000, 1);
        // The second argument works as in fseek: 0 counts from the start, 1 from the current
        // position, 2 from the end.
        EXPECT_EQ(stream->seek(-10, 2), 0);
        EXPECT_EQ(stream->tell(), static_cast<int64_t>(text.size()) - 10);
        uint8_t tail[32];
        // Asks for 32 bytes with 10 left: a read over the end is shortened, not refused. It also
        // leaves the position at the end, where the next seek starts.
        EXPECT_EQ(stream->read(tail, sizeof(tail)), 10u);
        EXPECT_EQ(0, std::memcmp(tail, text.data() + text.size() - 10, 10));
        // A target outside the entry is moved to its nearest end and still counts as success:
        // going back 5000 in a text of about 3000 bytes lands on 0, and a target of 1 << 30 lands
        // on the size.
        EXPECT_EQ(stream->seek(-5000, 1), 0);
        EXPECT_EQ(stream->tell(), 0);
        EXPECT_EQ(stream->seek(1 << 30, 0), 0);
        EXPECT_EQ(stream->tell(), static_cast<int64_t>(text.size()));
        EXPECT_EQ(stream->seek(0, 3), -1);
        // Comes back from the end to the middle, so the reader has to produce bytes from offset
        // 100 without having just read those before them.
        EXPECT_EQ(stream->seek(100, 0), 0);
        EXPECT_EQ(stream->read(tail, 4), 4u);
        EXPECT_EQ(0, std::memcmp(tail, text.data() + 100, 4));
    }
}

// Lists matches in the order the find gives them, with "/" after folders. That is why the entries
// "." and ".." appear as "./" and "../" in the expected lists.
std::vector<std::string> findAll(const ArchiveFile& archive, const std::string& pattern) {
    std::vector<std::string> names;
    ArchiveFindResult r;
    // The start already fills in the first match, hence the do-while; it gives null when nothing
    // matches, so there is no find without a result.
    auto find = ArchiveFind::start(archive, pattern, r);
    if (!find) return names;
    do {
        names.push_back(r.name + (r.isFolder ? "/" : ""));
    } while (find->next(r));
    return names;
}

TEST(ArchiveReader, FindsInFolders) {
    ScratchFolder scratch;
    ASSERT_TRUE(writeBytesToFile(scratch / "f.zelk", buildArchive(sampleTree(), {})));
    auto archive = ArchiveFile::open(scratch / "f.zelk", nullptr, false);
    ASSERT_NE(archive, nullptr);
    // Stored entries come first, in the order of the tree, then "." and "..". The root has no
    // parent and so lists "." alone.
    EXPECT_EQ(findAll(*archive, "Picture/*"), (std::vector<std::string>{"face.png", "Deep/", "./", "../"}));
    EXPECT_EQ(findAll(*archive, "*"),
              (std::vector<std::string>{"Root.txt", "empty.bin", "BasicData/", "Picture/", "./"}));
    EXPECT_EQ(findAll(*archive, "picture/deep/*.PNG"), (std::vector<std::string>{"a.b.png"}));
    EXPECT_EQ(findAll(*archive, "BasicData/G??e.*"), (std::vector<std::string>{"Game.dat"}));
    EXPECT_EQ(findAll(*archive, "BasicData/game.dat"), (std::vector<std::string>{"Game.dat"}));
    // A folder without a match and a folder that does not exist look the same to the caller.
    EXPECT_TRUE(findAll(*archive, "BasicData/*.png").empty());
    EXPECT_TRUE(findAll(*archive, "Nowhere/*").empty());

    ArchiveFindResult r;
    auto find = ArchiveFind::start(*archive, "BasicData/big.bin", r);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(r.size, 300000u);
    EXPECT_FALSE(r.isFolder);
}

// The Latin patterns and names are all in capitals, so these cases say nothing about letter case;
// the finds above cover that.
TEST(ArchivePattern, Matching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "ANY.TXT", true},
        {"*.PNG", "A.B.PNG", true},
        {"A*B*C", "AXBYBZC", true},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"**.TXT", "X.TXT", true},
        {"*.TXT", "X.TXTS", false},
        {"ABC", "ABCD", false},
        {"", "", true},
        {"??", "画", false /* one character in code page 932 is two bytes, still one character */},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        std::string converted;
        // Only the name is converted to the archive's code page. The patterns go in as they stand,
        // which works as long as they are plain ASCII; a Japanese pattern would have to be
        // converted too.
        utf8ToArchiveText(name, 932, converted);
        EXPECT_EQ(matchArchivePattern(c.pattern, converted, 932), c.match) << c.pattern << " " << c.name;
    }
}

TEST(OpenArchiveTable, UsesAndCapacity) {
    ScratchFolder scratch;
    for (const char* name : {"a.zelk", "b.zelk", "c.zelk"}) {
        ASSERT_TRUE(writeBytesToFile(scratch / name, buildArchive(sampleTree(), {})));
    }
    OpenArchiveTable table(2);
    // Held for the whole test, and declared after the table so that it is released before the
    // table is destroyed.
    std::lock_guard guard(table.lock());
    // Each successful call adds a use, even when the archive is already open: a is at 2 after the
    // lookup by the other letter case, b stays at 1.
    const int a = table.findOrOpenArchive(scratch / "a.zelk", -1, nullptr);
    const int b = table.findOrOpenArchive(scratch / "b.zelk", -1, nullptr);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // The same archive by another letter case is the same slot.
    EXPECT_EQ(table.findOrOpenArchive(scratch / "A.ZELK", -1, nullptr), a);
    EXPECT_EQ(table.useCount(a), 2);
    // Full and every archive in use: the third fails for want of a slot; a file that is not there
    // fails as ever.
    EXPECT_EQ(table.findOrOpenArchive(scratch / "c.zelk", -1, nullptr), ArchiveTableFull);
    EXPECT_EQ(table.findOrOpenArchive(scratch / "none.zelk", -1, nullptr), -1);
    // Takes b from one use to none, which makes its slot the only one that can be freed for c.
    table.dropUse(b);
    // Archives without uses are closed to make room.
    const int c = table.findOrOpenArchive(scratch / "c.zelk", -1, nullptr);
    EXPECT_GE(c, 0);
    // Slot b has either been emptied or been taken by c; the test leaves open which slot the table
    // picks.
    EXPECT_EQ(table.archiveAt(b) == nullptr || c == b, true);
    EXPECT_EQ(table.usedSlots(), 2);
    EXPECT_EQ(table.findOrOpenArchive(scratch / "missing.zelk", -1, nullptr), -1);
    // Both archives are still in use here, a twice and c once, yet both are closed: with true,
    // uses do not keep an archive open.
    EXPECT_EQ(table.closeUnusedArchives(true), 2);
    EXPECT_EQ(table.usedSlots(), 0);
}

// ---- Damaged archives ---------------------------------------------------------------------------

// An archive with a plain, unscrambled table, so the tests can patch its records.
struct PatchableArchive {
    std::vector<uint8_t> bytes;
    // Parsed once from the undamaged bytes. Patching the header bytes does not change it, so the
    // offsets below keep pointing at the real tables.
    ArchiveHeader header;
    uint8_t* table() { return bytes.data() + header.tableOffset; }
    // Takes a byte offset from the start of the file table, not an index: the third entry is at 2
    // * ArchiveFileEntrySize. Nothing checks the range, and the pointer is good only until bytes
    // is resized.
    uint8_t* fileEntry(uint64_t offset) { return table() + header.fileTableOffset + offset; }
    uint8_t* folderEntry(uint64_t offset) { return table() + header.folderTableOffset + offset; }
};

// Patching in place needs both options off; in a scrambled or compressed table a changed byte
// would not be the field the test means to damage.
PatchableArchive patchable(ArchivePacking packing = ArchivePacking::Plain) {
    ArchiveBuildOptions o;
    o.scrambled = false;
    o.compressTable = false;
    o.packing = packing;
    PatchableArchive p;
    p.bytes = buildArchive(sampleTree(), o);
    p.header = parseArchiveHeader(p.bytes.data());
    return p;
}

void put64(uint8_t* p, uint64_t v) {
    // Writes the low byte first, so 64 becomes 0x40 followed by seven zeros. Going byte by byte
    // also lets the target be unaligned.
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Opens the archive and reads every entry it lists; must never crash. Returns whether it opened.
bool openAndReadAll(const std::string& path) {
    auto archive = ArchiveFile::open(path, nullptr, false);
    if (!archive) return false;
    std::vector<std::pair<std::string, const ArchiveNode*>> files;
    // The paths come from a fresh sample tree, not from the archive. An entry whose name was
    // damaged is simply not found, and contents are not compared.
    const ArchiveNode tree = sampleTree();
    collectFiles(tree, "", files);
    for (const auto& [inner, node] : files) {
        bool ok = false;
        readEntry(*archive, inner, &ok);
    }
    // Finds go through the folder records themselves, including ones that no path lookup above may
    // have reached.
    findAll(*archive, "*");
    findAll(*archive, "Picture/Deep/*");
    return true;
}

// Every case here must be refused when the archive is opened; a reader that opened it and failed
// at a later read would not pass.
TEST(ArchiveReader, DamagedArchivesFailCleanly) {
    ScratchFolder scratch;
    const std::string path = scratch / "d.zelk";
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture; all they need must come
        // through the archive they are given.
        void (*damage)(PatchableArchive&);
    };
    // Root folder entry: offset 0 of the folder table; its first entry is Root.txt, then empty.bin,
    // BasicData (index 2) and Picture (index 3).
    const Case cases[] = {
        {"folder cycle: a sub-folder points back at the root",
         [](PatchableArchive& p) { put64(p.fileEntry(2 * ArchiveFileEntrySize) + 40, 0); }},
        {"folder table offset past the table",
         [](PatchableArchive& p) { put64(p.bytes.data() + 32, p.header.tableSize); }},
        {"file count larger than the table",
         [](PatchableArchive& p) { put64(p.folderEntry(0) + 16, uint64_t{1} << 40); }},
        {"first entry offset past the table",
         [](PatchableArchive& p) { put64(p.folderEntry(0) + 24, ~uint64_t{0} - 8); }},
        {"name offset past the table",
         [](PatchableArchive& p) { put64(p.fileEntry(0), p.header.tableSize - 2); }},
        {"data offset past the file",
         [](PatchableArchive& p) { put64(p.fileEntry(0) + 40, p.bytes.size()); }},
        {"data size past the file",
         [](PatchableArchive& p) { put64(p.fileEntry(0) + 48, ~uint64_t{0} - 100); }},
        {"folder's parent does not match",
         [](PatchableArchive& p) { put64(p.folderEntry(ArchiveFolderEntrySize) + 8, 64); }},
        {"table size past the file",
         [](PatchableArchive& p) {
             // With the low byte first this is 0x7FFFFFFF, the largest signed 32-bit number.
             p.bytes[4] = 0xFF, p.bytes[5] = 0xFF, p.bytes[6] = 0xFF, p.bytes[7] = 0x7F;
         }},
        {"lz size below its header", [](PatchableArchive& p) { put64(p.fileEntry(0) + 56, 3); }},
        {"huffman size too small for the data", [](PatchableArchive& p) { put64(p.fileEntry(0) + 64, 1); }},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that damages do not add up and hide which one was refused.
        PatchableArchive p = patchable();
        c.damage(p);
        ASSERT_TRUE(writeBytesToFile(path, p.bytes));
        EXPECT_FALSE(openAndReadAll(path)) << c.what;
    }
    // Truncated archives, with the table compressed or not.
    for (bool compressTable : {false, true}) {
        ArchiveBuildOptions o;
        o.compressTable = compressTable;
        o.packing = ArchivePacking::Mixed;
        const auto whole = buildArchive(sampleTree(), o);
        // The cuts fall inside the header, right at byte 64 and beyond it. The last one lacks a
        // single byte, which must be enough for a refusal.
        for (size_t cut :
             {size_t{0}, size_t{10}, size_t{63}, size_t{64}, whole.size() / 2, whole.size() - 1}) {
            ASSERT_TRUE(writeBytesToFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + cut)));
            EXPECT_FALSE(openAndReadAll(path)) << "cut at " << cut;
        }
    }
}

TEST(ArchiveReader, CorruptEntryDataFailsTheEntryOnly) {
    ScratchFolder scratch;
    const std::string path = scratch / "e.zelk";
    PatchableArchive p = patchable(ArchivePacking::Lz);
    // Break the LZ stream of Root.txt (the first entry): its decoded size field no longer matches.
    const ArchiveFileEntry e = parseArchiveFileEntry(p.fileEntry(0));
    p.bytes[p.header.dataBase + e.dataOffset] ^= 0x55;
    ASSERT_TRUE(writeBytesToFile(path, p.bytes));
    auto archive = ArchiveFile::open(path, nullptr, false);
    ASSERT_NE(archive, nullptr);
    // The table is intact, so the archive itself opens. The packed entry fails as soon as it is
    // opened, before a caller gets any wrong bytes, and its neighbour below still reads.
    EXPECT_EQ(ArchiveStream::open(*archive, "Root.txt"), nullptr);
    bool ok = false;
    EXPECT_EQ(readEntry(*archive, "BasicData/Game.dat", &ok), randomBytes(700, 2));
}

TEST(ArchiveReader, RandomCorruptionNeverCrashes) {
    ScratchFolder scratch;
    const std::string path = scratch / "r.zelk";
    // A fixed seed gives the same damage on each run, so a crash can be repeated.
    std::mt19937 rng(11);
    std::vector<std::vector<uint8_t>> variants;
    // Twelve variants mix the options: scrambled for even numbers, table compressed for every
    // third, span 1 for 0, 4 and 8. Sixty rounds give each variant five different damages.
    for (int v = 0; v < 12; ++v) {
        ArchiveBuildOptions o;
        o.scrambled = v % 2 == 0;
        o.compressTable = v % 3 == 0;
        o.packing = ArchivePacking::Mixed;
        o.huffmanSpanKb = v % 4 == 0 ? 1 : 255;
        variants.push_back(buildArchive(sampleTree(), o));
    }
    for (int round = 0; round < 60; ++round) {
        // A copy, so the variants themselves stay undamaged for later rounds.
        auto bytes = variants[round % variants.size()];
        // Damage the header and the table region, where the offsets live.
        const ArchiveHeader h = parseArchiveHeader(bytes.data());
        for (int k = 0; k < 3; ++k) {
            // Half of the flips land in the first 64 bytes, the others between the table's start
            // and the end of the file. The table offset was read before the first flip, so damage
            // to the header cannot move the range.
            const size_t at = rng() % 2 ? rng() % 64 : h.tableOffset + rng() % (bytes.size() - h.tableOffset);
            bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        ASSERT_TRUE(writeBytesToFile(path, bytes));
        // The result is not looked at, as some flips leave an archive that still opens. The
        // end-of-stream checks in readEntry do still apply to it.
        openAndReadAll(path);
    }
}

TEST(ArchiveReader, FolderNamedLikeAnArchiveIsNotOne) {
    ScratchFolder scratch;
    // Writing the inner file creates the folder with the archive's name. On Linux a folder can be
    // opened for reading and only the reads fail, so both ways of opening are tried.
    scratch.write("Data.zelk/inner.txt", "x");
    EXPECT_EQ(ArchiveFile::open(scratch / "Data.zelk", nullptr, false), nullptr);
    EXPECT_EQ(ArchiveFile::open(scratch / "Data.zelk", nullptr, true), nullptr);
}

}  // namespace
