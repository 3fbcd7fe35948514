// Damaged MIDI music in a running game: each damaged file of the BGM list is reported once, as sound
// data that could not be loaded, and plays nothing; the rare legal files play; and through all of it
// the frames go on while the mixer renders beside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "base/shared_globals.h"
#include "platform/audio/audio.h"
#include "platform/audio/midi_synth.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"
#include "support/sound_fixtures.h"

namespace {

TEST(DamagedMidi, EachDamagedFileIsReportedOnceAndTheGameRunsOnWhileTheOthersPlay) {
    const std::vector<UnusualMidiFile> files = unusualMidiFiles();
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.settingBytes = {{3, 1}};  // the game asks for the MIDI library
    for (const UnusualMidiFile& file : files)
        plan.soundLists[0].push_back(std::string("BGM/").append(file.name));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));
    for (const UnusualMidiFile& file : files)
        folder.write(std::string("Data/BGM/").append(file.name), file.bytes);

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    MapSceneFrames frames;
    ReportCollector reports;
    ASSERT_NE(g_ggs4Functions.play, nullptr) << "scripts/install-deps installs a General MIDI soundfont";
    std::vector<float> mix(2 * 1024);
    for (int32_t row = 0; row < static_cast<int32_t>(files.size()); ++row) {
        const UnusualMidiFile& file = files[static_cast<size_t>(row)];
        SCOPED_TRACE(file.name);
        g_soundManager.play(SoundBgm, row, 3, 0, -1);
        // The fade takes the mixer's lock every frame; the mixer renders here too, not only on the
        // audio device's thread, so that a render that never came back would hold this test.
        harness.stepFrames(3);
        for (int i = 0; i < 10; ++i) platform::renderAudio(mix.data(), 1024);
        harness.stepFrames(3);
        ASSERT_EQ(harness.sceneState(), 1);
        if (file.fault == platform::MidiFileFault::None) {
            EXPECT_EQ(g_soundManager.bgmMidiState[static_cast<size_t>(row)], 1);
            EXPECT_TRUE(platform::midiPlaying());
            EXPECT_GT(platform::midiPositionMilliseconds(), 0);
        } else {
            EXPECT_EQ(g_soundManager.bgmMidiState[static_cast<size_t>(row)], -1);
        }
    }
    // The reports came from the scan of the BGM list at the first play, one per damaged file.
    size_t damaged = 0;
    for (const UnusualMidiFile& file : files) {
        damaged += file.fault == platform::MidiFileFault::None ? 0 : 1;
        const std::string report =
            std::string("サウンドデータを正常に読み込めませんでした\nBGM/").append(file.name).append("\n");
        size_t count = 0;
        for (const std::string& text : ReportCollector::reports()) count += text == report ? 1 : 0;
        EXPECT_EQ(count, file.fault == platform::MidiFileFault::None ? 0u : 1u) << file.name;
    }
    EXPECT_EQ(ReportCollector::reports().size(), damaged);
    harness.stop();
}

}  // namespace
