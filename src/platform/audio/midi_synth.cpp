#include "platform/audio/midi_synth.h"

#include <fluidsynth.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_internal.h"
#include "platform/audio/midi_timing.h"
#include "platform/audio/sound_decoder.h"

namespace platform {

namespace {

// The player loops its file by itself, so that the loop is seamless; but it may start its file again
// at most this many times in one render. A file with nothing to play (which the check keeps away)
// would otherwise be started again and again without end inside one render, under the mixer's lock.
constexpr int kLoopsPerRender = 4;

struct MidiFile {
    std::string bytes;  // what the player reads: the checked copy
    MidiTiming timing;
};

struct MidiState {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    std::map<int, MidiFile> list;
    int playingId = 0;
    int keyShift = 0;
    float tempo = 1.0f;
    float gain = 1.0f;
    bool paused = false;
    std::vector<float> buffer;
};

MidiState& state() {
    static MidiState* s = new MidiState;  // outlives every global that stops the music at exit
    return *s;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// ---- The soundfont, read from an open file ----------------------------------------------------------
//
// The synthesiser's loaders open a soundfont by the name they are given. Ours reads the descriptor
// that openMidiSynth was handed instead; the name is longer than any path the system opens, so the
// loaders the synthesiser has built in (which it tries after ours fails, on a damaged soundfont) fail
// at once without touching the file system: no file is opened by name, no pipe can hold the start.

int g_soundFontDescriptor = -1;  // set while openMidiSynth loads (main thread only)

const char* soundFontName() {
    static const std::string name = [] {
        std::string text(1, '/');
        text.append(PATH_MAX + 1, 's');
        return text;
    }();
    return name.c_str();
}

struct SoundFontReader {
    int descriptor;
    int64_t position = 0;
};

void* openSoundFont(const char* name) {
    if (g_soundFontDescriptor < 0 || name == nullptr || std::string(name) != soundFontName()) return nullptr;
    return new (std::nothrow) SoundFontReader{g_soundFontDescriptor};
}

int readSoundFont(void* buffer, fluid_long_long_t count, void* handle) {
    auto* reader = static_cast<SoundFontReader*>(handle);
    char* out = static_cast<char*>(buffer);
    if (count < 0) return FLUID_FAILED;
    while (count > 0) {
        const size_t piece = static_cast<size_t>(std::min<fluid_long_long_t>(count, 1 << 30));
        const ssize_t got = pread(reader->descriptor, out, piece, reader->position);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return FLUID_FAILED;  // an error, or the file ends short of what its chunks say
        out += got;
        count -= got;
        reader->position += got;
    }
    return FLUID_OK;
}

int seekSoundFont(void* handle, fluid_long_long_t offset, int origin) {
    auto* reader = static_cast<SoundFontReader*>(handle);
    int64_t base = 0;
    if (origin == SEEK_CUR) {
        base = reader->position;
    } else if (origin == SEEK_END) {
        struct stat info;
        if (fstat(reader->descriptor, &info) != 0) return FLUID_FAILED;
        base = info.st_size;
    } else if (origin != SEEK_SET) {
        return FLUID_FAILED;
    }
    if (offset < -base || offset > INT64_MAX - base) return FLUID_FAILED;
    reader->position = base + offset;
    return FLUID_OK;
}

fluid_long_long_t tellSoundFont(void* handle) {
    return static_cast<SoundFontReader*>(handle)->position;
}

int closeSoundFont(void* handle) {
    delete static_cast<SoundFontReader*>(handle);
    return FLUID_OK;
}

// A synthesiser with the soundfont of the descriptor; null when it cannot be made or loaded.
fluid_synth_t* newSynthWithSoundFont(fluid_settings_t* settings, int descriptor) {
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (synth == nullptr) return nullptr;
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    if (loader == nullptr) {
        delete_fluid_synth(synth);
        return nullptr;
    }
    fluid_sfloader_set_callbacks(loader, openSoundFont, readSoundFont, seekSoundFont, tellSoundFont,
                                 closeSoundFont);
    fluid_synth_add_sfloader(synth, loader);  // the synthesiser owns it, and tries it first
    g_soundFontDescriptor = descriptor;
    const int loaded = fluid_synth_sfload(synth, soundFontName(), 1);
    g_soundFontDescriptor = -1;
    if (loaded == FLUID_FAILED) {
        delete_fluid_synth(synth);
        return nullptr;
    }
    return synth;
}

// Note events pass through here on their way from the player to the synthesiser.
int playbackHandler(void* data, fluid_midi_event_t* event) {
    MidiState& s = *static_cast<MidiState*>(data);
    const int type = fluid_midi_event_get_type(event);
    const bool note = type == 0x80 || type == 0x90 || type == 0xA0;
    if (!note || s.keyShift == 0 || fluid_midi_event_get_channel(event) == 9)
        return fluid_synth_handle_midi_event(s.synth, event);
    const int key = fluid_midi_event_get_key(event) + s.keyShift;
    if (key < 0 || key > 127) return FLUID_OK;
    fluid_midi_event_t* shifted = new_fluid_midi_event();
    fluid_midi_event_set_type(shifted, type);
    fluid_midi_event_set_channel(shifted, fluid_midi_event_get_channel(event));
    fluid_midi_event_set_key(shifted, key);
    fluid_midi_event_set_velocity(shifted, fluid_midi_event_get_velocity(event));
    const int result = fluid_synth_handle_midi_event(s.synth, shifted);
    delete_fluid_midi_event(shifted);
    return result;
}

// Called by the mixer under its lock: the synthesiser's next frames, which also move the player on.
void renderMidi(float* out, int frames) {
    MidiState& s = state();
    if (s.synth == nullptr || s.player == nullptr) return;
    if (s.buffer.size() < static_cast<size_t>(frames) * 2) s.buffer.resize(static_cast<size_t>(frames) * 2);
    float* buffer = s.buffer.data();
    fluid_player_set_loop(s.player, kLoopsPerRender);
    fluid_synth_write_float(s.synth, frames, buffer, 0, 2, buffer, 1, 2);
    const float gain = s.gain;
    for (int i = 0; i < frames * 2; ++i) out[i] += buffer[i] * gain;
}

void dropPlayer(MidiState& s) {
    if (s.player != nullptr) {
        fluid_player_stop(s.player);
        delete_fluid_player(s.player);
        s.player = nullptr;
    }
    if (s.synth != nullptr) fluid_synth_all_sounds_off(s.synth, -1);
    s.playingId = 0;
    s.paused = false;
}

}  // namespace

bool openMidiSynth(int soundFontDescriptor) {
    if (midiSynthOpen()) return true;
    // The synthesiser's messages go nowhere: what fails is reported by the callers, in the game's terms.
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    if (soundFontDescriptor < 0) return false;
    // The soundfont (megabytes) is read while the mixer plays on; the synthesiser joins it after.
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) return false;
    fluid_settings_setnum(settings, "synth.sample-rate", kMixerRate);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_t* synth = newSynthWithSoundFont(settings, soundFontDescriptor);
    if (synth == nullptr) {
        delete_fluid_settings(settings);
        return false;
    }
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.synth != nullptr) {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return true;
    }
    s.settings = settings;
    s.synth = synth;
    setAudioSource(renderMidi);
    return true;
}

