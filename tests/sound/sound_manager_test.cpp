// The sound manager's tables, releases and restart, and the loading of row files, named files, MIDI
// rows and loop tags.
#include "sound/sound_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/shared_globals.h"
#include "data/database.h"
#include "data/file_size_limits.h"
#include "data/game_settings.h"
#include "platform/audio/audio.h"
#include "sound/sound_test_game.h"
#include "state/game_system_state.h"
#include "support/sound_fixtures.h"

namespace {

class SoundManagerTest : public SoundTestGame {};

TEST_F(SoundManagerTest, ReleasingAllWithoutForceKeepsWhatPlaysOrWaits) {
    writeSound("bgm0.wav");
    writeSound("bgm1.wav");
    writeSound("se0.wav");
    setRow(SoundBgm, 0, "bgm0.wav");
    setRow(SoundBgm, 1, "bgm1.wav");
    setRow(SoundSe, 0, "se0.wav");
    g_soundManager.play(SoundBgm, 0, 0, 0, -1);
    ASSERT_TRUE(g_soundManager.loadFile(SoundBgm, 1));
    g_soundManager.play(SoundSe, 0, 5, 0, 0);  // queued, not started
    const int playing = rowHandle(SoundBgm, 0), idle = rowHandle(SoundBgm, 1),
              waiting = rowHandle(SoundSe, 0);
    ASSERT_NE(idle, 0);
    updates();

    g_soundManager.stopAll(false);
    EXPECT_EQ(rowHandle(SoundBgm, 0), playing);
    EXPECT_EQ(platform::soundPlayingState(playing), 1);
    EXPECT_EQ(rowHandle(SoundSe, 0), waiting);
    EXPECT_EQ(rowHandle(SoundBgm, 1), 0);  // idle: released, and loaded again on its next use
    EXPECT_EQ(platform::soundPlayingState(idle), -1);
    ASSERT_TRUE(g_soundManager.loadFile(SoundBgm, 1));
    EXPECT_NE(rowHandle(SoundBgm, 1), 0);

    g_soundManager.stopAll(true);
    EXPECT_EQ(platform::soundCount(), 0);
    EXPECT_EQ(rowHandle(SoundBgm, 0), 0);
    // The current BGM's row and handle stay set although its sound is gone.
    EXPECT_EQ(g_gameSystemState.bgmId, 0);
    EXPECT_EQ(g_soundManager.bgmHandle, playing);
}

TEST_F(SoundManagerTest, StopAndDeleteSparesTheCurrentHandleOfItsOwnKindOnly) {
    writeSound("named.wav");
    const int32_t row = g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, 0, "named.wav");
    ASSERT_EQ(row, 10);
    g_soundManager.play(SoundBgm, row, 0, 0, -1);
    const int32_t handle = g_soundManager.bgmHandle;
    ASSERT_NE(handle, 0);
    g_soundManager.stopAndDelete(SoundBgm, handle);
    EXPECT_EQ(g_bgmFileCache.count("Data/named.wav"), 1u);
    g_soundManager.stopAndDelete(SoundBgs, handle);
    EXPECT_EQ(g_bgmFileCache.count("Data/named.wav"), 0u);  // forgotten, not stopped
    updates(2);
    EXPECT_EQ(platform::soundPlayingState(handle), 1);
    EXPECT_FALSE(g_soundManager.releaseById(SoundBgm, row));  // the current BGM is never released
}

TEST_F(SoundManagerTest, RestartWithoutABgmListSizesNineteenEntriesAndAScratchBaseOfMinusEleven) {
    writeSound("bgm0.wav");
    setRow(SoundBgm, 0, "bgm0.wav");
    g_soundManager.play(SoundBgm, 0, 0, 0, -1);
    g_systemDatabase.typeData[1].rows.clear();
    restartSoundManager();
    setUpSoundScratchRows();
    EXPECT_EQ(platform::soundCount(), 0);
    EXPECT_EQ(g_soundManager.bgmMidiState.size(), 19u);
    EXPECT_EQ(g_soundScratchBase[SoundBgm], -11);
    EXPECT_EQ(g_soundScratchBase[SoundSe], 10);
    EXPECT_EQ(g_soundManager.bgmHandle, 0);
    EXPECT_EQ(g_gameSystemState.bgmId, -1);
    EXPECT_FALSE(g_soundManager.midiListReady);
    // A play by name into the negative scratch rows of the short list indexes no table.
    writeSound("late.mid");
    EXPECT_EQ(g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, 0, "late.mid"), -11);
}

