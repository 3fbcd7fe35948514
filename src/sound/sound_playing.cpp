// Starting, stopping and changing sounds by their row: BGM and BGS cross-fade (the per-frame update
// moves the fade), sound effects are queued and started by the update.
#include <algorithm>

#include "base/shared_globals.h"
#include "picture/game_system_state.h"
#include "platform/audio/audio.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "sound/sound_rows.h"
#include "uitext/ui_text.h"

namespace {

int32_t percentOf(int64_t value, int64_t percent) {
    return static_cast<int32_t>(std::clamp<int64_t>(value * percent / 100, INT32_MIN, INT32_MAX));
}

// Frequency for a pitch percentage of a base frequency, -1 for the sound's own.
int pitchedFrequency(int32_t base, int32_t pitch) {
    return static_cast<int>(std::clamp<int64_t>(int64_t{base} * pitch / 100, INT32_MIN, INT32_MAX));
}

}  // namespace

void SoundManager::play(int kind, int32_t id, int32_t fade, int32_t position, int32_t tag) {
    if (kind < 0 || kind > 2) return;
    if (!soundKindEnabled(kind)) {
        // Music switched off: the requested row is still remembered as the current one, so saves and
        // the values that report the current music see it.
        if (kind != SoundSe && id > -2) {
            if (id == 65535) id = -1;
            (kind == SoundBgm ? g_gameSystemState.bgmId : g_gameSystemState.bgsId) = id;
        }
        return;
    }
    if (id == 65535) id = -1;
    if (fade < 0) fade = 0;
    if (!midiListReady) loadMidi();
    if (kind == SoundBgm) {
        playBgm(id, fade, position);
    } else if (kind == SoundBgs) {
        playBgs(id, fade, position);
    } else {
        playSe(id, fade, tag);
    }
}

