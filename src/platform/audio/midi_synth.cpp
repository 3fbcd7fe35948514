#include "platform/audio/midi_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_internal.h"
#include "platform/audio/midi_timing.h"
#include "platform/audio/sound_decoder.h"

namespace platform {

namespace {

struct MidiFile {
    std::string bytes;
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

bool openMidiSynth(const std::string& soundFontPath) {
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.synth != nullptr) return true;
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    s.settings = new_fluid_settings();
    if (s.settings == nullptr) return false;
    fluid_settings_setnum(s.settings, "synth.sample-rate", kMixerRate);
    fluid_settings_setnum(s.settings, "synth.gain", 0.5);
    fluid_settings_setstr(s.settings, "player.timing-source", "sample");
    s.synth = new_fluid_synth(s.settings);
    if (s.synth == nullptr || fluid_synth_sfload(s.synth, soundFontPath.c_str(), 1) == FLUID_FAILED) {
        if (s.synth != nullptr) delete_fluid_synth(s.synth);
        delete_fluid_settings(s.settings);
        s.synth = nullptr;
        s.settings = nullptr;
        return false;
    }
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
    Guard guard(audioLock());
    MidiState& s = state();
    if (s.synth == nullptr || data == nullptr) return false;
    MidiFile file;
    if (!file.timing.read(data, size)) return false;
    file.bytes.assign(static_cast<const char*>(data), size);
    s.list[id] = std::move(file);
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
    fluid_player_set_loop(s.player, -1);
    fluid_player_set_tempo(s.player, FLUID_PLAYER_TEMPO_INTERNAL, s.tempo);
    fluid_player_play(s.player);
    if (positionMilliseconds > 0) {
        // The player reads its file on its first step; a seek before that is lost. One short step is
        // run here (its sound dropped), and the seek silences what it started.
        float discard[64 * 2];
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
