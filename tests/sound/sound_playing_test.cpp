// Playing and stopping by row, and the per-frame update that moves fades and the sound-effect queue.
#include <gtest/gtest.h>

#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/game_settings.h"
#include "platform/audio/audio.h"
#include "platform/audio/sound_file_worker.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_game.h"
#include "sound/sound_values.h"
#include "state/game_system_state.h"
#include "support/sound_fixtures.h"

namespace {

class SoundPlayingTest : public SoundTestGame {
  protected:
    void SetUp() override {
        SoundTestGame::SetUp();
        for (int row = 0; row < 4; ++row) {
            const std::string name = std::string("s").append(std::to_string(row)) + ".wav";
            writeSound(name, 48000 * 8);
            for (int kind : {SoundBgm, SoundBgs, SoundSe}) setRow(kind, row, name);
        }
        writeSound("short.wav", 480);
        setRow(SoundSe, 5, "short.wav");
    }
    static int volume(int handle) { return platform::soundVolume(handle); }
    static int state(int handle) { return platform::soundPlayingState(handle); }
};

TEST_F(SoundPlayingTest, ANewBgmWithFadeZeroSwapsOnTheSecondUpdate) {
    g_soundManager.play(SoundBgm, 0, 0, 0, -1);
    updates(2);
    const int old = rowHandle(SoundBgm, 0);
    ASSERT_EQ(volume(old), 250);
    g_soundManager.play(SoundBgm, 1, 0, 0, -1);
    const int fresh = rowHandle(SoundBgm, 1);
    updates();
    EXPECT_EQ(volume(old), 250);
    EXPECT_EQ(volume(fresh), 0);
    EXPECT_EQ(state(fresh), 1);
    updates();
    EXPECT_EQ(state(old), -1);  // released
    EXPECT_EQ(rowHandle(SoundBgm, 0), 0);
    EXPECT_EQ(volume(fresh), 250);
    EXPECT_EQ(g_soundManager.bgmFadeLeft, -1);
    EXPECT_EQ(g_gameSystemState.bgmName, "s1.wav");
}

TEST_F(SoundPlayingTest, FadeCountersStepByTheFrameStepAndEndOnTheUpdateAtZero) {
    g_frameStep = 2;
    setRow(SoundBgs, 0, "s0.wav", 80);
    g_soundManager.play(SoundBgs, 0, 4, 0, -1);  // L = 5
    const int handle = rowHandle(SoundBgs, 0);
    std::vector<int> counters, volumes;
    for (int i = 0; i < 5; ++i) {
        counters.push_back(g_soundManager.bgsFadeLeft);
        updates();
        volumes.push_back(volume(handle));
    }
    EXPECT_EQ(counters, (std::vector<int>{5, 3, 1, 0, -1}));
    // (L - c) / L of the target 80, times 2.5: 0, 2/5, 4/5, then all of it on the fourth update.
    EXPECT_EQ(volumes, (std::vector<int>{0, 80, 160, 200, 200}));
}

TEST_F(SoundPlayingTest, StoppingWithFadeZeroDeletesARowAtOnceAndAScratchRowOnTheSecondUpdate) {
    g_soundManager.play(SoundBgm, 0, 0, 0, -1);
    updates();
    const int regular = rowHandle(SoundBgm, 0);
    g_soundManager.play(SoundBgm, 65535, 0, 0, -1);
    EXPECT_EQ(state(regular), -1);
    EXPECT_EQ(g_gameSystemState.bgmId, -1);
    EXPECT_EQ(g_gameSystemState.bgmName, "");

    const int32_t row = g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, 0, "s2.wav");
    g_soundManager.play(SoundBgm, row, 0, 0, -1);
    updates(2);
    const int scratch = g_soundManager.bgmHandle;
    g_soundManager.play(SoundBgm, -1, 0, 0, -1);
    updates();
    EXPECT_EQ(state(scratch), 1);
    EXPECT_EQ(volume(scratch), 250);
    updates();
    // Stopped, and with its file-cache entry gone nothing refers to it any more: released.
    EXPECT_EQ(state(scratch), -1);
    EXPECT_EQ(g_bgmFileCache.count("Data/s2.wav"), 0u);
}

