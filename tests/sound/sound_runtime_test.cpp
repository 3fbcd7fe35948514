// Sound in the running program: the MIDI step finds a soundfont of the game folder, the opening event
// starts the BGM and the frame step fades it in, and a restart leaves no sound behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/frame_pacing.h"
#include "app/frame_step.h"
#include "app/main_loop.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/scratch_folder.h"
#include "platform/audio/audio.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"
#include "support/sound_fixtures.h"

namespace {

TEST(SoundRuntime, TheOpeningEventsMusicFadesInAndTheGamesSoundFontServesMidi) {
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.settingBytes = {{3, 1}};  // the game asks for the MIDI library
    plan.soundLists[0] = {"BGM/theme.wav", "BGM/tune.mid"};
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(140, {0, 4});  // BGM row 0, fading in over 5 frames
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));
    folder.write("Data/BGM/theme.wav", encodeFloatWav(sineStereo(220, 48000, 48000 * 2, 0.2f), 48000));
    folder.write("Data/BGM/tune.mid", buildMidiFile({{0, 960, 60}}));
    std::filesystem::copy_file(systemSoundFontPaths().front(), folder / "Music.SF2");
    // Only the game's own soundfont is there to be found.
    const std::vector<std::string> soundFonts = systemSoundFontPaths();
    systemSoundFontPaths().clear();

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    // The program's own frame step: the map scene's, with the sound step among its updates.
    g_frameStepFunction = &runMapSceneFrameFor<FramePacer>;
    g_frameLoopEntryFunction = resetRunningGameScene;
    systemSoundFontPaths() = soundFonts;
    EXPECT_EQ(g_midiAvailable, 1);
    EXPECT_NE(g_ggs4Functions.play, nullptr);
    harness.stepFrames(20);
    ASSERT_EQ(g_gameSystemState.bgmId, 0);
    const int handle = g_soundManager.bgmHandle;
    EXPECT_EQ(platform::soundPlayingState(handle), 1);
    EXPECT_EQ(platform::soundVolume(handle), 250);
    // The loaded list has ten spare rows after its twenty: the scratch rows.
    EXPECT_EQ(g_soundScratchBase[SoundBgm], 20);
    // The BGM list's MIDI row was registered with the library on the first play.
    EXPECT_EQ(g_soundManager.bgmMidiState[1], 1);
    EXPECT_EQ(midiFileLength(2), 1000);
    harness.stop();
    g_frameStepFunction = nullptr;
    g_frameLoopEntryFunction = nullptr;
    EXPECT_FALSE(platform::audioStarted());
}

TEST(SoundRuntime, TheGamesSoundFontIsItsFirstSf2FileByName) {
    ScratchFolder folder;
    folder.write("b.sf2", "x");
    folder.write("a.Sf2", "x");
    folder.write("notes.txt", "x");
    std::filesystem::create_directory(folder / "0.sf2");
    EXPECT_EQ(gameSoundFontPath(folder.path()), folder / "a.Sf2");
    std::filesystem::remove(folder / "a.Sf2");
    std::filesystem::remove(folder / "b.sf2");
    EXPECT_EQ(gameSoundFontPath(folder.path()), "");
}

}  // namespace
