#pragma once
// The check a MIDI file passes before the synthesiser gets it, and the copy of it that the synthesiser
// plays. A Standard MIDI File is read whole: its header, its track chunks (well-formed chunks of other
// kinds among them are skipped), and every event of every track. A file that is cut short, holds a
// number or an event that cannot be read, or has no track is refused, so the player never meets a
// file it cannot play to an end. A file with nothing to sound (every track ends at tick 0) is a file
// like any other: games use such files to silence the music.
//
// What passes is rewritten as one track of the same ticks (the tracks merged in time, a track's
// events before a later track's at the same tick), holding what the synthesiser plays: channel
// messages, system-exclusive messages, tempo changes, and the end of the track at the file's length.
// SMPTE timing (frames per second and ticks per frame) becomes the equal tick division and tempo.
// The synthesiser's player reads only this plain form, whatever the file's own form and number of
// tracks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/large_blocks.h"

namespace platform {

enum class MidiFileFault {
    None,
    NotMidi,    // no "MThd" header
    BadHeader,  // a header shorter than six bytes, an unknown format, a division of 0, an unknown
                // SMPTE frame rate or 0 ticks per frame
    NoTracks,   // the header declares no track
    CutShort,   // the header, a chunk, a declared track or an event runs past the end of its bytes
    BadChunk,   // a chunk whose type is not four printable characters
    BadNumber,  // a variable-length number longer than four bytes
    NoStatus,   // data bytes where no running status could complete them
    BadEvent,   // a system message that a file cannot hold, or a status byte among a message's data
    TooLong,    // a track longer than 0x0FFFFFFF ticks
    TooLarge,   // the copy does not fit in memory, or in one track chunk
};

// A tempo from a tick on.
struct MidiTempoChange {
    int64_t tick;
    int64_t microsecondsPerQuarter;
};

// The copy's bytes and tempo changes, which the MIDI worker frees (see large_blocks.h).
using MidiBytes = std::basic_string<char, std::char_traits<char>, LargeBlockAllocator<char>>;
using MidiTempoList = std::vector<MidiTempoChange, LargeBlockAllocator<MidiTempoChange>>;

// The copy of a file that the synthesiser plays, and its timing.
struct PlayableMidi {
    MidiBytes bytes;          // a format-0 Standard MIDI File
    int division = 0;         // ticks per quarter note of `bytes`
    MidiTempoList tempos;     // in tick order; 500000 microseconds per quarter before the first
    int64_t lengthTicks = 0;  // where the track ends (its end event); 0 when nothing follows tick 0
};

// None when the file can be played; then `playable`, when given, receives the copy to play. The bytes
// are read in one pass: the copy is written as the events are checked, so a file refused after its
// copy was begun leaves that copy (and the memory reserved for it) in `playable`, for the caller to
// free where it frees copies (the MIDI worker).
MidiFileFault checkMidiFile(const void* data, std::size_t size, PlayableMidi* playable = nullptr);
// The same check, which on None gives the file's length in milliseconds as it would play (its copy's
// timing, to the millisecond) without making the copy: besides the file's bytes it takes about a
// hundred bytes for each track and 32 KiB for the merge of several, however long the file. It refuses what
// checkMidiFile refuses, with the same fault, but for the copy's own limits (TooLarge): the memory for it,
// and the size of one track chunk, which only a file of over 1.4 GB can pass (a copy is at most half as large
// again as its file).
MidiFileFault checkMidiFileLength(const void* data, std::size_t size, int64_t& milliseconds);
// How many times the checks have read an event (or met a track's end) since the program started; tests
// count them.
std::uint64_t midiEventsReadByChecks();
// How many steps the merges of several tracks have taken to order the tracks' events since the program
// started (midi_merge_order.h); tests count them.
std::uint64_t midiMergeStepsByChecks();

}  // namespace platform