TEST_F(SoundManagerTest, LoopTagsAreReadFromTheFirstThousandBytes) {
    struct Case {
        const char* name;
        std::string image;
        int32_t start;  // -1: none recorded
        int32_t end;
    };
    const std::string pad995(995, ' ');
    const std::vector<Case> cases = {
        {"both", "xxLOOPSTART=4410 LOOPLENGTH=88200", 4410, 92610},
        {"tag starting at byte 995", pad995 + "LOOPSTART=123456", 123456, -1},
        {"tag starting at byte 1000", std::string(1000, ' ') + "LOOPSTART=7", -1, -1},
        {"length alone", "LOOPLENGTH=500", -1, 500},
        {"later tag wins", "LOOPSTART=1 LOOPSTART=2 LOOPLENGTH=3", 2, 5},
        {"no digits", "LOOPSTART=x", -1, -1},
        {"overflowing start", "LOOPSTART=99999999999 LOOPLENGTH=10", -1, -1},
        {"overflowing sum", "LOOPSTART=2147483000 LOOPLENGTH=1000", -1, -1},
    };
    int32_t handle = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++handle;
        g_soundManager.parseLoopTags(handle, reinterpret_cast<const unsigned char*>(c.image.data()),
                                     c.image.size());
        auto start = g_soundManager.loopStart.find(handle);
        auto end = g_soundManager.loopEnd.find(handle);
        EXPECT_EQ(start == g_soundManager.loopStart.end() ? -1 : start->second, c.start);
        EXPECT_EQ(end == g_soundManager.loopEnd.end() ? -1 : end->second, c.end);
    }
}