// A load into the live game stops the music and empties the file caches and the effect queue without
// stopping the effects: the music named only there goes with its stop, an effect plays to its end and
// then goes.
TEST_F(SoundPlayingTest, SoundsNothingRefersToAnyMoreAreReleasedMusicAtOnceAnEffectOnceItHasEnded) {
    const int32_t row = g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, 0, "s2.wav");
    g_soundManager.play(SoundBgm, row, 0, 0, -1);
    g_soundManager.play(SoundSe, 5, 0, 0, 1);
    updates(2);
    const int music = g_soundManager.bgmHandle;
    const int effect = g_soundManager.seQueue.handles.at(0);
    ASSERT_NE(effect, rowHandle(SoundSe, 5));  // a duplicate of the row's sound
    ASSERT_EQ(state(effect), 1);

    g_soundManager.play(SoundBgm, -1, 0, 0, -1);
    g_bgmFileCache.clear();
    g_seFileCache.clear();
    g_soundManager.seQueue.clear();
    g_soundManager.detachedSoundEffects.clear();
    updates(2);
    EXPECT_EQ(state(music), -1);
    EXPECT_EQ(state(effect), 1);
    std::vector<float> buffer(960 * 2);
    platform::renderAudio(buffer.data(), 960);
    ASSERT_EQ(state(effect), 0);
    updates();
    EXPECT_EQ(state(effect), -1);
    EXPECT_EQ(state(rowHandle(SoundSe, 5)), 0);  // the row's own sound stays loaded
}

TEST_F(SoundPlayingTest, TheCurrentRowAgainChangesNothingUnlessAPositionIsGiven) {
    g_soundManager.play(SoundBgm, 0, 0, 0, -1);
    updates(3);
    const int handle = g_soundManager.bgmHandle;
    std::vector<float> buffer(4800 * 2);
    platform::renderAudio(buffer.data(), 4800);
    g_soundManager.play(SoundBgm, 0, 30, 0, -1);
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), 100);
    EXPECT_EQ(g_soundManager.bgmFadeLeft, -1);
    g_soundManager.play(SoundBgm, 0, 30, 5000, -1);
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), 5000);
    EXPECT_EQ(state(handle), 1);
    EXPECT_EQ(g_soundManager.bgmFadeLeft, -1);  // no fade
}

TEST_F(SoundPlayingTest, MusicSwitchedOffRemembersTheRequestedRow) {
    g_soundSwitch = 1;
    g_soundManager.play(SoundBgm, 3, 0, 0, -1);
    EXPECT_EQ(g_gameSystemState.bgmId, 3);
    EXPECT_EQ(g_soundManager.bgmHandle, 0);
    EXPECT_EQ(platform::soundCount(), 0);
    g_soundManager.play(SoundBgm, 65535, 0, 0, -1);
    EXPECT_EQ(g_gameSystemState.bgmId, -1);
    g_soundManager.play(SoundBgs, -5, 0, 0, -1);  // below -1: not remembered
    EXPECT_EQ(g_gameSystemState.bgsId, -1);
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    EXPECT_EQ(platform::soundCount(), 1);  // sound effects still play
}

TEST_F(SoundPlayingTest, SoundEffectsStartAfterTheirDelayAndAreReleasedWhenDone) {
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    g_soundManager.play(SoundSe, 1, 0, 0, 0);
    g_soundManager.play(SoundSe, 2, 2, 0, 0);
    const int a = rowHandle(SoundSe, 0), b = rowHandle(SoundSe, 1), c = rowHandle(SoundSe, 2);
    updates();
    EXPECT_EQ(state(a), 1);
    EXPECT_EQ(state(b), 1);
    EXPECT_EQ(state(c), 0);
    updates();
    EXPECT_EQ(state(c), 0);
    updates();
    EXPECT_EQ(state(c), 1);

    // A finished effect is released with its row's handle.
    g_soundManager.play(SoundSe, 5, 0, 0, 0);
    const int shortHandle = rowHandle(SoundSe, 5);
    updates();
    std::vector<float> buffer(960 * 2);
    platform::renderAudio(buffer.data(), 960);
    updates();
    EXPECT_EQ(state(shortHandle), -1);
    EXPECT_EQ(rowHandle(SoundSe, 5), 0);
}

