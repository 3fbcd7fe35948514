// MIDI music played by file name or by row through the MIDI library, as a game's events play it: the
// file is registered before the play, so the BGM's length and position (system values of the other
// kind) read right in the frame of the play, from the position asked for; the fade-in sounds from the
// request; a damaged file is reported at once; the same file played again is not read again unless it
// changed. Needs the system's General MIDI soundfont.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "interp/runner_fixture.h"
#include "platform/audio/audio.h"
#include "platform/audio/midi_synth.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_game.h"
#include "sound/sound_values.h"
#include "state/game_system_state.h"
#include "support/midi_fixtures.h"
#include "support/report_test_support.h"

namespace {

constexpr int32_t V0 = 2000000;  // normal variables
constexpr int kFrame = 800;      // the audio of one frame at 60 frames a second

// Argument 1 of the sound command: action, kind, row, source (2: a file name).
constexpr int32_t soundWord(int action, int kind, int number = 0, int source = 0) {
    return action | (kind << 4) | (number << 8) | (source << 24);
}
// The variable operation plus command reading a fact of the other kind (3) into a variable.
constexpr int32_t kOtherFact = 3 << 12;

class MidiByNameTest : public RunnerTest {
  protected:
    void SetUp() override {
        RunnerTest::SetUp();
        startSoundTestWorld();
        ASSERT_TRUE(openMidiLibrary(folder.path()))
            << "scripts/install-deps installs a General MIDI soundfont";
        platform::setMidiTempo(1.0f);
        // One second (two notes), ten seconds of one held note, and four megabytes of events.
        folder.writeFile("short.mid", buildMidiFile({{0, 480, 69}, {480, 480, 72}}));
        folder.writeFile("long.mid", buildMidiFile({{0, 480 * 20, 64}}));
        int ticks = 0;
        folder.writeFile("large.mid", fourMegabyteFile(ticks));
        largeLength = ticks * 100 / kFourMegabyteDivision;
        const std::string tune = buildMidiFile({{0, 480 * 4, 60}});
        folder.writeFile("cut.mid", tune.substr(0, tune.size() - 4));
        SoundTestGame::setRow(SoundBgm, 0, "short.mid");
        SoundTestGame::setRow(SoundBgm, 1, "large.mid");
    }
    void TearDown() override {
        closeMidiLibrary();
        stopSoundTestWorld();
        RunnerTest::TearDown();
    }

    struct Read {
        int32_t position, length;
    };
    // Reads the BGM's position and length as a game's event does, with the variable operation plus
    // command (items 3 and 5 of the other kind), after the commands already in the list.
    static Read read(EventListBuilder b = EventListBuilder()) {
        b.add(124, {V0 + 1, kOtherFact, 3, 0});
        b.add(124, {V0 + 2, kOtherFact, 5, 0});
        EventRunner runner;
        EXPECT_EQ(runToEnd(runner, b), 1);
        return {var(1), var(2)};
    }
    // Plays BGM with the sound command (by file name, or by row when the name is empty) and reads
    // its position and length in the same frame.
    static Read playAndRead(const std::string& name, int row, int32_t position, int32_t fade = 0) {
        EventListBuilder b;
        if (name.empty()) {
            b.add(140, {soundWord(0, SoundBgm, row), fade, 0, position});
        } else {
            b.add(140, {soundWord(0, SoundBgm, 0, 2), fade, 0, position, 0, 0, 0}, {name});
        }
        return read(b);
    }
    static void render(int frames) {
        std::vector<float> out(2 * 1024);
        for (int done = 0; done < frames; done += 1024)
            platform::renderAudio(out.data(), std::min(1024, frames - done));
    }
    static void updates(int n = 1) { SoundTestGame::updates(n); }
    static void stopMusic() {
        g_soundManager.play(SoundBgm, -1, 0, 0, -1);
        updates(3);
    }

