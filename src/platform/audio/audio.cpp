#include "platform/audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

#include "platform/audio/audio_internal.h"
#include "platform/audio/mixer_voice.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/audio/sound_preparation.h"
#include "platform/audio/stream_decoder.h"
#include "platform/handle_table.h"
#include "platform/large_blocks.h"

namespace platform {

namespace {

constexpr size_t kLongestStreamQueue = static_cast<size_t>(kMixerRate) * 2;  // one second of stereo

// Queued samples of one stream; `read` is where the mixer takes the next frame.
struct AudioStream {
    std::vector<float> samples;
    size_t read = 0;
    float gain = 1.0f;
    uint64_t clears = 0;

    size_t queued() const { return samples.size() - read; }
    void compact() {
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(read));
        read = 0;
    }
    void mixInto(float* out, int frames) {
        const size_t count = std::min(queued(), static_cast<size_t>(frames) * 2);
        const float* from = samples.data() + read;
        for (size_t i = 0; i < count; ++i) out[i] += from[i] * gain;
        read += count;
        if (read > kLongestStreamQueue || read == samples.size()) compact();
    }
};

struct AudioState {
    bool started = false;
    SDL_AudioDeviceID device = 0;
    bool initialisedSdl = false;
    HandleCounter counter;
    HandleTable<MixerVoice> voices{counter};
    std::vector<float> scratch;
    AudioSource source = nullptr;
    HandleCounter streamCounter;
    HandleTable<AudioStream> streams{streamCounter};
    std::vector<int> damaged;           // handles whose music stopped on damaged data, oldest first
    std::deque<PreparedNews> prepared;  // preparations that ended, oldest first
};

// Never destroyed: the sound manager's destructor, a global of the program, still deletes every sound
// at exit.
AudioState& state() {
    static AudioState* s = new AudioState;
    return *s;
}

using Guard = std::lock_guard<std::recursive_mutex>;

MixerVoice* voice(int handle) {
    AudioState& s = state();
    return s.started ? s.voices.find(handle) : nullptr;
}

// Runs change(voice) under the lock; false for an unknown handle.
template <class Change>
bool changeVoice(int handle, Change&& change) {
    Guard guard(audioLock());
    MixerVoice* v = voice(handle);
    if (v == nullptr) return false;
    change(*v);
    return true;
}

// read(voice) under the lock, or `unknown` for an unknown handle.
template <class T, class Read>
T readVoice(int handle, T unknown, Read&& read) {
    Guard guard(audioLock());
    MixerVoice* v = voice(handle);
    return v == nullptr ? unknown : read(*v);
}

// A time in frames of the voice's samples.
int64_t msToFrames(const MixerVoice& v, int64_t ms) {
    return std::max<int64_t>(0, ms) * v.rate() / 1000;
}

std::atomic<void (*)(std::size_t)> g_soundFreedHook{nullptr};

// The bytes a voice holds: its samples, or its file image.
std::size_t heldBytes(const MixerVoice& v) {
    if (v.sound()) return v.sound()->samples.size() * sizeof(float);
    const std::shared_ptr<const std::string> image = v.streamImage();
    return image ? image->size() : 0;
}

// Voices taken out of the mixer, freed when this is destroyed.
class FreedVoices {
  public:
    FreedVoices() = default;
    FreedVoices(FreedVoices&& other) noexcept
        : voices_(std::move(other.voices_)), bytes_(std::exchange(other.bytes_, 0)) {}
    FreedVoices& operator=(FreedVoices&&) = delete;
    ~FreedVoices() {
        voices_.clear();
        if (void (*hook)(std::size_t) = g_soundFreedHook.load(); hook != nullptr && bytes_ > 0) hook(bytes_);
    }

    void add(std::unique_ptr<MixerVoice> voice) {
        if (!voice) return;
        bytes_ += heldBytes(*voice);
        voices_.push_back(std::move(voice));
    }
    // Frees what is held: on the release thread when it is large, else here and now.
    static void free(FreedVoices&& voices) {
        if (voices.bytes_ >= kLargeBlockBytes) releaseOffThread(std::move(voices));
    }

