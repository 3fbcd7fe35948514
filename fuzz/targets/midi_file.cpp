// MIDI files: the check that stands before the synthesiser, and the copy of a file that it makes. A
// copy must pass the check unchanged, and the synthesiser's own player must read it whole and find
// the same length (a copy it could not read would make its looping player spin).
#include <fluidsynth.h>

#include <cstdlib>

#include "fuzz_support.h"
#include "platform/audio/midi_file_check.h"
#include "platform/audio/midi_timing.h"
#include "support/midi_fixtures.h"

namespace {

// A synthesiser without a soundfont: its player reads files and sends their events all the same.
fluid_synth_t* synthesiser() {
    static fluid_synth_t* synth = [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        fluid_settings_t* settings = new_fluid_settings();
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        return new_fluid_synth(settings);
    }();
    return synth;
}

// The tick count the synthesiser's player reads from the file.
int playerTicks(const std::string& file) {
    fluid_synth_t* synth = synthesiser();
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, file.data(), file.size());
    fluid_player_set_loop(player, 0);
    fluid_player_play(player);
    float buffer[64 * 2];
    fluid_synth_write_float(synth, 64, buffer, 0, 2, buffer, 1, 2);  // the player reads its file
    const int ticks = fluid_player_get_total_ticks(player);
    fluid_player_stop(player);
    delete_fluid_player(player);
    return ticks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    platform::PlayableMidi playable;
    if (platform::checkMidiFile(data, size, &playable) != platform::MidiFileFault::None) return 0;
    platform::PlayableMidi again;
    if (playable.lengthTicks <= 0 ||
        platform::checkMidiFile(playable.bytes.data(), playable.bytes.size(), &again) !=
            platform::MidiFileFault::None ||
        again.bytes != playable.bytes || again.lengthTicks != playable.lengthTicks)
        std::abort();
    if (playerTicks(playable.bytes) != playable.lengthTicks) std::abort();
    const platform::MidiTiming timing(playable);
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
    return seeds;
}