    TempGameFolder folder;
    ReportCapture capture;
    int32_t largeLength = 0;
};

TEST_F(MidiByNameTest, LengthAndPositionReadInTheFrameOfThePlayAndOneFrameLater) {
    struct Case {
        const char* what;
        const char* name;  // empty: by row
        int row;
        int32_t position;
        int32_t length;  // -1: the large file's
        int32_t later;   // the position one frame later
    };
    // The large file's events before a start position (a controller on every tick) are sent first,
    // at most 512 in a step of the player, and hold its time at the position meanwhile.
    const std::vector<Case> cases = {
        {"a small file by name", "short.mid", 0, 0, 1000, 17},
        {"a small file by name from a position", "short.mid", 0, 500, 1000, 517},
        {"a ten-second file by name from a position", "long.mid", 0, 2000, 10000, 2017},
        {"a large file by name", "large.mid", 0, 0, -1, 17},
        {"a large file by name from a position", "large.mid", 0, 2000, -1, 2000},
        {"a small file by row", "", 0, 0, 1000, 17},
        {"a small file by row from a position", "", 0, 500, 1000, 517},
        {"a large file by row from a position", "", 1, 2000, -1, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t length = c.length < 0 ? largeLength : c.length;
        const Read now = playAndRead(c.name, c.row, c.position);
        EXPECT_TRUE(g_soundManager.bgmIsMidi);
        EXPECT_TRUE(platform::midiPlaying());
        EXPECT_NEAR(now.position, c.position, 1);
        EXPECT_NEAR(now.length, length, 2);
        // One frame later the music has moved on by the frame.
        updates();
        render(kFrame);
        const Read later = read();
        EXPECT_NEAR(later.position, c.later, 6);
        EXPECT_EQ(later.length, now.length);
        stopMusic();
    }
    EXPECT_TRUE(ReportCapture::reports().empty());
}

TEST_F(MidiByNameTest, TheSameFilePlayedByNameWhileItPlaysGoesOnOrJumpsToThePosition) {
    playAndRead("long.mid", 0, 0);
    updates();
    render(48000);
    // Without a position it goes on where it is; with one it is there at once.
    Read again = playAndRead("long.mid", 0, 0);
    EXPECT_NEAR(again.position, 1000, 30);
    EXPECT_EQ(again.length, 10000);
    again = playAndRead("long.mid", 0, 5000);
    EXPECT_EQ(again.position, 5000);
    EXPECT_EQ(again.length, 10000);
    updates();
    render(kFrame);
    EXPECT_NEAR(read().position, 5017, 6);
    EXPECT_TRUE(ReportCapture::reports().empty());
}

TEST_F(MidiByNameTest, TheFadeInSoundsFromTheRequest) {
    // The MIDI library's master volume, recorded on its way to the player.
    static std::vector<int> volumes;
    static void (*setVolume)(int) = nullptr;
    setVolume = g_ggs4Functions.setMasterVolume;
    g_ggs4Functions.setMasterVolume = [](int value) {
        volumes.push_back(value);
        setVolume(value);
    };
    // The large file from its start (see above for its start positions).
    const std::vector<std::pair<const char*, int32_t>> plays = {{"long.mid", 1000}, {"large.mid", 0}};
    for (const auto& [name, position] : plays) {
        SCOPED_TRACE(name);
        volumes.clear();
        const Read start = playAndRead(name, 0, position, 10);
        EXPECT_EQ(start.position, position);
        EXPECT_EQ(volumes, std::vector<int>{-127});  // silent at the start
        // A fade of 10 frames reaches its volume on the twelfth update from the request; the music
        // moves on under every step.
        for (int frame = 1; frame <= 12; ++frame) {
            SCOPED_TRACE(frame);
            updates();
            ASSERT_EQ(volumes.size(), static_cast<size_t>(frame) + 1);
            EXPECT_GT(volumes[static_cast<size_t>(frame)], volumes[static_cast<size_t>(frame) - 1]);
            render(kFrame);
            EXPECT_NEAR(read().position, position + frame * 50 / 3, 6);
        }
        EXPECT_EQ(volumes.back(), -12);  // full volume for this game's data
        updates(3);
        EXPECT_EQ(volumes.size(), 13u);
        stopMusic();
    }
    g_ggs4Functions.setMasterVolume = setVolume;
}

TEST_F(MidiByNameTest, ADamagedFileIsReportedAtThePlayAndPlaysNothing) {
    playAndRead("long.mid", 0, 0);
    const Read damaged = playAndRead("cut.mid", 0, 0);
    EXPECT_EQ(ReportCapture::reports(),
              std::vector<std::string>{"サウンドデータを正常に読み込めませんでした\nData/cut.mid\n"});
    EXPECT_EQ(damaged.position, 0);
    EXPECT_EQ(damaged.length, 0);
    EXPECT_FALSE(platform::midiPlaying());
    updates(3);
    render(4800);
    EXPECT_FALSE(platform::midiPlaying());
    EXPECT_EQ(ReportCapture::reports().size(), 1u);
    // Played again, it is read and refused again, and reported again, like any play of it.
    stopMusic();
    playAndRead("cut.mid", 0, 0);
    EXPECT_EQ(ReportCapture::reports().size(), 2u);
}

TEST_F(MidiByNameTest, AFileRewrittenSinceItWasPlayedIsReadAgain) {
    EXPECT_EQ(playAndRead("long.mid", 0, 0).length, 10000);
    stopMusic();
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
    EXPECT_EQ(playAndRead("long.mid", 0, 0).length, 12000);
    EXPECT_TRUE(ReportCapture::reports().empty());
}

}  // namespace
