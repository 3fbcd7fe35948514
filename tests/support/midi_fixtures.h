#pragma once
// Standard MIDI Files built by hand for tests: a playable tune, the pieces of a file, and a table of
// unusual files (damaged ones as a game folder may hold them, and legal ones of rare forms) with what
// the MIDI check says of each.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/midi_file_check.h"

// One note of a MIDI file: start and length in ticks (480 per quarter note).
struct MidiNote {
    int startTick;
    int lengthTicks;
    int key;
    int channel = 0;
};
// A format-0 Standard MIDI File: tempo microseconds per quarter note, a program change on channel 0,
// the notes, the end of track after the last note (or at endTick when later).
// tempoChanges: (tick, microseconds per quarter note) after the first tempo.
std::string buildMidiFile(const std::vector<MidiNote>& notes, int microsecondsPerQuarter = 500000,
                          int program = 80, int endTick = 0,
                          const std::vector<std::pair<int, int>>& tempoChanges = {});

// Appends a variable-length number (a delta time or a length) as a MIDI file writes it.
void appendMidiNumber(std::string& out, uint32_t value);
// A header chunk: format, declared track count, division, and the length it gives itself (6 in every
// file written so far).
std::string midiHeader(int format, int tracks, int division, uint32_t length = 6);
// A chunk of the type holding the body, with the body's length.
std::string midiChunk(const std::string& type, const std::string& body);
// The same with a length of its own, which need not be the body's.
std::string midiChunk(const std::string& type, const std::string& body, uint32_t length);

struct UnusualMidiFile {
    std::string name;  // a file name, "<what>.mid"
    std::string bytes;
    platform::MidiFileFault fault;  // None: the check lets it through
    int64_t lengthTicks = 0;        // a playable one's length as the check gives it
};
// Damaged files (each of which used to hang the synthesiser's player) and playable files of rare
// forms, each small.
std::vector<UnusualMidiFile> unusualMidiFiles();
// Legal files with nothing to sound: every track ends at tick 0 (games play them to silence the music).
std::vector<UnusualMidiFile> silentMidiFiles();

// One note at 600 beats a minute and 32,767 ticks a quarter note, under a volume controller on every
// tick: four megabytes of events played in about four seconds. `ticks` receives the controller count.
constexpr int kFourMegabyteDivision = 32767;
std::string fourMegabyteFile(int& ticks);
// A format-1 file of about `bytes`: a tempo track (120 bpm, then 240 bpm from tick 960) and a track of
// chords of four notes, one on each tick (480 to the quarter note). `milliseconds` receives its length.
std::string largeMidiFile(size_t bytes, int64_t& milliseconds);
