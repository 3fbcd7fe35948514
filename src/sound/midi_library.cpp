/*
 * Routes MIDI playback through a table of function pointers, which openMidiLibrary fills once a
 * synthesiser has started with a soundfont and closeMidiLibrary empties again. The wrappers test
 * their entry before calling it, so callers may use them before opening or after closing without
 * effect. A MIDI file is first registered under a list id, and playing, measuring and deleting
 * then name that id. Position and length come back in byte records: the callback clears and fills
 * them, and the wrapper reads the value at the same offset.
 */
#include "sound/midi_library.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/error_report.h"
#include "platform/audio/midi_file_check.h"
#include "platform/audio/midi_synth.h"
#include "platform/files/files.h"
#include "platform/message_box.h"
#include "uitext/ui_text.h"

MidiLibraryFunctions g_ggs4Functions;

namespace {

// The length test must come first: name.size() - 4 is unsigned and would wrap for a shorter name.
// Case is ignored, so "Piano.SF2" passes.
bool endsWithSf2(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".sf2";
}

// Writes only when all four bytes fit: with a size of 8, a value at offset 8 is dropped because 12
// exceeds 8. memcpy is used since the record need not be aligned for an int32_t.
void writeInt32(void* record, int size, int offset, int32_t value) {
    if (record != nullptr && offset + 4 <= size) std::memcpy(static_cast<char*>(record) + offset, &value, 4);
}

// Has no size to check against, so the caller's buffer must hold at least offset + 4 bytes.
int32_t readInt32(const unsigned char* record, int offset) {
    int32_t value;
    std::memcpy(&value, record + offset, 4);
    return value;
}

// Holds a value at the limit instead of letting it wrap: 3,000,000,000 ms becomes 2,147,483,647,
// not a negative time.
int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The lambdas capture nothing, which is what lets them convert to plain function pointers; any
// playing state lives behind the platform calls. Unnamed parameters are ones this player ignores,
// such as the fade time of stop.
MidiLibraryFunctions fluidSynthFunctions() {
    MidiLibraryFunctions f;
    f.openDevice = [](int, int) {};
    f.play = [](int, int listId, int positionMs, int, int keyShift) {
        platform::playMidi(listId, positionMs, keyShift);
    };
    f.stop = [](int) { platform::stopMidi(); };
    f.pause = [] { platform::pauseMidi(); };
    f.restart = [] { platform::resumeMidi(); };
    f.setMasterTempo = [](float factor) { platform::setMidiTempo(factor); };
    f.setMasterVolume = [](int value) { platform::setMidiMasterVolume(value); };
    f.getPlayerStatus = [](void* record, int size) {
        // Clearing the whole record first makes the fields that are not filled below read as 0.
        if (record != nullptr && size > 0) std::memset(record, 0, static_cast<size_t>(size));
        writeInt32(record, size, 0, platform::midiPlaying() ? 1 : 0);
        writeInt32(record, size, 8, clampToInt32(platform::midiPositionMilliseconds()));
    };
    f.addListFromMemory = [](const void* image, int size, int, int listId) {
        if (size > 0) platform::addMidiListItem(listId, image, static_cast<size_t>(size));
    };
    f.addListChecked = [](const void* image, int size, int listId) {
        if (size > 0) return platform::addMidiListItem(listId, image, static_cast<size_t>(size));
        // An image without bytes counts as refused, so the id is emptied here too and cannot go on
        // naming an earlier file.
        platform::deleteMidiListItem(listId);
        return false;
    };
    f.addFileChecked = [](int descriptor, std::int64_t maxBytes, int listId) {
        return platform::addMidiListFile(listId, descriptor, maxBytes);
    };
    f.deleteListItem = [](int listId) { platform::deleteMidiListItem(listId); };
    f.clearList = [] { platform::clearMidiList(); };
    f.getSmfInformation = [](void* record, int size, int listId) {
        if (record != nullptr && size > 0) std::memset(record, 0, static_cast<size_t>(size));
        writeInt32(record, size, 4, clampToInt32(platform::midiLengthMilliseconds(listId)));
    };
    return f;
}

}  // namespace

// An empty folder is listed as "." but adds nothing to the result: "a.sf2" stays relative, while
// both "Game" and "Game/" give "Game/a.sf2".
std::string gameSoundFontPath(const std::string& gameFolder) {
    std::vector<platform::DirectoryEntry> entries;
    // Only the names ending in ".sf2" are looked at; the listing is in name order.
    if (!platform::listDirectory(gameFolder.empty() ? "." : gameFolder, entries, endsWithSf2))
        return std::string();
    for (const platform::DirectoryEntry& entry : entries) {
        // The name filter also lets through a directory called something like "x.sf2", which
        // cannot be opened as a soundfont.
        if (entry.isDirectory) continue;
        std::string path = gameFolder;
        if (!path.empty() && path.back() != '/') path += '/';
        return path.append(entry.name);
    }
    return std::string();
}

