// Save files on disk: the layout of a written file, the atomic replacement of an old save, and the
// refusal of files that are damaged, of another game or of a newer format, which are set aside under
// a new name while the running game stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>

#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "data/data_file_scrambler.h"
#include "save_game_fixture.h"
#include "state/scene_control.h"
#include "support/named_pipe_trap.h"

namespace {

namespace fs = std::filesystem;

const std::string kSlot1 = "Save/SaveData01.sav";

uint8_t bodySum(const std::vector<uint8_t>& plain) {
    return static_cast<uint8_t>(std::accumulate(plain.begin() + kSaveHeadSize, plain.end(), 0u));
}

TEST_F(SaveGameTest, AWrittenFileHasTheHeadTheBodyAndTheMarkers) {
    startGame();
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    const std::vector<uint8_t> file = readBytes(kSlot1);
    std::vector<uint8_t> plain = file;
    descrambleSaveFile(plain);
    ASSERT_GT(file.size(), 40u);
    EXPECT_EQ(file[6], 0x55);
    EXPECT_EQ(file[8], 0);
    EXPECT_TRUE(file[0] != 0 || file[3] != 0 || file[9] != 0);
    EXPECT_EQ(file[2], bodySum(plain));
    EXPECT_EQ(plain[20], 0x19);
    EXPECT_EQ(plain[plain.size() - 2], 0);  // no replay stream
    EXPECT_EQ(plain.back(), 0x19);
    // The title follows the marker with its 16-bit length counting the zero byte, then version 140.
    const std::string title = "quorvel demo";
    EXPECT_EQ(plain[21] | plain[22] << 8, static_cast<int>(title.size()) + 1);
    EXPECT_EQ(std::string(plain.begin() + 23, plain.begin() + 23 + static_cast<long>(title.size())), title);
    const size_t versionAt = 23 + title.size() + 1;
    EXPECT_EQ(plain[versionAt] | plain[versionAt + 1] << 8, 140);
    // The same state with the same seed gives the same file; the flags say loaded, not pending.
    SaveState& state = g_saveManager.slotCache.at(inGame(kSlot1));
    EXPECT_EQ(buildSaveFileImage(state, 99), buildSaveFileImage(state, 99));
    EXPECT_TRUE(g_saveManager.loadedPaths[inGame(kSlot1)]);
    EXPECT_EQ(g_saveManager.pendingWrites[inGame(kSlot1)], 0);
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(inGame("Save"))) ++entries;
    EXPECT_EQ(entries, 1);
}

// Slot numbers form the file names; a named file is saved under its own name.
TEST_F(SaveGameTest, SlotsAndNamesFormTheFileNames) {
    startGame();
    EXPECT_EQ(saveFileName(5, kStem), "Save/SaveData05.sav");
    EXPECT_EQ(saveFileName(123, kStem), "Save/SaveData123.sav");
    EXPECT_EQ(saveFileName(0, "Mine/one.dat"), "Mine/one.dat");
    EXPECT_EQ(saveFileName(1, std::string(300, 'a')), "");
    ASSERT_TRUE(saveGameToSlot(0, "Mine/one.dat"));
    EXPECT_TRUE(exists("Mine/one.dat"));
    EXPECT_EQ(lastSaveSlot(g_gameSystemState), 0);
    // A name with a parent step or a drive is refused; nothing is written.
    EXPECT_FALSE(saveGameToSlot(0, "../outside.sav"));
    EXPECT_FALSE(saveGameToSlot(0, "C:x.sav"));
    EXPECT_FALSE(fs::exists(fs::path(game_.path()).parent_path() / "outside.sav"));
    EXPECT_FALSE(saveGameToSlot(-1, kStem));
    EXPECT_FALSE(exists("Save/SaveData-01.sav"));
}