TEST_F(SoundManagerTest, LoadingReportsMissingAndEmptyNamesAndMidiOutsideTheBgmList) {
    writeSound("tune.mid.ogg");
    writeSound("bgs.mid");
    struct Case {
        int kind;
        const char* name;
        bool loads;
        const char* report;
    };
    const std::vector<Case> cases = {
        {SoundSe, "", false, "ｼｽﾃﾑDBﾀｲﾌﾟ3-2 のファイル名を読み込もうとしましたが空欄です。"},
        {SoundSe, "gone.wav", false, "ｼｽﾃﾑDBﾀｲﾌﾟ3-2:"},
        {SoundBgs, "tune.mid.ogg", false, "BGSにMIDIが設定されています"},
        {SoundSe, "bgs.mid", false, "SEにMIDIが設定されています"},
        {SoundBgm, "tune.mid.ogg", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportCapture::reports().clear();
        setRow(c.kind, 2, c.name);
        g_soundManager.rowHandles[c.kind][2] = 0;
        EXPECT_EQ(g_soundManager.loadFile(c.kind, 2), c.loads);
        EXPECT_EQ(rowHandle(c.kind, 2) != 0, c.loads);
        if (c.report) {
            EXPECT_TRUE(reported(c.report));
        } else {
            EXPECT_TRUE(ReportCapture::reports().empty());
        }
    }
    // A name with ".mid" inside loads by name as a sampled sound for every kind.
    for (int kind : {SoundBgm, SoundBgs, SoundSe}) {
        g_soundManager.loadByName(kind, 12, "tune.mid.ogg");
        EXPECT_NE(soundFileCache(kind).count("Data/tune.mid.ogg"), 0u) << kind;
    }
    // A name that looks like an image is warned about, then tried.
    ReportCapture::reports().clear();
    g_soundManager.loadByName(SoundSe, 12, "face.png");
    EXPECT_TRUE(reported("は画像ファイルの可能性があります"));
    EXPECT_TRUE(reported("Data/face.png」が見つかりません"));
    // Switched off: nothing is loaded and nothing fails.
    g_soundSwitch = 2;
    setRow(SoundSe, 3, "gone.wav");
    EXPECT_TRUE(g_soundManager.loadFile(SoundSe, 3));
}

TEST_F(SoundManagerTest, TheBgmScanRegistersExactMidiExtensionsOnly) {
    recordMidiCalls();
    folder.writeFile("upper.MID", buildMidiFile({{0, 480, 60}}));
    writeSound("mixed.Mid");
    setRow(SoundBgm, 0, "upper.MID");
    setRow(SoundBgm, 1, "mixed.Mid");
    setRow(SoundBgm, 2, "absent.mid");
    g_soundManager.loadMidi();
    EXPECT_TRUE(g_soundManager.midiListReady);
    EXPECT_EQ(g_soundManager.bgmMidiState[0], 1);
    EXPECT_EQ(g_soundManager.bgmMidiState[1], 0);
    EXPECT_EQ(g_soundManager.bgmMidiState[2], -1);
    EXPECT_EQ(midiCalls(), std::vector<std::string>{"add 1"});
    EXPECT_TRUE(reported("[初期化]MIDIファイル Type1-2:absent.mid が見つかりません"));
    // The mixed-case name is a sampled sound; the missing MIDI row plays nothing.
    g_soundManager.play(SoundBgm, 1, 0, 0, -1);
    EXPECT_NE(g_soundManager.bgmHandle, 0);
    EXPECT_FALSE(g_soundManager.bgmIsMidi);
    g_soundManager.play(SoundBgm, 2, 0, 0, -1);
    EXPECT_EQ(rowHandle(SoundBgm, 2), 0);
    EXPECT_EQ(g_gameSystemState.bgmId, 2);
}

TEST_F(SoundManagerTest, AMidiFileTheLibraryCannotPlayIsReportedOnceAndPlaysNothing) {
    recordMidiCalls();
    const std::string tune = buildMidiFile({{0, 480, 60}});
    folder.writeFile("good.mid", tune);
    folder.writeFile("cut.mid", tune.substr(0, tune.size() - 4));
    // A tune followed by a sparse tail: larger than any MIDI file, so nothing of it is read.
    folder.writeFile("huge.mid", tune);
    std::filesystem::resize_file(folder.path() + "Data/huge.mid", kMaxMidiFileBytes + 1);
    setRow(SoundBgm, 0, "good.mid");
    setRow(SoundBgm, 1, "cut.mid");
    setRow(SoundBgm, 2, "huge.mid");
    g_soundManager.play(SoundBgm, 1, 0, 0, -1);
    // The scan registers the good file; each refused one leaves its list id empty and is reported.
    EXPECT_EQ(midiCalls(), (std::vector<std::string>{"add 1", "delete 2", "delete 3"}));
    EXPECT_EQ(g_soundManager.bgmMidiState[0], 1);
    EXPECT_EQ(g_soundManager.bgmMidiState[1], -1);
    EXPECT_EQ(g_soundManager.bgmMidiState[2], -1);
    EXPECT_EQ(ReportCapture::reports(),
              (std::vector<std::string>{"サウンドデータを正常に読み込めませんでした\ncut.mid\n",
                                        "サウンドデータを正常に読み込めませんでした\nhuge.mid\n"}));
    // Playing a refused row starts nothing and reports nothing more.
    midiCalls().clear();
    g_soundManager.play(SoundBgm, 2, 0, 0, -1);
    EXPECT_EQ(g_gameSystemState.bgmId, 2);
    EXPECT_EQ(midiCalls(), std::vector<std::string>{});
    EXPECT_EQ(ReportCapture::reports().size(), 2u);
    // By name, the refused file is reported with its path; its scratch row's list id holds nothing.
    const int32_t row = g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, 0, "cut.mid");
    EXPECT_EQ(midiCalls(), std::vector<std::string>{std::string("delete ").append(std::to_string(row + 1))});
    EXPECT_EQ(ReportCapture::reports().back(), "サウンドデータを正常に読み込めませんでした\nData/cut.mid\n");
}

TEST_F(SoundManagerTest, OldGameDataPlaysAtFortyPercentOfTheScale) {
    writeSound("se.wav");
    setRow(SoundSe, 0, "se.wav");
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    EXPECT_EQ(platform::soundVolume(rowHandle(SoundSe, 0)), 250);
    g_gameSettings.settingWords[15] = 210;
    updates();  // the factor is taken again on every update
    EXPECT_EQ(g_soundManager.volumeFactor, 1.0);
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    EXPECT_EQ(platform::soundVolume(rowHandle(SoundSe, 0)), 100);
    g_soundManager.sizeTables();
    EXPECT_EQ(g_soundManager.volumeFactor, 2.5);
}

}  // namespace
