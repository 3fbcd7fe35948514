#include "platform/audio/midi_timing.h"

namespace platform {

MidiTiming::MidiTiming(const PlayableMidi& file)
    : division_(file.division > 0 ? file.division : 480), tempos_(file.tempos), lastTick_(file.lengthTicks) {}

bool MidiTiming::read(const void* data, std::size_t size) {
    PlayableMidi file;
    const bool playable = checkMidiFile(data, size, &file) == MidiFileFault::None;
    *this = playable ? MidiTiming(file) : MidiTiming();
    return playable;
}

std::vector<int64_t> MidiTiming::changeTimes() const {
    std::vector<int64_t> times;
    int64_t time = 0, tick = 0, tempo = 500000;
    for (const MidiTempoChange& change : tempos_) {
        time += (change.tick - tick) * tempo / division_;
        times.push_back(time);
        tick = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    return times;
}

int64_t MidiTiming::ticksToMilliseconds(int64_t ticks) const {
    if (ticks <= 0) return 0;
    int64_t time = 0, tick = 0, tempo = 500000;
    for (const MidiTempoChange& change : tempos_) {
        if (change.tick >= ticks) break;
        time += (change.tick - tick) * tempo / division_;
        tick = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    time += (ticks - tick) * tempo / division_;
    return time / 1000;
}

int64_t MidiTiming::millisecondsToTicks(int64_t milliseconds) const {
    if (milliseconds <= 0) return 0;
    const int64_t target = milliseconds * 1000;
    const std::vector<int64_t> times = changeTimes();
    int64_t time = 0, tick = 0, tempo = 500000;
    for (size_t i = 0; i < tempos_.size(); ++i) {
        if (times[i] >= target) break;
        time = times[i];
        tick = tempos_[i].tick;
        tempo = tempos_[i].microsecondsPerQuarter;
    }
    return tempo > 0 ? tick + (target - time) * division_ / tempo : tick;
}

}  // namespace platform
