#pragma once
// What the system values and the event commands read of the sound manager and change in it directly.
#include <cstdint>
#include <string>

#include "sound/sound_length_question.h"

// System values 95 and 97: the BGM (BGS) volume in percent; a three-frame fade when none runs.
void setPlayingSoundVolume(int kind, int32_t value);
// System values 96 and 98: the BGM tempo or frequency and the BGS frequency in percent.
int32_t playingSoundPitch(int kind);
void setPlayingSoundPitch(int kind, int32_t value);
// System values 100 and 101 on the live store: the BGM (BGS) master volume reaches the playing sound
// at once.
void applySoundMasterVolume(int kind, int32_t value);

// The current BGM (BGS) row as game data sees it: -1 for a scratch row; its play position and length
// in milliseconds (the MIDI library's for MIDI music); 0 when nothing plays.
int32_t currentSoundRow(int kind);
int32_t currentSoundPosition(int kind);
int32_t currentSoundLength(int kind);

// The length in milliseconds of a sound file (or MIDI file) named by game data, -1 when it cannot be
// loaded; or, for a sampled sound whose length only a walk through the file tells, not yet (see
// sound_length_question.h): the asker asks again in a later frame. Only what the length needs is read
// here: a sound file's header, or the last pages of an Ogg stream, or the frame headers of a short MP3; a
// MIDI file's header first (one that is no MIDI file, or larger than a play takes, answers at once),
// then the file, checked and timed without the copy a play makes, in memory that goes back to the system
// off the caller's thread (platform/large_blocks.h).
SoundLengthAnswer askSoundFileLength(const std::string& name);
