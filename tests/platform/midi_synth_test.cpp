// MIDI through FluidSynth, mixed by the mixer: play, key shift, tempo, positions, pause; the MIDI
// check and the copy of a file that the synthesiser gets; damaged files never holding the mixer.
// Needs the system's General MIDI soundfont (installed by scripts/install-deps).
#include "platform/audio/midi_synth.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/midi_file_check.h"
#include "platform/audio/midi_timing.h"
#include "platform/files/files.h"
#include "platform/large_blocks.h"
#include "support/large_block_clock.h"
#include "support/report_test_support.h"
#include "support/sound_fixtures.h"

namespace {

const char* const kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

class MidiSynthTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kSoundFont)) << "scripts/install-deps installs the soundfont";
        ASSERT_TRUE(platform::startAudio(platform::AudioOutput::Offline));
        const int soundFont = platform::openRegularFile(kSoundFont);
        ASSERT_GE(soundFont, 0);
        const bool opened = platform::openMidiSynth(soundFont);
        close(soundFont);
        ASSERT_TRUE(opened);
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

TEST_F(MidiSynthTest, OnlyFilesTheCheckLetsThroughReachTheSynthesiserAndThosePlay) {
    const std::string tune = buildMidiFile({{0, 480, 60}});
    for (const UnusualMidiFile& file : unusualMidiFiles()) {
        SCOPED_TRACE(file.name);
        const bool playable = file.fault == platform::MidiFileFault::None;
        ASSERT_TRUE(platform::addMidiListItem(2, tune.data(), tune.size()));
        EXPECT_EQ(platform::addMidiListItem(2, file.bytes.data(), file.bytes.size()), playable);
        // A refused file leaves the id empty, not holding the tune it held before.
        ASSERT_EQ(platform::playMidi(2, 0, 0), playable);
        if (!playable) continue;
        // (The 65,535 controllers at tick 0 of one file take a few steps of the sequencer to send.)
        render(19200);
        EXPECT_GT(platform::midiPositionMilliseconds(), 50);
        EXPECT_TRUE(platform::midiPlaying());
    }
}

TEST_F(MidiSynthTest, AFileThePlayerCannotPlayNeverHoldsTheMixer) {
    // Handed over unchecked, a damaged file is started again at most a few times in one render, so
    // every render comes back (one that never did froze the whole program).
    for (const UnusualMidiFile& file : unusualMidiFiles()) {
        if (file.fault == platform::MidiFileFault::None) continue;
        SCOPED_TRACE(file.name);
        ASSERT_TRUE(platform::addUncheckedMidiListItemForTests(3, file.bytes.data(), file.bytes.size()));
        ASSERT_TRUE(platform::playMidi(3, 0, 0));
        render(48000);
        platform::stopMidi();
    }
    // A tune still loops by itself, without a gap: half a second, played for a second and a quarter.
    const std::string half = buildMidiFile({{0, 480, 69}});
    ASSERT_TRUE(platform::addMidiListItem(4, half.data(), half.size()));
    ASSERT_TRUE(platform::playMidi(4, 0, 0));
    render(60000);
    EXPECT_TRUE(platform::midiPlaying());
    EXPECT_NEAR(platform::midiPositionMilliseconds(), 250, 40);
}

TEST_F(MidiSynthTest, SilentFilesRegisterAndPlayNothingWithoutSpinning) {
    for (const UnusualMidiFile& file : silentMidiFiles()) {
        SCOPED_TRACE(file.name);
        platform::PlayableMidi playable;
        ASSERT_EQ(platform::checkMidiFile(file.bytes.data(), file.bytes.size(), &playable),
                  platform::MidiFileFault::None);
        EXPECT_EQ(playable.lengthTicks, 0);
        ASSERT_TRUE(platform::addMidiListItem(5, file.bytes.data(), file.bytes.size()));
        EXPECT_EQ(platform::midiLengthMilliseconds(5), 0);
        // What played before stops; the silent file plays on (as a loop would) and sounds nothing.
        ASSERT_TRUE(platform::playMidi(1, 0, 0));
        render(4800);
        ASSERT_TRUE(platform::playMidi(5, 0, 0));
        render(48000);
        EXPECT_LT(peak(render(48000)), 1e-4);  // the reverb of the tune dies away
        EXPECT_TRUE(platform::midiPlaying());
        EXPECT_EQ(platform::midiPositionMilliseconds(), 0);
        // A start position past its end starts it too.
        ASSERT_TRUE(platform::playMidi(5, 3000, 0));
        render(4800);
        EXPECT_TRUE(platform::midiPlaying());
    }
}

