#pragma once
// The MIDI library's eleven calls (and the device open), as the sound manager and the main routine
// make them. Each goes through one entry of g_ggs4Functions; an entry that is empty (the library is
// not used, or lacks the call) is skipped. openMidiLibrary fills the table with our FluidSynth player.
#include <cstdint>
#include <string>
#include <vector>

struct MidiLibraryFunctions {
    void (*openDevice)(int device, int option) = nullptr;
    void (*play)(int option, int listId, int positionMs, int reserved, int keyShift) = nullptr;
    void (*stop)(int fadeMs) = nullptr;
    void (*pause)() = nullptr;
    void (*restart)() = nullptr;
    void (*setMasterTempo)(float factor) = nullptr;
    void (*setMasterVolume)(int value) = nullptr;
    // Fills a 20-byte record: the signed 32-bit value at byte 8 is the position in milliseconds.
    void (*getPlayerStatus)(void* record, int size) = nullptr;
    // Registers a copy of a MIDI file image under a list id.
    void (*addListFromMemory)(const void* image, int size, int option, int listId) = nullptr;
    void (*deleteListItem)(int listId) = nullptr;
    void (*clearList)() = nullptr;
    // Fills a 36-byte record of a list id's file: the signed 32-bit value at byte 4 is its length in
    // milliseconds.
    void (*getSmfInformation)(void* record, int size, int listId) = nullptr;
    // Our player's own, beside the library's calls (empty in a table without them): registers a file
    // image under a list id after its check, false when the check refused it (the id then holds
    // nothing); and the same for an open file, which it reads (at most maxBytes) and closes, and does
    // not read again while the same file, unchanged, is registered.
    bool (*addListChecked)(const void* image, int size, int listId) = nullptr;
    bool (*addFileChecked)(int descriptor, std::int64_t maxBytes, int listId) = nullptr;
};

extern MidiLibraryFunctions g_ggs4Functions;

// The game folder's soundfont: the path of its first ".sf2" file (by name); empty when it has none.
std::string gameSoundFontPath(const std::string& gameFolder);
// The system's General MIDI soundfonts, tried in order after the game folder's (tests replace them).
std::vector<std::string>& systemSoundFontPaths();
// Starts the synthesiser and fills g_ggs4Functions. The soundfont is the game folder's when it can be
// used, else the first of the system's that can. Every soundfont is opened as a regular file without
// blocking, the game folder's through the confined open; a game soundfont that cannot be used (a link
// out of the game folder, a named pipe or device, a damaged file) is named in a message and the
// system's is tried. False (and the table left empty) when no soundfont can be loaded: the library
// is missing.
bool openMidiLibrary(const std::string& gameFolder);
// Empties the table and stops the synthesiser (shutdown).
void closeMidiLibrary();

// The calls, each skipped when its entry is empty.
void midiOpenDevice(int device, int option);
void midiPlay(int listId, int32_t positionMs, int keyShift);
void midiStop();
void midiPause();
void midiRestart();
void midiSetMasterTempo(float factor);
void midiSetMasterVolume(int value);
int32_t midiPlayerPosition();  // 0 when the call is missing
// False when the image is no MIDI file the library can play (then the list id holds nothing); true
// when it was registered, or when the library has no such call.
bool midiAddList(const void* image, int size, int listId);
// True when the library reads files itself: midiAddFile may be used.
bool midiReadsFiles();
// The same as midiAddList for a file opened on the disk: the descriptor is handed over (and closed),
// and the library reads the file, at most maxBytes (more, or a failed read, is refused as a damaged
// file is).
bool midiAddFile(int descriptor, std::int64_t maxBytes, int listId);
void midiDeleteListItem(int listId);
void midiClearList();
int32_t midiFileLength(int listId);  // 0 when the call is missing