TEST_F(SoundPlayingTest, TagZeroRestartsTheRowsHandleAndOtherTagsOverlapOnDuplicates) {
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    ASSERT_EQ(g_soundManager.seQueue.size(), 1u);  // one start of the row's own sound
    EXPECT_EQ(g_soundManager.seQueue.handles[0], rowHandle(SoundSe, 0));
    g_soundManager.stopSE(0);
    g_soundManager.play(SoundSe, 1, 0, 0, 1);
    g_soundManager.play(SoundSe, 1, 0, 0, 1);
    ASSERT_EQ(g_soundManager.seQueue.size(), 2u);
    const int first = g_soundManager.seQueue.handles[0], second = g_soundManager.seQueue.handles[1];
    EXPECT_NE(first, second);
    EXPECT_NE(first, rowHandle(SoundSe, 1));
    updates();
    EXPECT_EQ(state(first), 1);
    EXPECT_EQ(state(second), 1);
    g_soundManager.stopSE(1);
    EXPECT_EQ(state(first), -1);  // duplicates are deleted when stopped
    EXPECT_EQ(g_soundManager.seQueue.size(), 0u);
}

// A row played again before its sound ends restarts its own sound, which therefore never ends: a
// game that plays effects every frame (footsteps, a held cursor) for hundreds of frames keeps one
// queue entry per sound, not one per play, and each play is heard again from the top.
TEST_F(SoundPlayingTest, EffectsPlayedEveryFrameKeepOneEntryPerSoundAndRestartFromTheTop) {
    std::vector<float> block(800 * 2);
    int32_t namedHandle = 0;
    for (int frame = 0; frame < 400; ++frame) {
        for (int i = 0; i < 10; ++i) g_soundManager.play(SoundSe, 0, 0, 0, 0);
        g_soundManager.play(SoundSe, 1, 0, 0, 0);
        g_soundManager.play(SoundSe, 2, 0, 0, 0);
        // By file name: the scratch rows take turns, all on the one sound the file cache holds.
        const int32_t scratch = g_soundManager.playByName(SoundSe, 0, 0, 100, 100, 0, "s3.wav");
        g_soundManager.play(SoundSe, scratch, 0, 0, 0);
        if (frame == 0) namedHandle = g_seFileCache.at("Data/s3.wav");
        updates();
        ASSERT_EQ(g_soundManager.seQueue.size(), 4u) << frame;
        for (int32_t handle :
             {rowHandle(SoundSe, 0), rowHandle(SoundSe, 1), rowHandle(SoundSe, 2), namedHandle}) {
            ASSERT_EQ(state(handle), 1) << frame;
            ASSERT_EQ(platform::soundPositionMilliseconds(handle), 0) << frame;
        }
        // Effects of eight seconds are decoded on the sound-file worker: they play once it is done.
        if (frame == 0) platform::waitForSoundFileWorkForTests();
        platform::renderAudio(block.data(), 800);  // a frame's worth of sound: the positions move on
        ASSERT_GT(platform::soundPositionMilliseconds(rowHandle(SoundSe, 0)), 0) << frame;
    }
    EXPECT_EQ(g_seFileCache.at("Data/s3.wav"), namedHandle);
}

// Plays that wait for different updates each start the sound then (the entry of a later play does not
// push an earlier one back), so a row played every frame with a delay keeps restarting; and a sound
// that ends while a later play of it still waits is kept loaded for that play.
TEST_F(SoundPlayingTest, PlaysWaitingForDifferentUpdatesEachStartTheSound) {
    std::vector<float> block(800 * 2);
    for (int frame = 0; frame < 200; ++frame) {
        g_soundManager.play(SoundSe, 0, 3, 0, 0);
        updates();
        // The plays of the last four frames wait or have just started: one entry each, at most.
        ASSERT_LE(g_soundManager.seQueue.size(), 4u) << frame;
        if (frame >= 3) {
            ASSERT_EQ(platform::soundPositionMilliseconds(rowHandle(SoundSe, 0)), 0) << frame;
        }
        platform::renderAudio(block.data(), 800);
    }
    g_soundManager.stopSE(0);

    // Ten milliseconds of sound now and again 30 frames on.
    g_soundManager.play(SoundSe, 5, 0, 0, 0);
    g_soundManager.play(SoundSe, 5, 30, 0, 0);
    const int knock = rowHandle(SoundSe, 5);
    updates();
    EXPECT_EQ(state(knock), 1);
    for (int frame = 0; frame < 30; ++frame) {
        platform::renderAudio(block.data(), 800);
        updates();
    }
    EXPECT_EQ(rowHandle(SoundSe, 5), knock);
    EXPECT_EQ(state(knock), 1);
    EXPECT_EQ(platform::soundPositionMilliseconds(knock), 0);
    platform::renderAudio(block.data(), 800);
    updates();
    EXPECT_EQ(g_soundManager.seQueue.size(), 0u);
    EXPECT_EQ(state(knock), -1);  // released once no play is left for it
}

