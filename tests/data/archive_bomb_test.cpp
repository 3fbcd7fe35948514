// Archives whose entries or table declare far more than they hold: a file of a few hundred kilobytes
// that would decode into gigabytes. The declared size decides before a byte is decoded, so such an
// entry is as damaged as a loose file of that size, and costs nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "data/archive_access.h"
#include "data/archive_access_fixture.h"
#include "data/archive_file.h"
#include "data/archive_stream.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "data/game_settings.h"
#include "data/map_file.h"
#include "data/message_capture.h"
#include "data/scratch_folder.h"
#include "support/archive_builder.h"
#include "support/archive_encoders.h"

namespace {

constexpr uint32_t kFourGiBLess1 = 0xFFFFFFFFu;
constexpr uint32_t kOnePointFiveGB = 1500000000u;
constexpr uint32_t kNineHundredMB = 900000000u;

// Peak resident size of the process in kilobytes.
long peakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak resident size grows by less than this while a bomb is handled (decoding any of them would
// take hundreds of megabytes).
constexpr long kGrowthLimitKilobytes = 64 * 1024;

// "Data.zelk" holding one file at `inner` whose LZ stream of zeros declares `declared` bytes, stored
// with the LZ layer only or with the Huffman layer over it.
std::vector<uint8_t> archiveWithBomb(const std::string& folder, const std::string& name, uint32_t declared,
                                     ArchivePacking packing) {
    ArchiveBuildOptions options;
    options.packing = packing;
    return buildArchive(
        ArchiveNode::folder(
            "", {ArchiveNode::folder(folder,
                                     {ArchiveNode::packedFile(name, lzEncodeWithZeroTail({}, declared))})}),
        options);
}

class ArchiveBombs : public ArchiveAccessTest {
  protected:
    void SetUp() override {
        ArchiveAccessTest::SetUp();
        previousDataPath_ = g_gameDataPath;
        g_gameDataPath = game_ / "Data/";
    }
    void TearDown() override {
        ArchiveAccessTest::TearDown();
        g_gameDataPath = previousDataPath_;
    }

    ScratchFolder game_;
    std::string previousDataPath_;
};

// The three bombs met in the wild, each with the LZ layer alone and with the Huffman layer over it, read
// from the disk and preloaded: the size query and the whole-file read see the declared size without
// decoding, the kind's cap refuses the file, and a plain open leaves an entry larger than any file of
// any kind undecoded, with nothing to read.
TEST_F(ArchiveBombs, AnEntryCountsByItsDeclaredSizeBeforeAnythingIsDecoded) {
    struct Case {
        const char* folder;
        const char* name;
        uint32_t declared;
        int64_t cap;
    };
    const Case cases[] = {
        {"BasicData", "Game.dat", kFourGiBLess1, kMaxGameDatBytes},
        {"BasicData", "Game.dat", kOnePointFiveGB, kMaxGameDatBytes},
        {"MapData", "Map000.mps", kNineHundredMB, kMaxMapFileBytes},
    };
    for (const Case& c : cases) {
        for (ArchivePacking packing : {ArchivePacking::Lz, ArchivePacking::Both}) {
            const std::vector<uint8_t> archive = archiveWithBomb(c.folder, c.name, c.declared, packing);
            // Small in the file, and within the fuzzer's inputs with the Huffman layer.
            EXPECT_LT(archive.size(), size_t{2300} << 10);
            if (packing == ArchivePacking::Both) {
                EXPECT_LT(archive.size(), size_t{1} << 20);
            }
            ASSERT_TRUE(writeBytesToFile(game_ / "Data.zelk", archive));
            for (bool preload : {false, true}) {
                const std::string what = std::string(c.name) + " declaring " + std::to_string(c.declared) +
                                         (packing == ArchivePacking::Both ? ", Huffman over LZ" : ", LZ") +
                                         (preload ? ", preloaded" : "");
                if (preload) {
                    ASSERT_EQ(preloadArchive((game_ / "Data.zelk").c_str()), 0) << what;
                }
                const std::string path = g_gameDataPath + c.folder + "/" + c.name;
                const long peakBefore = peakResidentKilobytes();
                EXPECT_EQ(getDataFileSize(path.c_str()), int64_t{c.declared}) << what;
                std::string bytes = "old";
                EXPECT_EQ(readWholeDataFile(path.c_str(), bytes, c.cap), WholeFileRead::TooLarge) << what;
                EXPECT_TRUE(bytes.empty()) << what;
                if (c.declared > kMaxAnyDataFileBytes) {
                    const int handle = openDataFile(path.c_str());
                    ASSERT_NE(handle, 0) << what;
                    char buffer[64];
                    EXPECT_EQ(readDataFile(buffer, sizeof buffer, handle), 0) << what;
                    closeDataFile(handle);
                }
                EXPECT_LT(peakResidentKilobytes() - peakBefore, kGrowthLimitKilobytes) << what;
                if (preload) releasePreloadedArchive((game_ / "Data.zelk").c_str());
                forgetArchives();
            }
        }
    }
}

// A compressed entry within its caller's cap is still decoded once, at open, and read as plain copies;
// an LZ layer longer than any stream of its declared size could be is damaged before its work area is
// made, and the file layer then looks on the disk.
TEST_F(ArchiveBombs, EntriesWithinTheCapDecodeAndImplausibleLayersAreDamaged) {
    constexpr uint32_t kDeclared = 3u << 20;
    std::vector<uint8_t> padded = lzEncodeWithZeroTail({'h', 'i'}, 100);
    padded.resize(2 * 100 + 9 + 1, 0x5A);  // one byte more than a stream of 100 bytes can take
    ArchiveNode root = ArchiveNode::folder(
        "", {ArchiveNode::packedFile("zeros.bin", lzEncodeWithZeroTail({'h', 'i'}, kDeclared)),
             ArchiveNode::packedFile("padded.bin", padded)});
    for (ArchivePacking packing : {ArchivePacking::Lz, ArchivePacking::Both}) {
        ArchiveBuildOptions options;
        options.packing = packing;
        ASSERT_TRUE(writeBytesToFile(game_ / "Data.zelk", buildArchive(root, options)));
        forgetArchives();
        std::string bytes;
        ASSERT_EQ(readWholeDataFile((g_gameDataPath + "zeros.bin").c_str(), bytes, kDeclared),
                  WholeFileRead::Done);
        ASSERT_EQ(bytes.size(), kDeclared);
        EXPECT_EQ(bytes.substr(0, 2), "hi");
        EXPECT_EQ(bytes.find_first_not_of('\0', 2), std::string::npos);
        EXPECT_EQ(readWholeDataFile((g_gameDataPath + "zeros.bin").c_str(), bytes, kDeclared - 1),
                  WholeFileRead::TooLarge);

        EXPECT_EQ(readWholeDataFile((g_gameDataPath + "padded.bin").c_str(), bytes, 1000),
                  WholeFileRead::Missing);
        game_.write("Data/padded.bin", "loose");
        EXPECT_EQ(readWholeDataFile((g_gameDataPath + "padded.bin").c_str(), bytes, 1000),
                  WholeFileRead::Done);
        EXPECT_EQ(bytes, "loose");
        std::remove((g_gameDataPath + "padded.bin").c_str());
    }
}

// A compressed table block that declares more than any archive's table can hold fails the archive
// before its buffer is made; one padded within the bound opens and reads as usual.
TEST(ArchiveTableBomb, ATableDeclaringMoreThanAnyTableCanHoldFailsTheArchive) {
    ScratchFolder scratch;
    const ArchiveNode root = ArchiveNode::folder("", {ArchiveNode::file("a.txt", {'a', 'b', 'c'})});
    const struct {
        uint32_t padded;
        bool opens;
    } cases[] = {{1u << 20, true}, {129u << 20, false}, {kOnePointFiveGB, false}, {kFourGiBLess1, false}};
    for (const auto& c : cases) {
        ArchiveBuildOptions options;
        options.paddedTableSize = c.padded;
        const std::vector<uint8_t> archive = buildArchive(root, options);
        EXPECT_LT(archive.size(), size_t{1} << 20) << c.padded;
        ASSERT_TRUE(writeBytesToFile(scratch / "t.zelk", archive));
        for (bool inMemory : {false, true}) {
            const long peakBefore = peakResidentKilobytes();
            auto opened = ArchiveFile::open(scratch / "t.zelk", nullptr, inMemory);
            EXPECT_EQ(opened != nullptr, c.opens) << c.padded << (inMemory ? " in memory" : "");
            if (!c.opens) {
                EXPECT_LT(peakResidentKilobytes() - peakBefore, kGrowthLimitKilobytes) << c.padded;
            }
            if (!opened) continue;
            auto stream = ArchiveStream::open(*opened, "a.txt");
            ASSERT_NE(stream, nullptr);
            char text[4] = {};
            EXPECT_EQ(stream->read(text, 3), 3u);
            EXPECT_STREQ(text, "abc");
        }
    }
}

// The loaders take an archived file over their cap exactly as a loose one: "Game.dat" ends the
// program with the damaged-file message and exit status 1, a map gives the damaged-map message.
TEST_F(ArchiveBombs, LoadersTakeAnArchivedBombAsTheyTakeALooseFileOverTheCap) {
    g_uiLanguage = 0;
    ASSERT_TRUE(writeBytesToFile(
        game_ / "Data.zelk", archiveWithBomb("BasicData", "Game.dat", kFourGiBLess1, ArchivePacking::Both)));
    GameSettings settings;
    EXPECT_EXIT(loadGameDat(settings, g_gameDataPath + "BasicData/Game.dat", true),
                testing::ExitedWithCode(1), "Game.dat が破損しているか");
    std::remove((game_ / "Data.zelk").c_str());
    forgetArchives();
    game_.write("Data/BasicData/Game.dat", "");
    ASSERT_EQ(::truncate((g_gameDataPath + "BasicData/Game.dat").c_str(), kMaxGameDatBytes + 1), 0);
    EXPECT_EXIT(loadGameDat(settings, g_gameDataPath + "BasicData/Game.dat", true),
                testing::ExitedWithCode(1), "Game.dat が破損しているか");

    ASSERT_TRUE(writeBytesToFile(
        game_ / "Data.zelk", archiveWithBomb("MapData", "Map000.mps", kNineHundredMB, ArchivePacking::Lz)));
    forgetArchives();
    MessageCapture messages;
    MapData map;
    const long peakBefore = peakResidentKilobytes();
    EXPECT_FALSE(loadMapFile(map, "MapData/Map000.mps"));
    EXPECT_TRUE(messages.contains("マップデータ MapData/Map000.mps が破損しているか")) << messages.any();
    EXPECT_LT(peakResidentKilobytes() - peakBefore, kGrowthLimitKilobytes);
}

}  // namespace
