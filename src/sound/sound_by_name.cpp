// Playing a sound by file name: the name and its values go into the kind's next scratch row, the
// file is loaded by name, and the caller plays the row. The same file as the current BGM or BGS is
// changed in place instead; "INITIALIZE" resets the sound tables.
#include <algorithm>
#include <cctype>
#include <vector>

#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_rows.h"
#include "platform/audio/audio.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "sound/sound_rows.h"
#include "state/game_system_state.h"

namespace {

// A decimal integer as the play-by-name lines give it: leading white space, one sign, the digits up
// to the first other character; 0 without digits.
int32_t readLineNumber(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    bool negative = false;
    // The index moves past the sign even when it is a plus, so "+5" gives 5; a second sign ends
    // the number, so "--5" gives 0.
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    int64_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        // The cap of 2147483648 keeps value * 10 from overflowing int64_t however many digits
        // follow. It is one above INT32_MAX so that "-2147483648" still comes out exactly, while
        // "9999999999" is clamped to 2147483647 below.
        value = std::min<int64_t>(value * 10 + (line[i] - '0'), int64_t{INT32_MAX} + 1);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}

// Returns at least one line, even for an empty text, so the caller may read lines[0] unchecked.
// "a\n80\n" gives two lines; an empty line in the middle is kept and later reads as the number 0.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A line feed that ends the text starts no further line.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace

// Returns the scratch row to play, -1 when the kind or name is refused, or -10 when the request is
// already dealt with and there is no row to play.
int32_t SoundManager::playByName(int kind, int32_t fade, int32_t item3, int32_t volume, int32_t pitch,
                                 int32_t position, const std::string& text) {
    // Compared with the raw text and before the kind is checked, so it works with any kind, but a
    // trailing line break makes it an ordinary file name.
    if (text == "INITIALIZE") {
        play(SoundBgm, -1, 0, 0, -1);
        play(SoundBgs, -1, 0, 0, -1);
        resetTables();
        return -10;
    }
    if (kind < 0 || kind > 2) return -1;
    g_namedSoundVolume = volume;
    const int32_t row = g_soundScratchBase[kind] + g_soundScratchCursor[kind];
    // Row 12 needs 13 rows, hence row + 1. A kind's rows are in database type kind + 1, and the
    // cells written at the end need the row to exist.
    if (row >= 0 && soundListRows(kind) <= row) growDbDataRows(g_systemDatabase, kind + 1, row + 1);
    std::string clean = text;
    std::erase(clean, '\r');
    const size_t firstFeed = clean.find('\n');
    // The position of the first line feed is the length of the name, so this refuses an empty or
    // one-character name line. A text without a line feed gives npos and passes.
    if (firstFeed == 0 || firstFeed == 1) return -1;
    const std::vector<std::string> lines = splitLines(clean);
    const std::string name = lines[0];
    // Lines after the name replace the arguments: "song.ogg\n80\n120" sets volume 80 and pitch 120
    // and leaves item3 as passed.
    if (lines.size() > 1) {
        volume = readLineNumber(lines[1]);
        g_namedSoundVolume = volume;
    }
    if (lines.size() > 2) pitch = readLineNumber(lines[2]);
    if (lines.size() > 3) item3 = readLineNumber(lines[3]);

    const std::string path = soundDataPath(name);
    if (position != 0) {
        // A start position loads the file afresh.
        for (std::map<std::string, int32_t>* cache : {&g_bgmFileCache, &g_seFileCache}) {
            auto found = cache->find(path);
            if (found == cache->end()) continue;
            platform::deleteSound(found->second);
            cache->erase(found);
        }
    }
    loadByName(kind, row, name);
    const std::map<std::string, int32_t>& cache = soundFileCache(kind);
    auto cached = cache.find(path);
    // A path that is not in the cache after loading gives 0, which the tests below take as no
    // match with the current sound.
    const int32_t handle = cached != cache.end() ? cached->second : 0;

    GameSystemState& state = g_gameSystemState;
    if (kind == SoundBgm &&
        ((bgmIsMidi && name == state.bgmName) || (!bgmIsMidi && handle != 0 && handle == bgmHandle))) {
        // At least one step, so a negative fade cannot give a zero or negative length: 30 gives
        // 31, -5 gives 1.
        const int32_t length = std::max(fade + 1, 1);
        // The fade starts from the old volume, so this must come before bgmVolume takes the new
        // one.
        bgmFadeInFrom = bgmFadeOutFrom = bgmVolume;
        bgmFadeLeft = bgmFadeLength = length;
        bgmVolume = percentOf(volume, state.volumePercents[0]);
        bgmPitch = pitch;
        if (!bgmIsMidi) {
            // Worked out from the base frequency, not the current one, so repeated changes do not
            // build up.
            platform::setSoundFrequency(bgmHandle, percentOf(baseFrequency[bgmHandle], pitch));
        } else {
            // For MIDI the pitch sets the tempo: 150 plays at 1.5 times the speed.
            midiSetMasterTempo(static_cast<float>(pitch * 0.01));
            if (position != 0) {
                midiStop();
                midiPlay(midiMusicId, position, 0);
            }
        }
        // The system block keeps the values now in force, so a snapshot taken of it carries them.
        state.bgmValues[0] = bgmVolume;
        state.bgmValues[1] = pitch;
        return -10;
    }
    if (kind == SoundBgs && handle != 0 && handle == bgsHandle) {
        bgsFadeInFrom = bgsFadeOutFrom = bgsVolume;
        bgsFadeLeft = bgsFadeLength = fade + 1;
        bgsVolume = percentOf(volume, state.volumePercents[1]);
        bgsPitch = pitch;
        platform::setSoundFrequency(bgsHandle, percentOf(baseFrequency[bgsHandle], pitch));
        state.bgsValues[0] = bgsVolume;
        state.bgsValues[1] = pitch;
        return -10;
    }
    if (kind == SoundSe) {
        // An effect still playing from this row's former sound stays stoppable.
        const int32_t previous = rowHandles[SoundSe][row];
        // Must run before rowHandles is overwritten below, since the old handle would be lost. The
        // search keeps a handle from being listed twice.
        if (previous != 0 && platform::soundPlayingState(previous) == 1 &&
            std::find(detachedSoundEffects.begin(), detachedSoundEffects.end(), previous) ==
                detachedSoundEffects.end()) {
            detachedSoundEffects.push_back(previous);
        }
    }
    rowHandles[kind][row] = handle;
    setDbString(g_systemDatabase, kind + 1, row, 0, name);
    setDbNumber(g_systemDatabase, kind + 1, row, 1, volume);
    setDbNumber(g_systemDatabase, kind + 1, row, 2, pitch);
    if (kind != SoundSe) setDbNumber(g_systemDatabase, kind + 1, row, 3, item3);
    // Adding 9 modulo 10 steps back one place in the ring of ten rows: cursor 3 gives 2, and
    // cursor 0 gives 9. The name of the row used before is blanked.
    const int32_t previousRow = g_soundScratchBase[kind] + (g_soundScratchCursor[kind] + 9) % 10;
    setDbString(g_systemDatabase, kind + 1, previousRow, 0, "");
    g_soundScratchCursor[kind] = (g_soundScratchCursor[kind] + 1) % 10;
    return row;
}
