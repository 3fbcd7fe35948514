#pragma once
// The sound manager: background music (BGM), background sound (BGS) and sound effects (SE), named by
// their row in the three sound lists of the system database (types 1, 2 and 3) or by file name. It
// loads sound files into the platform's sound handles, starts, stops and cross-fades them, queues
// sound effects, and plays MIDI music through the MIDI library (midi_library.h).
//
// The last ten rows of each list are scratch rows through which sounds played by file name rotate.
// Volumes are percentages; a handle gets percent x volumeFactor on the 0..255 scale. Pitches are
// percentages of the frequency a sound had when it was loaded. Handles are the platform's; 0 means
// none. The game-system state (g_gameSystemState) holds what a save keeps: the current rows and file
// names, the row values last started and the master volumes.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "sound/sound_load_memory.h"

enum SoundKind : int { SoundBgm = 0, SoundBgs = 1, SoundSe = 2 };

// Requested sound effects in request order: one entry is one index of each list. Handle -1 is a
// stop request that falls due after its delay; delay -1 means started. All entries of tag 0 for a
// handle play the same sound, a row's own: they hold at most one started entry and one waiting entry
// per update the sound is to start in, so a sound played again and again before it ends (which
// therefore never ends) does not fill the queue. Stop requests and duplicates (other tags) each have
// their own entry, which leaves when it has fallen due or its sound has finished.
//
// The queue holds at most kMostEntries entries, so that plays due on ever new updates (a delay that
// grows with every play) cannot grow it, nor the per-frame walk over it, without end. A request that
// would need an entry beyond them is dropped (a play of a row's own sound that replaces one of its
// entries needs none); the first drop is noted in the debug log.
struct SoundEffectQueue {
    static constexpr size_t kMostEntries = 4096;

    std::vector<int32_t> handles;
    std::vector<int32_t> delays;
    std::vector<int32_t> tags;
    bool dropNoted = false;  // the debug log has been told of a drop

    size_t size() const { return handles.size(); }
    // Whether a new entry fits; when it does not, the first time notes the drop in the debug log.
    bool roomForOneMore();
    // Appends an entry; the caller has made sure that it fits (roomForOneMore).
    void push(int32_t handle, int32_t delay, int32_t tag);
    // Queues a play of a row's own sound (tag 0) behind every request made so far, as push does. The
    // sound's entries that this one stands for are removed: a started one (the sound starts again from
    // the top when this one falls due, and this one then releases it when it ends) and one waiting to
    // start in the same update. A play waiting for another update keeps its entry and starts too.
    // False when the play found no room (the queue is full and it replaces none of its entries).
    bool pushRowSound(int32_t handle, int32_t delay);
    // The entry at `index`, of tag 0, has just started its sound again: every other started entry of
    // tag 0 for that handle is removed. The entry's index afterwards.
    size_t dropEarlierStarts(size_t index);
    void erase(size_t index);
    // Puts the entry at `from` in the place `to` (at or before it), as a pass that closes the queue up does.
    void moveEntry(size_t from, size_t to);
    // Keeps the first `count` entries.
    void truncate(size_t count);
    void clear();
    // Whether an entry among [from, to) (every entry unless given) is for the handle.
    bool holds(int32_t handle, size_t from = 0, size_t to = SIZE_MAX) const;
};

class SoundManager {
  public:
    // Empties both file caches as well.
    SoundManager();
    // Deletes every platform sound handle (not only this manager's).
    ~SoundManager();
    SoundManager(const SoundManager&) = default;
    SoundManager& operator=(const SoundManager&) = default;

    // ---- tables ----
    // Sizes bgmMidiState to the BGM list's rows + 20 entries of 0 and sets volumeFactor to 2.5. 1.
    int sizeTables();
    // The same sizing, a forced stopAll, and every handle, fade, volume, pitch and flag back to its
    // start; both file caches, the SE queue and the detached effects emptied. 1.
    int resetTables();
    // Releases loaded row sounds that are idle (force: every one, then every platform sound and both
    // caches). Nothing is stopped without force. True.
    bool stopAll(bool force);
    // Releases one handle no longer needed (not the current BGM or BGS handle of its kind).
    void stopAndDelete(int kind, int32_t handle);
    // Frees the sound of one row unless it is the current BGM or BGS; false when nothing was freed.
    bool releaseById(int kind, int32_t id);

