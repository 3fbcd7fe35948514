// Playing sounds by file name through the scratch rows, "INITIALIZE", and the restore of the saved
// music after a load.
#include <gtest/gtest.h>

#include "data/database.h"
#include "data/database_cells.h"
#include "map/map_state.h"
#include "platform/audio/audio.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_game.h"
#include "state/game_system_state.h"
#include "support/database_writer.h"

namespace {

// The fixture writes n0.wav to n11.wav, four seconds each: more names than the ten scratch rows
// (10 to 19), so a test can wrap round them, and long enough to be still playing when it is
// checked.
class SoundByNameTest : public SoundTestGame {
  protected:
    void SetUp() override {
        SoundTestGame::SetUp();
        for (int i = 0; i < 12; ++i)
            writeSound(std::string("n").append(std::to_string(i)) + ".wav", 48000 * 4);
    }
    // Playing by name takes two steps: playByName fills a row and returns it, then play starts
    // that row. A result of -10 means the call has already done all there was to do, so no play
    // may follow.
    static int32_t playName(int kind, const std::string& text, int fade = 0, int position = 0) {
        const int32_t row = g_soundManager.playByName(kind, fade, 0, 100, 100, position, text);
        if (row != -10) g_soundManager.play(kind, row, fade, position, 0);
        return row;
    }
    // Type 0 of the system database is not a sound table, hence kind + 1; item 0 holds the file
    // name.
    static std::string rowName(int kind, int row) { return getDbString(g_systemDatabase, kind + 1, row, 0); }
};

TEST_F(SoundByNameTest, InitializeStopsTheMusicAndResetsTheTables) {
    playName(SoundBgm, "n0.wav");
    playName(SoundBgs, "n1.wav");
    updates(2);
    // Asked for as an effect, it still stops both the BGM and the BGS.
    EXPECT_EQ(g_soundManager.playByName(SoundSe, 0, 0, 100, 100, 0, "INITIALIZE"), -10);
    updates(3);
    EXPECT_EQ(platform::soundCount(), 0);
    EXPECT_EQ(g_gameSystemState.bgmId, -1);
    EXPECT_EQ(g_gameSystemState.bgsId, -1);
    EXPECT_TRUE(g_bgmFileCache.empty());
    EXPECT_FALSE(g_soundManager.midiListReady);
}

TEST_F(SoundByNameTest, TheTextGivesNameVolumePitchAndItemThree) {
    // The first line is the name: a lone "a" or an empty line gives -1, and the line after it is
    // not taken instead.
    EXPECT_EQ(g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, 0, "a\nfile"), -1);
    EXPECT_EQ(g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, 0, "\r\nfile"), -1);
    // Lines end in CR LF or LF alone. Spaces before a number and letters after it are passed over,
    // so " 60x" reads as 60, and a sign is accepted: "-70" stays negative and "+1500" is 1500.
    const int32_t row =
        g_soundManager.playByName(SoundBgm, 0, 9, 100, 100, 0, "n2.wav\r\n 60x\n-70\n+1500\n");
    EXPECT_EQ(row, 10);
    EXPECT_EQ(rowName(SoundBgm, 10), "n2.wav");
    EXPECT_EQ(getDbNumber(g_systemDatabase, 1, 10, 1), 60);
    EXPECT_EQ(getDbNumber(g_systemDatabase, 1, 10, 2), -70);
    EXPECT_EQ(getDbNumber(g_systemDatabase, 1, 10, 3), 1500);
    EXPECT_EQ(g_namedSoundVolume, 60);
    // Values not given keep the arguments.
    EXPECT_EQ(g_soundManager.playByName(SoundSe, 0, 0, 35, 90, 0, "n3.wav"), 10);
    EXPECT_EQ(getDbNumber(g_systemDatabase, 3, 10, 1), 35);
    EXPECT_EQ(getDbNumber(g_systemDatabase, 3, 10, 2), 90);
}

