#include "sound/midi_library.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio/midi_synth.h"
#include "platform/files.h"

MidiLibraryFunctions g_ggs4Functions;

namespace {

bool endsWithSf2(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".sf2";
}

void writeInt32(void* record, int size, int offset, int32_t value) {
    if (record != nullptr && offset + 4 <= size) std::memcpy(static_cast<char*>(record) + offset, &value, 4);
}

int32_t readInt32(const unsigned char* record, int offset) {
    int32_t value;
    std::memcpy(&value, record + offset, 4);
    return value;
}

int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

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
        if (record != nullptr && size > 0) std::memset(record, 0, static_cast<size_t>(size));
        writeInt32(record, size, 0, platform::midiPlaying() ? 1 : 0);
        writeInt32(record, size, 8, clampToInt32(platform::midiPositionMilliseconds()));
    };
    f.addListFromMemory = [](const void* image, int size, int, int listId) {
        if (size > 0) platform::addMidiListItem(listId, image, static_cast<size_t>(size));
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

std::string findMidiSoundFont(const std::string& gameFolder) {
    std::vector<platform::DirectoryEntry> entries;
    if (platform::listDirectory(gameFolder.empty() ? "." : gameFolder, entries)) {
        std::vector<std::string> names;
        for (const platform::DirectoryEntry& entry : entries)
            if (!entry.isDirectory && endsWithSf2(entry.name)) names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        if (!names.empty()) {
            std::string folder = gameFolder;
            if (!folder.empty() && folder.back() != '/') folder += '/';
            return folder + names.front();
        }
    }
    for (const std::string& path : systemSoundFontPaths()) {
        if (platform::fileExists(path)) return path;
    }
    return std::string();
}

std::vector<std::string>& systemSoundFontPaths() {
    // Debian's General MIDI soundfonts: the alternative the system chose, then the packages' own files.
    static std::vector<std::string> paths = {"/usr/share/sounds/sf2/default-GM.sf2",
                                             "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                             "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
    return paths;
}

bool openMidiLibrary(const std::string& gameFolder) {
    const std::string soundFont = findMidiSoundFont(gameFolder);
    if (soundFont.empty() || !platform::openMidiSynth(soundFont)) return false;
    g_ggs4Functions = fluidSynthFunctions();
    return true;
}

void closeMidiLibrary() {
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
int32_t midiPlayerPosition() {
    if (!g_ggs4Functions.getPlayerStatus) return 0;
    unsigned char record[20] = {};
    g_ggs4Functions.getPlayerStatus(record, 20);
    return readInt32(record, 8);
}
void midiAddList(const void* image, int size, int listId) {
    if (g_ggs4Functions.addListFromMemory) g_ggs4Functions.addListFromMemory(image, size, 1, listId);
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
