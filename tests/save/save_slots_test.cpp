// Variables of save slots read and written without loading the save into the game, and the flush
// that writes the changed slots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "app/main_routine.h"
#include "save_game_fixture.h"
#include "state/variable_ids.h"
#include "support/outside_folder.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kHasSaveData = kVarIdSystemValues + 24;

TEST_F(SaveGameTest, AWriteIntoAnAbsentSlotMakesANewSaveAtTheFlush) {
    startGame();
    g_saveManager.writeSlotNumber(4, kVar + 1, 9, kStem);
    // The file is made at once, empty; the new state holds no saved data until it is written.
    ASSERT_TRUE(exists("Save/SaveData04.sav"));
    EXPECT_TRUE(readBytes("Save/SaveData04.sav").empty());
    EXPECT_EQ(g_saveManager.readSlotNumber(4, kHasSaveData, kStem), 0);
    EXPECT_EQ(g_saveManager.readSlotNumber(4, kVar + 1, kStem), 9);
    EXPECT_EQ(var(1), 0);  // the live game is not touched

    writePendingSaveSlots();
    EXPECT_TRUE(g_saveManager.pendingWrites.empty());
    EXPECT_GT(readBytes("Save/SaveData04.sav").size(), 100u);
    EXPECT_EQ(g_saveManager.readSlotNumber(4, kHasSaveData, kStem), 1);
    // A new manager (as after a restart) reads the value from the file.
    g_saveManager = SaveManager();
    EXPECT_EQ(g_saveManager.readSlotNumber(4, kVar + 1, kStem), 9);
    EXPECT_EQ(g_saveManager.readSlotNumber(4, kHasSaveData, kStem), 1);
    EXPECT_TRUE(reports().empty());
}

// A slot whose save loads is not opened to test it: the old save stays whole on disk until the flush
// replaces it with the changed one.
TEST_F(SaveGameTest, AWriteIntoASavedSlotKeepsTheFileUntilTheFlush) {
    startGame();
    setVar(3, 33);
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    const std::vector<uint8_t> saved = readBytes("Save/SaveData01.sav");
    g_saveManager = SaveManager();

    g_saveManager.writeSlotNumber(1, kVar + 2, 5, kStem);
    g_saveManager.writeSlotString(1, kString + 1, "slot text", kStem);
    EXPECT_EQ(readBytes("Save/SaveData01.sav"), saved);
    EXPECT_EQ(g_saveManager.pendingWrites[savePathFor(1, kStem)], 1);
    EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 2, kStem), 5);
    EXPECT_EQ(g_saveManager.readSlotString(1, kString + 1, kStem), "slot text");

    writePendingSaveSlots();
    g_saveManager = SaveManager();
    EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 3, kStem), 33);
    EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 2, kStem), 5);
    EXPECT_EQ(g_saveManager.readSlotString(1, kString + 1, kStem), "slot text");
    EXPECT_EQ(var(2), 0);
}