void SoundManager::playBgm(int32_t id, int32_t fade, int32_t position) {
    GameSystemState& state = g_gameSystemState;
    int32_t& current = state.bgmId;
    const int32_t master = state.volumePercents[0];
    if (id == current) {
        if (id < 0) return;
        if (position != 0) {
            if (bgmIsMidi) {
                midiStop();
                midiPlay(midiMusicId, position, 0);
            } else {
                platform::stopSound(bgmHandle);
                platform::setSoundPositionMilliseconds(bgmHandle, position);
                platform::playSound(bgmHandle, true, false);
            }
        }
        g_bgmRowVolume = soundRowPercent(SoundBgm, id, 1);
        return;
    }
    const int32_t rowHandle = rowHandles[SoundBgm][id];
    if (bgmFadingHandle != 0 && bgmFadingHandle != rowHandle) {
        // An older fade is cut off.
        platform::setSoundVolume(bgmFadingHandle, 0);
        stopAndDelete(SoundBgm, bgmFadingHandle);
    }
    if (fadingBgmIsMidi && !bgmIsMidi) midiStop();
    fadingBgmIsMidi = bgmIsMidi;
    bgmFadingHandle = bgmHandle;
    if (id == -1) {
        bgmFadeOutFrom = bgmVolume;
        bgmIsMidi = false;
        bgmVolume = 0;
        if (fade == 0) {
            if (current < g_soundScratchBase[SoundBgm]) platform::deleteSound(bgmFadingHandle);
            const int32_t oldRowHandle = rowHandles[SoundBgm][current];
            baseFrequency[oldRowHandle] = 0;
            rowHandles[SoundBgm][current] = 0;
        }
        current = -1;
        bgmHandle = 0;
        bgmFadeLeft = bgmFadeLength = fade + 1;
        bgmFadeInFrom = 0;
        state.bgmName.clear();
        return;
    }
    current = id;
    if (id < -1) return;  // the old music goes on
    if (midiStateOf(id) == 1) {
        if (g_midiAvailable == 0) return;
        bgmIsMidi = true;
        bgmHandle = 0;
        bgmFadeOutFrom = bgmVolume;
        midiSetMasterVolume(-127);
        bgmPitch = soundRowPercent(SoundBgm, id, 2);
        midiSetMasterTempo(static_cast<float>(bgmPitch * 0.01));
        const int32_t volume = soundRowPercent(SoundBgm, id, 1);
        bgmVolume = percentOf(volume, master);
        g_bgmRowVolume = volume;
        bgmFadeInFrom = 0;
        bgmFadeLeft = bgmFadeLength = fade + 1;
        midiMusicId = id + 1;
        midiPlay(id + 1, position, std::clamp(soundRowNumber(SoundBgm, id, 3), -24, 24));
        if (bgmVolume == 0) {
            midiPause();
            g_midiPaused = true;
        } else {
            g_midiPaused = false;
        }
        state.bgmName = soundRowText(SoundBgm, id);
        state.bgmValues[0] = volume;
        state.bgmValues[1] = bgmPitch;
        state.bgmValues[2] = 0;
        return;
    }
    if (midiStateOf(id) == -1) return;
    bgmIsMidi = false;
    // With kind 1 this only forgets the fading sound's file-cache entry; the sound fades on.
    if (bgmFadingHandle != 0) stopAndDelete(SoundBgs, bgmFadingHandle);
    if (!loadFile(SoundBgm, id)) {
        // The music that was playing goes on at the row's volume.
        bgmFadeLeft = bgmFadeLength = fade + 1;
        bgmVolume = soundRowNumber(SoundBgm, id, 1);
        state.bgmValues[0] = bgmVolume;
        state.bgmValues[1] = bgmPitch;
        state.bgmValues[2] = soundRowNumber(SoundBgm, id, 3);
        return;
    }
    const int32_t handle = rowHandles[SoundBgm][id];
    if (handle == 0) {
        reportSound(translateUiTextCopy(u"サウンドデータを正常に読み込めませんでした"), soundRowText(SoundBgm, id),
                    std::string());
        current = -1;
        bgmFadeOutFrom = bgmVolume;
        bgmVolume = 0;
        bgmHandle = 0;
        bgmFadeInFrom = 0;
        bgmFadeLeft = bgmFadeLength = fade + 1;
        g_bgmRowVolume = 0;
        state.bgmName.clear();
        return;
    }
    bgmHandle = handle;
    bgmFadeOutFrom = bgmVolume;
    const int32_t volume = soundRowPercent(SoundBgm, id, 1);
    bgmVolume = percentOf(volume, master);
    g_bgmRowVolume = volume;
    bgmFadeInFrom = 0;
    bgmFadeLeft = bgmFadeLength = fade + 1;
    const int32_t item3 = soundRowNumber(SoundBgm, id, 3);
    if (item3 != 0) {
        platform::setSoundLoopStartMilliseconds(handle, item3);
    } else {
        auto start = loopStart.find(handle);
        if (start != loopStart.end()) {
            platform::setSoundLoopStartFrames(handle, start->second);
        } else {
            platform::setSoundLoopStartMilliseconds(handle, 0);
        }
        auto end = loopEnd.find(handle);
        if (end != loopEnd.end()) platform::setSoundLoopEndFrames(handle, end->second);
    }
    const int32_t pitch = soundRowNumber(SoundBgm, id, 2);
    if (pitch > 0) {
        bgmPitch = pitch;
        platform::setSoundFrequency(handle, pitchedFrequency(baseFrequency[handle], pitch));
    } else {
        bgmPitch = 100;
        platform::setSoundFrequency(handle, -1);
    }
    if (bgmFadingHandle != bgmHandle) platform::setSoundVolume(handle, 0);
    if (position >= 1) {
        platform::setSoundPositionMilliseconds(handle, position);
        platform::playSound(handle, true, false);
    } else if (bgmFadingHandle != handle) {
        platform::playSound(handle, true, true);
    }
    state.bgmName = soundRowText(SoundBgm, id);
    state.bgmValues[0] = volume;
    state.bgmValues[1] = bgmPitch;
    state.bgmValues[2] = item3;
}

