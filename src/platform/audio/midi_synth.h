#pragma once
// MIDI music through FluidSynth, mixed into the audio output: a list of MIDI files under numeric ids
// and one player. Playing an id replaces what plays; the player loops its file; the key shift
// transposes note events (percussion channel 10 excepted); the tempo multiplies the file's tempo;
// the master volume m (the MIDI library's scale, 0 and below) is a gain of 10^(m / 40), silent at -127
// and below. Positions are milliseconds of the file's own time.
//
// A file is checked and read when it is registered: on the caller's thread (addMidiListItem), or on
// the MIDI worker thread while the caller goes on (queueMidiListItem). The thread that renders the
// synthesiser only plays what it is handed (see midi_sequencer.h), and renders outside the mixer's
// lock. The game's calls never wait for a render: they leave requests that the next render takes, and
// what they read (playing, position) the last render left behind. A file with nothing after tick 0
// plays nothing and rests.
//
// Every call is a no-op until openMidiSynth has loaded a soundfont, and after closeMidiSynth.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
// Registers a MIDI file under an id, replacing what the id held, and returns at once: the worker checks
// and reads it, one file at a time, and the id is pending until then. A play of a pending id starts
// when the file is ready (a few frames later); until then the player reads as playing (unless paused)
// at position 0, and the id's length reads 0, as for a song of which nothing has sounded yet. A file
// the check refuses leaves its id empty and stops the play that waited for it; the id is then given
// once by takeRefusedMidiListItems. Bytes equal to a file that an id holds or awaits from this call are
// shared with it, not checked again. False only when the synthesiser is not open.
bool queueMidiListItem(int id, std::shared_ptr<const std::string> file);
// The same for an open file (the descriptor is taken, and closed once read): the worker reads it whole
// from its start, and a file that cannot be read or holds more than maxBytes then is refused like a
// file the check refuses. A file that an id holds or awaits from this call (the same file, unchanged:
// the same device, inode, size and change times) is shared with it, neither read nor checked again.
// False only when the synthesiser is not open (the descriptor is closed then too).
bool queueMidiListFile(int id, int descriptor, int64_t maxBytes);
// The ids whose queued file the check refused since the last call, each once.
std::vector<int> takeRefusedMidiListItems();
// The same without the check, the bytes handed to the player as they are: for tests of what the
// player does with a file it cannot play.
bool addUncheckedMidiListItemForTests(int id, const void* data, std::size_t size);
void deleteMidiListItem(int id);
void clearMidiList();

// Plays the id's file from a position with a key shift of -24..24 semitones (clamped).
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

// Tests: a call that each render makes while it holds the synthesiser, before it renders; null for none.
void setMidiRenderHookForTests(void (*hook)());
// Tests: while held, the worker starts no check (closing the synthesiser lets it go).
void holdMidiWorkerForTests(bool hold);
// Tests: waits until the worker has nothing queued and checks nothing; false when that takes longer than
// the limit (a watchdog, never a measure).
bool waitForMidiWorkerForTests(int64_t limitMilliseconds);

}  // namespace platform
