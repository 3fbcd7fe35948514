// Starting, stopping and changing sounds by their row: BGM and BGS cross-fade (the per-frame update
// moves the fade), sound effects are queued and started by the update.
#include <algorithm>

#include "base/shared_globals.h"
#include "platform/audio/audio.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "sound/sound_rows.h"
#include "state/game_system_state.h"
#include "uitext/ui_text.h"

// Common entry for the three kinds. It settles the special values first, so the private methods
// see -1 as the stop id and a fade of at least 0, which keeps their fade + 1 at one frame or more.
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
    // The scan must come before playBgm, which asks midiStateOf whether a row is MIDI. It runs
    // again after resetTables or a restart has cleared the flag.
    if (!midiListReady) loadMidi();
    if (kind == SoundBgm) {
        playBgm(id, fade, position);
    } else if (kind == SoundBgs) {
        playBgs(id, fade, position);
    } else {
        playSe(id, fade, tag);
    }
}

// Works in three stages: a request for the current row is settled at once, then the playing music
// moves to the fading slot, then the new row starts as MIDI or as a sampled sound. The update
// carries out the cross-fade from the fields set here.
void SoundManager::playBgm(int32_t id, int32_t fade, int32_t position) {
    GameSystemState& state = g_gameSystemState;
    int32_t& current = state.bgmId;
    const int32_t master = state.volumePercents[0];
    // Asking for the current row leaves fade, pitch and target volume alone. A position other than
    // 0 makes it jump there.
    if (id == current) {
        if (id < 0) return;
        if (position != 0) {
            if (bgmIsMidi) {
                midiStop();
                midiPlay(midiMusicId, position, 0);
            } else {
                platform::stopSound(bgmHandle);
                platform::setSoundPositionMilliseconds(bgmHandle, position);
                // The last argument is false wherever a position has just been set, and true where
                // a sound starts without one.
                platform::playSound(bgmHandle, true, false);
            }
        }
        g_bgmRowVolume = soundRowPercent(SoundBgm, id, 1);
        return;
    }
    const int32_t rowHandle = rowHandles[SoundBgm][id];
    // If the requested row is the very sound still fading out, as in A, B, A within one fade, it
    // is spared here so that it can come back without a reload.
    if (bgmFadingHandle != 0 && bgmFadingHandle != rowHandle) {
        // An older fade is cut off.
        platform::setSoundVolume(bgmFadingHandle, 0);
        stopAndDelete(SoundBgm, bgmFadingHandle);
    }
    // A MIDI piece fading out behind sampled music would lose its place in the fading slot below,
    // so it is stopped now. If the current music is MIDI too, it is left to go on, as it is what
    // fades next.
    if (fadingBgmIsMidi && !bgmIsMidi) midiStop();
    fadingBgmIsMidi = bgmIsMidi;
    // The old handle has to be saved before the branches below replace bgmHandle. MIDI music has
    // handle 0, so fadingBgmIsMidi tells the two cases apart.
    bgmFadingHandle = bgmHandle;
    if (id == -1) {
        bgmIsMidi = false;
        stopMusic(SoundBgm, fade);
        return;
    }
    // The row counts as current from here, even when MIDI is unavailable or the load fails; just
    // the branch for a row without a handle sets it back to -1.
    current = id;
    if (id < -1) return;  // the old music goes on
    if (midiStateOf(id) == 1) {
        if (g_midiAvailable == 0) return;
        bgmIsMidi = true;
        bgmHandle = 0;
        // The old target must be read before bgmVolume takes the new one, or the old music would
        // fade from the wrong level.
        bgmFadeOutFrom = bgmVolume;
        midiSetMasterVolume(-127);
        bgmPitch = soundRowPercent(SoundBgm, id, 2);
        // For MIDI the pitch item is a tempo: 120 percent becomes 1.2.
        midiSetMasterTempo(static_cast<float>(bgmPitch * 0.01));
        const int32_t volume = soundRowPercent(SoundBgm, id, 1);
        bgmVolume = percentOf(volume, master);
        g_bgmRowVolume = volume;
        bgmFadeInFrom = 0;
        bgmFadeLeft = bgmFadeLength = fade + 1;
        midiMusicId = id + 1;
        // Item 3 is no loop start for MIDI; it is passed on within -24 to 24, so 30 becomes 24.
        // MIDI list ids are one above the row, so row 0 plays id 1.
        midiPlay(id + 1, position, std::clamp(soundRowNumber(SoundBgm, id, 3), -24, 24));
        // The piece is started and then paused, so it is ready at its position; the flag records
        // why it is silent.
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
    // The row names a MIDI file that is missing, so there is nothing to load as a sampled sound.
    if (midiStateOf(id) == -1) return;
    bgmIsMidi = false;
    // With kind 1 this only forgets the fading sound's file-cache entry; the sound fades on.
    if (bgmFadingHandle != 0) stopAndDelete(SoundBgs, bgmFadingHandle);
    if (!loadFile(SoundBgm, id)) {
        // bgmHandle has not been replaced yet, so the old music is both current and fading at this
        // point.
        keepMusicAtRowVolume(SoundBgm, id, fade);
        return;
    }
    const int32_t handle = rowHandles[SoundBgm][id];
    // loadFile also succeeds when there is nothing to load, so a missing handle is possible here.
    // The old music then fades out as for a stop.
    if (handle == 0) {
        reportSound(translateUiTextCopy(u"サウンドデータを正常に読み込めませんでした"),
                    soundRowText(SoundBgm, id), std::string());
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
    // A negative pitch plays at the sound's own frequency.
    applyLoopAndPitch(SoundBgm, handle, item3, std::max(0, soundRowNumber(SoundBgm, id, 2)), bgmPitch);
    // A new sound is silenced before it starts, so the fade-in begins at 0. If the new row shares
    // the handle already playing, it is neither silenced nor restarted from the top.
    if (bgmFadingHandle != bgmHandle) platform::setSoundVolume(handle, 0);
    if (position >= 1) {
        platform::setSoundPositionMilliseconds(handle, position);
        platform::playSound(handle, true, false);
    } else if (bgmFadingHandle != handle) {
        platform::playSound(handle, true, true);
    }
    state.bgmName = soundRowText(SoundBgm, id);
    // The row's own percentage is saved, without the master volume, so that a resumed row has the
    // master applied once and not twice.
    state.bgmValues[0] = volume;
    state.bgmValues[1] = bgmPitch;
    state.bgmValues[2] = item3;
}

// Follows playBgm without the MIDI part. A request for the current row does nothing at all, not
// even with a position, and a row below -1 fades the sound out instead of letting it go on.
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
    // Ends the sound when the request gives nothing to play. The row volume is taken from the
    // saved values rather than set to 0.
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
        stopMusic(SoundBgs, fade);
        return;
    }
    if (id < -1) {
        stopWithFade();
        return;
    }
    if (!loadFile(SoundBgs, id)) {
        keepMusicAtRowVolume(SoundBgs, id, fade);
        return;
    }
    const int32_t handle = rowHandles[SoundBgs][id];
    if (handle == 0) {
        stopWithFade();
        return;
    }
    // Set after the load has worked, unlike in playBgm: a failed row does not become current, so
    // asking for it again tries the load again.
    current = id;
    bgsHandle = handle;
    bgsFadeOutFrom = bgsVolume;
    const int32_t volume = soundRowPercent(SoundBgs, id, 1);
    bgsFadeInFrom = 0;
    // A BGS target is at least 1 here, while a BGM target may be 0.
    bgsVolume = std::max(1, percentOf(volume, master));
    bgsFadeLeft = bgsFadeLength = fade + 1;
    g_bgsRowVolume = volume;
    const int32_t item3 = soundRowNumber(SoundBgs, id, 3);
    applyLoopAndPitch(SoundBgs, handle, item3, soundRowNumber(SoundBgs, id, 2), bgsPitch);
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

// The caller must already have moved the playing handle to the fading slot, since that slot is
// what gets deleted here and what the update fades.
void SoundManager::stopMusic(int kind, int32_t fade) {
    const bool bgm = kind == SoundBgm;
    int32_t& current = bgm ? g_gameSystemState.bgmId : g_gameSystemState.bgsId;
    int32_t& volume = bgm ? bgmVolume : bgsVolume;
    (bgm ? bgmFadeOutFrom : bgsFadeOutFrom) = volume;
    volume = 0;
    if (fade == 0) {
        // No fade: a row's own sound goes at once; a scratch row's stays with its file cache and is
        // stopped by the update.
        if (current < g_soundScratchBase[kind])
            platform::deleteSound(bgm ? bgmFadingHandle : bgsFadingHandle);
        int32_t& oldRowHandle = rowHandles[kind][current];
        // The frequency entry is found through the row's handle, so it is cleared before the
        // handle is. The row then has no sound and loads afresh on its next play.
        if (bgm) baseFrequency[oldRowHandle] = 0;
        oldRowHandle = 0;
    }
    current = -1;
    (bgm ? bgmHandle : bgsHandle) = 0;
    (bgm ? bgmFadeLeft : bgsFadeLeft) = (bgm ? bgmFadeLength : bgsFadeLength) = fade + 1;
    (bgm ? bgmFadeInFrom : bgsFadeInFrom) = 0;
    (bgm ? g_gameSystemState.bgmName : g_gameSystemState.bgsName).clear();
}

// Changes neither the handles nor the current row. The saved pitch is that of the music still
// playing, while volume and item 3 come from the row that failed.
void SoundManager::keepMusicAtRowVolume(int kind, int32_t id, int32_t fade) {
    const bool bgm = kind == SoundBgm;
    (bgm ? bgmFadeLeft : bgsFadeLeft) = (bgm ? bgmFadeLength : bgsFadeLength) = fade + 1;
    int32_t& volume = bgm ? bgmVolume : bgsVolume;
    volume = soundRowNumber(kind, id, 1);  // as stored: 0 stays 0
    int32_t* saved = bgm ? g_gameSystemState.bgmValues : g_gameSystemState.bgsValues;
    saved[0] = volume;
    saved[1] = bgm ? bgmPitch : bgsPitch;
    saved[2] = soundRowNumber(kind, id, 3);
}

void SoundManager::applyLoopAndPitch(int kind, int32_t handle, int32_t item3, int32_t pitch,
                                     int32_t& pitchField) {
    // Item 3 takes precedence over the tags, both start and end: 5000 loops from 5 seconds and a
    // tagged end is not applied.
    if (item3 != 0) {
        platform::setSoundLoopStartMilliseconds(handle, item3);
    } else {
        auto start = loopStart.find(handle);
        if (start != loopStart.end()) {
            platform::setSoundLoopStartFrames(handle, start->second);
        } else {
            // A handle can be played more than once, so a start left by an earlier play is set
            // back to 0.
            platform::setSoundLoopStartMilliseconds(handle, 0);
        }
        auto end = loopEnd.find(handle);
        if (kind == SoundBgm && end != loopEnd.end()) platform::setSoundLoopEndFrames(handle, end->second);
    }
    if (pitch != 0) {
        pitchField = pitch;
        // The pitch is taken from the frequency at load, so repeated plays do not add up: 44100 Hz
        // at 150 percent gives 66150 Hz each time.
        platform::setSoundFrequency(handle, percentOf(baseFrequency[handle], pitch));
    } else {
        pitchField = 100;
        platform::setSoundFrequency(handle, -1);
    }
}

// Queues the effect and sets its volume and frequency; the update starts it after the delay. Tag 0
// uses the row's own handle, so a repeat restarts it, while other tags get a duplicate that can
// overlap.
void SoundManager::playSe(int32_t id, int32_t fade, int32_t tag) {
    const int32_t master = g_gameSystemState.volumePercents[2];
    if (master <= 0) return;
    if (id >= 0) loadFile(SoundSe, id);
    if (id == -1 && fade == 0) {
        stopSE(tag);
        return;
    }
    if (id == -1) {
        if (seQueue.roomForOneMore()) seQueue.push(-1, fade, tag);  // a stop request due after fade frames
        return;
    }
    if (id < -1) return;  // no row: nothing to play
    const int32_t rowHandle = rowHandles[SoundSe][id];
    int32_t handle = rowHandle;
    if (tag != 0) {
        if (rowHandle == 0) return;  // nothing loaded: the load has reported why
        // Checked before duplicating, so that no duplicate is made that cannot be queued.
        if (!seQueue.roomForOneMore()) return;
        handle = platform::duplicateSound(rowHandle);
        if (handle == -1) {
            // Reported and dropped: queued, a failed duplicate would act as a stop request for its tag.
            reportSound(translateUiTextCopy(u"サウンドデータを正常に読み込めませんでした"),
                        soundRowText(SoundSe, id), std::string());
            return;
        }
        // The duplicate is in no row or cache. Once its queue entry has gone, the record of owned
        // sounds is what still allows it to be deleted.
        adoptSound(handle, false);
        seQueue.push(handle, fade, tag);
    } else if (!seQueue.pushRowSound(handle, fade)) {
        return;
    }
    // Use is noted for the row's sound even when a duplicate plays, because the row's sound is the
    // one kept loaded.
    loadMemory.used(rowHandle);
    const int32_t item1 = soundRowNumber(SoundSe, id, 1);
    // An item of 0 means the full master volume, so master 80 gives 80 percent, or 200 after
    // kitVolume. Other items are kept from dropping to 0.
    const int32_t volume = item1 != 0 ? std::max(1, percentOf(item1, master)) : master;
    platform::setSoundVolume(handle, kitVolume(volume));
    const int32_t pitch = soundRowNumber(SoundSe, id, 2);
    // The duplicate has no frequency entry of its own, so the row's handle is looked up.
    platform::setSoundFrequency(handle, pitch != 0 ? percentOf(baseFrequency[rowHandle], pitch) : -1);
}

void SoundManager::stopSE(int32_t tag) {
    // One pass: the stopped entries leave, the others close up behind them.
    size_t kept = 0;
    for (size_t i = 0; i < seQueue.size(); ++i) {
        if (tag == -1 || seQueue.tags[i] == tag) {
            platform::stopSound(seQueue.handles[i]);
            // Tag 0 entries share the row's handle, which must stay loaded for the next play; a
            // duplicate belongs to its entry and goes with it.
            if (seQueue.tags[i] != 0) platform::deleteSound(seQueue.handles[i]);
            continue;
        }
        seQueue.moveEntry(i, kept++);
    }
    seQueue.truncate(kept);
    // A stop for another tag, say 5, ends here and leaves the rows' own sounds playing.
    if (tag != 0 && tag != -1) return;
    const int32_t rows = soundListRows(SoundSe);
    for (const auto& [row, handle] : rowHandles[SoundSe]) {
        if (row >= rows) break;
        if (handle != 0) platform::stopSound(handle);
    }
    for (int32_t handle : detachedSoundEffects) {
        if (platform::soundPlayingState(handle) != 0) platform::stopSound(handle);
    }
    // Once off this list, a detached effect that nothing else refers to is deleted by
    // releaseUnheldSounds when silent.
    detachedSoundEffects.clear();
}
