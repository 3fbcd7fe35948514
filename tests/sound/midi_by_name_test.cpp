// MIDI music played by file name through the MIDI library: the file is checked on the player's worker,
// so the play returns at once and the frames go on while it is read; the music starts when it is
// ready, a damaged file is reported once when its verdict comes, the last request wins, and the same
// file played again is not read again. Needs the system's General MIDI soundfont.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "data/file_size_limits.h"
#include "platform/audio/audio.h"
#include "platform/audio/midi_synth.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_game.h"
#include "sound/sound_values.h"
#include "state/game_system_state.h"
#include "support/held_midi_worker.h"
#include "support/midi_fixtures.h"

namespace {

constexpr int64_t kWorkerLimitMilliseconds = 120000;  // a watchdog only

class MidiByNameTest : public SoundTestGame {
  protected:
    void SetUp() override {
        SoundTestGame::SetUp();
        ASSERT_TRUE(openMidiLibrary(folder.path()))
            << "scripts/install-deps installs a General MIDI soundfont";
        platform::setMidiTempo(1.0f);
        // One second (two notes), and ten seconds of one held note.
        folder.writeFile("short.mid", buildMidiFile({{0, 480, 69}, {480, 480, 72}}));
        folder.writeFile("long.mid", buildMidiFile({{0, 480 * 20, 64}}));
        const std::string tune = buildMidiFile({{0, 480 * 4, 60}});
        folder.writeFile("cut.mid", tune.substr(0, tune.size() - 4));
    }
    void TearDown() override {
        closeMidiLibrary();
        SoundTestGame::TearDown();
    }
    static int32_t playName(const std::string& name, int position = 0) {
        const int32_t row = g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, position, name);
        if (row != -10) g_soundManager.play(SoundBgm, row, 0, position, 0);
        return row;
    }
    static void render(int frames) {
        std::vector<float> out(2 * 1024);
        for (int done = 0; done < frames; done += 1024)
            platform::renderAudio(out.data(), std::min(1024, frames - done));
    }
    static void waitForTheWorker() {
        ASSERT_TRUE(platform::waitForMidiWorkerForTests(kWorkerLimitMilliseconds));
    }
};

TEST_F(MidiByNameTest, APlayReturnsAtOnceReadsAsPlayingAtItsStartAndPlaysWhenTheFileIsReady) {
    HeldMidiWorker held;
    playName("long.mid", 2000);
    // The frames go on while the file waits for its check: the music reads as started, at 0 and of
    // no length yet, like a stream that has not sounded.
    for (int frame = 0; frame < 5; ++frame) {
        updates();
        render(800);
        EXPECT_TRUE(g_soundManager.bgmIsMidi);
        EXPECT_TRUE(platform::midiPlaying());
        EXPECT_EQ(currentSoundPosition(SoundBgm), 0);
        EXPECT_EQ(currentSoundLength(SoundBgm), 0);
    }
    EXPECT_EQ(g_gameSystemState.bgmName, "long.mid");
    ASSERT_TRUE(held.release()) << "the play waited for the check";
    waitForTheWorker();
    updates();
    render(48000);
    EXPECT_TRUE(platform::midiPlaying());
    EXPECT_EQ(currentSoundLength(SoundBgm), 10000);
    EXPECT_NEAR(currentSoundPosition(SoundBgm), 3000, 60);
    EXPECT_TRUE(ReportCapture::reports().empty());
}

TEST_F(MidiByNameTest, ADamagedFileIsReportedOnceWhenItsVerdictComesAndPlaysNothing) {
    HeldMidiWorker held;
    playName("cut.mid");
    updates(3);
    EXPECT_TRUE(ReportCapture::reports().empty());
    ASSERT_TRUE(held.release());
    waitForTheWorker();
    // The verdict is reported by the next frame, on the game's thread.
    updates(3);
    EXPECT_EQ(ReportCapture::reports(),
              std::vector<std::string>{"サウンドデータを正常に読み込めませんでした\nData/cut.mid\n"});
    render(4800);
    EXPECT_FALSE(platform::midiPlaying());
    EXPECT_EQ(currentSoundPosition(SoundBgm), 0);
    EXPECT_EQ(currentSoundLength(SoundBgm), 0);
    // Played again, it is read and refused again, and reported again, like any play of it.
    playName("cut.mid");
    waitForTheWorker();
    updates();
    EXPECT_EQ(ReportCapture::reports().size(), 2u);
}

