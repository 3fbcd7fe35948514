// MIDI files: the check that stands before the synthesiser, the copy of a file that it makes, and
// the sequencer that plays the copy. A copy must pass the check unchanged, and the sequencer must read
// it whole, from its start and from a position in it, and find the same length (a copy it could not
// read would make it loop early, or rest). The length found without a copy must be the copy's, and a
// file refused alike.
#include <fluidsynth.h>

#include <cstdlib>

#include "fuzz_support.h"
#include "platform/audio/midi_file_check.h"
#include "platform/audio/midi_sequencer.h"
#include "platform/audio/midi_timing.h"
#include "support/midi_fixtures.h"

namespace {

// A synthesiser without a soundfont: it takes every event all the same.
fluid_synth_t* synthesiser() {
    static fluid_synth_t* synth = [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        return new_fluid_synth(new_fluid_settings());
    }();
    return synth;
}

// Plays the song from a tick until it starts again (or rests), with time running so fast that only
// the events sent in a step bound the steps; the tick at which its track ended, or 0 when it rests.
int64_t playedLength(const std::shared_ptr<const platform::MidiSong>& song, int64_t from, size_t bytes) {
    fluid_synth_t* synth = synthesiser();
    platform::MidiSequencer sequencer;
    sequencer.start(synth, song, from, 0, 0);
    const size_t steps = bytes / platform::kMidiEventsPerStep + 16;
    for (size_t i = 0; i < steps && sequencer.loopedAt() < 0 && !sequencer.resting(); ++i) {
        sequencer.sendDueEvents(synth);
        sequencer.advance(platform::kMidiStepFrames, 48000, 1e12);
        sequencer.positionMilliseconds();
    }
    if (sequencer.resting()) return 0;
    if (sequencer.loopedAt() < 0) std::abort();  // the steps ran out before the end
    return sequencer.loopedAt();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    platform::PlayableMidi playable;
    const platform::MidiFileFault fault = platform::checkMidiFile(data, size, &playable);
    int64_t milliseconds = -1;
    if (platform::checkMidiFileLength(data, size, milliseconds) != fault) std::abort();
    if (fault != platform::MidiFileFault::None) return 0;
    platform::PlayableMidi again;
    if (playable.lengthTicks < 0 ||
        platform::checkMidiFile(playable.bytes.data(), playable.bytes.size(), &again) !=
            platform::MidiFileFault::None ||
        again.bytes != playable.bytes || again.lengthTicks != playable.lengthTicks)
        std::abort();
    const size_t bytes = playable.bytes.size();
    const int64_t length = playable.lengthTicks;
    const std::shared_ptr<const platform::MidiSong> song = platform::makeMidiSong(std::move(playable));
    if (playedLength(song, 0, bytes) != length || playedLength(song, length / 2, bytes) != length)
        std::abort();
    // The same bytes taken unchecked read alike.
    if (playedLength(platform::makeUncheckedMidiSong(song->bytes.data(), bytes), 0, bytes) != length)
        std::abort();
    const platform::MidiTiming& timing = song->timing;
    if (timing.lengthMilliseconds() != milliseconds) std::abort();
    timing.millisecondsToTicks(timing.lengthMilliseconds());
    timing.millisecondsToTicks(INT32_MAX);
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds = {
        {"tune", buildMidiFile({{0, 480, 60}, {240, 480, 64, 9}})},
        {"tempo-changes", buildMidiFile({{0, 1920, 60}}, 500000, 80, 0, {{960, 1000000}})},
    };
    for (UnusualMidiFile& file : unusualMidiFiles()) seeds.emplace_back(file.name, std::move(file.bytes));
    for (UnusualMidiFile& file : silentMidiFiles()) seeds.emplace_back(file.name, std::move(file.bytes));
    return seeds;
}