void SoundManager::playBgs(int32_t id, int32_t fade, int32_t position) {
    GameSystemState& state = g_gameSystemState;
    int32_t& current = state.bgsId;
    const int32_t master = state.volumePercents[1];
    if (id == current) return;
    const int32_t rowHandle = rowHandles[SoundBgs][id];
    if (bgsFadingHandle != 0 && (id == -1 || (rowHandle != 0 && rowHandle != bgsFadingHandle))) {
        platform::setSoundVolume(bgsFadingHandle, 0);
        stopAndDelete(SoundBgs, bgsFadingHandle);
    }
    bgsFadingHandle = bgsHandle;
    auto stopWithFade = [&] {
        current = -1;
        bgsFadeOutFrom = bgsVolume;
        bgsVolume = 0;
        bgsHandle = 0;
        bgsFadeLeft = bgsFadeLength = fade + 1;
        bgsFadeInFrom = 0;
        g_bgsRowVolume = state.bgsValues[0];
        state.bgsName.clear();
    };
    if (id == -1) {
        bgsFadeOutFrom = bgsVolume;
        bgsVolume = 0;
        if (fade == 0) {
            if (current < g_soundScratchBase[SoundBgs]) platform::deleteSound(bgsFadingHandle);
            rowHandles[SoundBgs][current] = 0;
        }
        current = -1;
        bgsHandle = 0;
        bgsFadeLeft = bgsFadeLength = fade + 1;
        bgsFadeInFrom = 0;
        state.bgsName.clear();
        return;
    }
    if (id < -1) {
        stopWithFade();
        return;
    }
    if (!loadFile(SoundBgs, id)) {
        bgsFadeLeft = bgsFadeLength = fade + 1;
        bgsVolume = soundRowNumber(SoundBgs, id, 1);
        state.bgsValues[0] = bgsVolume;
        state.bgsValues[1] = bgsPitch;
        state.bgsValues[2] = soundRowNumber(SoundBgs, id, 3);
        return;
    }
    const int32_t handle = rowHandles[SoundBgs][id];
    if (handle == 0) {
        stopWithFade();
        return;
    }
    current = id;
    bgsHandle = handle;
    bgsFadeOutFrom = bgsVolume;
    const int32_t volume = soundRowPercent(SoundBgs, id, 1);
    bgsFadeInFrom = 0;
    bgsVolume = std::max(1, percentOf(volume, master));
    bgsFadeLeft = bgsFadeLength = fade + 1;
    g_bgsRowVolume = volume;
    const int32_t item3 = soundRowNumber(SoundBgs, id, 3);
    if (item3 != 0) {
        platform::setSoundLoopStartMilliseconds(handle, item3);
    } else {
        auto start = loopStart.find(handle);
        if (start != loopStart.end()) {
            platform::setSoundLoopStartFrames(handle, start->second);
        } else {
            platform::setSoundLoopStartMilliseconds(handle, 0);
        }
    }
    const int32_t pitch = soundRowNumber(SoundBgs, id, 2);
    if (pitch != 0) {
        bgsPitch = pitch;
        platform::setSoundFrequency(handle, pitchedFrequency(baseFrequency[handle], pitch));
    } else {
        bgsPitch = 100;
        platform::setSoundFrequency(handle, -1);
    }
    if (position >= 1) {
        platform::setSoundPositionMilliseconds(handle, position);
        platform::playSound(handle, true, false);
    } else {
        platform::playSound(handle, true, true);
    }
    platform::setSoundVolume(handle, 0);
    state.bgsName = soundRowText(SoundBgs, id);
    state.bgsValues[0] = soundRowNumber(SoundBgs, id, 1);
    state.bgsValues[1] = bgsPitch;
    state.bgsValues[2] = item3;
}

void SoundManager::playSe(int32_t id, int32_t fade, int32_t tag) {
    const int32_t master = g_gameSystemState.volumePercents[2];
    if (master <= 0) return;
    if (id >= 0) loadFile(SoundSe, id);
    if (id == -1 && fade == 0) {
        stopSE(tag);
        return;
    }
    if (id == -1) {
        seQueue.push(-1, fade, tag);  // a stop request that falls due after fade frames
        return;
    }
    if (id < -1) return;  // no row: nothing to play
    const int32_t rowHandle = rowHandles[SoundSe][id];
    int32_t handle = rowHandle;
    if (tag != 0) {
        if (rowHandle == 0) return;  // nothing loaded: the load has reported why
        handle = platform::duplicateSound(rowHandle);
        if (handle == -1) {
            // Reported and dropped: queued, a failed duplicate would act as a stop request for its tag.
            reportSound(translateUiTextCopy(u"サウンドデータを正常に読み込めませんでした"), soundRowText(SoundSe, id),
                        std::string());
            return;
        }
    }
    seQueue.push(handle, fade, tag);
    const int32_t item1 = soundRowNumber(SoundSe, id, 1);
    const int32_t volume = item1 != 0 ? std::max(1, percentOf(item1, master)) : master;
    platform::setSoundVolume(handle, kitVolume(volume));
    const int32_t pitch = soundRowNumber(SoundSe, id, 2);
    platform::setSoundFrequency(handle, pitch != 0 ? pitchedFrequency(baseFrequency[rowHandle], pitch) : -1);
}

void SoundManager::stopSE(int32_t tag) {
    for (size_t i = 0; i < seQueue.size();) {
        if (tag != -1 && seQueue.tags[i] != tag) {
            ++i;
            continue;
        }
        platform::stopSound(seQueue.handles[i]);
        if (seQueue.tags[i] != 0) platform::deleteSound(seQueue.handles[i]);
        seQueue.erase(i);
    }
    if (tag != 0 && tag != -1) return;
    const int32_t rows = soundListRows(SoundSe);
    for (const auto& [row, handle] : rowHandles[SoundSe]) {
        if (row >= rows) break;
        if (handle != 0) platform::stopSound(handle);
    }
    for (int32_t handle : detachedSoundEffects) {
        if (platform::soundPlayingState(handle) != 0) platform::stopSound(handle);
    }
    detachedSoundEffects.clear();
}
