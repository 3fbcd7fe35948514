#include "platform/audio/midi_timing.h"

#include <utility>

namespace platform {

MidiTiming::MidiTiming(const PlayableMidi& file)
    : division_(file.division > 0 ? file.division : 480), tempos_(file.tempos), lastTick_(file.lengthTicks) {}

MidiTiming::MidiTiming(PlayableMidi&& file)
    : division_(file.division > 0 ? file.division : 480),
      tempos_(std::move(file.tempos)),
      lastTick_(file.lengthTicks) {}

bool MidiTiming::read(const void* data, std::size_t size) {
    PlayableMidi file;
    const bool playable = checkMidiFile(data, size, &file) == MidiFileFault::None;
    *this = playable ? MidiTiming(file) : MidiTiming();
    return playable;
}

int64_t MidiTiming::ticksToMilliseconds(int64_t ticks) const {
    if (ticks <= 0) return 0;
    MidiTempoWalk walk(division_);
    for (const MidiTempoChange& change : tempos_) {
        if (change.tick >= ticks) break;
        walk.change(change.tick, change.microsecondsPerQuarter);
    }
    return walk.microsecondsAt(ticks) / 1000;
}

int64_t MidiTiming::millisecondsToTicks(int64_t milliseconds) const {
    if (milliseconds <= 0) return 0;
    const int64_t target = milliseconds * 1000;
    // One pass, the time of each tempo change found from the one before: a list of change times would
    // be as long as the tempo list, megabytes for the largest files.
    int64_t time = 0, tick = 0, tempo = 500000;
    for (const MidiTempoChange& change : tempos_) {
        const int64_t changeTime = time + (change.tick - tick) * tempo / division_;
        if (changeTime >= target) break;
        time = changeTime;
        tick = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    return tempo > 0 ? tick + (target - time) * division_ / tempo : tick;
}

}  // namespace platform