// A slot whose file does not load starts from a new state, and the test of whether it can be written
// empties its name: nothing of it is left should the flush fail, and the flush writes the slot whole.
// The emptying puts a new empty file at the name and never writes into the old file: a hard link of
// it outside the game folder keeps its bytes, and the file that a link at the name leads to stays as
// it is. So too for a damaged save that could not be set aside, every aside name being taken.
TEST_F(SaveGameTest, AWriteIntoASlotThatDoesNotLoadEmptiesItsNameAndNoOtherFile) {
    startGame();
    OutsideFolder outside;
    ASSERT_TRUE(outside.made());
    fs::create_directories(inGame("Save"));
    struct Case {
        int slot;
        const char* what;
        std::vector<uint8_t> bytes;
        bool hardLinkOutside;  // else a link at the name to a file of the game
        bool asideTaken;
    };
    const Case cases[] = {
        {2, "a file shorter than a save's header", {'s', 'h', 'o', 'r', 't'}, true, false},
        {3, "a damaged save with every aside name taken", std::vector<uint8_t>(30, 0), true, true},
        {4, "a link to a file of the game", {'s', 'h', 'o', 'r', 't'}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports().clear();
        const std::string name = saveFileName(c.slot, kStem);
        const std::string other =
            c.hardLinkOutside ? outside.path() + "save" + std::to_string(c.slot) : inGame("Data/kept.dat");
        writeBytes(c.hardLinkOutside ? name : "Data/kept.dat", c.bytes);
        if (c.hardLinkOutside) {
            ASSERT_EQ(link(inGame(name).c_str(), other.c_str()), 0);
        } else {
            ASSERT_EQ(symlink("../Data/kept.dat", inGame(name).c_str()), 0);
        }
        std::string aside = name + ".broken";
        for (int k = 0; c.asideTaken && k < 64; ++k, aside += 'x') writeBytes(aside, {});

        g_saveManager.writeSlotNumber(c.slot, kVar + 1, 12, kStem);
        EXPECT_EQ(reports().size(), c.asideTaken ? 1u : 0u);
        EXPECT_TRUE(readBytes(name).empty());
        EXPECT_FALSE(fs::is_symlink(inGame(name)));
        std::string kept;
        ASSERT_TRUE(platform::readFile(other, kept));
        EXPECT_EQ(kept, std::string(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(g_saveManager.readSlotNumber(c.slot, kVar + 1, kStem), 12);
    }
    writePendingSaveSlots();
    g_saveManager = SaveManager();
    for (const Case& c : cases) {
        EXPECT_EQ(g_saveManager.readSlotNumber(c.slot, kVar + 1, kStem), 12) << c.what;
        EXPECT_EQ(g_saveManager.readSlotNumber(c.slot, kHasSaveData, kStem), 1) << c.what;
    }
}

TEST_F(SaveGameTest, RunningEventSelfVariablesAndNegativeSlotsAreRefused) {
    startGame();
    setVar(3, 1);
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    EXPECT_EQ(g_saveManager.readSlotNumber(1, 1600005, kStem), 0);
    EXPECT_EQ(g_saveManager.readSlotNumber(1, 1100003, kStem), 0);
    EXPECT_EQ(g_saveManager.readSlotString(1, 1600005, kStem), "");
    EXPECT_EQ(g_saveManager.readSlotNumber(-1, kVar + 3, kStem), 0);
    EXPECT_EQ(g_saveManager.readSlotString(-1, kString, kStem),
              "ERROR -1番目以下のデータを読みに行っています");
    g_saveManager.writeSlotNumber(1, 1600005, 1, kStem);
    g_saveManager.writeSlotNumber(1, 1100003, 1, kStem);
    g_saveManager.writeSlotString(1, 1600005, "x", kStem);
    g_saveManager.writeSlotNumber(-1, kVar, 1, kStem);
    g_saveManager.writeSlotString(-1, kString, "x", kStem);
    for (const auto& [path, pending] : g_saveManager.pendingWrites) EXPECT_EQ(pending, 0) << path;
    EXPECT_FALSE(exists("Save/SaveData-01.sav"));
    EXPECT_FALSE(exists("Save/SaveData-1.sav"));
}

// A slot changed several times is written once; several slots are written in one flush; a restart
// writes what is pending before the manager is replaced.
TEST_F(SaveGameTest, TheFlushWritesEachChangedSlotOnceAndARestartFlushesFirst) {
    startGame();
    for (int slot : {3, 1, 2}) {
        g_saveManager.writeSlotNumber(slot, kVar, slot * 10, kStem);
        g_saveManager.writeSlotNumber(slot, kVar, slot * 10 + 1, kStem);
    }
    writePendingSaveSlots();
    for (int slot : {1, 2, 3}) {
        EXPECT_GT(readBytes(saveFileName(slot, kStem)).size(), 100u) << slot;
        EXPECT_FALSE(g_saveManager.pendingWrites.contains(savePathFor(slot, kStem)));
    }
    g_saveManager.writeSlotNumber(5, kVar, 55, kStem);
    restartGame();
    EXPECT_TRUE(g_saveManager.slotCache.empty());
    EXPECT_EQ(g_saveManager.readSlotNumber(5, kVar, kStem), 55);
    for (int slot : {1, 2, 3}) EXPECT_EQ(g_saveManager.readSlotNumber(slot, kVar, kStem), slot * 10 + 1);
}

// A slot whose file cannot be made is reported at the write; the value stays in the cache and the
// flush fails silently.
TEST_F(SaveGameTest, ASlotThatCannotBeWrittenIsReportedOnce) {
    startGame();
    fs::create_directories(inGame("Save/SaveData06.sav"));
    g_saveManager.writeSlotNumber(6, kVar, 6, kStem);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_TRUE(reported("セーブデータが保存できませんでした"));
    writePendingSaveSlots();
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(g_saveManager.readSlotNumber(6, kVar, kStem), 6);
    EXPECT_TRUE(g_saveManager.pendingWrites.empty());
}

// A slot write that fails for want of room is reported once and stays pending: the game reads its
// value from the cache meanwhile, the file keeps the old save, and the write is made once room returns.
TEST_F(SaveGameTest, ASlotWriteOnAFullDiskIsReportedAndWrittenOnceRoomReturns) {
    startGame();
    fs::create_directories(inGame("Save"));
    SmallDisk disk(inGame("Save"));
    setVar(3, 33);
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    const std::vector<uint8_t> saved = readBytes("Save/SaveData01.sav");
    g_saveManager = SaveManager();
    disk.fill(0);

    g_saveManager.writeSlotNumber(1, kVar + 2, 5, kStem);
    writePendingSaveSlots();
    ASSERT_EQ(reports().size(), 1u) << (disk.mounted() ? "full tmpfs" : "file-size limit");
    EXPECT_TRUE(reported("ハードディスク容量が足りませんでした"));
    EXPECT_EQ(readBytes("Save/SaveData01.sav"), saved);
    EXPECT_EQ(g_saveManager.pendingWrites[savePathFor(1, kStem)], 1);
    EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 2, kStem), 5);
    // Further flushes and writes while the disk stays full add no report.
    g_saveManager.writeSlotNumber(1, kVar + 4, 6, kStem);
    writePendingSaveSlots();
    writePendingSaveSlots();
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(readBytes("Save/SaveData01.sav"), saved);

    disk.empty();
    writePendingSaveSlots();
    EXPECT_TRUE(g_saveManager.pendingWrites.empty());
    g_saveManager = SaveManager();
    EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 3, kStem), 33);
    EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 2, kStem), 5);
    EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 4, kStem), 6);
    EXPECT_EQ(reports().size(), 1u);
}

