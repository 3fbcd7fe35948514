#include "platform/audio/midi_synth.h"

#include <fluidsynth.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/midi_sequencer.h"
#include "platform/audio/midi_timing.h"
#include "platform/audio/sound_decoder.h"
#include "platform/files/file_identity.h"
#include "platform/large_blocks.h"

namespace platform {

namespace {

// Three locks, none held for long by the thread that renders while the game's thread waits on it:
// - `render` is held while the synthesiser renders (and while it is made or deleted); only the
//   opening and closing of the synthesiser take it on the game's side.
// - `mailbox` carries the game's requests to the renderer and what the renderer reports back; each
//   side holds it for a few assignments only.
// - `list` guards the registered files and the worker's trash; the renderer never takes it: it gets
//   the file it plays through the mailbox, already checked and read. Where both are held, `list` is
//   taken first.
// What the game reads each frame (playing, position) and sets each frame (volume, tempo) are atomics.
//
// A file is read, checked and made into a song by the thread that registers it, before the call
// returns, so that its length, and the place a play of it starts from, are known at once. What the
// game's thread lets go of (the bytes read, replaced files and songs, and the copy of a file that the
// check refused or the read that failed) is freed by the worker: a file at the cap is not freed in a
// frame, nor by the audio thread. The large blocks it frees, and those the game's thread gives back
// while it makes a copy (one that outgrows its first block), are kept for the next file and given
// back to the system by the release thread of large_blocks.h.

// A file registered under one id or more (ids given the same file, unchanged, share it).
struct Registration {
    std::shared_ptr<const MidiSong> song;
    FileIdentity identity;  // of a file registered open; no file for bytes handed over
};

// What the game asks of the renderer, taken at the start of each render.
struct Mailbox {
    std::mutex lock;
    uint64_t posted = 0;   // requests made
    uint64_t applied = 0;  // requests the renderer has taken
    bool songChanged = false;
    std::shared_ptr<const MidiSong> song;  // to start; null: stop
    int64_t startTick = 0;
    int64_t startMilliseconds = 0;
    int keyShift = 0;
    bool paused = false;
    bool hasSong = false;  // what the requests leave playing
    // Songs the renderer let go of, handed to the worker by the game's side: a large file is freed
    // neither while the audio waits nor in a frame.
    std::vector<std::shared_ptr<const MidiSong>> retired;
};

struct MidiState {
    std::mutex render;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    MidiSequencer sequencer;  // with the fields below, the renderer's own
    bool paused = false;
    std::vector<float> buffer;
    std::vector<std::shared_ptr<const MidiSong>> letGo;  // until the next report

    Mailbox mailbox;

    std::mutex list;
    std::map<int, std::shared_ptr<const Registration>> songs;
    // The worker, which frees what the game's thread let go of (files, songs, registrations); guarded
    // by `list`.
    std::thread worker;
    std::condition_variable workChanged;
    bool stopWorker = false;  // the worker ends
    std::vector<std::shared_ptr<const void>> trash;
    bool workerBusy = false;  // the worker frees what it took out of `trash`
    std::condition_variable workDone;

