#pragma once
// The save manager: the saves in use, as a cache of SaveStates keyed by the full path of their file,
// with three flags per path (contents loaded, file missing, write pending). Every save operation goes
// through the one manager g_saveManager: saving the game into a slot, reading and writing single
// variables of a slot without loading it, writing a cached state to its file and loading a file into
// the cache or into the running game. Keys are plain byte strings: no case folding, no separator
// normalisation. Main thread only.
#include <cstdint>
#include <map>
#include <string>

#include "save/save_state.h"

class SaveManager {
  public:
    SaveManager() = default;
    SaveManager(const SaveManager&) = delete;
    SaveManager& operator=(const SaveManager&) = delete;
    SaveManager(SaveManager&& other) noexcept { moveFrom(other); }
    SaveManager& operator=(SaveManager&& other) noexcept {
        if (this != &other) moveFrom(other);
        return *this;
    }
    ~SaveManager() = default;

    // Takes over every map and the current load path of other, which is left empty.
    void moveFrom(SaveManager& other);
    // Drops every cached state and the loaded and missing flags; pending writes stay.
    void clearSlots();

    // The cache entry of a path, created as a new SaveState on first use.
    SaveState& entry(const std::string& path);

    // Writes the cached state of the path to its file (see save_file_writer.cpp). With report set a
    // failure is shown through the error report. True when the file was written; on failure outOfRoom
    // (when given) tells whether the write wanted room (a full disk, a quota, the file-size limit), so
    // that it can succeed once room is made.
    bool writeSaveFile(bool report, const std::string& path, bool* outOfRoom = nullptr);
    // Reads a save file (see save_file_loader.cpp): into its cache entry only (both flags clear), into
    // the running game (apply) or as the start of a replay (replay). name is the stem of the file name
    // for a slot above 0 and the whole file name for slot 0. True when the file was read (or was read
    // already, for a snapshot).
    bool loadSlot(int32_t slot, bool apply, bool replay, const std::string& name);
    // Reads the header at the save cursor and tests it against this game; a save of another game or
    // of a newer format is set aside under a new name and reported.
    bool checkSaveHeader();

    // One variable of a save slot, read or written through its cache entry (see save_slots.cpp).
    int32_t readSlotNumber(int32_t slot, int32_t variableId, const std::string& name);
    std::string readSlotString(int32_t slot, int32_t variableId, const std::string& name);
    void writeSlotNumber(int32_t slot, int32_t variableId, int32_t value, const std::string& name);
    void writeSlotString(int32_t slot, int32_t variableId, const std::string& text, const std::string& name);

    std::map<std::string, SaveState> slotCache;
    std::map<std::string, bool> loadedPaths;
    std::map<std::string, bool> missingPaths;
    std::string currentLoadPath;
    std::map<std::string, int32_t> pendingWrites;
    // The pending writes that failed for want of room, reported once and kept pending, with the room
    // there was then (free bytes or the file-size limit, the smaller): tried again when it changes.
    std::map<std::string, int64_t> writesAwaitingRoom;

  private:
    void prepareSlotWrite(int32_t slot, const std::string& name, std::string& path);
};

// The one save manager (defined with the other globals of static storage).
extern SaveManager g_saveManager;

// Saves the running game into a slot (slot 0: the file named by name) and writes its file. True when
// written, or skipped while a replay plays; false when the name is refused or the write failed.
bool saveGameToSlot(int32_t slot, const std::string& name);
// Writes every slot that single-variable writes left pending, in ascending order of path, and empties
// the pending set. A write that fails for want of room stays pending, to be written once room is made;
// the full disk is reported once, however many writes wait for room. Other failures were reported when
// the slot was written and are dropped.
void writePendingSaveSlots();
// Reports that a save failed for want of room on the disk.
void reportSaveOutOfRoom(bool flushPendingSaves);

// The file name of a slot: "%s%.2i.sav" from the stem and the number, or the name itself for slot 0.
// Empty when the formatted name would not fit the 256-byte name buffer.
std::string saveFileName(int32_t slot, const std::string& name);
// g_exeFolder followed by the file name.
std::string savePathFor(int32_t slot, const std::string& name);
