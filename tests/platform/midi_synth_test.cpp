// MIDI through FluidSynth, mixed by the mixer: play, key shift, tempo, positions, pause. Needs the
// system's General MIDI soundfont (installed by scripts/install-deps).
#include "platform/audio/midi_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/midi_timing.h"
#include "support/sound_fixtures.h"

namespace {

const char* const kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

class MidiSynthTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kSoundFont)) << "scripts/install-deps installs the soundfont";
        ASSERT_TRUE(platform::startAudio(platform::AudioOutput::Offline));
        ASSERT_TRUE(platform::openMidiSynth(kSoundFont));
        // The master volume and the tempo outlive a closed synthesiser: full volume, normal tempo.
        platform::setMidiMasterVolume(0);
        platform::setMidiTempo(1.0f);
        // Eight seconds of one held A (440 Hz).
        const std::string file = buildMidiFile({{0, 480 * 16, 69}});
        ASSERT_TRUE(platform::addMidiListItem(1, file.data(), file.size()));
    }
    void TearDown() override {
        platform::closeMidiSynth();
        platform::stopAudio();
    }
    static std::vector<float> render(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        for (int done = 0; done < frames; done += 1024)
            platform::renderAudio(out.data() + done * 2, std::min(1024, frames - done));
        return out;
    }
};

double peak(const std::vector<float>& stereo) {
    double best = 0;
    for (float v : stereo) best = std::max(best, static_cast<double>(std::fabs(v)));
    return best;
}

// The period in frames of the left channel, by autocorrelation over 20..500 frames.
int period(const std::vector<float>& stereo) {
    const size_t frames = stereo.size() / 2;
    int bestLag = 0;
    double best = -1e30;
    for (int lag = 20; lag <= 500; ++lag) {
        double sum = 0;
        for (size_t f = 0; f + static_cast<size_t>(lag) < frames; ++f)
            sum += stereo[f * 2] * stereo[(f + lag) * 2];
        sum /= static_cast<double>(frames - static_cast<size_t>(lag));
        if (sum > best * 1.02) {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

TEST_F(MidiSynthTest, PlaysTheNoteAndTheKeyShiftTransposesIt) {
    ASSERT_TRUE(platform::playMidi(1, 0, 0));
    render(4800);
    const std::vector<float> plain = render(9600);
    ASSERT_GT(peak(plain), 0.01);
    const int plainPeriod = period(plain);
    EXPECT_NEAR(plainPeriod, 48000 / 440.0, 3);

    ASSERT_TRUE(platform::playMidi(1, 0, 12));
    render(4800);
    EXPECT_NEAR(period(render(9600)), plainPeriod / 2.0, 2);
    ASSERT_TRUE(platform::playMidi(1, 0, -30));  // clamped to -24: two octaves down
    render(4800);
    EXPECT_NEAR(period(render(9600)), plainPeriod * 4.0, 8);

    platform::stopMidi();
    render(48000);
    EXPECT_LT(peak(render(4800)), 1e-4);
    EXPECT_FALSE(platform::playMidi(99, 0, 0));  // an id that holds nothing
}

TEST_F(MidiSynthTest, TempoPositionLengthAndPause) {
    EXPECT_EQ(platform::midiLengthMilliseconds(1), 8000);
    EXPECT_EQ(platform::midiLengthMilliseconds(2), 0);
    ASSERT_TRUE(platform::playMidi(1, 0, 0));
    render(48000);
    EXPECT_NEAR(platform::midiPositionMilliseconds(), 1000, 60);

    platform::setMidiTempo(2.0f);
    render(48000);
    EXPECT_NEAR(platform::midiPositionMilliseconds(), 3000, 100);
    platform::setMidiTempo(1.0f);

    ASSERT_TRUE(platform::playMidi(1, 5000, 0));
    render(4800);
    EXPECT_NEAR(platform::midiPositionMilliseconds(), 5100, 60);

    platform::pauseMidi();
    EXPECT_FALSE(platform::midiPlaying());
    const int64_t pausedAt = platform::midiPositionMilliseconds();
    render(48000);
    EXPECT_EQ(platform::midiPositionMilliseconds(), pausedAt);
    EXPECT_LT(peak(render(4800)), 1e-4);
    platform::resumeMidi();
    render(4800);
    EXPECT_GT(platform::midiPositionMilliseconds(), pausedAt);

    platform::setMidiMasterVolume(-127);
    render(48000);
    EXPECT_EQ(peak(render(4800)), 0.0);
}

TEST(MidiTimingTest, TicksAndMillisecondsFollowTheTempoChanges) {
    // 120 bpm for the first 960 ticks (1 s), then 60 bpm.
    std::string file = buildMidiFile({{0, 1920, 60}}, 500000, 80, 0, {{960, 1000000}});
    platform::MidiTiming timing;
    ASSERT_TRUE(timing.read(file.data(), file.size()));
    EXPECT_EQ(timing.lengthTicks(), 1920);
    EXPECT_EQ(timing.lengthMilliseconds(), 3000);
    EXPECT_EQ(timing.ticksToMilliseconds(480), 500);
    EXPECT_EQ(timing.ticksToMilliseconds(1440), 2000);
    EXPECT_EQ(timing.millisecondsToTicks(500), 480);
    EXPECT_EQ(timing.millisecondsToTicks(2000), 1440);
    EXPECT_FALSE(timing.read("RIFF0000000000", 14));
    // A track cut short keeps what was read before the cut.
    file.resize(file.size() - 6);
    EXPECT_TRUE(timing.read(file.data(), file.size()));
    EXPECT_EQ(timing.ticksToMilliseconds(1440), 2000);
}

}  // namespace