// Returns the one list itself, not a copy, so a change made through the reference lasts and is
// seen by the next openMidiLibrary.
std::vector<std::string>& systemSoundFontPaths() {
    // Debian's General MIDI soundfonts: the alternative the system chose, then the packages' own files.
    static std::vector<std::string> paths = {"/usr/share/sounds/sf2/default-GM.sf2",
                                             "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                             "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
    return paths;
}

namespace {

// Starts the synthesiser with the soundfont of the open file (closed here); false when it holds none.
bool openSynthWith(int descriptor) {
    // A negative descriptor is a failed open; there is nothing to load or close.
    if (descriptor < 0) return false;
    const bool opened = platform::openMidiSynth(descriptor);
    close(descriptor);
    return opened;
}

// Says that the game's soundfont cannot be used, and why when it leads outside the game folder.
void reportUnusableSoundFont(const std::string& path, int error) {
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is then shown as the
    // name.
    std::string name = path.substr(path.rfind('/') + 1);
    if (error == EXDEV) name = gameFolderRefusalText().append("\r\n").append(name);
    platform::showMessageBox(translateUiText(u"サウンドデータを正常に読み込めませんでした"), name);
}

}  // namespace

bool openMidiLibrary(const std::string& gameFolder) {
    bool opened = false;
    const std::string own = gameSoundFontPath(gameFolder);
    if (!own.empty()) {
        const int descriptor = platform::openRegularFileInGameFolder(own);
        // errno is saved at once because the calls that follow may overwrite it.
        const int error = errno;
        opened = openSynthWith(descriptor);
        // The saved error counts only if the open itself failed. When the file opened but the
        // synthesiser refused it, errno may be left from something earlier, so 0 is passed and the
        // message shows just the name.
        if (!opened) reportUnusableSoundFont(own, descriptor < 0 ? error : 0);
    }
    const std::vector<std::string>& system = systemSoundFontPaths();
    // Skipped entirely when the game's own soundfont worked; otherwise it stops at the first one
    // that loads, so the list order is the order of preference.
    for (size_t i = 0; !opened && i < system.size(); ++i)
        opened = openSynthWith(platform::openRegularFile(system[i]));
    if (!opened) return false;
    // Filled only after a soundfont has loaded, so no wrapper reaches the synthesiser through this
    // table before it can play.
    g_ggs4Functions = fluidSynthFunctions();
    return true;
}

void closeMidiLibrary() {
    // The table is emptied before the synthesiser goes, so a later wrapper call does nothing
    // instead of reaching a closed player.
    g_ggs4Functions = MidiLibraryFunctions{};
    platform::closeMidiSynth();
}

void midiOpenDevice(int device, int option) {
    if (g_ggs4Functions.openDevice) g_ggs4Functions.openDevice(device, option);
}
void midiPlay(int listId, int32_t positionMs, int keyShift) {
    if (g_ggs4Functions.play) g_ggs4Functions.play(1, listId, positionMs, 0, keyShift);
}
void midiStop() {
    if (g_ggs4Functions.stop) g_ggs4Functions.stop(0);
}
void midiPause() {
    if (g_ggs4Functions.pause) g_ggs4Functions.pause();
}
void midiRestart() {
    if (g_ggs4Functions.restart) g_ggs4Functions.restart();
}
void midiSetMasterTempo(float factor) {
    if (g_ggs4Functions.setMasterTempo) g_ggs4Functions.setMasterTempo(factor);
}
void midiSetMasterVolume(int value) {
    if (g_ggs4Functions.setMasterVolume) g_ggs4Functions.setMasterVolume(value);
}
// The record starts as zeros, so an entry that writes no position yields 0.
int32_t midiPlayerPosition() {
    if (!g_ggs4Functions.getPlayerStatus) return 0;
    unsigned char record[20] = {};
    g_ggs4Functions.getPlayerStatus(record, 20);
    return readInt32(record, 8);
}
bool midiAddList(const void* image, int size, int listId) {
    // Our player checks the file as it registers it: one check, which also empties a refused id.
    if (g_ggs4Functions.addListChecked) return g_ggs4Functions.addListChecked(image, size, listId);
    if (!g_ggs4Functions.addListFromMemory) return true;
    // A file the synthesiser could not play to an end never reaches it; the id forgets its old file.
    if (size <= 0 ||
        platform::checkMidiFile(image, static_cast<size_t>(size)) != platform::MidiFileFault::None) {
        midiDeleteListItem(listId);
        return false;
    }
    g_ggs4Functions.addListFromMemory(image, size, 1, listId);
    return true;
}
bool midiReadsFiles() {
    return g_ggs4Functions.addFileChecked != nullptr;
}
// The descriptor is used up on either path: the entry closes it, or it is closed here when there
// is no entry. True in the second case does not mean that a file was registered; midiReadsFiles
// tells the two apart.
bool midiAddFile(int descriptor, std::int64_t maxBytes, int listId) {
    if (g_ggs4Functions.addFileChecked) return g_ggs4Functions.addFileChecked(descriptor, maxBytes, listId);
    if (descriptor >= 0) close(descriptor);
    return true;
}
void midiDeleteListItem(int listId) {
    if (g_ggs4Functions.deleteListItem) g_ggs4Functions.deleteListItem(listId);
}
void midiClearList() {
    if (g_ggs4Functions.clearList) g_ggs4Functions.clearList();
}
int32_t midiFileLength(int listId) {
    if (!g_ggs4Functions.getSmfInformation) return 0;
    unsigned char record[36] = {};
    g_ggs4Functions.getSmfInformation(record, 36, listId);
    return readInt32(record, 4);
}
