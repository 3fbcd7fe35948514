#include "sound/sound_values.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "platform/audio/audio.h"
#include "platform/audio/midi_file_check.h"
#include "platform/large_blocks.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "sound/sound_rows.h"
#include "state/game_system_state.h"

void setPlayingSoundVolume(int kind, int32_t value) {
    SoundManager& m = g_soundManager;
    const bool bgm = kind == SoundBgm;
    int32_t& left = bgm ? m.bgmFadeLeft : m.bgsFadeLeft;
    int32_t& length = bgm ? m.bgmFadeLength : m.bgsFadeLength;
    int32_t& target = bgm ? m.bgmVolume : m.bgsVolume;
    if (left < 0) left = length = 3;
    (bgm ? m.bgmFadeInFrom : m.bgsFadeInFrom) = target;
    (bgm ? m.bgmFadeOutFrom : m.bgsFadeOutFrom) = target;
    (bgm ? g_gameSystemState.bgmValues : g_gameSystemState.bgsValues)[0] = value;
    (bgm ? g_bgmRowVolume : g_bgsRowVolume) = value;
    target = percentOf(value, g_gameSystemState.volumePercents[bgm ? 0 : 1]);
}

int32_t playingSoundPitch(int kind) {
    return kind == SoundBgm ? g_soundManager.bgmPitch : g_soundManager.bgsPitch;
}

void setPlayingSoundPitch(int kind, int32_t value) {
    SoundManager& m = g_soundManager;
    if (kind == SoundBgm) {
        m.bgmPitch = value;
        if (m.bgmIsMidi) {
            midiSetMasterTempo(static_cast<float>(value * 0.01));
        } else if (m.bgmHandle != 0) {
            platform::setSoundFrequency(m.bgmHandle, percentOf(m.baseFrequency[m.bgmHandle], value));
        }
        return;
    }
    m.bgsPitch = value;
    if (m.bgsHandle != 0)
        platform::setSoundFrequency(m.bgsHandle, percentOf(m.baseFrequency[m.bgsHandle], value));
}

void applySoundMasterVolume(int kind, int32_t value) {
    SoundManager& m = g_soundManager;
    const bool bgm = kind == SoundBgm;
    int32_t& left = bgm ? m.bgmFadeLeft : m.bgsFadeLeft;
    int32_t& target = bgm ? m.bgmVolume : m.bgsVolume;
    if (left < 0) {
        (bgm ? m.bgmFadeLength : m.bgsFadeLength) = 1;
        left = 0;
        (bgm ? m.bgmFadeInFrom : m.bgsFadeInFrom) = target;
    }
    target = percentOf(bgm ? g_bgmRowVolume : g_bgsRowVolume, std::max(0, value));
}

int32_t currentSoundRow(int kind) {
    const int32_t row = kind == SoundBgm ? g_gameSystemState.bgmId : g_gameSystemState.bgsId;
    const int32_t base = g_soundScratchBase[kind];
    return row >= base && row < base + 10 ? -1 : row;
}

int32_t currentSoundPosition(int kind) {
    if (kind == SoundBgm && g_soundManager.bgmIsMidi) return midiPlayerPosition();
    const int32_t row = kind == SoundBgm ? g_gameSystemState.bgmId : g_gameSystemState.bgsId;
    if (row < 0 || kind < 0 || kind > 1) return 0;
    const int64_t position = platform::soundPositionMilliseconds(g_soundManager.rowHandles[kind][row]);
    return static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX));
}

int32_t currentSoundLength(int kind) {
    if (kind == SoundBgm && g_soundManager.bgmIsMidi) return midiFileLength(g_soundManager.midiMusicId);
    const int32_t row = kind == SoundBgm ? g_gameSystemState.bgmId : g_gameSystemState.bgsId;
    if (row < 0 || kind < 0 || kind > 1) return 0;
    const int64_t length = platform::soundLengthMilliseconds(g_soundManager.rowHandles[kind][row]);
    return static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
}

namespace {

// Reads a sound file named by game data whole: the name as given, else below the sound folders.
template <class Buffer>
bool readNamedSoundFile(const std::string& name, Buffer& image) {
    return readWholeDataFile(name.c_str(), image, kMaxSoundFileBytes) == WholeFileRead::Done ||
           readWholeDataFile(soundDataPath(name).c_str(), image, kMaxSoundFileBytes) == WholeFileRead::Done;
}

}  // namespace

int32_t soundFileLengthMilliseconds(const std::string& name) {
    int64_t length = -1;
    if (nameEndsWith(name, {".mid", ".MID"})) {
        // The file is read into large blocks and checked where it lies, without the copy that a play
        // makes: with a synthesiser or without, its memory goes back to the system off this thread
        // (large_blocks.h).
        platform::LargeBuffer image;
        if (!readNamedSoundFile(name, image)) return -1;
        if (platform::checkMidiFileLength(image.data(), image.size(), length) !=
            platform::MidiFileFault::None)
            return -1;
    } else {
        std::string image;
        if (!readNamedSoundFile(name, image)) return -1;
        // The sound plays from the image read (moved, not copied).
        const int handle = platform::loadSoundFromImage(std::make_shared<const std::string>(std::move(image)),
                                                        platform::SoundUse::Music);
        if (handle == -1) return -1;
        length = platform::soundLengthMilliseconds(handle);
        platform::deleteSound(handle);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(length, -1, INT32_MAX));
}