  private:
    std::vector<std::unique_ptr<MixerVoice>> voices_;
    std::size_t bytes_ = 0;
};

// A voice that goes no longer waits for its preparation: the last one to go stops it, and the job (with
// the file it reads) is left to the worker, which drops it, rather than to whoever frees the voice
// (the lock held).
std::unique_ptr<MixerVoice> removeVoice(AudioState& s, int handle) {
    std::unique_ptr<MixerVoice> voice = s.voices.remove(handle);
    if (voice && voice->preparation() != nullptr) {
        if (--voice->preparation()->waitingVoices <= 0) voice->preparation()->stop = true;
        voice->letGoOfPreparation();
    }
    return voice;
}

// Takes every voice out of the mixer (the lock held).
void takeAllVoices(AudioState& s, FreedVoices& freed) {
    for (int handle : s.voices.handles()) freed.add(removeVoice(s, handle));
}

void deviceCallback(void*, Uint8* stream, int bytes) {
    renderAudio(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

bool openDevice(AudioState& s) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    s.initialisedSdl = true;
    SDL_AudioSpec want{};
    want.freq = kMixerRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = deviceCallback;
    SDL_AudioSpec have{};
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s.device == 0) {
        // No sound card: SDL's dummy driver keeps the clock of playback running.
        SDL_AudioQuit();
        if (SDL_AudioInit("dummy") == 0) s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (s.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.initialisedSdl = false;
        return false;
    }
    return true;
}

}  // namespace

std::recursive_mutex& audioLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

bool startAudio(AudioOutput output) {
    AudioState& s = state();
    {
        Guard guard(audioLock());
        if (s.started) return true;
    }
    if (output == AudioOutput::Device && !openDevice(s)) return false;
    {
        Guard guard(audioLock());
        s.started = true;
    }
    if (s.device != 0) SDL_PauseAudioDevice(s.device, 0);
    return true;
}

void stopAudio() {
    // The worker first: a job that ends gives its music to the mixer under the mixer's lock.
    stopSoundFileWorker();
    AudioState& s = state();
    if (s.device != 0) {
        SDL_CloseAudioDevice(s.device);
        s.device = 0;
    }
    if (s.initialisedSdl) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.initialisedSdl = false;
    }
    FreedVoices freed;  // freed here, after the lock: the program is ending
    Guard guard(audioLock());
    takeAllVoices(s, freed);
    s.streams.clear();
    s.damaged.clear();
    s.prepared.clear();
    s.started = false;
}

bool audioStarted() {
    Guard guard(audioLock());
    return state().started;
}

int loadSoundFromMemory(const void* data, std::size_t size, SoundUse use) {
    if (!audioStarted() || data == nullptr) return -1;
    return loadSoundFromImage(std::make_shared<const std::string>(static_cast<const char*>(data), size), use);
}

namespace {

// Adds a voice in preparation by `job` and starts the job; the handle, or -1.
int addPreparedVoice(int fileRate, std::shared_ptr<SoundPreparation> job) {
    int handle = -1;
    {
        Guard guard(audioLock());
        if (!state().started) return -1;
        handle = state().voices.add(std::make_unique<MixerVoice>(fileRate, job));
        if (handle == -1) return -1;
        job->waitingVoices = 1;
    }
    startSoundFileJob(std::move(job));
    return handle;
}

int addVoice(std::unique_ptr<MixerVoice> voice) {
    if (!voice) return -1;
    Guard guard(audioLock());
    if (!state().started) return -1;
    return state().voices.add(std::move(voice));
}

// Music from its image: a bounded open (the headers, an Ogg stream's last pages, the frame headers of a
// short MP3) while the device plays on; what needs more is made ready on the worker.
int loadMusicImage(std::shared_ptr<const std::string> image) {
    OpenedDecoder opened = openStreamDecoder(image->data(), image->size(), OpenWork::Bounded);
    if (opened.needsWalk) {
        const int rate = opened.decoder ? opened.decoder->rate() : 0;
        opened = {};
        return addPreparedVoice(rate, std::make_shared<SoundPreparation>(SoundUse::Music, std::move(image)));
    }
    if (std::unique_ptr<MusicStream> stream = MusicStream::open(image, opened.keep()))
        return addVoice(std::make_unique<MixerVoice>(std::move(stream)));
    return -1;
}

// An effect from its image, after a bounded open: decoded here when it is short, played from the image
// when it is too long to be held decoded, and otherwise (or when its length takes a walk) made ready on
// the worker.
int loadEffectImage(std::shared_ptr<const std::string> image) {
    OpenedDecoder opened = openStreamDecoder(image->data(), image->size(), OpenWork::Bounded);
    if (!opened.decoder && !opened.needsWalk) return -1;
    const int rate = opened.decoder ? opened.decoder->rate() : 0;
    const int64_t frames = opened.decoder && !opened.needsWalk ? opened.decoder->frames() : -1;
    if (frames > 0) {
        const int64_t bytes = decodedSampleBytes(frames, rate, SampleRateChoice::MixerRate);
        if (bytes > kMostEffectSampleBytes) {
            std::unique_ptr<MusicStream> stream = MusicStream::open(image, opened.keep());
            return stream ? addVoice(std::make_unique<MixerVoice>(std::move(stream))) : -1;
        }
        if (bytes / 8 <= kEffectDecodeAtOnceFrames) {
            // Decoded here, within twice the length the header tells: a stream that holds more than its
            // header says is left to the worker, which decodes it within the effects' cap.
            DecodeEnd end = DecodeEnd::NoSound;
            std::shared_ptr<const DecodedSound> sound =
                decodeSound(*opened.decoder, SampleRateChoice::MixerRate,
                            2 * kEffectDecodeAtOnceFrames * 8 + 65536, nullptr, &end);
            if (sound) return addVoice(std::make_unique<MixerVoice>(std::move(sound)));
            if (end != DecodeEnd::TooLong) return -1;
        }
    }
    opened = {};
    return addPreparedVoice(rate, std::make_shared<SoundPreparation>(SoundUse::Effect, std::move(image)));
}

// The file's rate as its headers tell it (soundFileRate: a small read, no walk); when they do not, a
// bounded open tells whether the file is a sound at all. False when it is not.
bool probeRate(ByteSource& source, int& rate) {
    rate = soundFileRate(source);
    if (rate > 0) return true;
    if (source.seek(0, SEEK_SET) != 0) return false;
    const OpenedDecoder opened = openStreamDecoder(source, OpenWork::Bounded);
    rate = opened.decoder ? opened.decoder->rate() : 0;
    return opened.decoder || opened.needsWalk;
}

}  // namespace

