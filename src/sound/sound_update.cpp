// The per-frame sound step: the BGM and BGS cross-fades, the MIDI master volume while MIDI music
// fades, the sound-effect queue, the report of music that stopped on damaged data, and the frame's
// share of the length questions.
#include <algorithm>
#include <optional>
#include <vector>

#include "base/main_globals.h"
#include "platform/audio/audio.h"
#include "sound/midi_library.h"
#include "sound/sound_length_question.h"
#include "sound/sound_manager.h"
#include "sound/sound_rows.h"
#include "state/game_state_links.h"
#include "state/game_system_state.h"
#include "uitext/ui_text.h"

namespace {

// One step of a fade with counter c of length L from `out` down to 0 and from `in` up to `target`.
struct FadeStep {
    int32_t c;
    int32_t length;
    int32_t out;
    int32_t in;
    int32_t target;
    double factor;

    int fadingOut() const {
        const int level = static_cast<int>(static_cast<double>(c) / length * out);
        return static_cast<int>(level * factor);
    }
    int fadingIn() const {
        const int rising = static_cast<int>(static_cast<double>(length - c) / length * target);
        const int64_t falling = int64_t{in} * c / length;
        return static_cast<int>((rising + falling) * factor);
    }
    int midiFadingOut() const {
        return adjust(static_cast<int>((out - 110) * 1.27 - (length - c) * 127.0 / length));
    }
    int midiFadingIn() const {
        const double level = static_cast<double>(length - c) / length * target +
                             static_cast<double>(int64_t{in} * c / length) - 110;
        return adjust(static_cast<int>(level * 1.27));
    }
    // The MIDI library's volume curve differs between old and new game data.
    static int adjust(int m) {
        if (gameDataVersion() <= 210) return m <= 0 ? m / 2 : m;
        return m < -110 ? m - (m + 110) / 2 : m;
    }
};

void countDown(int32_t& c) {
    if (c > 0) {
        c = std::max(c - g_frameStep, 0);
    } else if (c == 0) {
        c = -1;
    }
}

}  // namespace

void SoundManager::updateFades() {
    volumeFactor = gameDataVersion() > 210 ? 2.5 : 1.0;
    updateBgmFade();
    updateBgsFade();
    updateSoundEffects();
    reportDamagedMusic();
    notePreparedSounds();
    releaseUnheldSounds();
    keepEffectsWithinBudget();
    // The frame's events have asked their length questions: the next frame's share begins.
    g_soundLengthQuestions.newFrame();
}

void SoundManager::updateBgmFade() {
    int32_t& c = bgmFadeLeft;
    if (c == -1) return;
    const FadeStep step{c,           std::max(bgmFadeLength, 1), bgmFadeOutFrom, bgmFadeInFrom, bgmVolume,
                        volumeFactor};
    const GameSystemState& state = g_gameSystemState;
    if (state.bgmId == -1) {
        if (fadingBgmIsMidi) {
            midiSetMasterVolume(step.midiFadingOut());
            if (c == 0) midiStop();
        } else if (bgmFadingHandle != 0) {
            platform::setSoundVolume(bgmFadingHandle, step.fadingOut());
            if (c == 0) platform::stopSound(bgmFadingHandle);
        }
    } else {
        if (fadingBgmIsMidi) {
            // A MIDI fading one with a MIDI current one is the library's single player: left alone.
            if (!bgmIsMidi) {
                midiSetMasterVolume(step.midiFadingOut());
                if (c == 0) midiStop();
            }
        } else {
            if (bgmFadingHandle == bgmHandle) bgmFadingHandle = 0;  // the same sound continues
            if (bgmFadingHandle != 0) platform::setSoundVolume(bgmFadingHandle, step.fadingOut());
        }
        if (bgmIsMidi) {
            if ((bgmVolume == 0 || state.volumePercents[0] == 0) && c == 0) {
                if (!g_midiPaused) {
                    midiPause();
                    g_midiPaused = true;
                }
            } else {
                if (g_midiPaused && bgmVolume != 0) {
                    g_midiPaused = false;
                    midiRestart();
                }
                midiSetMasterVolume(step.midiFadingIn());
            }
        } else if (bgmHandle != 0) {
            platform::setSoundVolume(bgmHandle, step.fadingIn());
        }
    }
    if (bgmFadingHandle != 0 && c == 0) {
        stopAndDelete(SoundBgm, bgmFadingHandle);
        bgmFadingHandle = 0;
    }
    countDown(c);
}

void SoundManager::updateBgsFade() {
    int32_t& c = bgsFadeLeft;
    if (c == -1) return;
    const FadeStep step{c,           std::max(bgsFadeLength, 1), bgsFadeOutFrom, bgsFadeInFrom, bgsVolume,
                        volumeFactor};
    if (bgsFadingHandle == bgsHandle) bgsFadingHandle = 0;
    if (bgsFadingHandle != 0) platform::setSoundVolume(bgsFadingHandle, step.fadingOut());
    if (bgsHandle != 0) platform::setSoundVolume(bgsHandle, step.fadingIn());
    if (c == 0) {
        stopAndDelete(SoundBgs, bgsFadingHandle);
        bgsFadingHandle = 0;
    }
    countDown(c);
}