TEST_F(SoundByNameTest, TheSameFileAsTheCurrentBgmChangesInPlace) {
    const int32_t row = playName(SoundBgm, "n0.wav");
    updates(2);
    const int handle = g_soundManager.bgmHandle;
    // With the current BGM's name and position 0, the sound is kept and only its volume, pitch and
    // fade change.
    EXPECT_EQ(g_soundManager.playByName(SoundBgm, 30, 0, 40, 120, 0, "n0.wav"), -10);
    // A fade counts one step more than the frames asked for: 30 gives 31.
    EXPECT_EQ(g_soundManager.bgmFadeLength, 31);
    EXPECT_EQ(g_soundManager.bgmFadeLeft, 31);
    EXPECT_EQ(g_soundManager.bgmVolume, 40);
    EXPECT_EQ(g_soundManager.bgmHandle, handle);
    EXPECT_EQ(g_gameSystemState.bgmId, row);
    // 48000 Hz at a pitch of 120 %.
    EXPECT_EQ(platform::soundFrequency(handle), 57600);
    // The 31 steps have run out after 32 updates. The platform's volume has 2.5 units to a
    // percent, so 40 arrives as 100.
    updates(32);
    EXPECT_EQ(platform::soundVolume(handle), 100);
}

TEST_F(SoundByNameTest, APositionReloadsTheFileAndBreaksOffTheOldSound) {
    playName(SoundBgm, "n1.wav");
    updates(2);
    const int old = g_soundManager.bgmHandle;
    // Any position but 0 rules out the change in place, even for the same name: a new sound is
    // made and started there.
    const int32_t row = playName(SoundBgm, "n1.wav", 10, 2000);
    EXPECT_GE(row, 10);
    EXPECT_EQ(platform::soundPlayingState(old), -1);  // deleted at once, no fade-out
    const int fresh = g_soundManager.bgmHandle;
    EXPECT_NE(fresh, old);
    EXPECT_EQ(platform::soundPositionMilliseconds(fresh), 2000);
    EXPECT_EQ(platform::soundPlayingState(fresh), 1);
    EXPECT_EQ(g_soundManager.bgmFadeLength, 11);
}

TEST_F(SoundByNameTest, ElevenPlaysReuseTheFirstScratchRowAndOnlyTheLastKeepsItsName) {
    std::vector<int32_t> rows;
    for (int i = 0; i < 11; ++i) {
        rows.push_back(
            g_soundManager.playByName(SoundSe, 0, 0, 100, 100, 0, "n" + std::to_string(i) + ".wav"));
        // Checked after every play: taking a scratch row blanks the name of the one before, so at
        // most one of the ten rows has a name. Plays 0 to 9 take rows 10 to 19, and play 10 wraps
        // to row 10.
        for (int row = 10; row < 20; ++row) {
            if (row == rows.back()) continue;
            ASSERT_EQ(rowName(SoundSe, row), "") << "after play " << i << ", row " << row;
        }
    }
    EXPECT_EQ(rows.front(), 10);
    EXPECT_EQ(rows[9], 19);
    EXPECT_EQ(rows[10], 10);
}

TEST_F(SoundByNameTest, ReleasingAScratchRowDropsItsCachedFile) {
    const int32_t row = g_soundManager.playByName(SoundSe, 0, 0, 100, 100, 0, "n5.wav");
    const int handle = rowHandle(SoundSe, row);
    ASSERT_NE(handle, 0);
    // The cache is keyed by the path with its Data folder. Its entry has to go with the sound, or
    // a later play of the name would find a deleted handle.
    EXPECT_EQ(g_seFileCache.at("Data/n5.wav"), handle);
    EXPECT_TRUE(g_soundManager.releaseById(SoundSe, row));
    EXPECT_EQ(g_seFileCache.count("Data/n5.wav"), 0u);
    EXPECT_EQ(platform::soundPlayingState(handle), -1);
    EXPECT_FALSE(g_soundManager.releaseById(SoundSe, row));  // nothing left to release
    EXPECT_FALSE(g_soundManager.releaseById(SoundSe, -1));
}

// A name in full-width letters of another case finds the file, as on the file system the game was made on.
TEST_F(SoundByNameTest, ANameInFullWidthLettersOfAnotherCasePlays) {
    // The file has small full-width letters and the play asks for capitals, so matching case in
    // ASCII alone would not find it.
    writeSound("ｂｅｌｌ.wav");
    playName(SoundSe, "ＢＥＬＬ.wav");
    updates();
    EXPECT_FALSE(reported("見つかりません"));
    ASSERT_FALSE(g_soundManager.seQueue.handles.empty());
    EXPECT_EQ(platform::soundPlayingState(g_soundManager.seQueue.handles[0]), 1);
}