void closeMidiSynth() {
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.synth == nullptr) return;
    setAudioSource(nullptr);
    dropPlayer(s);
    delete_fluid_synth(s.synth);
    delete_fluid_settings(s.settings);
    s.synth = nullptr;
    s.settings = nullptr;
    s.list.clear();
}

bool midiSynthOpen() {
    Guard guard(audioLock());
    return state().synth != nullptr;
}

bool addMidiListItem(int id, const void* data, std::size_t size) {
    if (!midiSynthOpen()) return false;
    // The check reads every event; the mixer plays on meanwhile.
    PlayableMidi playable;
    const bool usable = checkMidiFile(data, size, &playable) == MidiFileFault::None;
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.synth == nullptr) return false;
    if (!usable) {
        s.list.erase(id);
        return false;
    }
    MidiFile& file = s.list[id];
    file.timing = MidiTiming(playable);
    file.bytes = std::move(playable.bytes);
    return true;
}

bool addUncheckedMidiListItemForTests(int id, const void* data, std::size_t size) {
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.synth == nullptr || data == nullptr) return false;
    MidiFile& file = s.list[id];
    file.timing = MidiTiming();
    file.bytes.assign(static_cast<const char*>(data), size);
    return true;
}

void deleteMidiListItem(int id) {
    Guard guard(audioLock());
    state().list.erase(id);
}