    std::atomic<bool> open{false};
    std::atomic<float> tempo{1.0f};
    std::atomic<float> gain{1.0f};
    std::atomic<bool> playing{false};
    std::atomic<int64_t> position{0};
    std::atomic<void (*)()> renderHook{nullptr};
};

MidiState& state() {
    static MidiState* s = new MidiState;  // outlives every global that stops the music at exit
    return *s;
}

void runWorker();

// Starts the worker if it is not running, and wakes it (`list` held).
void wakeWorker(MidiState& s) {
    if (!s.worker.joinable()) s.worker = std::thread(runWorker);
    s.workChanged.notify_all();
}

// Hands what the game's thread lets go of to the worker, which frees it (`list` held). Without a
// worker (the synthesiser closed) it is freed by the caller, after the lock.
template <class Thing>
void throwAway(MidiState& s, std::shared_ptr<Thing>&& thing) {
    if (thing == nullptr || !s.open) return;
    s.trash.push_back(std::shared_ptr<const void>(std::move(thing)));
    wakeWorker(s);
}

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

// Hands a request to the renderer: `change` fills the mailbox under its lock. The songs the renderer
// let go of go to the worker, to be freed there.
template <class Change>
void post(Change&& change) {
    MidiState& s = state();
    std::vector<std::shared_ptr<const MidiSong>> retired;
    {
        std::lock_guard<std::mutex> guard(s.mailbox.lock);
        change(s.mailbox);
        ++s.mailbox.posted;
        s.playing = s.mailbox.hasSong && !s.mailbox.paused;
        retired.swap(s.mailbox.retired);
    }
    if (retired.empty()) return;
    std::lock_guard<std::mutex> guard(s.list);
    for (std::shared_ptr<const MidiSong>& song : retired) throwAway(s, std::move(song));
}

// The renderer takes the requests made since its last render (under the render lock) and carries
// them out after letting go of the mailbox.
void takeRequests(MidiState& s) {
    Mailbox& m = s.mailbox;
    bool songChanged = false;
    std::shared_ptr<const MidiSong> song;
    int64_t tick = 0, milliseconds = 0;
    int keyShift = 0;
    bool paused = s.paused;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        if (m.applied == m.posted) return;
        m.applied = m.posted;
        songChanged = std::exchange(m.songChanged, false);
        song = std::move(m.song);
        tick = m.startTick;
        milliseconds = m.startMilliseconds;
        keyShift = m.keyShift;
        paused = m.paused;
    }
    if (songChanged) {
        if (std::shared_ptr<const MidiSong> old = s.sequencer.release()) s.letGo.push_back(std::move(old));
        fluid_synth_all_sounds_off(s.synth, -1);
        if (song) s.sequencer.start(s.synth, std::move(song), tick, milliseconds, keyShift);
        s.paused = false;
    }
    if (paused != s.paused) {
        s.paused = paused;
        if (paused) fluid_synth_all_notes_off(s.synth, -1);
    }
}

// Reports where the song is, unless a request came meanwhile (which set what the game reads), and
// hands the songs let go of to the game's side.
void publish(MidiState& s) {
    Mailbox& m = s.mailbox;
    std::lock_guard<std::mutex> guard(m.lock);
    for (std::shared_ptr<const MidiSong>& song : s.letGo) m.retired.push_back(std::move(song));
    s.letGo.clear();
    if (m.applied != m.posted) return;
    s.position = s.sequencer.positionMilliseconds();
    s.playing = s.sequencer.playing() && !s.paused;
}

// Called by the mixer, outside its own lock: the synthesiser's next frames, step by step with the
// events due.
void renderMidi(float* out, int frames) {
    MidiState& s = state();
    std::lock_guard<std::mutex> guard(s.render);
    if (s.synth == nullptr) return;
    takeRequests(s);
    if (void (*hook)() = s.renderHook.load()) hook();
    if (s.buffer.size() < static_cast<size_t>(frames) * 2) s.buffer.resize(static_cast<size_t>(frames) * 2);
    float* buffer = s.buffer.data();
    const double tempo = s.tempo.load();
    for (int done = 0; done < frames; done += kMidiStepFrames) {
        const int step = std::min(kMidiStepFrames, frames - done);
        const bool moving = !s.paused && s.sequencer.playing();
        if (moving) s.sequencer.sendDueEvents(s.synth);
        float* at = buffer + static_cast<size_t>(done) * 2;
        fluid_synth_write_float(s.synth, step, at, 0, 2, at, 1, 2);
        if (moving) s.sequencer.advance(step, kMixerRate, tempo);
    }
    publish(s);
    const float gain = s.gain.load();
    for (int i = 0; i < frames * 2; ++i) out[i] += buffer[i] * gain;
}

// The song of a file the check lets through; null for one it refuses, or when there is no memory
// for the copy (refused like a file too large). What the check wrote of a copy it then refused is
// left in `leftover`, for the worker to free.
std::shared_ptr<const MidiSong> songOf(const void* data, std::size_t size, std::shared_ptr<const void>& leftover) {
    std::shared_ptr<PlayableMidi> playable;
    try {
        playable = std::make_shared<PlayableMidi>();
        if (checkMidiFile(data, size, playable.get()) == MidiFileFault::None)
            return makeMidiSong(std::move(*playable));  // takes all the copy holds
    } catch (const std::bad_alloc&) {
    }
    leftover = std::move(playable);
    return nullptr;
}

// Puts a song under an id, or empties the id for none (`list` held); what the id held before goes
// to the worker.
void putRegistration(MidiState& s, int id, std::shared_ptr<const Registration> registration) {
    auto found = s.songs.find(id);
    std::shared_ptr<const Registration> replaced;
    if (found != s.songs.end()) {
        replaced = std::move(found->second);
        if (registration == nullptr) s.songs.erase(found);
    }
    if (registration != nullptr) s.songs[id] = std::move(registration);
    throwAway(s, std::move(replaced));
}

// The start of a song in the mailbox: the tick of a position (within the song) and that tick's time.
void requestStart(MidiState& s, Mailbox& m, std::shared_ptr<const MidiSong> song,
                  int64_t positionMilliseconds, int keyShift) {
    int64_t tick = 0, milliseconds = 0;
    if (song && positionMilliseconds > 0) {
        tick = std::min(song->timing.millisecondsToTicks(positionMilliseconds), song->timing.lengthTicks());
        milliseconds = song->timing.ticksToMilliseconds(tick);
    }
    m.songChanged = true;
    m.song = std::move(song);
    m.startTick = tick;
    m.startMilliseconds = milliseconds;
    m.keyShift = std::clamp(keyShift, -24, 24);
    s.position = milliseconds;
}

// The worker: frees what the game's thread let go of, outside every lock.
void runWorker() {
    MidiState& s = state();
    std::unique_lock<std::mutex> lock(s.list);
    for (;;) {
        s.workChanged.wait(lock, [&] { return s.stopWorker || !s.trash.empty(); });
        if (s.stopWorker) return;
        std::vector<std::shared_ptr<const void>> trash;
        trash.swap(s.trash);
        s.workerBusy = true;
        lock.unlock();
        trash.clear();
        lock.lock();
        s.workerBusy = false;
        s.workDone.notify_all();
    }
}

// Ends the worker; what it had still to free is freed by the caller, after the lock.
void stopWorker(MidiState& s) {
    {
        std::lock_guard<std::mutex> guard(s.list);
        s.stopWorker = true;
        s.workChanged.notify_all();
    }
    if (s.worker.joinable()) s.worker.join();
    std::vector<std::shared_ptr<const void>> trash;
    std::lock_guard<std::mutex> guard(s.list);
    s.stopWorker = false;
    trash.swap(s.trash);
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
    fluid_synth_t* synth = newSynthWithSoundFont(settings, soundFontDescriptor);
    if (synth == nullptr) {
        delete_fluid_settings(settings);
        return false;
    }
    MidiState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.render);
        if (s.synth != nullptr) {
            delete_fluid_synth(synth);
            delete_fluid_settings(settings);
            return true;
        }
        s.settings = settings;
        s.synth = synth;
        s.paused = false;
    }
    s.open = true;
    setAudioSource(renderMidi);
    return true;
}