    // ---- loading ----
    // Loads a row's file; true when loaded or nothing to load, false on failure (reported).
    bool loadFile(int kind, int32_t row);
    // Loads a file given by name for a scratch row into the kind's file cache.
    void loadByName(int kind, int32_t row, const std::string& name);
    // Scans the BGM list for MIDI files and registers them with the MIDI library.
    void loadMidi();
    // Records the loop points of "LOOPSTART=" and "LOOPLENGTH=" tags in the file's first 1000 bytes.
    void parseLoopTags(int32_t handle, const unsigned char* image, size_t size);

    // ---- playing ----
    // Plays or stops (id -1 or 65535) the row of a kind: BGM and BGS cross-fade over fade + 1 frames
    // from position (ms); an SE starts after fade frames on its row's handle (tag 0) or a duplicate.
    void play(int kind, int32_t id, int32_t fade, int32_t position, int32_t tag);
    // Stops queued sound effects of a tag (every one for -1; 0 and -1 also every SE row's sound).
    void stopSE(int32_t tag);
    // Plays a file by name through a scratch row: the row to play, -10 when handled (INITIALIZE, or
    // the current BGM or BGS changed in place), -1 for a text whose first line is too short.
    int32_t playByName(int kind, int32_t fade, int32_t item3, int32_t volume, int32_t pitch, int32_t position,
                       const std::string& text);

    // ---- per frame ----
    void updateFades();

    // ---- state ----
    std::array<std::map<int32_t, int32_t>, 3> rowHandles;  // row -> handle; a lookup adds 0
    std::map<int32_t, int32_t> baseFrequency;              // handle -> Hz at load
    std::map<int32_t, int32_t> loopStart;                  // handle -> frames, from the tags
    std::map<int32_t, int32_t> loopEnd;                    // handle -> frames, from the tags
    int32_t bgmFadingHandle = 0;
    int32_t bgmHandle = 0;
    int32_t bgsFadingHandle = 0;
    int32_t bgsHandle = 0;
    int32_t bgmFadeLeft = -1;
    int32_t bgsFadeLeft = -1;
    int32_t bgmFadeLength = -1;
    int32_t bgsFadeLength = -1;
    int32_t bgmVolume = 100;  // target volume of the current BGM, percent
    int32_t bgsVolume = 100;
    int32_t bgmPitch = 100;  // pitch (sampled) or tempo (MIDI), percent
    int32_t bgsPitch = 100;
    int32_t bgmFadeOutFrom = 0;
    int32_t bgsFadeOutFrom = 0;
    int32_t bgmFadeInFrom = 0;
    int32_t bgsFadeInFrom = 0;
    SoundEffectQueue seQueue;
    std::vector<int32_t> bgmMidiState;  // per BGM row: 0 not MIDI, 1 registered MIDI, -1 MIDI missing
    bool bgmIsMidi = false;
    bool fadingBgmIsMidi = false;
    bool midiListReady = false;
    int32_t midiMusicId = 0;  // MIDI list id of the current MIDI BGM: row + 1
    std::vector<int32_t> detachedSoundEffects;
    double volumeFactor = 2.5;
    // Every platform sound this manager made (loaded or duplicated) and has not yet seen gone, and
    // whether it is music (BGM, BGS) or an effect. Stops, fades, cache erasures and reused scratch rows
    // may drop the last of the manager's references to a sound; the per-frame update deletes such a
    // sound (see releaseUnheldSounds), so that no play leaves a sound behind that nothing can reach.
    struct OwnedSound {
        int32_t handle;
        bool music;
    };
    std::vector<OwnedSound> ownedSounds;
    // Failed loads, loads in preparation and the effects' last uses (sound_load_memory.h).
    SoundLoadMemory loadMemory;
    // The most bytes the effects kept loaded (rows and file caches) may hold together; past it the
    // least recently used of those not playing nor waiting to play are let go (keepEffectsWithinBudget).
    static constexpr int64_t kLoadedEffectBytes = int64_t{256} << 20;
    int64_t loadedEffectBudget = kLoadedEffectBytes;  // tests make it smaller

