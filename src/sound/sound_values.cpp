#include "sound/sound_values.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "data/data_byte_source.h"
#include "data/file_size_limits.h"
#include "platform/audio/audio.h"
#include "platform/audio/midi_file_check.h"
#include "platform/audio/stream_decoder.h"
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

// A sound file named by game data, to be read piece by piece: the name as given, else below the sound
// folders; the first that opens and holds at most maxBytes (an archived entry counts by the size it
// declares, and one stored compressed is decoded only within maxBytes).
std::unique_ptr<platform::ByteSource> openNamedSoundFile(const std::string& name, int64_t maxBytes,
                                                         platform::FileIdentity& identity) {
    for (const std::string& path : {name, soundDataPath(name)}) {
        std::unique_ptr<platform::ByteSource> source = openDataByteSource(path, maxBytes, &identity);
        if (!source) continue;
        const int64_t size = source->size();
        if (size >= 0 && size <= maxBytes) return source;
    }
    return nullptr;
}

// The sampled sound file that a length question names, opened when the question's turn comes.
std::unique_ptr<platform::ByteSource> openSampledSoundFile(const std::string& name,
                                                           platform::FileIdentity& identity) {
    return openNamedSoundFile(name, kMaxSoundFileBytes, identity);
}

// A MIDI file's length (the file within the play limit): its header is looked at first, so that a file
// that is no MIDI file is refused before the rest is read. One that is is read (piece by piece, looking
// at the stop between pieces) into large blocks (platform/large_blocks.h), whose memory goes back to the
// system off the reading thread, and timed without the copy that a play makes.
int64_t midiFileLengthMilliseconds(platform::ByteSource& source, const std::atomic<bool>* stop) {
    constexpr int64_t kPiece = int64_t{1} << 20;
    const int64_t size = source.size();
    char head[4];
    if (size < 8 || source.seek(0, SEEK_SET) != 0 || source.read(head, 4) != 4 ||
        std::memcmp(head, "MThd", 4) != 0)
        return -1;
    platform::LargeBuffer image(static_cast<size_t>(size));
    std::memcpy(image.data(), head, 4);
    for (int64_t got = 4; got < size;) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return -1;
        const int64_t part = source.read(image.data() + got, std::min(kPiece, size - got));
        if (part <= 0) return -1;
        got += part;
    }
    int64_t length = -1;
    if (platform::checkMidiFileLength(image.data(), image.size(), length) != platform::MidiFileFault::None)
        return -1;
    return length;
}

// A MIDI file of up to this size is read and timed in the frame it is asked (a few milliseconds at
// most); a larger one, up to the play limit, on the sound-file worker.
constexpr int64_t kMidiTimedAtOnceBytes = int64_t{1} << 20;

int64_t boundedMidiFileLengthMilliseconds(platform::ByteSource& source) {
    const int64_t size = source.size();
    char head[4];
    if (size < 8 || source.seek(0, SEEK_SET) != 0 || source.read(head, 4) != 4 ||
        std::memcmp(head, "MThd", 4) != 0)
        return -1;
    if (size > kMidiTimedAtOnceBytes) return platform::kLengthNeedsWalk;
    return midiFileLengthMilliseconds(source, nullptr);
}

const SoundLengthReaders& midiLengthReaders() {
    static const SoundLengthReaders readers{1, boundedMidiFileLengthMilliseconds, midiFileLengthMilliseconds};
    return readers;
}

// The MIDI file that a length question names, opened when the question's turn comes.
std::unique_ptr<platform::ByteSource> openMidiFile(const std::string& name,
                                                   platform::FileIdentity& identity) {
    return openNamedSoundFile(name, kMaxMidiFileBytes, identity);
}

}  // namespace

SoundLengthAnswer askSoundFileLength(const std::string& name) {
    // A sound that could not play is no sound: as a play would, the length needs the mixer running.
    const bool midi = nameEndsWith(name, {".mid", ".MID"});
    if (!midi && !platform::audioStarted()) return {true, -1};
    // A length is read only as far as the format needs: a header that tells the length, or the pages or
    // frame headers that do, or a MIDI file of up to a megabyte read whole; a walk through a larger file
    // is the worker's. The question opens the file when its turn comes.
    if (midi) return g_soundLengthQuestions.ask(name, openMidiFile, midiLengthReaders());
    return g_soundLengthQuestions.ask(name, openSampledSoundFile);
}