void SoundManager::updateSoundEffects() {
    // First pass: entries whose delay is 0 fall due. A stop request stops its tag's effects and the
    // pass goes on with the entries behind it, so that an effect due in the same update still starts.
    for (size_t i = 0; i < seQueue.size();) {
        if (seQueue.delays[i] != 0) {
            ++i;
            continue;
        }
        if (seQueue.handles[i] != -1) {
            platform::playSound(seQueue.handles[i], false, true);
            if (seQueue.tags[i] == 0) i = seQueue.dropEarlierStarts(i);
            ++i;
            continue;
        }
        const int32_t tag = seQueue.tags[i];
        size_t removedBefore = 0;
        for (size_t k = 0; k < i; ++k)
            if (tag == -1 || seQueue.tags[k] == tag) ++removedBefore;
        const size_t sizeBefore = seQueue.size();
        stopSE(tag);
        if (seQueue.size() == sizeBefore) seQueue.erase(i);  // never stay on a request
        i -= removedBefore;
    }
    // Second pass: finished effects are released; the others count their delay. A row's sound that
    // another entry is still to start again stays loaded for it. One pass: the entries that stay close
    // up behind those that leave, so that an update costs one walk however many leave.
    SoundEffectQueue& q = seQueue;
    size_t kept = 0;
    for (size_t i = 0; i < q.size(); ++i) {
        const int32_t handle = q.handles[i];
        const int32_t tag = q.tags[i];
        if (q.delays[i] < 0 && platform::soundPlayingState(handle) != 1) {
            // Still held: by an entry that stays before this one, or one not yet looked at after it.
            if (tag != 0 || !(q.holds(handle, 0, kept) || q.holds(handle, i + 1))) stopAndDelete(SoundSe, handle);
            if (tag != 0) platform::deleteSound(handle);
            continue;
        }
        const int32_t delay = q.delays[i];
        q.moveEntry(i, kept);
        q.delays[kept++] = delay > 0 ? std::max(delay - g_frameStep, 0) : -1;
    }
    q.truncate(kept);
}

void SoundManager::reportDamagedMusic() {
    for (int handle = platform::takeDamagedSound(); handle != -1; handle = platform::takeDamagedSound()) {
        // The file name of the row (or the name a play by file name cached) that holds the handle.
        std::string name;
        for (int kind : {SoundBgm, SoundBgs, SoundSe}) {
            for (const auto& [row, rowHandle] : rowHandles[kind])
                if (rowHandle == handle && name.empty()) name = soundRowText(kind, row);
        }
        for (const std::map<std::string, int32_t>* cache : {&g_bgmFileCache, &g_seFileCache})
            for (const auto& [path, cached] : *cache)
                if (cached == handle && name.empty()) name = path;
        reportSound(translateUiTextCopy(u"サウンドデータを正常に読み込めませんでした"), name, std::string());
    }
}

void SoundManager::notePreparedSounds() {
    platform::PreparedNews news;
    while (platform::takePreparedSound(news)) {
        loadMemory.effectsChanged = true;
        const std::optional<SoundLoadMemory::Preparation> load = loadMemory.endPreparation(news.handle);
        if (!load || news.end == platform::PreparedEnd::Ready) continue;
        loadMemory.rememberFailure(load->key);
        // Music that plays nothing is reported as damaged music; an effect with nothing to play is
        // refused silently as at a load, but one too long to be held decoded is told.
        if (load->kind == SoundSe && news.end == platform::PreparedEnd::TooLong)
            reportSound(translateUiTextCopy(u"サウンドデータを正常に読み込めませんでした"), load->name,
                        std::string());
    }
}

void SoundManager::keepEffectsWithinBudget() {
    if (!loadMemory.effectsChanged) return;
    loadMemory.effectsChanged = false;
    // The effects kept loaded: every handle of an effect row or of the effect file cache, once.
    struct Kept {
        int32_t handle;
        int64_t bytes;
        uint64_t lastUse;
    };
    std::vector<Kept> kept;
    for (const auto& [row, handle] : rowHandles[SoundSe])
        if (handle != 0) kept.push_back({handle, 0, 0});
    for (const auto& [path, handle] : g_seFileCache) kept.push_back({handle, 0, 0});
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.handle < b.handle; });
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [](const Kept& a, const Kept& b) { return a.handle == b.handle; }),
               kept.end());
    int64_t total = 0;
    for (Kept& effect : kept) {
        effect.bytes = std::max<int64_t>(0, platform::soundHeldBytes(effect.handle));
        effect.lastUse = loadMemory.lastUse(effect.handle);
        total += effect.bytes;
    }
    if (total <= loadedEffectBudget) return;
    // The least recently used first, of those that may go: not playing, not waiting in the queue.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
    for (const Kept& effect : kept) {
        if (total <= loadedEffectBudget) break;
        if (effect.bytes == 0 || platform::soundPlayingState(effect.handle) == 1 ||
            seQueue.holds(effect.handle))
            continue;
        stopAndDelete(SoundSe, effect.handle);
        total -= effect.bytes;
    }
}