TEST_F(MidiByNameTest, AStopOrAnotherPlayWhileTheCheckRunsLeavesTheRightMusic) {
    struct Case {
        const char* what;
        void (*requests)();
        bool playing;
        const char* name;  // the current BGM's file
        int32_t length;
    };
    const std::vector<Case> cases = {
        {"a stop", [] { g_soundManager.play(SoundBgm, -1, 0, 0, -1); }, false, "", 0},
        {"another file by name", [] { playName("long.mid"); }, true, "long.mid", 10000},
        {"a scene change's reset", [] { stopAllSoundForSceneChange(); }, false, "short.mid", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            HeldMidiWorker held;
            playName("short.mid");
            updates();
            c.requests();
            updates(3);
            ASSERT_TRUE(held.release());
        }
        waitForTheWorker();
        updates();
        // A second and a half: the short file would have looped.
        render(72000);
        EXPECT_EQ(platform::midiPlaying(), c.playing);
        EXPECT_EQ(g_gameSystemState.bgmName, c.name);
        if (c.playing) {
            EXPECT_EQ(currentSoundLength(SoundBgm), c.length);
            EXPECT_NEAR(currentSoundPosition(SoundBgm), 1500, 60);
        }
        g_soundManager.play(SoundBgm, -1, 0, 0, -1);
        updates(3);
    }
    EXPECT_TRUE(ReportCapture::reports().empty());
}

TEST_F(MidiByNameTest, TheSameFilePlayedAgainIsNotCheckedAgain) {
    playName("long.mid");
    waitForTheWorker();
    updates();
    g_soundManager.play(SoundBgm, -1, 0, 0, -1);
    updates(3);
    // With the worker held, the same file (read again, into another scratch row) plays at once.
    HeldMidiWorker held;
    playName("long.mid");
    updates();
    EXPECT_EQ(currentSoundLength(SoundBgm), 10000);
    render(48000);
    EXPECT_NEAR(currentSoundPosition(SoundBgm), 1000, 60);
    // Played again while it plays, it goes on where it is.
    EXPECT_EQ(playName("long.mid"), -10);
    updates();
    render(4800);
    EXPECT_NEAR(currentSoundPosition(SoundBgm), 1100, 60);
    // Another file waits for the worker.
    playName("short.mid");
    updates();
    EXPECT_EQ(currentSoundLength(SoundBgm), 0);
    EXPECT_TRUE(held.release());
}

TEST_F(MidiByNameTest, AFileChangedAfterThePlayOpenedItIsReadAsItIsThenAndRefusedOnceWhenCut) {
    // The play opens the file on the game's thread and the worker reads it later: what happens to the
    // file in between reaches the worker through the open file, not through its name.
    const std::string tune = buildMidiFile({{0, 480 * 4, 60}});
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
        bool refused;
    };
    const std::vector<Case> cases = {
        {"cut short", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 30), 0); }, true},
        {"emptied", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); }, true},
        {"grown past the cap",
         [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), kMaxMidiFileBytes + 1), 0); }, true},
        // The open file stays what was opened: it plays as it was.
        {"replaced by a folder",
         [](const std::string& path) {
             ASSERT_EQ(unlink(path.c_str()), 0);
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
         },
         false},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture::reports().clear();
        const std::string name = "changed" + std::to_string(file++) + ".mid";
        folder.writeFile(name, tune);
        {
            HeldMidiWorker held;
            playName(name);
            updates();
            c.change(folder.path() + "Data/" + name);
            ASSERT_TRUE(held.release());
        }
        waitForTheWorker();
        updates(3);
        render(4800);
        if (c.refused) {
            EXPECT_EQ(
                ReportCapture::reports(),
                std::vector<std::string>{"サウンドデータを正常に読み込めませんでした\nData/" + name + "\n"});
            EXPECT_FALSE(platform::midiPlaying());
        } else {
            EXPECT_TRUE(ReportCapture::reports().empty());
            EXPECT_EQ(currentSoundLength(SoundBgm), 2000);
            EXPECT_NEAR(currentSoundPosition(SoundBgm), 100, 60);
        }
        g_soundManager.play(SoundBgm, -1, 0, 0, -1);
        updates(3);
    }
}

TEST_F(MidiByNameTest, AFileRewrittenSinceItWasPlayedIsReadAgain) {
    playName("long.mid");
    waitForTheWorker();
    updates();
    EXPECT_EQ(currentSoundLength(SoundBgm), 10000);
    g_soundManager.play(SoundBgm, -1, 0, 0, -1);
    updates(3);
    // The same name and the same size, other bytes (a longer note): not the file the player holds.
    const std::string longer = buildMidiFile({{0, 480 * 20, 64}});
    const std::string other = buildMidiFile({{0, 480 * 24, 64}});
    ASSERT_EQ(other.size(), longer.size());
    folder.writeFile("long.mid", other);
    // Written seconds later, as a person would: its time says so even where the clock is coarse.
    const std::string path = folder.path() + "Data/long.mid";
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    const timespec later[2] = {info.st_atim, {info.st_mtim.tv_sec + 2, info.st_mtim.tv_nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    playName("long.mid");
    waitForTheWorker();
    updates();
    EXPECT_EQ(currentSoundLength(SoundBgm), 12000);
    EXPECT_TRUE(ReportCapture::reports().empty());
}

}  // namespace