TEST_F(SoundByNameTest, AnEffectStillPlayingFromAReusedRowCanStillBeStopped) {
    playName(SoundSe, "n0.wav");
    updates();
    const int first = g_soundManager.seQueue.handles[0];
    ASSERT_EQ(platform::soundPlayingState(first), 1);
    for (int i = 1; i < 10; ++i)
        g_soundManager.playByName(SoundSe, 0, 0, 100, 100, 0,
                                  std::string("n").append(std::to_string(i)) + ".wav");
    // Plays 1 to 9 took rows 11 to 19, so this one takes row 10 from n0.wav while that still
    // sounds. The old sound is not cut off but moves to the detached list.
    g_soundManager.playByName(SoundSe, 0, 0, 100, 100, 0, "n10.wav");  // row 10 again
    ASSERT_EQ(g_soundManager.detachedSoundEffects, std::vector<int32_t>{first});
    // With the queue empty, the detached list is what still leads stopSE to the sound.
    g_soundManager.seQueue.clear();  // as a load into the live game leaves it
    g_soundManager.stopSE(-1);
    // 0 is a sound that is stopped but still exists; a deleted one gives -1.
    EXPECT_EQ(platform::soundPlayingState(first), 0);
    EXPECT_TRUE(g_soundManager.detachedSoundEffects.empty());
}

TEST_F(SoundByNameTest, AMapsAudioStartsAtItsVolumeAtOnce) {
    // Map settings: item 1 the BGM row (-3: by the name in item 5), item 2 the BGS row.
    Database withMaps;
    addDbType(withMaps, "maps", {2000, 1000, 1001, 1002, 1003, 2001, 2002},
              {"file", "bgm", "bgs", "loop", "panorama", "bgm name", "bgs name"}, 1);
    // The map settings must be type 0, so the sound tables are copied in behind them as types 1 to
    // 3, where kind + 1 finds them. Data and definitions go in the same order to stay paired.
    for (int t = 1; t <= 3; ++t) {
        withMaps.typeData.push_back(g_systemDatabase.typeData[static_cast<size_t>(t)]);
        withMaps.typeDefinitions.push_back(g_systemDatabase.typeDefinitions[static_cast<size_t>(t)]);
    }
    g_systemDatabase = withMaps;
    setDbNumber(g_systemDatabase, 0, 0, 1, -3);
    setDbString(g_systemDatabase, 0, 0, 5, "n6.wav");
    setDbNumber(g_systemDatabase, 0, 0, 2, 1);
    setRow(SoundBgs, 1, "n7.wav", 60);
    g_gameSystemState.volumePercents[0] = 50;
    g_mapState.mapId = 0;
    g_mapState.playMapAudio();
    // The -3 has been resolved to the first scratch row, filled from the name in item 5.
    EXPECT_EQ(g_gameSystemState.bgmId, 10);
    EXPECT_EQ(g_gameSystemState.bgsId, 1);
    EXPECT_EQ(g_soundManager.bgmFadeLeft, 0);
    EXPECT_EQ(g_gameSystemState.bgmValues[0], 100);
    EXPECT_EQ(g_gameSystemState.bgsValues[0], 60);
    updates();
    EXPECT_EQ(platform::soundVolume(g_soundManager.bgmHandle), 125);  // 100 % of the row at 50 %
    // The 50 % set above is the BGM's alone: the BGS keeps its row's 60, which is 150 units.
    EXPECT_EQ(platform::soundVolume(g_soundManager.bgsHandle), 150);
    g_mapState.mapId = -1;
}

TEST_F(SoundByNameTest, ASavedScratchRowIsPlayedAgainByItsFileName) {
    // Here too -3 stands for a BGM known by name; a scratch row's number would not do, since the
    // row may since hold another file.
    g_gameSystemState.bgmId = -3;
    g_gameSystemState.bgmName = "n4.wav";
    g_gameSystemState.bgmValues[0] = 60;
    g_gameSystemState.bgmValues[1] = 100;
    g_gameSystemState.bgsId = -1;
    resumeRememberedSounds();
    EXPECT_EQ(g_gameSystemState.bgmId, 10);
    EXPECT_EQ(rowName(SoundBgm, 10), "n4.wav");
    // A fade of 20 frames, counted with its extra step.
    EXPECT_EQ(g_soundManager.bgmFadeLength, 21);
    EXPECT_EQ(g_soundManager.bgmVolume, 60);
    EXPECT_NE(g_soundManager.bgmHandle, 0);
    EXPECT_EQ(g_gameSystemState.bgsId, -1);
}

}  // namespace