int loadSoundFromImage(std::shared_ptr<const std::string> image, SoundUse use) {
    if (!audioStarted() || !image) return -1;
    return use == SoundUse::Music ? loadMusicImage(std::move(image)) : loadEffectImage(std::move(image));
}

int loadMusicFromSource(std::unique_ptr<ByteSource> source, std::int64_t maxBytes) {
    if (!audioStarted() || !source) return -1;
    const int64_t size = source->size();
    if (size < 0 || size > maxBytes) return -1;
    int rate = 0;
    if (!probeRate(*source, rate) || source->seek(0, SEEK_SET) != 0) return -1;
    return addPreparedVoice(rate,
                            std::make_shared<SoundPreparation>(SoundUse::Music, std::move(source), maxBytes));
}

int loadEffectFromSource(std::unique_ptr<ByteSource> source, std::int64_t maxBytes) {
    if (!audioStarted() || !source) return -1;
    const int64_t size = source->size();
    if (size < 4 || size > maxBytes) return -1;
    if (size <= kEffectReadAtOnceBytes) {
        auto image = std::make_shared<std::string>(static_cast<size_t>(size), '\0');
        int64_t got = 0;
        while (got < size) {
            const int64_t part = source->read(image->data() + got, size - got);
            if (part <= 0) break;
            got += part;
        }
        if (got != size) return -1;
        return loadEffectImage(std::move(image));
    }
    int rate = 0;
    if (source->seek(0, SEEK_SET) != 0 || !probeRate(*source, rate) || source->seek(0, SEEK_SET) != 0)
        return -1;
    return addPreparedVoice(
        rate, std::make_shared<SoundPreparation>(SoundUse::Effect, std::move(source), maxBytes));
}

namespace {

// A stream of its own over `image` for a further voice that waits for `job`, opened as the worker opens
// the first (the lock not held).
std::unique_ptr<MusicStream> anotherStream(const std::shared_ptr<const std::string>& image,
                                           SoundFileJob& job) {
    OpenedDecoder opened = openStreamDecoder(image->data(), image->size(), OpenWork::Whole, &job.stop);
    if (job.stop.load()) return nullptr;
    return MusicStream::open(image, opened.keep());
}

}  // namespace