void closeMidiSynth() {
    MidiState& s = state();
    if (!s.open.exchange(false)) return;
    stopWorker(s);
    setAudioSource(nullptr);
    post([](Mailbox& m) {
        m.songChanged = false;
        m.song.reset();
        m.hasSong = false;
        m.paused = false;
        state().position = 0;
    });
    std::shared_ptr<const MidiSong> playing;
    {
        std::lock_guard<std::mutex> guard(s.render);
        playing = s.sequencer.release();
        {
            std::lock_guard<std::mutex> mailbox(s.mailbox.lock);
            s.mailbox.applied = s.mailbox.posted;  // the requests die with the synthesiser
        }
        delete_fluid_synth(s.synth);
        delete_fluid_settings(s.settings);
        s.synth = nullptr;
        s.settings = nullptr;
        s.letGo.clear();
    }
    std::map<int, std::shared_ptr<const Registration>> cleared;
    std::lock_guard<std::mutex> guard(s.list);
    cleared.swap(s.songs);
}

bool midiSynthOpen() {
    return state().open.load();
}

bool addMidiListItem(int id, const void* data, std::size_t size) {
    if (!midiSynthOpen()) return false;
    // The check reads every event, here on the caller's thread: the renderer never reads a file.
    std::shared_ptr<const void> leftover;
    std::shared_ptr<const MidiSong> song = songOf(data, size, leftover);
    MidiState& s = state();
    std::lock_guard<std::mutex> guard(s.list);
    throwAway(s, std::move(leftover));
    if (!song) {
        putRegistration(s, id, nullptr);
        return false;
    }
    putRegistration(s, id, std::make_shared<const Registration>(Registration{std::move(song), {}}));
    return true;
}