// A write that fails (here the save's name is taken by a folder) is reported and leaves what was there.
TEST_F(SaveGameTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
    startGame();
    fs::create_directories(inGame("Save/SaveData02.sav"));
    EXPECT_FALSE(saveGameToSlot(2, kStem));
    EXPECT_TRUE(reported("セーブデータが保存できませんでした"));
    EXPECT_TRUE(reported("Save/SaveData02.sav"));
    EXPECT_TRUE(fs::is_directory(inGame("Save/SaveData02.sav")));
}

// A named pipe at a save's name is no save: the new save replaces it, without waiting on the pipe.
// A save file the player made read-only stays as it is, and the save is reported, while a new slot
// beside it is written. The read-only file is another user's, and that user saves, when the tests run
// as root, whom no permission holds back.
TEST_F(SaveGameTest, APipeAtASavesNameIsReplacedAndAReadOnlySaveStays) {
    startGame();
    fs::create_directories(inGame("Save"));
    {
        NamedPipeTrap pipe({inGame("Save/SaveData02.sav")});
        ASSERT_TRUE(pipe.made());
        pipe.arm(60000);
        EXPECT_TRUE(saveGameToSlot(2, kStem));
        pipe.disarm();
        EXPECT_FALSE(pipe.hadToStepIn()) << "the save waited on the pipe";
    }
    EXPECT_TRUE(fs::is_regular_file(inGame("Save/SaveData02.sav")));
    EXPECT_TRUE(reports().empty());
    std::vector<uint8_t> plain = readBytes("Save/SaveData02.sav");
    descrambleSaveFile(plain);
    ASSERT_GT(plain.size(), 40u);
    EXPECT_EQ(plain.back(), 0x19);

    ASSERT_TRUE(saveGameToSlot(3, kStem));
    const std::vector<uint8_t> kept = readBytes("Save/SaveData03.sav");
    const bool root = geteuid() == 0;
    constexpr uid_t kPlayer = 5555;
    if (root) {
        fs::permissions(game_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(inGame("Save"), fs::perms::all);
        ASSERT_EQ(chown(inGame("Save/SaveData03.sav").c_str(), kPlayer, kPlayer), 0);
    }
    ASSERT_EQ(chmod(inGame("Save/SaveData03.sav").c_str(), 0444), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (setgid(kPlayer) != 0 || setuid(kPlayer) != 0)) _exit(2);
        reports().clear();
        const bool refused = !saveGameToSlot(3, kStem) && reported("セーブデータが保存できませんでした");
        _exit(refused && saveGameToSlot(4, kStem) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the read-only save was replaced, or the slot beside it not written";
    EXPECT_TRUE(readBytes("Save/SaveData03.sav") == kept) << "the read-only save changed";
    EXPECT_TRUE(exists("Save/SaveData04.sav"));
}

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    bool withPath;  // the report names the file
};

// Damaged files are refused before the running game changes: set aside as ".broken" (never
// replacing another file), reported, and the live variables keep their values.
TEST_F(SaveGameTest, DamagedFilesAreSetAsideAndTheGameGoesOn) {
    startGame();
    setVar(3, 111);
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    const std::vector<uint8_t> good = readBytes(kSlot1);
    const Damage cases[] = {
        {"cut in the middle", [](std::vector<uint8_t>& f) { f.resize(f.size() / 2); }, true},
        // Caught by the check byte: the tamper message names the file, and the game goes on.
        {"bit flipped in the body", [](std::vector<uint8_t>& f) { f[f.size() / 2] ^= 0x10; }, true},
        {"first marker wrong",
         [](std::vector<uint8_t>& f) {
             f = plainSave(f);
             f[20] = 0x18;
         },
         false},
        {"too much after the parts",
         [](std::vector<uint8_t>& f) {
             f = plainSave(f);
             f.insert(f.end() - 1, 250, 0);
         },
         true},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.name);
        reports().clear();
        std::vector<uint8_t> file = good;
        damage.apply(file);
        writeBytes(kSlot1, file);
        // A file named like the first choice exists already: the next name is taken.
        writeBytes(kSlot1 + ".broken", {1, 2, 3});
        setVar(3, 222);
        EXPECT_FALSE(g_saveManager.loadSlot(1, true, false, kStem));
        EXPECT_EQ(var(3), 222);
        EXPECT_FALSE(g_resetRequested);
        EXPECT_FALSE(exists(kSlot1));
        EXPECT_EQ(readBytes(kSlot1 + ".brokenx"), file);
        EXPECT_EQ(readBytes(kSlot1 + ".broken"), (std::vector<uint8_t>{1, 2, 3}));
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].find(kSlot1) != std::string::npos, damage.withPath) << reports()[0];
        // The path now reads as missing.
        EXPECT_FALSE(g_saveManager.loadSlot(1, false, false, kStem));
        fs::remove(inGame(kSlot1 + ".brokenx"));
        g_saveManager.clearSlots();
    }
}

