#pragma once
// Sound handles as the game kit offers them, played by our own mixer: 48 kHz stereo float, sample-exact
// gapless loops, a playback frequency per handle (pitch, resampled by libspeexdsp) and a volume on the
// kit's scale 0..255 (linear gain volume / 255). The mixer feeds the SDL audio device, or, started
// offline, renders only when asked (tests, benchmarks).
//
// Handles are positive and never given out twice; -1 is failure; a deleted or unknown handle makes
// every call fail quietly (-1 or false). Every call is a harmless no-op before startAudio and after
// stopAudio. The calls may be made from the main thread while the device plays on its own thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_source.h"

namespace platform {

enum class AudioOutput {
    Device,   // the SDL audio device (SDL's dummy driver when no other can be opened)
    Offline,  // nothing is played; renderAudio pulls the mix
};

// Starts the mixer; false when the device cannot be opened at all (then nothing has started).
bool startAudio(AudioOutput output);
// Deletes every sound and closes the device.
void stopAudio();
bool audioStarted();

// How a sound is kept: an effect is decoded whole and converted to the mixer's rate at load, so that
// many play cheaply; music keeps its file image and is decoded while it plays, at its own rate and
// resampled as it goes, so that a long track starts at once and holds a few megabytes (a file whose
// length or seeking no decoder offers, such as one cut short, is decoded whole instead). Both loop
// sample-exactly in the file's frames. An effect too long to be held decoded (kMostEffectSampleBytes,
// as its header tells) is kept and played as music is.
//
// A load costs the caller a bounded share of a frame whatever the file (stream_decoder.h,
// OpenWork::Bounded). A sound that takes more (an Ogg stream's end behind junk, an MP3 of many frames,
// a stream decoded whole, an effect longer than a few seconds or in a file of more than
// kEffectReadAtOnceBytes) is made ready on the sound-file worker (sound_preparation.h): its handle is
// given at once and takes every call, but plays nothing and has the length 0 until it is ready (a few
// frames later for a file of some megabytes); a play asked for meanwhile starts then. How each such
// preparation ended is told once (takePreparedSound); music that then turns out to hold nothing that
// plays is also told as damaged music (takeDamagedSound).
enum class SoundUse { Effect, Music };

// An effect file up to this size is read on the caller's thread; a larger one on the worker.
inline constexpr std::int64_t kEffectReadAtOnceBytes = std::int64_t{1} << 20;
// An effect of up to this many frames at the mixer's rate (a second) is decoded on the caller's
// thread, which takes a few milliseconds; a longer one on the worker.
inline constexpr std::int64_t kEffectDecodeAtOnceFrames = 48000;

// A sound from a file image (Ogg Vorbis, Opus, MP3, WAV and the other libsndfile containers); -1 when
// the bytes are no sound the decoders read. Music keeps a copy of the bytes.
int loadSoundFromMemory(const void* data, std::size_t size, SoundUse use = SoundUse::Effect);
// The same with an image the sound may keep without copying it.
int loadSoundFromImage(std::shared_ptr<const std::string> image, SoundUse use);
// Music from a file that the sound-file worker reads whole (at most maxBytes; a file whose stream is Ogg
// up to the end of its last page), for a file too large to be read on the caller's thread: the caller
// reads only its headers. -1 at once when the headers are no sound's; otherwise the handle, in preparation.
int loadMusicFromSource(std::unique_ptr<ByteSource> source, std::int64_t maxBytes);
// An effect from the file `source` reads (at most maxBytes): read here when it is small, else decoded
// from the source on the worker (read whole there only when it is too long to be held decoded). -1 at
// once when it is no sound as far as the caller's share of work tells.
int loadEffectFromSource(std::unique_ptr<ByteSource> source, std::int64_t maxBytes);

// How a preparation on the worker ended.
enum class PreparedEnd {
    Ready,
    NoSound,  // nothing in the file plays
    TooLong,  // decoded whole, the sound would pass its cap of samples
};
struct PreparedNews {
    int handle = -1;
    PreparedEnd end = PreparedEnd::Ready;
};
// The next handle whose preparation ended, each once, oldest first; false when there is none. A handle
// deleted meanwhile is passed over.
bool takePreparedSound(PreparedNews& news);
// Whether the handle is still in preparation.
bool soundInPreparation(int handle);
// The bytes the sound holds: its samples, or its file image (shared with its duplicates); 0 in
// preparation, -1 for an unknown handle.
std::int64_t soundHeldBytes(int handle);

// A second handle on the same sound (the same samples, or the same image with a decoder of its own, or
// in preparation the same preparation), with its own position, volume, frequency and loop points; -1
// when it cannot be made. A decoder whose open takes more than a bounded share is opened on the worker.
int duplicateSound(int handle);
// The audio lock is held only to take the sound out of the mixer: a sound of a mebibyte or more (its
// samples or file image) is freed on the large blocks' release thread (large_blocks.h), a smaller one
// here.
bool deleteSound(int handle);
void deleteAllSounds();
// Tests: called with the bytes a deleted sound held, on the thread that frees them; null for none.
void setSoundFreedHookForTests(void (*hook)(std::size_t bytes));
int soundCount();

// Starts playing: once, or looping between the loop points. fromTop starts at the beginning;
// otherwise at the current position (at the beginning when the sound had played to its end).
bool playSound(int handle, bool loop, bool fromTop);
bool stopSound(int handle);
// 1 playing, 0 not playing, -1 unknown handle.
int soundPlayingState(int handle);
// A handle whose music stopped since the last call because its data turned out damaged while it was
// decoded (it stopped after the last good frame), each stop once; -1 when there is none.
int takeDamagedSound();

// Volume 0..255 (clamped).
bool setSoundVolume(int handle, int volume);
int soundVolume(int handle);
// Playback frequency in Hz; -1 restores the file's own. At twice the file's rate it plays twice as fast.
bool setSoundFrequency(int handle, int hertz);
// The current playback frequency (the file's own rate until changed); -1 unknown handle.
int soundFrequency(int handle);

// Loop points: in frames of the file's own rate, or the start in milliseconds. A loop end of 0 or
// beyond the end loops at the end of the sound.
bool setSoundLoopStartFrames(int handle, int64_t frames);
bool setSoundLoopEndFrames(int handle, int64_t frames);
bool setSoundLoopStartMilliseconds(int handle, int64_t milliseconds);

// Position in milliseconds from the start; the next play without fromTop starts there.
bool setSoundPositionMilliseconds(int handle, int64_t milliseconds);
int64_t soundPositionMilliseconds(int handle);  // -1 unknown handle
int64_t soundLengthMilliseconds(int handle);    // -1 unknown handle

// The mix of everything playing, `frames` interleaved stereo frames; advances every voice. With the
// device open the device pulls it; offline the caller does.
void renderAudio(float* out, int frames);

// A further source the mixer adds after the sound handles (the MIDI synthesiser). Called on the
// rendering thread after the mixer's lock is released, so it guards its own state (and may still be
// called once just after it was removed); null removes it.
using AudioSource = void (*)(float* out, int frames);
void setAudioSource(AudioSource source);

// Streams: sound made elsewhere (a movie's), queued as interleaved 48 kHz stereo float and mixed after
// the handles at the stream's gain. A stream that runs dry plays silence; at most a second is kept
// queued (older samples give way to newer ones).
// Each clear counts up the stream's clear count: sound made for the stream before a clear that it
// has not met yet can be queued "unless cleared since" the count read when it was asked for, so that a
// clear made meanwhile on another thread is never undone by it.
int openAudioStream();
bool closeAudioStream(int stream);
bool queueAudioStream(int stream, const float* samples, int frames);
// The same unless the stream has been cleared since its clear count was `clears` (then false).
bool queueAudioStreamUnlessCleared(int stream, const float* samples, int frames, uint64_t clears);
// Drops what is queued (a pause or a seek).
bool clearAudioStream(int stream);
bool setAudioStreamGain(int stream, float gain);
// -1 for an unknown stream; `clears`, when given, receives the stream's clear count.
int64_t audioStreamQueuedFrames(int stream, uint64_t* clears = nullptr);

}  // namespace platform
