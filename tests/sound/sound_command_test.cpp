// The sound command (code 140) and the sound-length query of the string command, run by an event
// runner against the sound manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interp/runner_fixture.h"
#include "platform/audio/audio.h"
#include "platform/large_blocks.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_game.h"
#include "state/game_system_state.h"
#include "support/midi_fixtures.h"
#include "support/report_test_support.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int32_t V0 = 2000000;  // normal variables

// Argument 1 of the command: action, kind, number, source.
constexpr int32_t soundWord(int action, int kind, int number = 0, int source = 0) {
    return action | (kind << 4) | (number << 8) | (source << 24);
}

class SoundCommandTest : public RunnerTest {
  protected:
    void SetUp() override {
        RunnerTest::SetUp();
        startSoundTestWorld();
        std::vector<float> samples = rampStereo(48000 * 4);
        for (int row = 0; row < 3; ++row) {
            const std::string name = std::string("c").append(std::to_string(row)) + ".wav";
            folder.writeFile(name, encodeFloatWav(samples, 48000));
            for (int kind : {SoundBgm, SoundBgs, SoundSe}) SoundTestGame::setRow(kind, row, name);
        }
    }
    void TearDown() override {
        stopSoundTestWorld();
        RunnerTest::TearDown();
    }
    void run(std::initializer_list<int32_t> args, std::initializer_list<std::string> texts = {}) {
        EventListBuilder b;
        b.add(140, args, texts);
        varOp(b, V0 + 9, 1, 0, opWord(0, 0));  // the command goes on to the next one
        EventRunner runner;
        setVar(9, 0);
        runToEnd(runner, b);
        EXPECT_EQ(var(9), 1);
    }
    static int handle(int kind, int row) { return SoundTestGame::rowHandle(kind, row); }

    TempGameFolder folder;
    ReportCapture capture;
};

TEST_F(SoundCommandTest, PlaysStopsLoadsAndReleasesByNumber) {
    run({soundWord(0, SoundBgm, 1), 0});
    EXPECT_EQ(g_gameSystemState.bgmId, 1);
    EXPECT_EQ(g_soundManager.bgmFadeLength, 1);
    run({soundWord(0, SoundBgm, 65535), 20});  // 65535 stops, over 21 frames
    EXPECT_EQ(g_gameSystemState.bgmId, -1);
    EXPECT_EQ(g_soundManager.bgmFadeLength, 21);

    run({soundWord(1, SoundSe, 2)});
    const int preloaded = handle(SoundSe, 2);
    ASSERT_NE(preloaded, 0);
    EXPECT_EQ(platform::soundPlayingState(preloaded), 0);
    run({soundWord(2, SoundSe, 2)});
    EXPECT_EQ(handle(SoundSe, 2), 0);
    EXPECT_EQ(platform::soundPlayingState(preloaded), -1);

    run({soundWord(1, SoundBgs, 0)});
    run({soundWord(3, 0)});  // every idle sound released
    EXPECT_EQ(handle(SoundBgs, 0), 0);
}

TEST_F(SoundCommandTest, VariableRowsPositionsAndTags) {
    setVar(1, 2);
    setVar(2, 1500);
    run({soundWord(0, SoundBgs, 0, 1), 5, V0 + 1, V0 + 2});
    EXPECT_EQ(g_gameSystemState.bgsId, 2);
    EXPECT_EQ(platform::soundPositionMilliseconds(g_soundManager.bgsHandle), 1500);
    EXPECT_EQ(g_soundManager.bgsFadeLength, 6);

    setVar(1, -2);  // skips the operation
    run({soundWord(0, SoundBgs, 0, 1), 0, V0 + 1});
    EXPECT_EQ(g_gameSystemState.bgsId, 2);
    setVar(1, -1);  // a release of -1 does nothing
    run({soundWord(2, SoundBgs, 0, 1), 0, V0 + 1});

    // A sound effect with eight arguments plays on a duplicate labelled with the tag.
    run({soundWord(0, SoundSe, 1), 0, 0, 0, 0, 0, 4});
    ASSERT_EQ(g_soundManager.seQueue.size(), 1u);
    EXPECT_EQ(g_soundManager.seQueue.tags[0], 4);
    EXPECT_NE(g_soundManager.seQueue.handles[0], handle(SoundSe, 1));
}