void clearMidiList() {
    Guard guard(audioLock());
    state().list.clear();
}

bool playMidi(int id, int64_t positionMilliseconds, int keyShift) {
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.synth == nullptr) return false;
    dropPlayer(s);
    auto found = s.list.find(id);
    if (found == s.list.end()) return false;
    s.player = new_fluid_player(s.synth);
    if (s.player == nullptr) return false;
    s.keyShift = std::clamp(keyShift, -24, 24);
    fluid_player_set_playback_callback(s.player, playbackHandler, &s);
    fluid_player_add_mem(s.player, found->second.bytes.data(), found->second.bytes.size());
    fluid_player_set_loop(s.player, kLoopsPerRender);
    fluid_player_set_tempo(s.player, FLUID_PLAYER_TEMPO_INTERNAL, s.tempo);
    fluid_player_play(s.player);
    if (positionMilliseconds > 0) {
        // The player reads its file on its first step; a seek before that is lost. One short step is
        // run here (its sound dropped), and the seek silences what it started.
        float discard[64 * 2];
        fluid_player_set_loop(s.player, kLoopsPerRender);
        fluid_synth_write_float(s.synth, 64, discard, 0, 2, discard, 1, 2);
        const int64_t tick = found->second.timing.millisecondsToTicks(positionMilliseconds);
        fluid_player_seek(s.player, static_cast<int>(std::min<int64_t>(tick, INT32_MAX)));
    }
    s.playingId = id;
    return true;
}

void stopMidi() {
    Guard guard(audioLock());
    dropPlayer(state());
}

void pauseMidi() {
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.player == nullptr || s.paused) return;
    fluid_player_stop(s.player);
    fluid_synth_all_notes_off(s.synth, -1);
    s.paused = true;
}

void resumeMidi() {
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.player == nullptr || !s.paused) return;
    fluid_player_play(s.player);
    s.paused = false;
}

void setMidiTempo(float factor) {
    Guard guard(audioLock());
    MidiState& s = state();
    if (!(factor > 0.001f)) factor = 0.001f;
    s.tempo = std::min(factor, 100.0f);
    if (s.player != nullptr) fluid_player_set_tempo(s.player, FLUID_PLAYER_TEMPO_INTERNAL, s.tempo);
}

void setMidiMasterVolume(int value) {
    Guard guard(audioLock());
    state().gain = value <= -127 ? 0.0f : static_cast<float>(std::pow(10.0, std::min(value, 0) / 40.0));
}

bool midiPlaying() {
    Guard guard(audioLock());
    MidiState& s = state();
    return s.player != nullptr && !s.paused && fluid_player_get_status(s.player) == FLUID_PLAYER_PLAYING;
}

int64_t midiPositionMilliseconds() {
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.player == nullptr) return 0;
    auto found = s.list.find(s.playingId);
    if (found == s.list.end()) return 0;
    return found->second.timing.ticksToMilliseconds(fluid_player_get_current_tick(s.player));
}

int64_t midiLengthMilliseconds(int id) {
    Guard guard(audioLock());
    MidiState& s = state();
    auto found = s.list.find(id);
    return found == s.list.end() ? 0 : found->second.timing.lengthMilliseconds();
}

}  // namespace platform