TEST_F(SaveGameTest, ShortPlainAndPaddedFilesLoadOrAreRefusedQuietly) {
    startGame();
    setVar(3, 5);
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    const std::vector<uint8_t> good = readBytes(kSlot1);

    // An empty file, or one that ends where the closing marker should be: refused, no message, kept.
    for (std::vector<uint8_t> file : {std::vector<uint8_t>{}, plainSave(good)}) {
        if (!file.empty()) file.pop_back();
        writeBytes(kSlot1, file);
        EXPECT_FALSE(g_saveManager.loadSlot(1, true, false, kStem));
        EXPECT_TRUE(reports().empty());
        EXPECT_TRUE(exists(kSlot1));
    }
    // Plain files load (no check byte); 150 bytes after the closing marker are tolerated.
    std::vector<uint8_t> padded = plainSave(good);
    padded.insert(padded.end(), 150, 7);
    writeBytes(kSlot1, padded);
    setVar(3, 6);
    EXPECT_TRUE(g_saveManager.loadSlot(1, true, false, kStem));
    EXPECT_EQ(var(3), 5);
    EXPECT_TRUE(reports().empty());
}

// The body after the marker: title length, title, version. Rewrites them in a plain file.
std::vector<uint8_t> withHeader(const std::vector<uint8_t>& plain, const std::string& title,
                                int16_t version) {
    const size_t oldLength = static_cast<size_t>(plain[21] | plain[22] << 8);
    std::vector<uint8_t> file(plain.begin(), plain.begin() + 21);
    const uint16_t length = static_cast<uint16_t>(title.size() + 1);
    file.push_back(static_cast<uint8_t>(length));
    file.push_back(static_cast<uint8_t>(length >> 8));
    file.insert(file.end(), title.begin(), title.end());
    file.push_back(0);
    file.push_back(static_cast<uint8_t>(version));
    file.push_back(static_cast<uint8_t>(static_cast<uint16_t>(version) >> 8));
    file.insert(file.end(), plain.begin() + 23 + static_cast<long>(oldLength) + 2, plain.end());
    return file;
}

TEST_F(SaveGameTest, SavesOfAnotherGameOrANewerFormatAreSetAside) {
    startGame();
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    const std::vector<uint8_t> plain = plainSave(readBytes(kSlot1));
    g_saveManager.clearSlots();
    struct Case {
        std::string title;
        int16_t version;
        const char* message;
    };
    for (const Case& c : {Case{"other game", 140, "異なるゲーム「other game」"},
                          Case{"quorvel demo", 141, "新しい実行ファイルで生成された"}}) {
        reports().clear();
        writeBytes(kSlot1, withHeader(plain, c.title, c.version));
        writeBytes(kSlot1 + ".anotherGame", {9});
        EXPECT_FALSE(g_saveManager.loadSlot(1, false, false, kStem));
        EXPECT_FALSE(exists(kSlot1));
        EXPECT_TRUE(exists(kSlot1 + ".anotherGamex"));
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_TRUE(reported(c.message)) << reports()[0];
        EXPECT_TRUE(reported(kSlot1 + ".anotherGamex"));
        fs::remove(inGame(kSlot1 + ".anotherGamex"));
        g_saveManager.clearSlots();
    }
    // Version 140 and older ones of this game load (version 0 reads the oldest layout of each part,
    // which this file does not hold, so only 140 is read back whole here).
    writeBytes(kSlot1, withHeader(plain, "quorvel demo", 140));
    EXPECT_TRUE(g_saveManager.loadSlot(1, false, false, kStem));
}

