#pragma once
// MIDI music through FluidSynth, mixed into the audio output: a list of MIDI files under numeric ids
// and one player. Playing an id replaces what plays; the player loops its file; the key shift
// transposes note events (percussion channel 10 excepted); the tempo multiplies the file's tempo;
// the master volume m (the MIDI library's scale, 0 and below) is a gain of 10^(m / 40), silent at -127
// and below. Positions are milliseconds of the file's own time.
//
// A file is read, checked and made ready to play when it is registered, on the caller's thread, so that
// its length, and the place a play of it starts from, are known when the call returns. The thread
// that renders the synthesiser only plays what it is handed (see midi_sequencer.h), and renders
// outside the mixer's lock. The game's calls never wait for a render: they leave requests that the
// next render takes, and what they read (playing, position) the last render left behind, or the
// request itself (a play reads at once as playing from its start). A worker thread frees what the
// caller lets go of (the bytes read, replaced files and songs), so that a large file is not freed in
// a frame; the large blocks it frees go back to the system as large_blocks.h says. A file with nothing
// after tick 0 plays nothing and rests.
//
// Every call is a no-op until openMidiSynth has loaded a soundfont, and after closeMidiSynth.
#include <cstddef>
#include <cstdint>

namespace platform {

// Starts the synthesiser with the soundfont read from an open file (the caller keeps the descriptor
// and may close it afterwards); false when it holds no soundfont the synthesiser can load. The
// synthesiser opens no file by name.
bool openMidiSynth(int soundFontDescriptor);
void closeMidiSynth();
bool midiSynthOpen();

// Registers a MIDI file under an id, replacing what the id held: the copy of it that the MIDI check
// makes. False when it is no MIDI file the check lets through; then the id holds nothing.
bool addMidiListItem(int id, const void* data, std::size_t size);
// The same for an open file (the descriptor is taken, and closed): read whole from its start; one that
// cannot be read or holds more than maxBytes is refused like a file the check refuses. The same file,
// unchanged (the same device, inode, size and change times), as one that an id holds is shared with
// it, neither read nor checked again.
bool addMidiListFile(int id, int descriptor, int64_t maxBytes);
// The same without the check, the bytes handed to the player as they are: for tests of what the
// player does with a file it cannot play.
bool addUncheckedMidiListItemForTests(int id, const void* data, std::size_t size);
void deleteMidiListItem(int id);
void clearMidiList();

// Plays the id's file from a position with a key shift of -24..24 semitones (clamped); an id that holds
// nothing stops the music and gives false.
bool playMidi(int id, int64_t positionMilliseconds, int keyShift);
void stopMidi();
void pauseMidi();
void resumeMidi();
void setMidiTempo(float factor);
void setMidiMasterVolume(int value);
bool midiPlaying();
// The player's position; 0 when nothing plays.
int64_t midiPositionMilliseconds();
// The length of an id's file; 0 for an unknown id.
int64_t midiLengthMilliseconds(int id);

// Tests: waits until the worker has freed everything handed to it (at once when no worker runs).
void waitForMidiWorkerForTests();
// Tests: a call that each render makes while it holds the synthesiser, before it renders; null for none.
void setMidiRenderHookForTests(void (*hook)());

}  // namespace platform
