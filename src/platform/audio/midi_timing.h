#pragma once
// The timing of a Standard MIDI File: its tick division and tempo changes, read from the file image,
// so that positions in ticks (which the synthesiser's player counts) and milliseconds (which the game
// asks for) convert into each other. Damaged tracks end the scan of that track; what was read stays.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class MidiTiming {
  public:
    // False when the bytes do not start with a MIDI header.
    bool read(const void* data, std::size_t size);

    int64_t ticksToMilliseconds(int64_t ticks) const;
    int64_t millisecondsToTicks(int64_t milliseconds) const;
    // The tick of the last event of any track, and its time.
    int64_t lengthTicks() const { return lastTick_; }
    int64_t lengthMilliseconds() const { return ticksToMilliseconds(lastTick_); }

  private:
    struct TempoChange {
        int64_t tick;
        int64_t microsecondsPerQuarter;
    };
    // Microseconds from tick 0 to the tempo change's tick.
    std::vector<int64_t> changeTimes() const;

    int division_ = 480;               // ticks per quarter note
    int64_t smpteTicksPerSecond_ = 0;  // non-zero for SMPTE division
    std::vector<TempoChange> tempos_;
    int64_t lastTick_ = 0;
};

}  // namespace platform
