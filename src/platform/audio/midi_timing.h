#pragma once
// The timing of a MIDI file as the synthesiser plays it: its tick division and tempo changes, so that
// positions in ticks (which the synthesiser's player counts) and milliseconds (which the game asks
// for) convert into each other.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/midi_file_check.h"

namespace platform {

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
