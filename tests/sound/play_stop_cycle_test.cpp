// Sounds started and stopped again within a few frames, a thousand times over, as a game that changes
// its music quickly does: the sounds and the memory in use stay where they were, for every kind, format
// and way of naming a sound.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_game.h"
#include "support/heap_usage.h"
#include "support/sound_fixtures.h"

namespace {

struct Format {
    const char* name;
    const char* extension;
};

const Format kFormats[] = {{"wav", ".wav"}, {"ogg vorbis", ".ogg"}, {"mp3", ".mp3"}, {"ogg opus", ".opus"}};

// A quarter of a second of a tone in the format; empty when this system's libsndfile cannot write it.
std::string encodeTone(const std::string& extension, double hertz) {
    const std::vector<float> tone = sineStereo(hertz, 48000, 12000, 0.3f);
    if (extension == ".wav") return encodeFloatWav(tone, 48000);
    if (extension == ".ogg") return encodeOggVorbis(tone, 48000);
    if (extension == ".mp3") return encodeWithSndfile(tone, 48000, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    return encodeWithSndfile(tone, 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS);
}

struct CycleCase {
    int kind;
    int format;  // index into kFormats
    bool byName;
};

std::string caseName(const ::testing::TestParamInfo<CycleCase>& info) {
    const char* const kinds[] = {"Bgm", "Bgs", "Se"};
    std::string name = std::string(kinds[info.param.kind]) + (info.param.byName ? "ByName_" : "ByRow_");
    for (const char* c = kFormats[info.param.format].name; *c != '\0'; ++c)
        if (*c != ' ') name += *c;
    return name;
}

class PlayStopCycleTest : public SoundTestGame, public ::testing::WithParamInterface<CycleCase> {
  protected:
    void SetUp() override {
        SoundTestGame::SetUp();
        const Format& format = kFormats[GetParam().format];
        for (int i = 0; i < 2; ++i) {
            const std::string bytes = encodeTone(format.extension, 440.0 * (i + 1));
            if (bytes.empty()) GTEST_SKIP() << "libsndfile writes no " << format.name << " here";
            names_[i] = "tone" + std::to_string(i) + format.extension;
            folder.writeFile(names_[i], bytes);
            setRow(GetParam().kind, i, names_[i]);
        }
    }

    // One frame of the game: the sound update, then the mixer renders what the device would take in
    // that time, so that a started sound is heard (its stream decoded) before the next frame.
    static void frame() {
        updates();
        std::vector<float> block(800 * 2);
        platform::renderAudio(block.data(), 800);
    }

    // Plays one of the two files (by file name through a scratch row, or by its own row), stops it
    // again `wait` frames later without a fade, and lets the stop run out.
    void cycle(int i, int wait) {
        const CycleCase& c = GetParam();
        // Effects play on a duplicate of their row's sound (tag 1), the path that makes a new one each
        // time; the stop request names the same tag.
        const int32_t tag = c.kind == SoundSe ? 1 : 0;
        int32_t row = i % 2;
        if (c.byName) row = g_soundManager.playByName(c.kind, 0, 0, 100, 100, 0, names_[i % 2]);
        g_soundManager.play(c.kind, row, 0, 0, tag);
        for (int f = 0; f < wait; ++f) frame();
        g_soundManager.play(c.kind, -1, 0, 0, tag);
        for (int f = 0; f < 3; ++f) frame();
    }

    // Plays one of the two files in place of the other and waits `wait` frames: with a wait of 1 or 2
    // frames the old one is still fading out (BGM, BGS) when the next change comes.
    void change(int i, int wait) {
        const CycleCase& c = GetParam();
        int32_t row = i % 2;
        if (c.byName) row = g_soundManager.playByName(c.kind, 0, 0, 100, 100, 0, names_[i % 2]);
        g_soundManager.play(c.kind, row, 0, 0, c.kind == SoundSe ? 1 : 0);
        for (int f = 0; f < wait; ++f) frame();
    }

    std::string names_[2];
};

TEST_P(PlayStopCycleTest, AThousandQuickPlaysAndStopsLeaveTheSoundsAndTheMemoryWhereTheyWere) {
    for (int wait : {0, 1, 2}) {
        // Warm-up: every scratch row and cache entry that the cycles use is made, and stays.
        for (int i = 0; i < 20; ++i) cycle(i, wait);
        const int sounds = platform::soundCount();
        const size_t bytes = heapBytesInUse();
        for (int i = 0; i < 1000; ++i) cycle(i, wait);
        EXPECT_EQ(platform::soundCount(), sounds) << "stopped " << wait << " frames after the start";
        // A sound left behind holds its file image or its samples and its stream buffer, hundreds of
        // kilobytes a cycle; even what the manager records per sound (a frequency, loop points: a few
        // dozen bytes) comes to more than this over a thousand cycles.
        const auto grown = static_cast<int64_t>(heapBytesInUse()) - static_cast<int64_t>(bytes);
        EXPECT_LT(grown, 16 * 1024) << "stopped " << wait << " frames after the start";
    }
}

TEST_P(PlayStopCycleTest, AThousandQuickChangesLeaveTheSoundsAndTheMemoryWhereTheyWere) {
    // Effects a quarter of a second long, one every frame, overlap: the measures are taken once the
    // last of them has ended.
    auto settle = [] {
        for (int f = 0; f < 30; ++f) frame();
    };
    for (int wait : {1, 2}) {
        for (int i = 0; i < 20; ++i) change(i, wait);
        settle();
        const int sounds = platform::soundCount();
        const size_t bytes = heapBytesInUse();
        for (int i = 0; i < 1000; ++i) change(i, wait);
        settle();
        EXPECT_EQ(platform::soundCount(), sounds) << "changed every " << wait << " frames";
        const auto grown = static_cast<int64_t>(heapBytesInUse()) - static_cast<int64_t>(bytes);
        EXPECT_LT(grown, 16 * 1024) << "changed every " << wait << " frames";
    }
}

std::vector<CycleCase> allCases() {
    std::vector<CycleCase> cases;
    for (int kind : {SoundBgm, SoundBgs, SoundSe})
        for (int format = 0; format < 4; ++format)
            for (bool byName : {true, false}) cases.push_back({kind, format, byName});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryKindFormatAndSource, PlayStopCycleTest, ::testing::ValuesIn(allCases()),
                         caseName);

}  // namespace