// Plays due on ever new updates (a delay that grows with every play) never merge: the queue takes as
// many as its bound holds, each of them starting on its own update as before, and drops the rest (a
// play, a duplicate, a delayed stop), noting the first drop once in the debug log; once plays have
// started and left, there is room again.
TEST_F(SoundPlayingTest, PlaysWithDelaysThatNeverRepeatFillTheQueueOnlyToItsBound) {
    constexpr int kBound = static_cast<int>(SoundEffectQueue::kMostEntries);
    g_debugLogText.clear();
    for (int delay = 0; delay < kBound + 500; ++delay) g_soundManager.play(SoundSe, 0, delay, 0, 0);
    ASSERT_EQ(g_soundManager.seQueue.size(), static_cast<size_t>(kBound));
    EXPECT_EQ(g_soundManager.seQueue.delays.back(), kBound - 1);  // the last play inside the bound
    const int sounds = platform::soundCount();
    g_soundManager.play(SoundSe, 1, 0, 0, 3);   // a duplicate is not even made
    g_soundManager.play(SoundSe, -1, 5, 0, 0);  // a delayed stop
    EXPECT_EQ(g_soundManager.seQueue.size(), static_cast<size_t>(kBound));
    EXPECT_EQ(platform::soundCount(), sounds + 1);  // row 1's own sound, loaded by the play
    const std::string log = g_debugLogText.text();
    EXPECT_NE(log.find("# Sound effects: 4096"), std::string::npos);
    EXPECT_EQ(log.find("# Sound effects", log.find("# Sound effects") + 1), std::string::npos) << log;

    // The plays inside the bound are queued as they were asked for, and each starts the row's sound on
    // its own update, from the top; as they start and leave, there is room again.
    const int handle = rowHandle(SoundSe, 0);
    for (int i = 0; i < kBound; ++i) {
        ASSERT_EQ(g_soundManager.seQueue.handles[i], handle) << i;
        ASSERT_EQ(g_soundManager.seQueue.delays[i], i) << i;
        ASSERT_EQ(g_soundManager.seQueue.tags[i], 0) << i;
    }
    std::vector<float> block(800 * 2);
    for (int update = 1; update <= 64; ++update) {
        updates();
        ASSERT_EQ(state(handle), 1) << update;
        ASSERT_EQ(platform::soundPositionMilliseconds(handle), 0) << update;
        // The one just started stays until its sound ends; those before it have left.
        ASSERT_EQ(g_soundManager.seQueue.size(), static_cast<size_t>(kBound - update + 1)) << update;
        platform::renderAudio(block.data(), 800);  // the sound moves on until the next play starts it
    }
    g_soundManager.play(SoundSe, 1, 0, 0, 3);
    EXPECT_EQ(g_soundManager.seQueue.size(), static_cast<size_t>(kBound - 64 + 2));
    g_debugLogText.clear();
}

// A stop request made between two plays of a row acts on the later play as it did while every play
// had an entry of its own: a stop of tag 0 (or every tag) stops the sound whether the play falls due
// before it, with it or after it (then the play is dropped); a stop of another tag leaves it.
TEST_F(SoundPlayingTest, AStopRequestBetweenTwoPlaysOfARowActsAsBefore) {
    struct Case {
        int stopTag, stopDelay, playDelay;
        bool heard;
    };
    for (const Case c : {Case{0, 3, 1, false}, Case{0, 2, 2, false}, Case{0, 1, 4, false},
                         Case{-1, 1, 4, false}, Case{5, 1, 4, true}}) {
        SCOPED_TRACE(testing::Message() << c.stopTag << " " << c.stopDelay << " " << c.playDelay);
        g_soundManager.play(SoundSe, 0, 0, 0, 0);
        updates();
        const int handle = rowHandle(SoundSe, 0);
        ASSERT_EQ(state(handle), 1);
        g_soundManager.play(SoundSe, -1, c.stopDelay, 0, c.stopTag);
        g_soundManager.play(SoundSe, 0, c.playDelay, 0, 0);
        updates(6);
        EXPECT_EQ(state(handle) == 1, c.heard);
        EXPECT_EQ(g_soundManager.seQueue.size(), c.heard ? 1u : 0u);
        g_soundManager.stopSE(-1);
    }
}