void installPreparedSound(SoundPreparation& job, PreparedSound& made) {
    const bool playable = made.stream || made.sound;
    if (playable) made.end = PreparedEnd::Ready;
    const std::shared_ptr<const std::string> image = made.stream ? made.stream->image() : nullptr;
    std::unique_ptr<MusicStream> next = std::move(made.stream);
    for (;;) {
        std::unique_lock<std::recursive_mutex> guard(audioLock());
        AudioState& s = state();
        if (!s.started) return;
        // The voices still waiting; each takes its share, a stream only while there is one for it.
        bool waiting = false;
        for (int handle : s.voices.handles()) {
            MixerVoice* v = s.voices.find(handle);
            if (v == nullptr || v->preparation() != &job) continue;
            if (image && !next) {
                waiting = true;
                continue;
            }
            const bool music = job.use() == SoundUse::Music;
            v->finishPreparation(std::move(next), made.sound);
            next.reset();
            s.prepared.push_back({handle, made.end});
            if (!playable && music) s.damaged.push_back(handle);
        }
        if (!waiting) return;
        guard.unlock();
        next = anotherStream(image, job);
        if (!next) {
            // No second stream after all (the job stopped, or memory ran out): the others stay silent.
            guard.lock();
            for (int handle : s.voices.handles()) {
                MixerVoice* v = s.voices.find(handle);
                if (v == nullptr || v->preparation() != &job) continue;
                v->finishPreparation(nullptr, nullptr);
                s.prepared.push_back({handle, PreparedEnd::NoSound});
            }
            return;
        }
    }
}

int duplicateSound(int handle) {
    std::shared_ptr<const std::string> image;
    {
        Guard guard(audioLock());
        MixerVoice* source = voice(handle);
        if (source == nullptr) return -1;
        if (source->sound()) return state().voices.add(std::make_unique<MixerVoice>(source->sound()));
        if (const std::shared_ptr<SoundPreparation>& job = source->preparationJob()) {
            // In preparation: the copy waits for the same preparation.
            const int copy = state().voices.add(std::make_unique<MixerVoice>(source->fileRate(), job));
            if (copy != -1) ++job->waitingVoices;
            return copy;
        }
        image = source->streamImage();
    }
    // Streamed: a decoder of its own over the same image, opened as music is.
    return image ? loadMusicImage(std::move(image)) : -1;
}

bool deleteSound(int handle) {
    FreedVoices freed;
    {
        Guard guard(audioLock());
        if (!state().started) return false;
        std::unique_ptr<MixerVoice> voice = removeVoice(state(), handle);
        if (!voice) return false;
        freed.add(std::move(voice));
    }
    FreedVoices::free(std::move(freed));
    return true;
}

void deleteAllSounds() {
    FreedVoices freed;
    {
        Guard guard(audioLock());
        takeAllVoices(state(), freed);
    }
    FreedVoices::free(std::move(freed));
}

void setSoundFreedHookForTests(void (*hook)(std::size_t bytes)) {
    g_soundFreedHook = hook;
}

int soundCount() {
    Guard guard(audioLock());
    return state().voices.size();
}

bool playSound(int handle, bool loop, bool fromTop) {
    return changeVoice(handle, [&](MixerVoice& v) { v.play(loop, fromTop); });
}

bool stopSound(int handle) {
    return changeVoice(handle, [&](MixerVoice& v) { v.stop(); });
}

int soundPlayingState(int handle) {
    return readVoice<int>(handle, -1, [](const MixerVoice& v) { return v.playing() ? 1 : 0; });
}

int takeDamagedSound() {
    Guard guard(audioLock());
    std::vector<int>& damaged = state().damaged;
    while (!damaged.empty()) {
        const int handle = damaged.front();
        damaged.erase(damaged.begin());
        if (voice(handle) != nullptr) return handle;  // a handle deleted meanwhile is passed over
    }
    return -1;
}

bool takePreparedSound(PreparedNews& news) {
    Guard guard(audioLock());
    std::deque<PreparedNews>& prepared = state().prepared;
    while (!prepared.empty()) {
        news = prepared.front();
        prepared.pop_front();
        if (voice(news.handle) != nullptr) return true;  // a handle deleted meanwhile is passed over
    }
    return false;
}

bool soundInPreparation(int handle) {
    return readVoice<bool>(handle, false, [](const MixerVoice& v) { return v.preparation() != nullptr; });
}

std::int64_t soundHeldBytes(int handle) {
    return readVoice<int64_t>(handle, -1,
                              [](const MixerVoice& v) { return static_cast<int64_t>(heldBytes(v)); });
}

bool setSoundVolume(int handle, int volume) {
    return changeVoice(handle, [&](MixerVoice& v) { v.setVolume(volume); });
}

int soundVolume(int handle) {
    return readVoice<int>(handle, -1, [](const MixerVoice& v) { return v.volume(); });
}

bool setSoundFrequency(int handle, int hertz) {
    return changeVoice(handle, [&](MixerVoice& v) { v.setFrequency(hertz); });
}

int soundFrequency(int handle) {
    return readVoice<int>(handle, -1, [](const MixerVoice& v) { return v.frequency(); });
}

