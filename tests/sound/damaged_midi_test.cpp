// Damaged MIDI music in a running game: each damaged file of the BGM list is reported once, as sound
// data that could not be loaded, and plays nothing; the rare legal files play, silent ones too, without
// a report; and through all of it the frames go on while the mixer renders beside them, even while the
// audio thread is held inside the MIDI render.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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

TEST(DamagedMidi, SilentFilesRegisterWithoutAReportAndPlay) {
    // Games play a file with nothing to sound to silence the music.
    const std::vector<UnusualMidiFile> files = silentMidiFiles();
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.settingBytes = {{3, 1}};
    for (const UnusualMidiFile& file : files)
        plan.soundLists[0].push_back(std::string("BGM/").append(file.name));
    plan.soundLists[0].push_back("BGM/tune.mid");
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));
    for (const UnusualMidiFile& file : files)
        folder.write(std::string("Data/BGM/").append(file.name), file.bytes);
    folder.write("Data/BGM/tune.mid", buildMidiFile({{0, 480 * 8, 69}}));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    MapSceneFrames frames;
    ReportCollector reports;
    ASSERT_NE(g_ggs4Functions.play, nullptr) << "scripts/install-deps installs a General MIDI soundfont";
    const int32_t tune = static_cast<int32_t>(files.size());
    std::vector<float> mix(2 * 1024);
    for (int32_t row = 0; row < tune; ++row) {
        SCOPED_TRACE(files[static_cast<size_t>(row)].name);
        g_soundManager.play(SoundBgm, tune, 0, 0, -1);
        harness.stepFrames(2);
        g_soundManager.play(SoundBgm, row, 0, 0, -1);
        harness.stepFrames(3);
        for (int i = 0; i < 10; ++i) platform::renderAudio(mix.data(), 1024);
        harness.stepFrames(3);
        ASSERT_EQ(harness.sceneState(), 1);
        EXPECT_EQ(g_soundManager.bgmMidiState[static_cast<size_t>(row)], 1);
        EXPECT_TRUE(platform::midiPlaying());
        EXPECT_EQ(platform::midiPositionMilliseconds(), 0);
    }
    EXPECT_TRUE(ReportCollector::reports().empty());
    harness.stop();
}

// Holds the thread that renders inside its MIDI render until released.
struct HeldRender {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;

    static HeldRender& the() {
        static HeldRender render;
        return render;
    }
    static void hook() {
        HeldRender& r = the();
        std::unique_lock<std::mutex> guard(r.lock);
        r.held = true;
        r.changed.notify_all();
        r.changed.wait(guard, [&] { return r.released; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
};

TEST(DamagedMidi, FramesGoOnWhileTheAudioThreadIsHeldInsideTheMidiRender) {
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.settingBytes = {{3, 1}};
    plan.soundLists[0] = {"BGM/a.mid", "BGM/b.mid"};
    plan.soundLists[2] = {"SE/beep.wav"};
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));
    folder.write("Data/BGM/a.mid", buildMidiFile({{0, 480 * 8, 69}}));
    folder.write("Data/BGM/b.mid", buildMidiFile({{0, 480 * 8, 64}}));
    folder.write("Data/SE/beep.wav", encodeFloatWav(std::vector<float>(4800, 0.1f), 48000));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    MapSceneFrames frames;
    ASSERT_NE(g_ggs4Functions.play, nullptr) << "scripts/install-deps installs a General MIDI soundfont";
    g_soundManager.play(SoundBgm, 0, 0, 0, -1);
    harness.stepFrames(3);

    HeldRender& held = HeldRender::the();
    platform::setMidiRenderHookForTests(&HeldRender::hook);
    std::thread audio([] {
        std::vector<float> block(2 * 1024);
        platform::renderAudio(block.data(), 1024);
    });
    {
        std::unique_lock<std::mutex> guard(held.lock);
        ASSERT_TRUE(held.changed.wait_for(guard, std::chrono::seconds(120), [&] { return held.held; }));
    }
    // A watchdog turns frames that waited for the render into a failure, not a hang.
    std::atomic<bool> done{false}, timedOut{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            timedOut = true;
            held.release();
        }
    });
    // Frames with a fading MIDI BGM, a change of BGM, its fade out and a sound effect.
    g_soundManager.play(SoundBgm, 0, 30, 0, -1);
    harness.stepFrames(10);
    g_soundManager.play(SoundBgm, 1, 0, 0, -1);
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    harness.stepFrames(10);
    g_soundManager.play(SoundBgm, -1, 5, 0, -1);
    harness.stepFrames(10);
    done = true;
    EXPECT_FALSE(timedOut) << "a frame waited for the MIDI render";
    EXPECT_EQ(harness.sceneState(), 1);
    held.release();
    audio.join();
    watchdog.join();
    platform::setMidiRenderHookForTests(nullptr);
    harness.stop();
}

}  // namespace
