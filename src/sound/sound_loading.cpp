// Loading sound files: a row's file, a file given by name for a scratch row, the scan of the BGM list
// for MIDI files, and the loop tags of a file.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/data_byte_source.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "platform/audio/audio.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "sound/sound_rows.h"
#include "uitext/ui_text.h"

namespace {

// A MIDI file is read into large blocks (platform/large_blocks.h): the library keeps a copy of what it
// registers, and the memory read goes back to the system off the game's thread once it is looked at.
bool readMidiFile(const std::string& path, platform::LargeBuffer& image) {
    return readWholeDataFile(path.c_str(), image, kMaxMidiFileBytes) != WholeFileRead::Missing;
}

// A MIDI file that the library refused: damaged, or too large to be a MIDI file.
void reportDamagedMidi(const std::string& name) {
    reportSound(translateUiTextCopy(u"サウンドデータを正常に読み込めませんでした"), name, std::string());
}

bool endsInMidi(std::string_view path) {
    return nameEndsWith(path, {".mid", ".MID"});
}

// Music files up to this size are read here, in the frame of the play, and their length and position are
// known at once; a larger one is read on the platform's sound-file worker, and plays (and has a length) a
// few frames later. Reading into memory the program has not touched yet costs the system's page faults,
// some 7 ms a megabyte on a virtual machine: four megabytes (an Ogg track of several minutes) stay within
// a share of a frame.
constexpr int64_t kMusicReadAtOnceBytes = int64_t{4} << 20;
// What the loop tags of music read on the worker are looked for in: the file's start, far more than the
// tags and their digits take in any file.
constexpr int64_t kLoopTagBytes = int64_t{64} << 10;

// Music (BGM, BGS) of a file opened through the file layer: its handle (-1 when it is no sound that
// plays) and the bytes its loop tags are read from.
struct LoadedMusic {
    int handle = -1;
    std::shared_ptr<const std::string> tagBytes;
};
LoadedMusic loadMusic(std::unique_ptr<platform::ByteSource> source) {
    LoadedMusic loaded;
    const int64_t size = source->size();
    // A file larger than any sound file is no sound: nothing of it is read.
    if (size < 0 || size > kMaxSoundFileBytes) return loaded;
    const int64_t head = size <= kMusicReadAtOnceBytes ? size : std::min(size, kLoopTagBytes);
    std::string bytes(static_cast<size_t>(head), '\0');
    int64_t got = 0;
    while (got < head) {
        const int64_t part = source->read(bytes.data() + got, head - got);
        if (part <= 0) break;
        got += part;
    }
    if (got != head) return loaded;
    loaded.tagBytes = std::make_shared<const std::string>(std::move(bytes));
    if (head == size) {
        loaded.handle = platform::loadSoundFromImage(loaded.tagBytes, platform::SoundUse::Music);
    } else if (source->seek(0, SEEK_SET) == 0) {
        loaded.handle = platform::loadMusicFromSource(std::move(source), kMaxSoundFileBytes);
    }
    return loaded;
}

// A sound file opened for a load: read piece by piece as the load decides, and what tells the file.
struct OpenedSoundFile {
    std::unique_ptr<platform::ByteSource> source;
    SoundFileKey key;
};
bool openSoundFile(const std::string& path, OpenedSoundFile& file) {
    file.source = openDataByteSource(path, kMaxSoundFileBytes, &file.key.identity);
    if (!file.source) return false;
    file.key.path = path;
    file.key.size = file.source->size();
    return true;
}

// A sound of the kind from its opened file: an effect as the platform decides (read here and decoded at
// load when it is small and short, else on the sound-file worker), music as loadMusic decides.
LoadedMusic loadOfKind(int kind, std::unique_ptr<platform::ByteSource> source) {
    if (kind != SoundSe) return loadMusic(std::move(source));
    LoadedMusic effect;
    effect.handle = platform::loadEffectFromSource(std::move(source), kMaxSoundFileBytes);
    return effect;
}

void setMidiState(std::vector<int32_t>& table, int32_t row, int32_t value) {
    // Rows outside the table (negative scratch rows of a short list) are not recorded.
    if (row >= 0 && static_cast<size_t>(row) < table.size()) table[static_cast<size_t>(row)] = value;
}

}  // namespace