bool setSoundLoopStartFrames(int handle, int64_t frames) {
    return changeVoice(
        handle, [&](MixerVoice& v) { v.setLoopStart(v.fromFileFrames(std::max<int64_t>(0, frames))); });
}

bool setSoundLoopEndFrames(int handle, int64_t frames) {
    return changeVoice(handle,
                       [&](MixerVoice& v) { v.setLoopEnd(v.fromFileFrames(std::max<int64_t>(0, frames))); });
}

bool setSoundLoopStartMilliseconds(int handle, int64_t milliseconds) {
    return changeVoice(handle, [&](MixerVoice& v) { v.setLoopStart(msToFrames(v, milliseconds)); });
}

bool setSoundPositionMilliseconds(int handle, int64_t milliseconds) {
    return changeVoice(handle, [&](MixerVoice& v) { v.setPosition(msToFrames(v, milliseconds)); });
}

int64_t soundPositionMilliseconds(int handle) {
    return readVoice<int64_t>(handle, -1, [](const MixerVoice& v) {
        return v.rate() > 0 ? v.position() * 1000 / v.rate() : int64_t{0};
    });
}

int64_t soundLengthMilliseconds(int handle) {
    return readVoice<int64_t>(handle, -1, [](const MixerVoice& v) {
        return v.fileRate() > 0 ? v.fileFrames() * 1000 / v.fileRate() : int64_t{0};
    });
}

void renderAudio(float* out, int frames) {
    if (out == nullptr || frames <= 0) return;
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    std::unique_lock<std::recursive_mutex> guard(audioLock());
    AudioState& s = state();
    if (!s.started) return;
    if (s.scratch.size() < static_cast<size_t>(frames) * 2) s.scratch.resize(static_cast<size_t>(frames) * 2);
    for (int handle : s.voices.handles()) {
        MixerVoice* v = s.voices.find(handle);
        if (v == nullptr) continue;
        v->mixInto(out, frames, s.scratch.data());
        if (v->takeDamage()) s.damaged.push_back(handle);
    }
    for (int handle : s.streams.handles()) {
        if (AudioStream* stream = s.streams.find(handle)) stream->mixInto(out, frames);
    }
    // The source renders after the lock: the game's thread takes it every frame.
    const AudioSource source = s.source;
    guard.unlock();
    if (source != nullptr) source(out, frames);
}

void setAudioSource(AudioSource source) {
    Guard guard(audioLock());
    state().source = source;
}

namespace {

AudioStream* stream(int handle) {
    AudioState& s = state();
    return s.started ? s.streams.find(handle) : nullptr;
}

}  // namespace

int openAudioStream() {
    Guard guard(audioLock());
    if (!state().started) return -1;
    return state().streams.add(std::make_unique<AudioStream>());
}

bool closeAudioStream(int handle) {
    Guard guard(audioLock());
    return state().started && state().streams.erase(handle);
}

namespace {

bool queueUnlessCleared(int handle, const float* samples, int frames, const uint64_t* clears) {
    Guard guard(audioLock());
    AudioStream* s = stream(handle);
    if (s == nullptr || samples == nullptr || frames < 0) return false;
    if (clears != nullptr && *clears != s->clears) return false;
    s->samples.insert(s->samples.end(), samples, samples + static_cast<size_t>(frames) * 2);
    if (s->queued() > kLongestStreamQueue) s->read = s->samples.size() - kLongestStreamQueue;
    if (s->read > kLongestStreamQueue) s->compact();
    return true;
}

}  // namespace

bool queueAudioStream(int handle, const float* samples, int frames) {
    return queueUnlessCleared(handle, samples, frames, nullptr);
}

bool queueAudioStreamUnlessCleared(int handle, const float* samples, int frames, uint64_t clears) {
    return queueUnlessCleared(handle, samples, frames, &clears);
}

bool clearAudioStream(int handle) {
    Guard guard(audioLock());
    AudioStream* s = stream(handle);
    if (s == nullptr) return false;
    s->samples.clear();
    s->read = 0;
    ++s->clears;
    return true;
}

bool setAudioStreamGain(int handle, float gain) {
    Guard guard(audioLock());
    AudioStream* s = stream(handle);
    if (s == nullptr) return false;
    s->gain = std::clamp(gain, 0.0f, 1.0f);
    return true;
}

int64_t audioStreamQueuedFrames(int handle, uint64_t* clears) {
    Guard guard(audioLock());
    AudioStream* s = stream(handle);
    if (s == nullptr) return -1;
    if (clears != nullptr) *clears = s->clears;
    return static_cast<int64_t>(s->queued() / 2);
}

}  // namespace platform