// Holds the thread that renders inside its MIDI render until released; tells when it is held.
struct RenderLatch {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;

    static RenderLatch& the() {
        static RenderLatch latch;
        return latch;
    }
    static void hook() {
        RenderLatch& l = the();
        std::unique_lock<std::mutex> guard(l.lock);
        l.held = true;
        l.changed.notify_all();
        l.changed.wait(guard, [&] { return l.released; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
};

TEST_F(MidiSynthTest, TheGamesCallsNeverWaitWhileTheAudioThreadRenders) {
    // A file of a megabyte and a half, four seconds long, registered beside the one that plays: what
    // the game does meanwhile includes registering and starting it.
    const std::string large = buildMidiFile(std::vector<MidiNote>(200000, MidiNote{0, 480 * 8, 60}));
    ASSERT_TRUE(platform::playMidi(1, 0, 0));
    render(4800);
    const std::string wav = encodeFloatWav(std::vector<float>(9600, 0.1f), 48000);
    const int effect = platform::loadSoundFromMemory(wav.data(), wav.size());
    ASSERT_GT(effect, 0);

    RenderLatch& latch = RenderLatch::the();
    platform::setMidiRenderHookForTests(&RenderLatch::hook);
    std::thread audio([] {
        std::vector<float> block(2 * 1024);
        platform::renderAudio(block.data(), 1024);
    });
    {
        std::unique_lock<std::mutex> guard(latch.lock);
        ASSERT_TRUE(latch.changed.wait_for(guard, std::chrono::seconds(120), [&] { return latch.held; }));
    }
    // A watchdog: calls that waited for the render would hang; after a generous while it lets the
    // render go, and the test fails instead.
    std::atomic<bool> done{false}, timedOut{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            timedOut = true;
            latch.release();
        }
    });
    // What a frame does with the music and the mixer, and what the MIDI library's other calls do.
    platform::setMidiMasterVolume(-20);
    platform::setMidiTempo(1.5f);
    platform::midiPlaying();
    platform::midiPositionMilliseconds();
    platform::midiLengthMilliseconds(1);
    platform::pauseMidi();
    platform::resumeMidi();
    EXPECT_TRUE(platform::addMidiListItem(6, large.data(), large.size()));
    EXPECT_TRUE(platform::playMidi(6, 1000, 3));
    EXPECT_TRUE(platform::midiPlaying());
    EXPECT_EQ(platform::midiPositionMilliseconds(), 1000);
    platform::stopMidi();
    EXPECT_FALSE(platform::midiPlaying());
    EXPECT_TRUE(platform::playMidi(1, 0, 0));
    platform::deleteMidiListItem(6);
    platform::soundPlayingState(effect);
    platform::playSound(effect, false, true);
    platform::setSoundVolume(effect, 100);
    platform::takeDamagedSound();
    done = true;
    EXPECT_FALSE(timedOut) << "a call waited for the render";
    latch.release();
    audio.join();
    watchdog.join();
    platform::setMidiRenderHookForTests(nullptr);
    // The requests made meanwhile take effect at the next render: the first file plays from its start.
    render(4800);
    EXPECT_TRUE(platform::midiPlaying());
    EXPECT_NEAR(platform::midiPositionMilliseconds(), 100 * 1.5, 40);
    platform::deleteSound(effect);
}

TEST_F(MidiSynthTest, AFileOfFourMegabytesPlaysAndLoops) {
    constexpr int kDivision = kFourMegabyteDivision;
    int ticks = 0;
    const std::string file = fourMegabyteFile(ticks);
    ASSERT_GE(file.size(), 4u << 20);
    ASSERT_TRUE(platform::addMidiListItem(7, file.data(), file.size()));
    const int64_t length = platform::midiLengthMilliseconds(7);
    EXPECT_NEAR(length, ticks * 100.0 / kDivision, 2);
    ASSERT_TRUE(platform::playMidi(7, 0, 0));
    render(9600);
    EXPECT_GT(peak(render(9600)), 0.01);
    // Played past its end by a fifth of a second: it has started again.
    render(static_cast<int>(length * 48) - 19200 + 9600);
    EXPECT_TRUE(platform::midiPlaying());
    EXPECT_NEAR(platform::midiPositionMilliseconds(), 200, 40);
    EXPECT_GT(peak(render(4800)), 0.01);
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
    // A file cut short has no timing: it is not played at all.
    file.resize(file.size() - 6);
    EXPECT_FALSE(timing.read(file.data(), file.size()));
    EXPECT_EQ(timing.lengthTicks(), 0);
}

TEST(MidiFileCheckTest, DamagedFilesAreRefusedAndRareLegalOnesRewrittenAsOnePlainTrack) {
    for (const UnusualMidiFile& file : unusualMidiFiles()) {
        SCOPED_TRACE(file.name);
        platform::PlayableMidi playable;
        ASSERT_EQ(platform::checkMidiFile(file.bytes.data(), file.bytes.size(), &playable), file.fault);
        if (file.fault != platform::MidiFileFault::None) continue;
        EXPECT_EQ(playable.lengthTicks, file.lengthTicks);
        // The copy is one track of the same length, which passes the check unchanged.
        ASSERT_GE(playable.bytes.size(), 22u);
        EXPECT_EQ(std::string_view(playable.bytes).substr(8, 4), std::string_view("\0\0\0\1", 4));
        platform::PlayableMidi again;
        ASSERT_EQ(platform::checkMidiFile(playable.bytes.data(), playable.bytes.size(), &again),
                  platform::MidiFileFault::None);
        EXPECT_EQ(again.bytes, playable.bytes);
        EXPECT_EQ(again.lengthTicks, playable.lengthTicks);
        EXPECT_EQ(again.division, playable.division);
    }
    // SMPTE timing: 25 frames of 40 ticks, so a second is 1000 ticks.
    platform::MidiTiming timing;
    for (const UnusualMidiFile& file : unusualMidiFiles())
        if (file.name == "smpte-25-frames.mid") {
            ASSERT_TRUE(timing.read(file.bytes.data(), file.bytes.size()));
        }
    EXPECT_EQ(timing.lengthMilliseconds(), 1000);
    EXPECT_EQ(timing.millisecondsToTicks(250), 250);
}

TEST(MidiFileCheckTest, TracksMergeInTimeAndKeepWhatTheSynthesiserPlays) {
    // Track 1: a tempo, a note on channel 0 with its running-status end, a lyric. Track 2: at tick 0 a
    // program change and a text; at 240 a system-exclusive message; at 480 a note on channel 1.
    const std::string first(
        "\x00\xFF\x51\x03\x07\xA1\x20"
        "\x00\x90\x3C\x40\x83\x60\x3C\x00"
        "\x00\xFF\x05\x02la"
        "\x00\xFF\x2F\x00",
        25);
    const std::string second(
        "\x00\xC1\x05\x00\xFF\x01\x01x"
        "\x81\x70\xF0\x03\x7E\x7F\xF7"
        "\x81\x70\x91\x40\x40\x60\x81\x40\x00"
        "\x00\xFF\x2F\x00",
        28);
    const std::string file = midiHeader(1, 2, 96) + midiChunk("MTrk", first) + midiChunk("MTrk", second);
    platform::PlayableMidi playable;
    ASSERT_EQ(platform::checkMidiFile(file.data(), file.size(), &playable), platform::MidiFileFault::None);
    const std::string merged(
        "\x00\xFF\x51\x03\x07\xA1\x20"  // the first track first at tick 0
        "\x00\x90\x3C\x40"
        "\x00\xC1\x05"
        "\x81\x70\xF0\x03\x7E\x7F\xF7"  // 240
        "\x81\x70\x90\x3C\x00"          // 480: the status comes back
        "\x00\x91\x40\x40"
        "\x60\x81\x40\x00"  // 576
        "\x00\xFF\x2F\x00",
        38);
    EXPECT_EQ(std::string_view(playable.bytes), midiHeader(0, 1, 96) + midiChunk("MTrk", merged));
    EXPECT_EQ(playable.lengthTicks, 576);
    ASSERT_EQ(playable.tempos.size(), 1u);
    EXPECT_EQ(playable.tempos[0].microsecondsPerQuarter, 500000);
}

// The check and the copy read each event of a file once: a single track is copied as it is checked,
// several are merged as they are checked (or timed, for a length without the copy), and a file played
// from its descriptor is read no more.
TEST(MidiFileCheckTest, EachEventIsReadOnceWhetherCheckedCopiedOrMerged) {
    // 4-byte events, each with its status byte: a note-on and its end by a note-on of velocity 0.
    auto notes = [](int count, char channel) {
        std::string track;
        for (int i = 0; i < count; ++i) {
            const char note = static_cast<char>(40 + i % 40);
            track += {'\x00', channel, note, '\x50', '\x01', channel, note, '\x00'};
        }
        return track.append("\x00\xFF\x2F\x00", 4);
    };
    const std::string single = midiHeader(0, 1, 96) + midiChunk("MTrk", notes(500, '\x90'));
    const std::string two =
        midiHeader(1, 2, 96) + midiChunk("MTrk", notes(300, '\x90')) + midiChunk("MTrk", notes(200, '\x91'));
    enum Read { Checked, Copied, Timed };
    const struct {
        const char* what;
        const std::string& file;
        Read read;
        uint64_t reads;  // every event and each track's end event
    } cases[] = {
        {"one track, checked", single, Checked, 1001},
        {"one track, copied", single, Copied, 1001},
        {"two tracks, merged", two, Copied, 1002},
        {"two tracks, timed", two, Timed, 1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::PlayableMidi playable;
        int64_t milliseconds = -1;
        const uint64_t before = platform::midiEventsReadByChecks();
        ASSERT_EQ(c.read == Timed ? platform::checkMidiFileLength(c.file.data(), c.file.size(), milliseconds)
                                  : platform::checkMidiFile(c.file.data(), c.file.size(),
                                                            c.read == Copied ? &playable : nullptr),
                  platform::MidiFileFault::None);
        EXPECT_EQ(platform::midiEventsReadByChecks() - before, c.reads);
        if (c.read != Copied) continue;
        EXPECT_EQ(playable.lengthTicks, c.file == single ? 500 : 300);
        // The copy keeps one status byte for the run of equal ones.
        EXPECT_LT(playable.bytes.size(), c.file.size());
    }
    // The single track copied as it stands, under running status.
    platform::PlayableMidi playable;
    ASSERT_EQ(platform::checkMidiFile(single.data(), single.size(), &playable),
              platform::MidiFileFault::None);
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        const char note = static_cast<char>(40 + i % 40);
        expected += '\x00';
        if (i == 0) expected += '\x90';
        expected += {note, '\x50', '\x01', note, '\x00'};
    }
    expected.append("\x00\xFF\x2F\x00", 4);
    EXPECT_EQ(std::string_view(playable.bytes), midiHeader(0, 1, 96) + midiChunk("MTrk", expected));
}

// The length of a file found without its copy is the copy's own, to the millisecond, for files of every
// form, and a damaged file is refused alike; no large block is taken for it, however long the file, but
// the one that holds the places of the tracks in a file of tens of thousands of them.
TEST(MidiFileCheckTest, ALengthFoundWithoutTheCopyIsTheCopysAndDamagedFilesAreRefusedAlike) {
    std::vector<UnusualMidiFile> files = unusualMidiFiles();
    for (UnusualMidiFile& file : silentMidiFiles()) files.push_back(std::move(file));
    // Tempo changes in two tracks, which only their order in time makes a length of: 500 ms at 120 bpm,
    // 250 ms at 240 bpm (from the second track), then 2 s at 60 bpm.
    const std::string first(
        "\x00\xFF\x51\x03\x07\xA1\x20"
        "\x81\x40\xFF\x51\x03\x0F\x42\x40"
        "\x60\xFF\x2F\x00",
        19);
    const std::string second(
        "\x60\xFF\x51\x03\x03\xD0\x90"
        "\x82\x20\xFF\x2F\x00",
        12);
    const std::string twoTempoTracks =
        midiHeader(1, 2, 96) + midiChunk("MTrk", first) + midiChunk("MTrk", second);
    files.push_back({"tempo changes in two tracks", twoTempoTracks, platform::MidiFileFault::None, 384});
    files.push_back({"tempo changes", buildMidiFile({{0, 1920, 60}}, 500000, 80, 0, {{960, 1000000}}),
                     platform::MidiFileFault::None, 1920});
    int ticks = 0;
    files.push_back({"four megabytes", fourMegabyteFile(ticks), platform::MidiFileFault::None, 0});
    for (const UnusualMidiFile& file : files) {
        SCOPED_TRACE(file.name);
        platform::PlayableMidi playable;
        const platform::MidiFileFault fault =
            platform::checkMidiFile(file.bytes.data(), file.bytes.size(), &playable);
        const uint64_t givenBack = platform::largeBlocksGivenBackByThisThread();
        int64_t milliseconds = -1;
        EXPECT_EQ(platform::checkMidiFileLength(file.bytes.data(), file.bytes.size(), milliseconds), fault);
        const bool manyTracks =
            file.name.starts_with("tracks-65535") && fault == platform::MidiFileFault::None;
        EXPECT_EQ(platform::largeBlocksGivenBackByThisThread() - givenBack, manyTracks ? 1u : 0u);
        if (fault == platform::MidiFileFault::None) {
            EXPECT_EQ(milliseconds, platform::MidiTiming(playable).lengthMilliseconds());
        }
    }
    int64_t milliseconds = -1;
    ASSERT_EQ(platform::checkMidiFileLength(twoTempoTracks.data(), twoTempoTracks.size(), milliseconds),
              platform::MidiFileFault::None);
    EXPECT_EQ(milliseconds, 2750);
}

constexpr int64_t kCap = 1 << 20;

int openFile(const std::string& path, int flags = O_RDONLY) {
    return open(path.c_str(), flags | O_CLOEXEC);
}

TEST_F(MidiSynthTest, AnOpenFileIsReadAndCheckedBeforeTheCallReturnsAndPlaysAtOnceFromItsPosition) {
    TempGameFolder folder;
    // Two seconds: an A, a rest, and an A from the second second on.
    const std::string tune = buildMidiFile({{0, 480, 69}, {480 * 2, 480 * 2, 69}});
    folder.writeFile("tune.mid", tune);
    folder.writeFile("copy.mid", tune);
    folder.writeFile("cut.mid", tune.substr(0, tune.size() - 4));
    folder.writeFile("empty.mid", "");
    const std::string data = folder.path() + "Data/";
    struct Case {
        const char* what;
        std::string path;
        int64_t maxBytes;
        bool registered;
    };
    const std::vector<Case> cases = {
        {"a file cut short", data + "cut.mid", kCap, false},
        {"an empty file", data + "empty.mid", kCap, false},
        {"a file past the cap", data + "copy.mid", static_cast<int64_t>(tune.size()) - 1, false},
        {"a folder", data, kCap, false},
        {"a playable file", data + "tune.mid", kCap, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the id held before goes, whatever comes instead.
        ASSERT_TRUE(platform::addMidiListItem(9, tune.data(), tune.size()));
        const int descriptor = openFile(c.path);
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(platform::addMidiListFile(9, descriptor, c.maxBytes), c.registered);
        EXPECT_EQ(platform::midiLengthMilliseconds(9), c.registered ? 2000 : 0);
        EXPECT_EQ(platform::playMidi(9, 1200, 0), c.registered);
        EXPECT_EQ(platform::midiPlaying(), c.registered);
        EXPECT_EQ(platform::midiPositionMilliseconds(), c.registered ? 1200 : 0);
        if (c.registered) {
            render(4800);
            EXPECT_NEAR(platform::midiPositionMilliseconds(), 1300, 40);
            render(38400);  // the second A
            EXPECT_GT(peak(render(4800)), 0.01);
        }
        platform::stopMidi();
    }
}

TEST_F(MidiSynthTest, TheSameOpenFileUnchangedIsSharedWithoutAReadWithinItsCapAndAChangedOneIsReadAgain) {
    TempGameFolder folder;
    folder.writeFile("tune.mid", buildMidiFile({{0, 480 * 4, 69}}));  // two seconds
    const std::string path = folder.path() + "Data/tune.mid";
    ASSERT_TRUE(platform::addMidiListFile(9, openFile(path), kCap));
    // A descriptor that cannot be read names the file registered: it is shared, not read.
    ASSERT_TRUE(platform::addMidiListFile(12, openFile(path, O_WRONLY), kCap));
    EXPECT_EQ(platform::midiLengthMilliseconds(12), 2000);
    // Past a cap it is refused all the same, as a file no id holds.
    EXPECT_FALSE(platform::addMidiListFile(14, openFile(path), 10));
    EXPECT_EQ(platform::midiLengthMilliseconds(14), 0);
    ASSERT_TRUE(platform::playMidi(12, 0, 0));
    render(4800);
    EXPECT_GT(peak(render(4800)), 0.01);
    platform::stopMidi();
    // Rewritten, it is another file: read again, and the ids given the old one keep it.
    folder.writeFile("tune.mid", buildMidiFile({{0, 480 * 6, 69}}));  // three seconds
    EXPECT_FALSE(platform::addMidiListFile(13, openFile(path, O_WRONLY), kCap));
    ASSERT_TRUE(platform::addMidiListFile(13, openFile(path), kCap));
    EXPECT_EQ(platform::midiLengthMilliseconds(13), 3000);
    EXPECT_EQ(platform::midiLengthMilliseconds(9), 2000);
    EXPECT_EQ(platform::midiLengthMilliseconds(12), 2000);
}

}  // namespace

namespace {

// What the game's thread lets go of while it registers a large file (a copy the check began and then
// refused, the bytes of a read that failed) is handed to the worker, which gives it back; the game's
// thread gives back no large block itself.
TEST_F(MidiSynthTest, LargeBlocksLetGoOfOnTheGamesThreadAreFreedByTheWorker) {
    StoppedLargeBlockClock clock;  // what the worker gives back stays kept however slow the test
    int ticks = 0;
    const std::string good = fourMegabyteFile(ticks);
    // The same file with a system message a file cannot hold in place of its end of track: refused at
    // its last event, after the whole copy was reserved and written.
    std::string bad = good;
    ASSERT_EQ(bad.substr(bad.size() - 3), std::string("\xFF\x2F\x00", 3));
    bad[bad.size() - 3] = '\xF1';
    TempGameFolder folder;
    folder.writeFile("good.mid", good);
    folder.writeFile("bad.mid", bad);
    const std::string data = folder.path() + "Data/";
    const int64_t large = 8 << 20;
    struct Case {
        const char* what;
        std::function<bool()> call;
    };
    const std::vector<Case> cases = {
        {"bytes refused after the copy was begun",
         [&] { return platform::addMidiListItem(5, bad.data(), bad.size()); }},
        {"a file refused after the copy was begun",
         [&] { return platform::addMidiListFile(5, openFile(data + "bad.mid"), large); }},
        {"a file whose read fails",
         [&] { return platform::addMidiListFile(5, openFile(data + "good.mid", O_WRONLY), large); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::waitForMidiWorkerForTests();
        clock.advance(platform::kSpareLargeBlockTime);
        ASSERT_EQ(platform::spareLargeBlockBytes(), 0u);
        const uint64_t givenBack = platform::largeBlocksGivenBackByThisThread();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(platform::largeBlocksGivenBackByThisThread(), givenBack);
        platform::waitForMidiWorkerForTests();
        EXPECT_GE(platform::spareLargeBlockBytes(), good.size());  // given back by the worker, kept
    }
    EXPECT_EQ(platform::midiLengthMilliseconds(5), 0);
}

}  // namespace