bool SoundManager::loadFile(int kind, int32_t row) {
    if (row == -1 || kind < 0 || kind > 2) return true;
    if (!soundKindEnabled(kind)) return true;
    if (kind == SoundBgm && midiStateOf(row) == 1) return false;
    if (row >= g_soundScratchBase[kind]) return true;
    if (rowHandles[kind][row] != 0) return true;
    const std::string name = soundRowText(kind, row);
    const std::string path = g_gameDataPath + name;
    // The file is opened here and read as its kind's load decides: nothing of it before the checks below.
    OpenedSoundFile file;
    if (!openSoundFile(path, file)) {
        const std::string heading = translateUiTextCopy(u"音声ファイル読み込みエラー");
        if (name.empty()) {
            reportSound(heading,
                        formatSoundMessage(
                            translateUiText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。"
                                            u"ファイル名を設定してください。"),
                            kind + 1, row),
                        currentEventLocationText());
        } else {
            reportSound(heading,
                        formatSoundMessage(translateUiText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), kind + 1,
                                           row, path.c_str()),
                        currentEventLocationText());
        }
        return false;
    }
    if (kind == SoundBgs && nameContains(name, {".mid", ".MID"})) {
        reportSound(translateUiTextCopy(u"音声ファイル読み込みエラー  BGSにMIDIが設定されています"), name,
                    currentEventLocationText());
        return false;
    }
    if (kind == SoundSe && nameContains(name, {".mid", ".MID"})) {
        reportSound(translateUiTextCopy(u"音声ファイル読み込みエラー　SEにMIDIが設定されています"), name,
                    currentEventLocationText());
        return false;
    }
    const int handle = loadOpenedFile(kind, name, std::move(file.source), file.key, true);
    if (handle == -1) return false;
    rowHandles[kind][row] = handle;
    return true;
}

int32_t SoundManager::loadOpenedFile(int kind, const std::string& name,
                                     std::unique_ptr<platform::ByteSource> source, const SoundFileKey& key,
                                     bool loopTags) {
    // A file whose load failed before is not read again until it changes: silent, as the first failure.
    if (loadMemory.failed(key)) return -1;
    const LoadedMusic music = loadOfKind(kind, std::move(source));
    const int handle = music.handle;
    if (handle == -1) {
        loadMemory.rememberFailure(key);
        return -1;
    }
    adoptSound(handle, kind != SoundSe);
    loadMemory.used(handle);
    loadMemory.effectsChanged = true;
    if (platform::soundInPreparation(handle)) loadMemory.awaitPreparation(handle, {key, name, kind});
    baseFrequency[handle] = platform::soundFrequency(handle);
    if (loopTags && music.tagBytes)
        parseLoopTags(handle, reinterpret_cast<const unsigned char*>(music.tagBytes->data()),
                      music.tagBytes->size());
    return handle;
}

