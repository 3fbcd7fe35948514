/*
 * Keeps the queue of requested sound effects, releases loaded sounds and resets the sound state
 * between games. A sound can be named by a row, a file cache, a current or fading handle, the
 * effect queue or the detached list; the release methods clear such references along with the
 * platform sound, and releaseUnheldSounds later collects owned sounds that none of them names.
 * Scratch rows and table sizes come from row counts in the system database, so it has to be loaded
 * before they are set up.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "platform/audio/audio.h"
#include "sound/midi_library.h"
#include "sound/sound_length_question.h"
#include "sound/sound_rows.h"
#include "state/game_system_state.h"

// The start value matches what setUpSoundScratchRows gives for a missing list: a row count of -1,
// less 10.
int32_t g_soundScratchBase[3] = {-11, -11, -11};
int32_t g_soundScratchCursor[3] = {0, 0, 0};
int32_t g_bgmRowVolume = 100;
int32_t g_bgsRowVolume = 100;
int32_t g_namedSoundVolume = 100;
bool g_midiPaused = false;

// The 4096th entry still fits and the next request is refused. clear() leaves dropNoted set, so
// emptying the queue does not bring a second note.
bool SoundEffectQueue::roomForOneMore() {
    if (size() < kMostEntries) return true;
    if (!dropNoted) {
        dropNoted = true;
        g_debugLogText += "# Sound effects: " + std::to_string(kMostEntries) +
                          " are waiting or playing; further requests are dropped until some have played.\r\n";
        g_debugLogChanged = 1;
    }
    return false;
}

void SoundEffectQueue::push(int32_t handle, int32_t delay, int32_t tag) {
    handles.push_back(handle);
    delays.push_back(delay);
    tags.push_back(tag);
}

// Example: handle 7 waits with delays -1, 5 and 0, and a play with delay 5 arrives. The entries
// with -1 and 5 go, the one with 0 stays, and the new one joins the end. Room is checked just when
// nothing is replaced, so a full queue still accepts a play that takes over an entry.
bool SoundEffectQueue::pushRowSound(int32_t handle, int32_t delay) {
    const auto standsFor = [&](size_t i) {
        return tags[i] == 0 && handles[i] == handle && (delays[i] < 0 || delays[i] == delay);
    };
    size_t first = 0;
    while (first < size() && !standsFor(first)) ++first;
    if (first == size()) {
        if (!roomForOneMore()) return false;
    } else {
        // One pass: the entries this play stands for leave, the others close up behind them.
        size_t kept = first;
        for (size_t i = first + 1; i < size(); ++i) {
            if (standsFor(i)) continue;
            moveEntry(i, kept++);
        }
        truncate(kept);
    }
    push(handle, delay, 0);
    return true;
}

// Example: index 3, with earlier starts at 0 and 2. Erasing 0 makes the index 2 and moves the
// other start to 1; erasing that makes it 1, which is returned. After an erase i stays put,
// because the next entry has moved into its place.
size_t SoundEffectQueue::dropEarlierStarts(size_t index) {
    const int32_t handle = handles[index];
    for (size_t i = 0; i < size();) {
        if (i != index && tags[i] == 0 && handles[i] == handle && delays[i] < 0) {
            erase(i);
            if (i < index) --index;
        } else {
            ++i;
        }
    }
    return index;
}

void SoundEffectQueue::erase(size_t index) {
    if (index >= size()) return;
    handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(index));
    delays.erase(delays.begin() + static_cast<std::ptrdiff_t>(index));
    tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(index));
}

void SoundEffectQueue::moveEntry(size_t from, size_t to) {
    handles[to] = handles[from];
    delays[to] = delays[from];
    tags[to] = tags[from];
}

// The count is capped at the present size, so the queue cannot grow here with empty entries.
void SoundEffectQueue::truncate(size_t count) {
    handles.resize(std::min(count, size()));
    delays.resize(handles.size());
    tags.resize(handles.size());
}

void SoundEffectQueue::clear() {
    handles.clear();
    delays.clear();
    tags.clear();
}

// Both bounds are cut to the queue's size, so SIZE_MAX means the end; from must not exceed to.
bool SoundEffectQueue::holds(int32_t handle, size_t from, size_t to) const {
    const auto end = handles.begin() + static_cast<std::ptrdiff_t>(std::min(to, size()));
    return std::find(handles.begin() + static_cast<std::ptrdiff_t>(std::min(from, size())), end, handle) !=
           end;
}

std::map<std::string, int32_t>& soundFileCache(int kind) {
    return kind == SoundSe ? g_seFileCache : g_bgmFileCache;
}

int32_t soundListRows(int kind) {
    return getDbDataCount(g_systemDatabase, kind + 1);
}

// With 30 rows the base is 20, so the scratch rows are 20 to 29.
void setUpSoundScratchRows() {
    for (int kind = 0; kind < 3; ++kind) {
        g_soundScratchBase[kind] = soundListRows(kind) - 10;
        g_soundScratchCursor[kind] = 0;
    }
}

// A switch of 1 allows effects, 2 music, 3 both; other values allow neither.
bool soundKindEnabled(int kind) {
    if (kind == SoundSe) return g_soundSwitch == 1 || g_soundSwitch == 3;
    return g_soundSwitch == 2 || g_soundSwitch == 3;
}

SoundManager::SoundManager() {
    g_bgmFileCache.clear();
    g_seFileCache.clear();
}

SoundManager::~SoundManager() {
    platform::deleteAllSounds();
}

int SoundManager::sizeTables() {
    // A missing list counts -1 rows, which still gives a table of 19 entries rather than a
    // negative size.
    bgmMidiState.assign(static_cast<size_t>(soundListRows(SoundBgm) + 20), 0);
    volumeFactor = 2.5;
    return 1;
}

int SoundManager::resetTables() {
    bgmMidiState.assign(static_cast<size_t>(soundListRows(SoundBgm) + 20), 0);
    stopAll(true);
    bgmFadingHandle = bgmHandle = bgsFadingHandle = bgsHandle = 0;
    bgmFadeLeft = bgsFadeLeft = bgmFadeLength = bgsFadeLength = -1;
    bgmVolume = bgsVolume = bgmPitch = bgsPitch = 100;
    // The MIDI states were just zeroed, so the next play has to scan the list again; otherwise
    // MIDI rows would be taken for sampled files.
    midiListReady = false;
    bgmIsMidi = false;
    g_bgmFileCache.clear();
    g_seFileCache.clear();
    seQueue.clear();
    detachedSoundEffects.clear();
    return 1;
}

namespace {

void eraseCacheEntries(std::map<std::string, int32_t>& cache, int32_t handle) {
    std::erase_if(cache, [handle](const auto& entry) { return entry.second == handle; });
}

}  // namespace

bool SoundManager::stopAll(bool force) {
    for (int kind = 0; kind < 3; ++kind) {
        const int32_t rows = soundListRows(kind);
        for (auto& [row, handle] : rowHandles[kind]) {
            if (row >= rows || handle == 0) continue;
            if (!force) {
                // A handle the platform no longer knows counts as playing.
                if (platform::soundPlayingState(handle) != 0) continue;
                // An effect waiting for its delay is silent but still needed, so being idle is not
                // enough to release it.
                if (kind == SoundSe && seQueue.holds(handle)) continue;
            }
            // The loop variable refers to the map's value and is zeroed below, so the cache
            // erasure needs this copy.
            const int32_t released = handle;
            platform::deleteSound(released);
            baseFrequency[released] = 0;
            handle = 0;
            eraseCacheEntries(soundFileCache(kind), released);
        }
    }
    if (force) {
        platform::deleteAllSounds();
        g_bgmFileCache.clear();
        g_seFileCache.clear();
        // Every sound is gone, and with it what was recorded per sound.
        ownedSounds.clear();
        loadMemory.forgetHandles();
        baseFrequency.clear();
        loopStart.clear();
        loopEnd.clear();
    }
    return true;
}

// The current handle of the kind is refused, so a caller must first move it out of bgmHandle or
// bgsHandle.
void SoundManager::stopAndDelete(int kind, int32_t handle) {
    if (handle == 0 || kind < 0 || kind > 2) return;
    if ((kind == SoundBgm && handle == bgmHandle) || (kind == SoundBgs && handle == bgsHandle)) return;
    const int32_t rows = soundListRows(kind);
    for (auto& [row, rowHandle] : rowHandles[kind]) {
        if (row >= rows) break;
        if (rowHandle != handle) continue;
        baseFrequency[handle] = 0;
        rowHandle = 0;
        platform::stopSound(handle);
        platform::deleteSound(handle);
        break;
    }
    // This runs even if no row held the handle. Then just the path is forgotten, and the sound
    // itself is left to the fade or to releaseUnheldSounds.
    std::map<std::string, int32_t>& cache = soundFileCache(kind);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->second == handle) {
            cache.erase(it);
            break;
        }
    }
}

bool SoundManager::releaseById(int kind, int32_t id) {
    if (id < 0 || kind < 0 || kind > 2) return false;
    const int32_t handle = rowHandles[kind][id];
    if (handle == 0 || handle == bgmHandle || handle == bgsHandle) return false;
    platform::stopSound(handle);
    platform::deleteSound(handle);
    baseFrequency[handle] = 0;
    rowHandles[kind][id] = 0;
    // A sound played by name is also cached under its path; left there, the entry would go on
    // naming a deleted sound.
    if (id >= g_soundScratchBase[kind]) {
        std::map<std::string, int32_t>& cache = soundFileCache(kind);
        auto found = cache.find(soundDataPath(soundRowText(kind, id)));
        if (found != cache.end()) {
            platform::stopSound(found->second);
            platform::deleteSound(found->second);
            cache.erase(found);
        }
    }
    return true;
}

// A failed load or duplicate gives no positive handle and is not recorded.
void SoundManager::adoptSound(int32_t handle, bool music) {
    if (handle > 0) ownedSounds.push_back({handle, music});
}

// Gathers the handles still referred to, sorts them for the binary search, then drops owned sounds
// missing from that list. Zeros and -1 in it do no harm, as owned handles are positive.
void SoundManager::releaseUnheldSounds() {
    if (ownedSounds.empty()) return;
    std::vector<int32_t> held;
    for (const std::map<int32_t, int32_t>& rows : rowHandles)
        for (const auto& [row, handle] : rows) held.push_back(handle);
    for (const std::map<std::string, int32_t>* cache : {&g_bgmFileCache, &g_seFileCache})
        for (const auto& [path, handle] : *cache) held.push_back(handle);
    held.insert(held.end(), {bgmHandle, bgmFadingHandle, bgsHandle, bgsFadingHandle});
    held.insert(held.end(), seQueue.handles.begin(), seQueue.handles.end());
    held.insert(held.end(), detachedSoundEffects.begin(), detachedSoundEffects.end());
    std::sort(held.begin(), held.end());
    std::erase_if(ownedSounds, [&](const OwnedSound& sound) {
        if (std::binary_search(held.begin(), held.end(), sound.handle)) return false;
        const int state = platform::soundPlayingState(sound.handle);
        if (state == 1 && !sound.music) return false;
        // State -1 means the platform no longer has the sound, so just the records below remain to
        // be removed.
        if (state != -1) platform::deleteSound(sound.handle);
        baseFrequency.erase(sound.handle);
        loopStart.erase(sound.handle);
        loopEnd.erase(sound.handle);
        loadMemory.forget(sound.handle);
        return true;
    });
}

int32_t SoundManager::midiStateOf(int32_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= bgmMidiState.size()) return 0;
    return bgmMidiState[static_cast<size_t>(row)];
}

int SoundManager::kitVolume(double percent) const {
    // 100 percent gives 250 at the factor 2.5, and 500 percent is cut from 1250 to 1000. Clamping
    // comes before the cast, since converting an out-of-range double to int is undefined.
    return static_cast<int>(std::clamp(percent * volumeFactor, -1.0, 1000.0));
}

void restartSoundManager() {
    // Nobody waits for the length questions of the game that ends; the game that starts asks afresh.
    g_soundLengthQuestions.dropAll();
    // A stop without fade still leaves a fade of one frame, which the updates below carry out.
    for (int kind = 0; kind < 3; ++kind) g_soundManager.play(kind, -1, 0, 0, -1);
    for (int i = 0; i < 3; ++i) g_soundManager.updateFades();
    platform::deleteAllSounds();
    {
        // The temporary's destructor deletes every platform sound once more.
        SoundManager fresh;
        g_soundManager = fresh;
    }
    // The fresh manager's MIDI table is empty until it is sized for the new list.
    g_soundManager.sizeTables();
    g_soundManager.updateFades();
}

void stopAllSoundForSceneChange() {
    // MIDI runs through its own library, so stopAll would not silence it.
    midiStop();
    g_soundManager.stopSE(0);
    g_soundManager.stopAll(true);
}

void resumeRememberedSounds() {
    for (int kind = SoundBgm; kind <= SoundBgs; ++kind) {
        int32_t& current = kind == SoundBgm ? g_gameSystemState.bgmId : g_gameSystemState.bgsId;
        const std::string& file = kind == SoundBgm ? g_gameSystemState.bgmName : g_gameSystemState.bgsName;
        const int32_t* saved = kind == SoundBgm ? g_gameSystemState.bgmValues : g_gameSystemState.bgsValues;
        int32_t row = current;
        // The saved row is already the current one, and play would return early for it; -100 makes
        // it differ.
        current = -100;
        const int32_t base = g_soundScratchBase[kind];
        const bool scratch = row == -3 || (row >= base && row < base + 10);
        if (scratch && !file.empty()) {
            row = base;
            // The name is copied because file refers to live game-system state.
            const std::string name = file;
            // Scratch rows rotate, so this one may describe another sound by now. The saved name
            // and values are written to the first scratch row: with base 20, a saved row 24
            // resumes as row 20.
            setDbString(g_systemDatabase, kind + 1, row, 0, name);
            setDbNumber(g_systemDatabase, kind + 1, row, 1, saved[0]);
            setDbNumber(g_systemDatabase, kind + 1, row, 2, saved[1]);
            setDbNumber(g_systemDatabase, kind + 1, row, 3, saved[2]);
            g_soundManager.loadByName(kind, row, name);
            const std::map<std::string, int32_t>& cache = soundFileCache(kind);
            auto found = cache.find(soundDataPath(name));
            g_soundManager.rowHandles[kind][row] = found != cache.end() ? found->second : 0;
        }
        // A saved row of -1 comes here too and fades out whatever was playing before the load.
        g_soundManager.play(kind, row, 20, 0, -1);
    }
}

void playSystemSE(int32_t row) {
    if (row < 0 || row >= soundListRows(SoundSe)) return;
    if (soundRowText(SoundSe, row).empty()) return;
    // Tag -1 makes playSe use a duplicate, so quick cursor moves overlap instead of restarting the
    // sound.
    g_soundManager.play(SoundSe, row, 0, 0, -1);
}