// Whether a save holds the map's tiles is the saved state's own setting: a cached save written later
// by the pending slot writes keeps it, whatever the running game's setting is by then.
TEST_F(SaveGameTest, ACachedSaveKeepsItsOwnTileSettingWhenWrittenLater) {
    startGame();
    const auto tilesStored = [this] {
        const std::vector<uint8_t> plain = plainSave(readBytes(kSlot1));
        // Marker, header (title with its length, version), then map id, scroll x and y, width,
        // height, and the first cell or the marker -1.
        const size_t titleLength = static_cast<size_t>(plain[21] | plain[22] << 8);
        const size_t first = 21 + 2 + titleLength + 2 + 20;
        int32_t value = 0;
        std::memcpy(&value, plain.data() + first, sizeof value);
        return value != -1;
    };
    for (int32_t savedSetting : {0, 1}) {
        SCOPED_TRACE(savedSetting);
        g_saveManager.clearSlots();
        g_gameSystemState.sysValue127 = savedSetting;
        setVar(3, 5);
        ASSERT_TRUE(saveGameToSlot(1, kStem));
        EXPECT_EQ(tilesStored(), savedSetting == 0);
        // A slot variable written into the cached save waits for the pending writes, which run
        // while the running game has the other setting.
        g_saveManager.writeSlotNumber(1, kVar + 3, 7, kStem);
        g_gameSystemState.sysValue127 = 1 - savedSetting;
        writePendingSaveSlots();
        EXPECT_EQ(tilesStored(), savedSetting == 0);
        g_saveManager.clearSlots();
        EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 3, kStem), 7);
    }
    g_gameSystemState.sysValue127 = 0;
    g_saveManager.clearSlots();
}

// A save whose map state claims 0 x 2^31 - 1 cells (the tiles replaced by the marker -1, so no bytes
// bound the size): every read of it sets the file aside with the damaged-save message, and the
// running game stays as it was.
TEST_F(SaveGameTest, AMapStateOfAnImpossibleSizeIsSetAsideByEveryRead) {
    startGame();
    setVar(3, 111);
    g_gameSystemState.sysValue127 = 1;  // the map state without its tiles
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    g_gameSystemState.sysValue127 = 0;
    std::vector<uint8_t> crafted = plainSave(readBytes(kSlot1));
    // Marker, header (title with its length, version), then map id, scroll x and y, width, height.
    const size_t titleLength = static_cast<size_t>(crafted[21] | crafted[22] << 8);
    const size_t width = 21 + 2 + titleLength + 2 + 12;
    const int32_t size[2] = {0, INT32_MAX};
    std::memcpy(crafted.data() + width, size, sizeof size);
    const struct {
        const char* name;
        std::function<void()> read;
    } reads[] = {
        {"live load", [] { EXPECT_FALSE(g_saveManager.loadSlot(1, true, false, kStem)); }},
        {"snapshot", [] { EXPECT_FALSE(g_saveManager.loadSlot(1, false, false, kStem)); }},
        {"slot read (221)", [] { EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 3, kStem), 0); }},
        {"slot write (222)", [] { g_saveManager.writeSlotNumber(1, kVar + 3, 7, kStem); }},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        reports().clear();
        g_saveManager.clearSlots();
        writeBytes(kSlot1, crafted);
        setVar(3, 222);
        r.read();
        EXPECT_EQ(var(3), 222);
        EXPECT_FALSE(g_resetRequested);
        EXPECT_EQ(readBytes(kSlot1 + ".broken"), crafted);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_TRUE(reported("セーブデータが破損しています")) << reports()[0];
        fs::remove(inGame(kSlot1 + ".broken"));
    }
    g_saveManager.clearSlots();
}