bool addMidiListFile(int id, int descriptor, int64_t maxBytes) {
    if (descriptor < 0) return false;
    if (!midiSynthOpen()) {
        close(descriptor);
        return false;
    }
    struct stat info;
    const bool regular = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    const FileIdentity identity = regular ? identityOf(info) : FileIdentity{};
    MidiState& s = state();
    {
        // The same file, unchanged, as one that some id holds: shared, neither read nor checked again
        // (unless it is past the cap, which the read below refuses).
        std::lock_guard<std::mutex> guard(s.list);
        for (const auto& [other, held] : s.songs) {
            if (!(held->identity == identity) || info.st_size > maxBytes) continue;
            if (other != id) putRegistration(s, id, held);
            close(descriptor);
            return true;
        }
    }
    std::shared_ptr<LargeBuffer> file;
    const bool read = regular && readOpenFile(descriptor, info, maxBytes, file);
    close(descriptor);
    std::shared_ptr<const void> leftover;
    std::shared_ptr<const MidiSong> song = read ? songOf(file->data(), file->size(), leftover) : nullptr;
    std::lock_guard<std::mutex> guard(s.list);
    throwAway(s, std::move(file));  // the song holds its own copy
    throwAway(s, std::move(leftover));
    if (!song) {
        putRegistration(s, id, nullptr);
        return false;
    }
    putRegistration(s, id, std::make_shared<const Registration>(Registration{std::move(song), identity}));
    return true;
}

bool addUncheckedMidiListItemForTests(int id, const void* data, std::size_t size) {
    if (!midiSynthOpen() || data == nullptr) return false;
    MidiState& s = state();
    auto registration =
        std::make_shared<const Registration>(Registration{makeUncheckedMidiSong(data, size), {}});
    std::lock_guard<std::mutex> guard(s.list);
    putRegistration(s, id, std::move(registration));
    return true;
}

void deleteMidiListItem(int id) {
    MidiState& s = state();
    std::lock_guard<std::mutex> guard(s.list);
    putRegistration(s, id, nullptr);
}

void clearMidiList() {
    MidiState& s = state();
    std::map<int, std::shared_ptr<const Registration>>
        cleared;  // freed after the lock when there is no worker
    std::lock_guard<std::mutex> guard(s.list);
    cleared.swap(s.songs);
    for (auto& [id, registration] : cleared) throwAway(s, std::move(registration));
}

bool playMidi(int id, int64_t positionMilliseconds, int keyShift) {
    if (!midiSynthOpen()) return false;
    MidiState& s = state();
    std::shared_ptr<const MidiSong> song;
    {
        std::lock_guard<std::mutex> guard(s.list);
        auto found = s.songs.find(id);
        if (found != s.songs.end()) song = found->second->song;
    }
    const bool known = song != nullptr;
    post([&](Mailbox& m) {
        // The tick of the position is found here, not by the renderer.
        requestStart(s, m, std::move(song), positionMilliseconds, keyShift);
        m.hasSong = known;
        m.paused = false;
    });
    return known;
}

void stopMidi() {
    if (!midiSynthOpen()) return;
    post([&](Mailbox& m) {
        m.songChanged = true;
        m.song.reset();
        m.hasSong = false;
        m.paused = false;
        state().position = 0;
    });
}

void pauseMidi() {
    if (!midiSynthOpen()) return;
    post([](Mailbox& m) { m.paused = m.hasSong; });
}

void resumeMidi() {
    if (!midiSynthOpen()) return;
    post([](Mailbox& m) { m.paused = false; });
}

void setMidiTempo(float factor) {
    if (!(factor > 0.001f)) factor = 0.001f;
    state().tempo = std::min(factor, 100.0f);
}

void setMidiMasterVolume(int value) {
    state().gain = value <= -127 ? 0.0f : static_cast<float>(std::pow(10.0, std::min(value, 0) / 40.0));
}

bool midiPlaying() {
    return state().playing.load();
}

int64_t midiPositionMilliseconds() {
    return state().position.load();
}

int64_t midiLengthMilliseconds(int id) {
    MidiState& s = state();
    std::lock_guard<std::mutex> guard(s.list);
    auto found = s.songs.find(id);
    if (found == s.songs.end() || found->second->song == nullptr) return 0;
    return found->second->song->timing.lengthMilliseconds();
}

void waitForMidiWorkerForTests() {
    MidiState& s = state();
    std::unique_lock<std::mutex> lock(s.list);
    s.workDone.wait(lock, [&] { return !s.worker.joinable() || (s.trash.empty() && !s.workerBusy); });
}

void setMidiRenderHookForTests(void (*hook)()) {
    state().renderHook = hook;
}

}  // namespace platform