// However many slot writes wait when the disk is full, the player hears of it once: not once for each
// slot, nor again for a slot first written while the others wait. Every write is made once room returns.
TEST_F(SaveGameTest, ManySlotWritesOnAFullDiskGiveOneReport) {
    startGame();
    fs::create_directories(inGame("Save"));
    SmallDisk disk(inGame("Save"));
    constexpr int kSlots = 20;
    disk.fill(0);

    for (int slot = 1; slot <= kSlots; ++slot) g_saveManager.writeSlotNumber(slot, kVar + 1, slot, kStem);
    writePendingSaveSlots();
    EXPECT_EQ(reports().size(), 1u) << (disk.mounted() ? "full tmpfs" : "file-size limit");
    EXPECT_EQ(g_saveManager.pendingWrites.size(), static_cast<size_t>(kSlots));
    g_saveManager.writeSlotNumber(kSlots + 1, kVar + 1, 99, kStem);
    writePendingSaveSlots();
    writePendingSaveSlots();
    EXPECT_EQ(reports().size(), 1u);

    disk.empty();
    writePendingSaveSlots();
    EXPECT_TRUE(g_saveManager.pendingWrites.empty());
    g_saveManager = SaveManager();
    for (int slot = 1; slot <= kSlots; ++slot)
        EXPECT_EQ(g_saveManager.readSlotNumber(slot, kVar + 1, kStem), slot);
    EXPECT_EQ(g_saveManager.readSlotNumber(kSlots + 1, kVar + 1, kStem), 99);
}

}  // namespace