TEST_F(SoundCommandTest, FileNamesGoThroughTheScratchRows) {
    setVar(3, 70);
    run({soundWord(0, SoundBgm, 0, 2), 0, 0, 0, V0 + 3, 0, 250}, {"c0.wav"});
    EXPECT_EQ(g_gameSystemState.bgmId, 10);
    EXPECT_EQ(g_gameSystemState.bgmName, "c0.wav");
    EXPECT_EQ(g_gameSystemState.bgmValues[0], 70);
    EXPECT_EQ(g_gameSystemState.bgmValues[1], 100);  // 0 reads as 100
    EXPECT_EQ(g_gameSystemState.bgmValues[2], 250);
    run({soundWord(0, SoundBgm, 0, 2), 0}, {"INITIALIZE"});
    EXPECT_EQ(g_gameSystemState.bgmId, -1);
    EXPECT_TRUE(g_bgmFileCache.empty());
}

TEST_F(SoundCommandTest, TheStringCommandAsksForASoundsLength) {
    constexpr int32_t S0 = 3000000;
    auto query = [&](const std::string& text) {
        EventListBuilder b;
        b.add(122, {S0, (5 << 8) | 0, 0}, {text});
        EventRunner runner;
        runToEnd(runner, b);
        return g_variableStore.getString(S0);
    };
    EXPECT_EQ(query("<<GET_SOUNDTIME>>c1.wav"), "4000");
    EXPECT_EQ(query("<<GET_SOUNDTIME>>Data/c1.wav"), "4000");
    const std::string song = buildMidiFile({{0, 960, 60}});
    folder.writeFile("song.mid", song);
    EXPECT_EQ(query("<<GET_SOUNDTIME>>song.mid"), "1000");
    folder.writeFile("cut.mid", song.substr(0, song.size() - 4));  // a MIDI file the check refuses
    EXPECT_EQ(query("<<GET_SOUNDTIME>>cut.mid"), "-1");
    EXPECT_EQ(query("<<GET_SOUNDTIME>>nothing.ogg"), "-1");
    EXPECT_EQ(query("<<GET_SOUNDTIME>>../c1.wav"), "-1");

    // Large files, sparse (their bytes hold no disk): a WAV of 300 MiB is timed from its header; a file
    // that is no MIDI file, or one larger than a play takes, is refused before its bytes are read.
    const auto sparse = [&](const std::string& name, const std::string& head, off_t size) {
        folder.writeFile(name, head);
        ASSERT_EQ(truncate((folder.path() + "Data/" + name).c_str(), size), 0);
    };
    constexpr uint32_t kWavData = 300u << 20;
    // One frame of float stereo (8 bytes) after a header that its data chunk closes: the chunk and the
    // file grow to 300 MiB of frames.
    std::string wav = encodeFloatWav(std::vector<float>(2, 0.0f), 48000);
    ASSERT_EQ(wav.substr(wav.size() - 16, 4), "data");
    wav.resize(wav.size() - 8);
    const auto put32 = [&wav](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<char>(value >> (8 * i));
    };
    put32(wav.size() - 4, kWavData);
    put32(4, static_cast<uint32_t>(wav.size() - 8) + kWavData);
    sparse("big.wav", wav, static_cast<off_t>(wav.size()) + kWavData);
    EXPECT_EQ(query("<<GET_SOUNDTIME>>big.wav"), std::to_string(int64_t{kWavData} / 8 * 1000 / 48000));
    const std::string header = midiHeader(0, 1, 96) + "MTrk";
    const struct {
        const char* name;
        std::string head;
        off_t size;
    } refused[] = {
        {"zeros.mid", std::string(), off_t{8} << 20},
        {"huge.mid", header, off_t{1} << 30},
        {"over.mid", header, (off_t{16} << 20) + 1},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        sparse(r.name, r.head, r.size);
        const uint64_t blocks = platform::largeBlocksGivenBackByThisThread();
        EXPECT_EQ(query(std::string("<<GET_SOUNDTIME>>") + r.name), "-1");
        EXPECT_EQ(platform::largeBlocksGivenBackByThisThread(), blocks) << "the file was read";
    }
}

}  // namespace
