#pragma once
// Sound files for tests and benchmarks, written at run time: PCM and other libsndfile containers,
// Ogg Vorbis through the libvorbis encoder (with comment tags such as "LOOPSTART="), and tiny
// Standard MIDI Files built by hand (support/midi_fixtures.h).
#include <cstdint>
#include <string>
#include <vector>

#include "support/midi_fixtures.h"

// Interleaved stereo sine: `frames` frames at `rate`, the right channel at half the amplitude.
std::vector<float> sineStereo(double hertz, int rate, int frames, float amplitude = 0.5f);
// A ramp that never repeats a value within the sound, so that a wrong sample shows.
std::vector<float> rampStereo(int frames);

// libsndfile format codes (SF_FORMAT_WAV | SF_FORMAT_FLOAT and so on); empty when the format cannot be
// written here (an encoder missing from the system's libsndfile).
std::string encodeWithSndfile(const std::vector<float>& stereo, int rate, int format, int channels = 2);
// A float WAV: decoded back sample for sample.
std::string encodeFloatWav(const std::vector<float>& stereo, int rate);
// A FLAC whose stream header gives its sample count as 0, "unknown", as the format allows; empty when
// the system's libsndfile writes no FLAC.
std::string flacWithoutItsCount(const std::vector<float>& stereo, int rate);
// The same for `frames` frames of mono silence, written piece by piece: a long stream in a small file
// (some 16 bytes for every 4,096 frames).
std::string silentMonoFlacWithoutItsCount(int64_t frames, int rate);
// An 8-bit mono PCM WAV of `frames` frames (a quiet ramp) at any rate, 1 Hz included, written byte by
// byte: what libsndfile's writer refuses to make.
std::string encodeByteWav(int frames, int rate);
// `mp3` behind an ID3v2 tag of 16 bytes, as tagging tools write it; empty when `mp3` is.
std::string withId3v2Tag(const std::string& mp3);
// Ogg Vorbis at the given quality (-0.1 .. 1.0) with comment lines ("LOOPSTART=48000").
std::string encodeOggVorbis(const std::vector<float>& stereo, int rate,
                            const std::vector<std::string>& comments = {}, float quality = 0.4f);
// Ogg Vorbis of `seconds` of a sine with some noise at 48 kHz (so the file has many pages), with a few
// bytes in the middle of the file changed as a bad copy would: the pages there fail their checksum.
// `intact` receives the file before the damage.
std::string oggVorbisDamagedMidWay(int seconds, std::string* intact = nullptr);

// The sound side of a game whose BGM, BGS and SE lists have `rows` rows (the last ten the manager's
// scratch rows): sound on, the data version's volume scale, a fresh game-system state and sound manager.
void setUpSoundListGame(std::int32_t rows = 20);
