#pragma once
// Plays a MIDI file into the synthesiser: the one track of the copy the MIDI check made, read event by
// event straight from its bytes, so that starting, seeking and looping read nothing again and allocate
// nothing. It runs on the thread that renders the synthesiser.
//
// Time moves in steps of at most kMidiStepFrames frames: the events due are sent, the synthesiser
// renders the step, and the time moves on by the step at the file's tempo times the tempo multiplier.
// A step sends at most kMidiEventsPerStep events; events due beyond that wait for the next step, and
// the time waits with them, so that no file, however dense, makes one step cost more than that many
// events (a file denser than that plays slower than written, its events in their order and spacing).
// A track that ends after tick 0 starts again from its beginning (the synthesiser reset, as between
// two songs), at most once in a step; one that ends at tick 0 has nothing to loop and rests after its
// events.
#include <fluidsynth/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/midi_file_check.h"
#include "platform/audio/midi_timing.h"

namespace platform {

constexpr int kMidiStepFrames = 64;  // the synthesiser's own block
// About 384,000 events a second: a real game's file comes nowhere near it.
constexpr int kMidiEventsPerStep = 512;

// A file ready to play. Never changed once made, so the game's thread and the audio thread share it.
struct MidiSong {
    MidiBytes bytes;        // a Standard MIDI File whose first track is the one played
    size_t trackBegin = 0;  // the track's events in `bytes`
    size_t trackEnd = 0;
    int division = 480;  // ticks per quarter note
    MidiTiming timing;
};

// The song of a file that passed the check.
std::shared_ptr<const MidiSong> makeMidiSong(PlayableMidi&& playable);
// The song of bytes taken as they are (tests): a track that cannot be read further ends there.
std::shared_ptr<const MidiSong> makeUncheckedMidiSong(const void* data, std::size_t size);

class MidiSequencer {
  public:
    // Starts a song at a tick (milliseconds: that tick's time in the file). The events before the tick
    // set the channels up as the file has them there; their notes are left out. The synthesiser is
    // reset first, so nothing of an earlier song carries over.
    void start(fluid_synth_t* synth, std::shared_ptr<const MidiSong> song, int64_t tick, int64_t milliseconds,
               int keyShift);
    // Lets go of the song and gives it back (so that its owner frees it, not this thread).
    std::shared_ptr<const MidiSong> release();
    bool playing() const { return song_ != nullptr; }

    // Sends the events due now, at most kMidiEventsPerStep.
    void sendDueEvents(fluid_synth_t* synth);
    // Moves the time on by `frames` at `sampleRate`, the file's tempo multiplied by `tempoFactor`.
    void advance(int frames, int sampleRate, double tempoFactor);
    // Where the song is, in milliseconds of the file's own time; 0 when nothing plays.
    int64_t positionMilliseconds() const;
    // The tick at which the track ended when it last started again (-1 before it has); whether it
    // rests, having ended at tick 0.
    int64_t loopedAt() const { return loopedAt_; }
    bool resting() const { return resting_; }

  private:
    struct Event {
        int64_t tick = 0;
        uint8_t status = 0;  // a channel message's status, 0xF0 or 0xFF
        uint8_t metaType = 0;
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        bool end = true;  // the end of the track (its end event, its last byte, or bytes that cannot be read)
    };

    void rewind();
    void readNext();
    void send(fluid_synth_t* synth, const Event& event);

    std::shared_ptr<const MidiSong> song_;
    size_t cursor_ = 0;
    uint8_t running_ = 0;
    int64_t lastTick_ = 0;  // the tick of the last event read
    Event next_;
    int keyShift_ = 0;
    double tick_ = 0;       // where the song is
    int64_t seekTick_ = 0;  // notes before this tick are left out
    int64_t seekMilliseconds_ = 0;
    bool resting_ = false;  // ended at tick 0: nothing more to send
    int64_t loopedAt_ = -1;
    // The tempo and where it began, in ticks and in microseconds of the file's time.
    int64_t tempo_ = 500000;
    int64_t tempoTick_ = 0;
    int64_t tempoMicroseconds_ = 0;
};

}  // namespace platform