// A snapshot load reads its file once; a missing file is not looked for again until the flags drop.
TEST_F(SaveGameTest, SnapshotLoadsReadAFileOnce) {
    startGame();
    setVar(4, 44);
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    g_saveManager.clearSlots();
    EXPECT_TRUE(g_saveManager.loadSlot(1, false, false, kStem));
    fs::remove(inGame(kSlot1));
    EXPECT_TRUE(g_saveManager.loadSlot(1, false, false, kStem));
    EXPECT_EQ(g_saveManager.readSlotNumber(1, kVar + 4, kStem), 44);
    EXPECT_FALSE(g_saveManager.loadSlot(1, true, false, kStem));  // a live load reads the file again

    EXPECT_FALSE(g_saveManager.loadSlot(2, false, false, kStem));
    EXPECT_TRUE(g_saveManager.missingPaths[savePathFor(2, kStem)]);
    ASSERT_TRUE(saveGameToSlot(3, kStem));
    fs::copy_file(inGame("Save/SaveData03.sav"), inGame("Save/SaveData02.sav"));
    EXPECT_FALSE(g_saveManager.loadSlot(2, false, false, kStem));
    // Two spellings of one name are two entries.
    EXPECT_TRUE(g_saveManager.loadSlot(0, false, false, "Save/SaveData03.sav"));
    EXPECT_TRUE(g_saveManager.loadSlot(0, false, false, "save/SaveData03.sav"));
    EXPECT_EQ(g_saveManager.slotCache.count(inGame("Save/SaveData03.sav")), 1u);
    EXPECT_EQ(g_saveManager.slotCache.count(inGame("save/SaveData03.sav")), 1u);
    EXPECT_TRUE(reports().empty());
}

}  // namespace

namespace {

// A replay load reads the save as a snapshot and starts the game again with its recorder; saves are
// skipped while the replay plays.
TEST_F(SaveGameTest, AReplayLoadRestartsWithTheSavedRecorder) {
    startGame();
    ASSERT_TRUE(saveGameToSlot(1, kStem));
    SaveState& cached = g_saveManager.slotCache.at(inGame(kSlot1));
    cached.replay.counts = {250, 7};
    cached.replay.values = {99, 0x10};
    ASSERT_TRUE(g_saveManager.loadSlot(1, false, true, kStem));
    EXPECT_EQ(g_sceneControl.g_sceneState, 0);
    EXPECT_TRUE(g_replayPlaying);
    EXPECT_EQ(g_replayRecorder.counts, (std::vector<uint8_t>{250, 7}));
    EXPECT_EQ(g_replayRecorder.values, (std::vector<int32_t>{99, 0x10}));
    EXPECT_TRUE(saveGameToSlot(2, kStem));
    EXPECT_FALSE(exists("Save/SaveData02.sav"));
    g_replayPlaying = false;
    g_sceneControl.g_sceneState = 1;
}

// A save made only by slot writes holds no map and no variable database: loading it into the game
// ends the game with a message, before anything of the running game was changed.
TEST_F(SaveGameTest, LoadingASaveMadeOnlyBySlotWritesEndsTheGame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    startGame();
    g_saveManager.writeSlotNumber(9, kVar, 1, kStem);
    writePendingSaveSlots();
    EXPECT_EXIT(g_saveManager.loadSlot(9, true, false, kStem), ::testing::ExitedWithCode(1), "");
}

}  // namespace