// An effect on duplicates (a tag other than 0) played every frame overlaps itself: each duplicate
// keeps its entry while it sounds and leaves when it has ended.
TEST_F(SoundPlayingTest, DuplicatesPlayedEveryFrameStayOnlyWhileTheySound) {
    writeSound("blip.wav", 4000);  // five frames of 800
    setRow(SoundSe, 6, "blip.wav");
    std::vector<float> block(800 * 2);
    const int before = platform::soundCount();
    for (int frame = 0; frame < 300; ++frame) {
        g_soundManager.play(SoundSe, 6, 0, 0, 2);
        updates();
        // The duplicates of the last five frames sound, and of the sixth until the mixer next runs.
        ASSERT_LE(g_soundManager.seQueue.size(), 6u) << frame;
        for (int32_t handle : g_soundManager.seQueue.handles) ASSERT_EQ(state(handle), 1) << frame;
        platform::renderAudio(block.data(), 800);
    }
    for (int frame = 0; frame < 6; ++frame) {
        platform::renderAudio(block.data(), 800);
        updates();
    }
    EXPECT_EQ(g_soundManager.seQueue.size(), 0u);
    EXPECT_LE(platform::soundCount(), before + 1);  // the row's own sound may stay loaded
}

TEST_F(SoundPlayingTest, AStopRequestThatFallsDueLetsTheEffectsBehindItStart) {
    g_soundManager.play(SoundSe, 0, 0, 0, 5);
    updates();
    const int tagged = g_soundManager.seQueue.handles[0];
    ASSERT_EQ(state(tagged), 1);
    g_soundManager.play(SoundSe, -1, 1, 0, 5);  // stop tag 5 one frame on
    g_soundManager.play(SoundSe, 1, 1, 0, 0);   // due in the same update
    updates();
    updates();
    EXPECT_EQ(state(tagged), -1);
    EXPECT_EQ(state(rowHandle(SoundSe, 1)), 1);
}

TEST_F(SoundPlayingTest, NoSoundEffectRequestActsWhileTheirMasterVolumeIsZero) {
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    updates();
    g_gameSystemState.volumePercents[2] = 0;
    g_soundManager.play(SoundSe, 1, 0, 0, 0);
    g_soundManager.play(SoundSe, -1, 0, 0, -1);
    EXPECT_EQ(g_soundManager.seQueue.size(), 1u);
    EXPECT_EQ(state(rowHandle(SoundSe, 0)), 1);
    EXPECT_EQ(rowHandle(SoundSe, 1), 0);
}

TEST_F(SoundPlayingTest, ADuplicateThatCannotBeMadeIsReportedAndStopsNothing) {
    g_soundManager.play(SoundSe, 0, 0, 0, 7);
    updates();
    const int playing = g_soundManager.seQueue.handles[0];
    g_soundManager.rowHandles[SoundSe][1] = 999999;  // a handle the mixer no longer knows
    g_soundManager.play(SoundSe, 1, 0, 0, 7);
    EXPECT_TRUE(reported("サウンドデータを正常に読み込めませんでした"));
    EXPECT_EQ(g_soundManager.seQueue.size(), 1u);
    updates(2);
    EXPECT_EQ(state(playing), 1);
}

TEST_F(SoundPlayingTest, PitchAndLoopPointsReachTheHandle) {
    writeSound("low.wav", 44100 * 4, 44100);
    setRow(SoundBgm, 3, "low.wav", 0, 150, 250);
    g_soundManager.play(SoundBgm, 3, 0, 0, -1);
    const int handle = g_soundManager.bgmHandle;
    EXPECT_EQ(g_soundManager.baseFrequency[handle], 44100);
    EXPECT_EQ(platform::soundFrequency(handle), 66150);
    EXPECT_EQ(g_soundManager.bgmPitch, 150);
    EXPECT_EQ(g_gameSystemState.bgmValues[2], 250);
    EXPECT_EQ(playingSoundPitch(SoundBgm), 150);
    setPlayingSoundPitch(SoundBgm, 50);
    EXPECT_EQ(platform::soundFrequency(handle), 22050);
}