  private:
    void playBgm(int32_t id, int32_t fade, int32_t position);
    void playBgs(int32_t id, int32_t fade, int32_t position);
    void playSe(int32_t id, int32_t fade, int32_t tag);
    // BGM and BGS: a stop (id -1) fading out over fade + 1 frames.
    void stopMusic(int kind, int32_t fade);
    // BGM and BGS: a row that failed to load leaves the music playing at the row's stored volume.
    void keepMusicAtRowVolume(int kind, int32_t id, int32_t fade);
    // BGM and BGS: the loop start from item 3 (milliseconds) or the file's tags, and for BGM the
    // tagged loop end; then the pitch of item 2 as the handle's frequency into the pitch field.
    void applyLoopAndPitch(int kind, int32_t handle, int32_t item3, int32_t pitch, int32_t& pitchField);
    void updateBgmFade();
    void updateBgsFade();
    void updateSoundEffects();
    // Music whose data turned out damaged while it played has stopped: one report for each stop.
    void reportDamagedMusic();
    // Loads made ready on the worker that ended: a failure is remembered for its file, and an effect
    // refused as too long is reported.
    void notePreparedSounds();
    // Lets go of the least recently used effects kept loaded while they hold more than kLoadedEffectBytes.
    void keepEffectsWithinBudget();
    // Loads an opened file of the kind (its loop tags read when `loopTags`, for music): the handle, or -1
    // when it plays nothing (also at once for a file that failed before and is unchanged).
    int32_t loadOpenedFile(int kind, const std::string& name, std::unique_ptr<platform::ByteSource> source,
                           const SoundFileKey& key, bool loopTags);
    // Records a sound this manager made (see ownedSounds).
    void adoptSound(int32_t handle, bool music);
    // Deletes every owned sound that no row, file cache, current or fading handle, queued effect or
    // detached effect refers to any more: music at once (nothing could stop or fade it again), an effect
    // once it is silent (one still playing, as a load into the live game leaves them, plays to its end).
    // Sounds deleted elsewhere are forgotten, with their frequency and loop entries.
    void releaseUnheldSounds();
    // The row's MIDI state; 0 beyond the table.
    int32_t midiStateOf(int32_t row) const;
    // Volume on the platform's scale.
    int kitVolume(double percent) const;
};

extern SoundManager g_soundManager;

// Path ("Data/" + name as game data gives it) -> handle. BGM and BGS share the first.
extern std::map<std::string, int32_t> g_bgmFileCache;
extern std::map<std::string, int32_t> g_seFileCache;
std::map<std::string, int32_t>& soundFileCache(int kind);

// Per kind: the first scratch row (row count of the list - 10, or -11 without rows) and the scratch
// row the next play by name uses (0..9).
extern int32_t g_soundScratchBase[3];
extern int32_t g_soundScratchCursor[3];
// Volume percent of the BGM (BGS) row last started; the volume of the last play by name.
extern int32_t g_bgmRowVolume;
extern int32_t g_bgsRowVolume;
extern int32_t g_namedSoundVolume;
// The MIDI BGM is paused because its volume is 0.
extern bool g_midiPaused;

// Row count of the kind's list (system database type kind + 1), -1 when it is missing or empty.
int32_t soundListRows(int kind);
// Sets the scratch rows of every kind from the loaded system database (at every restart).
void setUpSoundScratchRows();
// "SEandBGM" allows the kind.
bool soundKindEnabled(int kind);

// The restart's sound reset: BGM, BGS and SE stopped, their fades run out, every sound deleted and a
// fresh manager sized for the loaded game.
void restartSoundManager();
// The game reset of the frame loop: MIDI stopped, every sound effect stopped and every sound released.
void stopAllSoundForSceneChange();
// After a save was loaded into the live game: the saved BGM and BGS start again, with a fade of 20.
void resumeRememberedSounds();
// Play a system sound effect (choice cursor, decide, cancel) when the row names a file.
void playSystemSE(int32_t row);
