/*
 * Checks that tileset files of levels 1 to 4 load into one in-memory layout with 32 image names
 * and 32 autotile slots ahead of the base tiles. Tests build tilesets with storedTileset, write
 * them at a chosen level and load them into the fixture's list, or change the bytes first to see
 * how damage is handled. Outcomes differ by damage: an unknown format leaves the list alone, a
 * wrong end byte keeps what was read, a wrong separator is reported but loading succeeds, and a
 * failed integrity check ends the program.
 */
#include "data/tileset.h"

#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/message_capture.h"
#include "data/scratch_folder.h"
#include "support/data_writers/tileset_writer.h"

namespace {

// A tileset as stored at a level: image names, tags and flags counting from 0.
Tileset storedTileset(const std::string& name, int images, int tiles) {
    // Tags start at 1, so a tag of 0 after loading can only be an entry the loader added. Names
    // from index images up to 31 stay empty.
    Tileset t;
    t.name = name;
    for (int i = 0; i < 32; ++i)
        t.imageFiles[i] = i < images ? "MapChip/" + name + std::to_string(i) + ".png" : "";
    t.tileTags.resize(static_cast<std::size_t>(tiles));
    t.tileFlags.resize(static_cast<std::size_t>(tiles));
    for (int i = 0; i < tiles; ++i) {
        t.tileTags[i] = static_cast<std::uint8_t>(i + 1);
        t.tileFlags[i] = static_cast<std::uint32_t>(i % 4);
    }
    return t;
}

class TilesetTest : public testing::Test {
  protected:
    void SetUp() override { g_gameDataPath = dir.path() + "/Data/"; }
    // The loader is given no path: it finds the file through g_gameDataPath, so path has to name
    // the same place below the scratch folder.
    bool load(const std::vector<Tileset>& stored, int level, const DataFileOptions& options = plainFile()) {
        writeTilesetFile(path, stored, level, options);
        return loadTilesetFile(list);
    }
    // Has to come before path, whose initializer uses it; members are initialized in the order
    // they are declared.
    ScratchFolder dir;
    std::string path = dir / "Data/BasicData/TileSetData.dat";
    MessageCapture messages;
    std::vector<Tileset> list = initTilesetList();
};

TEST_F(TilesetTest, LevelFourRoundTripsUnchanged) {
    std::vector<Tileset> stored = {storedTileset("草原", 32, 40), storedTileset("洞窟", 3, 33)};
    for (DataFileOptions options :
         {plainFile(true), plainFile(false), scrambledFile(true), scrambledFile(false)}) {
        ASSERT_TRUE(load(stored, 4, options));
        // list is reused over the four passes, so this also shows that a load replaces the old
        // tilesets instead of adding to them.
        EXPECT_EQ(list, stored);
        EXPECT_EQ(g_tilesetLevel, 4);
    }
    EXPECT_FALSE(messages.any());
}

TEST_F(TilesetTest, OlderLevelsAreWidenedTo32AutotileSlots) {
    // Level 1: 8 names, 40 tags, 40 one-byte flags; a flag 0x10 at index 3 becomes 0x210.
    Tileset level1 = storedTileset("old", 8, 40);
    level1.tileFlags[3] = 0x10;
    level1.tileFlags[9] = 0x0F;
    ASSERT_TRUE(load({level1}, 1));
    const Tileset& t = list[0];
    EXPECT_EQ(t.imageFiles.size(), 32u);
    EXPECT_EQ(t.imageFiles[7], "MapChip/old7.png");
    EXPECT_EQ(t.imageFiles[8], "");
    ASSERT_EQ(t.tileTags.size(), 64u);
    ASSERT_EQ(t.tileFlags.size(), 64u);
    EXPECT_EQ(t.tileFlags[3], 0x210u);
    // Levels 1 and 2 have 8 autotile entries, so 24 zero entries go in at index 8 and 40 tiles
    // become 64.
    for (int i = 8; i < 32; ++i) EXPECT_EQ(t.tileTags[i], 0) << i;
    EXPECT_EQ(t.tileTags[32], 9);  // stored tag 8 (value 9) is the first base tile
    // Stored index 9 moves up by the 24 inserted entries to 33. 0x0F has no 0x10 bit, so it gains
    // no 0x200.
    EXPECT_EQ(t.tileFlags[33], 0x0Fu);

    // Level 2: word flags; 0x100 also gains 0x200.
    Tileset level2 = storedTileset("mid", 8, 40);
    level2.tileFlags[20] = 0x1100;
    ASSERT_TRUE(load({level2}, 2));
    EXPECT_EQ(list[0].tileFlags.size(), 64u);
    // Index 20 moves to 20 + 24 = 44, and 0x1100 with 0x200 added is 0x1300.
    EXPECT_EQ(list[0].tileFlags[44], 0x1300u);

    // Level 3: 16 names, 48 tags; 16 zero entries at 16 and no 0x200 adjustment.
    Tileset level3 = storedTileset("new", 16, 48);
    // The same flag became 0x210 at level 1; here it has to stay 0x10.
    level3.tileFlags[0] = 0x10;
    ASSERT_TRUE(load({level3}, 3));
    EXPECT_EQ(list[0].imageFiles[15], "MapChip/new15.png");
    EXPECT_EQ(list[0].tileTags.size(), 64u);
    EXPECT_EQ(list[0].tileTags[15], 16);
    EXPECT_EQ(list[0].tileTags[16], 0);
    // Stored tag 16, with value 17, moves up by 16 to become the first base tile.
    EXPECT_EQ(list[0].tileTags[32], 17);
    EXPECT_EQ(list[0].tileFlags[0], 0x10u);

    // Fewer tags than the autotile slots: the widening pads instead of inserting past the end.
    ASSERT_TRUE(load({storedTileset("tiny", 8, 3)}, 1));
    EXPECT_EQ(list[0].tileTags.size(), 32u);
}

TEST_F(TilesetTest, MissingFileAndUnknownFormatLeaveTheListQuietly) {
    std::vector<Tileset> before = list;
    EXPECT_FALSE(loadTilesetFile(list));
    std::string bytes = buildTilesetFile({storedTileset("x", 8, 40)}, 4);
    bytes[10] = static_cast<char>(0xD3);
    writeFixtureFile(path, bytes);
    EXPECT_FALSE(loadTilesetFile(list));
    EXPECT_EQ(list, before);
    EXPECT_FALSE(messages.any());
}

TEST_F(TilesetTest, WrongEndByteKeepsTheTilesetsRead) {
    std::vector<Tileset> stored = {storedTileset("a", 8, 40), storedTileset("b", 8, 40)};
    writeFixtureFile(path, buildTilesetFile(stored, 2, plainFile(), 0xD0));
    // A false result does not mean the list is unchanged: both tilesets were complete before the
    // bad end byte and stay in it.
    EXPECT_FALSE(loadTilesetFile(list));
    EXPECT_TRUE(messages.contains("タイルセットデータの読み込みに失敗しました"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "b");
}

TEST_F(TilesetTest, WrongSeparatorIsReportedAndReadingGoesOn) {
    std::string bytes = buildTilesetFile({storedTileset("a", 8, 40)}, 1);
    // The separator follows the name and the eight image names.
    std::size_t separator = 15 + (4 + 2);
    // Each name takes 4 bytes ahead of its text and 1 after it. The eight names are equally long,
    // 14 characters, so the separator is at 15 + 6 + 8 x 19 = 173.
    for (int i = 0; i < 8; ++i) separator += 4 + std::string("MapChip/a0.png").size() + 1;
    // Confirms the computed offset before the byte is overwritten; a change in the layout would
    // otherwise damage some other field.
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[separator]), 0xFF);
    bytes[separator] = 0x00;
    writeFixtureFile(path, bytes);
    EXPECT_TRUE(loadTilesetFile(list));
    EXPECT_TRUE(messages.contains("タイルセットのロードに失敗しました"));
}

TEST_F(TilesetTest, EveryTruncationFailsSafely) {
    for (DataFileOptions options : {plainFile(), scrambledFile()}) {
        std::string bytes =
            buildTilesetFile({storedTileset("a", 8, 40), storedTileset("b", 8, 40)}, 1, options);
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            std::string shorter = bytes.substr(0, cut);
            // Each cut gets a new list, so tilesets read from a longer or shorter prefix do not
            // carry over.
            std::vector<Tileset> tilesets = initTilesetList();
            EXPECT_FALSE(loadTilesetsFromBuffer(tilesets, shorter, dir / "none")) << cut;
        }
    }
}

TEST_F(TilesetTest, FailedIntegrityCheckEnds) {
    DataFileOptions options = scrambledFile();
    options.checkByteError = 9;
    writeTilesetFile(path, {storedTileset("a", 32, 40)}, 4, options);
    // The load runs in a child process, so its exit with code 1 can be checked while this test
    // goes on.
    EXPECT_EXIT(loadTilesetFile(list), testing::ExitedWithCode(1), "");
}

}  // namespace
