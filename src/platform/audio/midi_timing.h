#pragma once
// The timing of a MIDI file as the synthesiser plays it: its tick division and tempo changes, so that
// positions in ticks (which the synthesiser's player counts) and milliseconds (which the game asks
// for) convert into each other.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/midi_file_check.h"

namespace platform {

// The time of a file's ticks under its tempo changes, met in tick order: how the timing below and the
// length check without a copy (midi_file_check.h) both count, so that they agree to the microsecond.
class MidiTempoWalk {
  public:
    explicit MidiTempoWalk(int division) : division_(division) {}
    // A tempo from a tick on (at or after the last change met).
    void change(int64_t tick, int64_t microsecondsPerQuarter) {
        time_ = microsecondsAt(tick);
        tick_ = tick;
        tempo_ = microsecondsPerQuarter;
    }
    // The time of a tick at or after the last change met.
    int64_t microsecondsAt(int64_t tick) const { return time_ + (tick - tick_) * tempo_ / division_; }

  private:
    int division_;
    int64_t time_ = 0;
    int64_t tick_ = 0;
    int64_t tempo_ = 500000;
};

class MidiTiming {
  public:
    MidiTiming() = default;
    // The timing of the copy the check made; the second takes the copy's tempo list over.
    explicit MidiTiming(const PlayableMidi& file);
    explicit MidiTiming(PlayableMidi&& file);
    // False (and the timing of nothing) when the bytes are no MIDI file the check lets through.
    bool read(const void* data, std::size_t size);

    int64_t ticksToMilliseconds(int64_t ticks) const;
    int64_t millisecondsToTicks(int64_t milliseconds) const;
    // Where the file ends (the end of its longest track), and its time.
    int64_t lengthTicks() const { return lastTick_; }
    int64_t lengthMilliseconds() const { return ticksToMilliseconds(lastTick_); }

  private:
    int division_ = 480;  // ticks per quarter note
    MidiTempoList tempos_;
    int64_t lastTick_ = 0;
};

}  // namespace platform