TEST_F(SoundPlayingTest, VolumeSystemValuesFadeInThreeFramesAndMasterVolumesAtOnce) {
    setRow(SoundBgm, 0, "s0.wav", 80);
    g_soundManager.play(SoundBgm, 0, 0, 0, -1);
    updates(2);
    const int handle = g_soundManager.bgmHandle;
    ASSERT_EQ(volume(handle), 200);
    setPlayingSoundVolume(SoundBgm, 40);
    EXPECT_EQ(g_bgmRowVolume, 40);
    updates(3);
    EXPECT_NE(volume(handle), 100);
    updates();
    EXPECT_EQ(volume(handle), 100);
    applySoundMasterVolume(SoundBgm, 50);
    updates();
    EXPECT_EQ(volume(handle), 50);  // 40 % of 50 %, on the next update
    applySoundMasterVolume(SoundBgm, -20);
    updates();
    EXPECT_EQ(volume(handle), 0);
}

TEST_F(SoundPlayingTest, MidiMusicGoesThroughTheLibraryAndPausesAtVolumeZero) {
    recordMidiCalls();
    folder.writeFile("song.mid", buildMidiFile({{0, 480, 60}}));
    setRow(SoundBgm, 2, "song.mid", 0, 120, -30);
    g_soundManager.play(SoundBgm, 2, 0, 700, -1);
    EXPECT_TRUE(g_soundManager.bgmIsMidi);
    EXPECT_EQ(g_soundManager.midiMusicId, 3);
    EXPECT_EQ(midiCalls(),
              (std::vector<std::string>{"add 3", "volume -127", "tempo 1.20", "play 1 3 700 -24"}));
    midiCalls().clear();
    updates(2);
    EXPECT_EQ(midiCalls().back(), "volume -12");  // full volume on the last step

    midiCalls().clear();
    applySoundMasterVolume(SoundBgm, 0);
    g_gameSystemState.volumePercents[0] = 0;
    updates();
    updates();
    EXPECT_EQ(midiCalls(), std::vector<std::string>{"pause"});
    midiCalls().clear();
    g_gameSystemState.volumePercents[0] = 100;
    applySoundMasterVolume(SoundBgm, 100);
    updates();
    EXPECT_EQ(midiCalls(), (std::vector<std::string>{"restart", "volume -12"}));

    // Old game data halves the MIDI volume curve differently.
    g_gameSettings.settingWords[15] = 200;
    midiCalls().clear();
    applySoundMasterVolume(SoundBgm, 100);
    updates();
    EXPECT_EQ(midiCalls(), std::vector<std::string>{"volume -6"});

    midiCalls().clear();
    g_soundManager.play(SoundBgm, -1, 0, 0, -1);
    updates(2);
    EXPECT_EQ(midiCalls(), (std::vector<std::string>{"volume -6", "volume -69", "stop"}));
}

TEST_F(SoundPlayingTest, MusicWhoseDataBreaksOffMidWayStopsWithOneReport) {
    folder.writeFile("broken.ogg", oggVorbisDamagedMidWay(3));
    setRow(SoundBgm, 6, "broken.ogg");
    g_soundManager.play(SoundBgm, 6, 0, 0, -1);
    const int handle = g_soundManager.bgmHandle;
    ASSERT_NE(handle, 0);
    EXPECT_EQ(currentSoundLength(SoundBgm), 3000);
    const size_t before = ReportCapture::reports().size();
    // Four seconds of frames, 1024 frames a frame step: the music breaks off half-way.
    std::vector<float> block(2 * 1024);
    for (int frame = 0; frame < 4 * 48000 / 1024; ++frame) {
        platform::renderAudio(block.data(), 1024);
        updates();
    }
    EXPECT_EQ(platform::soundPlayingState(handle), 0);
    ASSERT_EQ(ReportCapture::reports().size(), before + 1);
    EXPECT_NE(ReportCapture::reports().back().find("broken.ogg"), std::string::npos);
    EXPECT_EQ(g_soundManager.bgmHandle, handle);  // still the current music, silent
}

}  // namespace
