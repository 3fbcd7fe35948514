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
};

extern MidiLibraryFunctions g_ggs4Functions;

// The soundfont the MIDI library plays with: the first ".sf2" file of the game folder (by name), else
// the General MIDI soundfont of the system; empty when there is none.
std::string findMidiSoundFont(const std::string& gameFolder);
// The system soundfonts looked for after the game folder, in order (tests replace them).
std::vector<std::string>& systemSoundFontPaths();
// Starts the synthesiser with the soundfont found for the game folder and fills g_ggs4Functions;
// false (and the table left empty) when no soundfont can be loaded: the library is missing.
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
void midiAddList(const void* image, int size, int listId);
void midiDeleteListItem(int listId);
void midiClearList();
int32_t midiFileLength(int listId);  // 0 when the call is missing