void SoundManager::loadByName(int kind, int32_t row, const std::string& name) {
    if (kind < 0 || kind > 2) return;
    const std::string path = soundDataPath(name);
    bool midi = false;
    if (kind == SoundBgm) {
        midi = endsInMidi(path);
        setMidiState(bgmMidiState, row, midi ? 1 : 0);
    }
    std::map<std::string, int32_t>& cache = soundFileCache(kind);
    if (!midi && cache.count(path) != 0) return;
    if (nameContains(path, {".png", ".PNG", ".jpg", ".JPG"})) {
        reportSound(translateUiTextCopy(u"音声ファイル読み込みエラー　強制終了の可能性があります"),
                    formatSoundMessage(translateUiText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"),
                                       path.c_str()),
                    currentEventLocationText());
    }
    OpenedSoundFile file;
    platform::LargeBuffer midiBytes;
    const bool midiRow = kind == SoundBgm && midiStateOf(row) == 1;
    // A MIDI file on the disk is opened here and handed to the library open, which reads it unless it
    // holds the same file unchanged; an archived one is read here. Other sounds are opened here and read
    // as their kind's load decides.
    int descriptor = -1;
    bool opened;
    if (midiRow && midiReadsFiles()) {
        opened = openOrReadWholeDataFile(path.c_str(), midiBytes, descriptor, kMaxMidiFileBytes) !=
                 WholeFileRead::Missing;
    } else if (midiRow) {
        opened = readMidiFile(path, midiBytes);
    } else {
        opened = openSoundFile(path, file);
    }
    if (!opened) {
        reportSound(translateUiTextCopy(u"音声ファイル読み込みエラー"),
                    formatSoundMessage(translateUiText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), path.c_str()),
                    std::string());
        return;
    }
    if (midiRow) {
        // Registered before the play, checked and read whole: the play that follows knows the file's
        // length and starts at once where it asks. A file the library refuses is reported now, and
        // its row plays nothing.
        const bool registered =
            descriptor >= 0 ? midiAddFile(descriptor, kMaxMidiFileBytes, row + 1)
                            : midiAddList(midiBytes.data(), static_cast<int>(midiBytes.size()), row + 1);
        if (!registered) reportDamagedMidi(path);
        return;
    }
    if (kind == SoundBgm) midiDeleteListItem(row + 1);
    const int handle = loadOpenedFile(kind, path, std::move(file.source), file.key, kind == SoundBgm);
    if (handle != -1) cache[path] = handle;
}

void SoundManager::loadMidi() {
    if (bgmMidiState.empty()) sizeTables();
    for (int32_t row = 0; row < g_soundScratchBase[SoundBgm]; ++row) {
        const std::string name = soundRowText(SoundBgm, row);
        const std::string path = soundDataPath(name);
        if (!endsInMidi(path)) continue;
        platform::LargeBuffer image;
        if (!readMidiFile(path, image)) {
            reportSound(
                translateUiTextCopy(u"MIDI読み込みエラー"),
                formatSoundMessage(translateUiText(u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"),
                                   1, row, name.c_str()),
                std::string());
            setMidiState(bgmMidiState, row, -1);
            continue;
        }
        // A file the library refuses is reported once, here, and its row plays nothing.
        if (g_midiAvailable && !midiAddList(image.data(), static_cast<int>(image.size()), row + 1)) {
            reportDamagedMidi(name);
            setMidiState(bgmMidiState, row, -1);
            continue;
        }
        setMidiState(bgmMidiState, row, 1);
    }
    midiListReady = true;
}

void SoundManager::parseLoopTags(int32_t handle, const unsigned char* image, size_t size) {
    // A number too large for the loop fields is ignored, and with it the loop: the file plays
    // without one.
    struct Tag {
        const char* text;
        size_t length;
        int64_t value = 0;
        bool overflow = false;
    };
    Tag start{"LOOPSTART=", 10};
    Tag length{"LOOPLENGTH=", 11};
    const size_t scanned = std::min<size_t>(size, 1000);
    for (size_t i = 0; i < scanned; ++i) {
        if (image[i] != 'L') continue;
        for (Tag* tag : {&start, &length}) {
            if (size - i < tag->length || std::memcmp(image + i, tag->text, tag->length) != 0) continue;
            tag->value = 0;
            tag->overflow = false;
            for (size_t p = i + tag->length; p < size && image[p] >= '0' && image[p] <= '9'; ++p) {
                tag->value = tag->value * 10 + (image[p] - '0');
                if (tag->value > INT32_MAX) {
                    tag->overflow = true;
                    tag->value = 0;
                    break;
                }
            }
        }
    }
    if (start.overflow || length.overflow || start.value + length.value > INT32_MAX) return;
    if (start.value != 0) loopStart[handle] = static_cast<int32_t>(start.value);
    if (length.value != 0) loopEnd[handle] = static_cast<int32_t>(start.value + length.value);
}
