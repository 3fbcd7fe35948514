// MIDI music in the program itself: a game plays a MIDI file whose one track holds only its end (a
// file the synthesiser's player once looped over forever, holding the mixer and with it the whole
// program; now a silent file like any other), a damaged one, then a playable MIDI file, and goes on
// drawing frames; SIGTERM ends it through its normal shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "support/event_builder.h"
#include "support/program_process.h"
#include "support/runtime_harness.h"
#include "support/sound_fixtures.h"

namespace {

std::string unusualMidiFile(const std::string& name) {
    for (const std::vector<UnusualMidiFile>& table : {unusualMidiFiles(), silentMidiFiles()})
        for (const UnusualMidiFile& file : table)
            if (file.name == name) return file.bytes;
    return std::string();
}

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

TEST(MidiQuit, AGamePlayingDamagedMidiMusicDrawsOnAndQuitsOnSigterm) {
    ScratchFolder game;
    game.write("marker.txt", "playing");
    game.write("Data/BGM/silent.mid", unusualMidiFile("end-of-track-only.mid"));
    game.write("Data/BGM/damaged.mid", unusualMidiFile("cut-short.mid"));
    game.write("Data/BGM/rare.mid", unusualMidiFile("chunk-between-tracks.mid"));
    EventListBuilder opening;
    opening.add(140, {0, 0});  // BGM row 0, the silent file
    opening.add(180, {10});
    opening.add(140, {1 << 8, 0});  // BGM row 1, the damaged file
    opening.add(180, {10});
    opening.add(140, {2 << 8, 0});  // BGM row 2, a playable file of a rare form
    opening.add(170).in();
    opening.add(180, {2});
    opening.add(10001, {18}, {"marker.txt>>playing.txt"});
    opening.out();
    opening.add(498);
    GameFolderPlan plan;
    plan.settingBytes = {{3, 1}};  // the game asks for the MIDI library
    plan.soundLists[0] = {"BGM/silent.mid", "BGM/damaged.mid", "BGM/rare.mid"};
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));

    // The copy is made frames after both plays: the frames went on.
    EXPECT_EQ(runUntilFileThenTerminate(QUORVEL_PROGRAM, game.path(), game / "playing.txt"), "");
    // The damaged file was reported once; the silent and the playable ones never.
    const std::string log = programFileText(game / "Game_ErrorLog.txt");
    EXPECT_EQ(occurrences(log, "BGM/damaged.mid"), 1u) << log;
    EXPECT_EQ(occurrences(log, "silent.mid"), 0u) << log;
    EXPECT_EQ(occurrences(log, "rare.mid"), 0u) << log;
}

}  // namespace
