#pragma once
// The variable store: the numbers and strings game data names by variable ID (see variable_ids.h),
// and the single road by which event commands, text codes, page conditions, move routes and save-slot
// commands reach values. Literals, random numbers, system values, character properties and database
// cells are not stored here; the accessors forward those IDs to their owners.
//
// No access throws or stops the game: misuse is reported through the error report and the game goes
// on, or it is ignored. A number read that names nothing gives 0, a string read "<<ERROR>>".
#include <cstdint>
#include <string>
#include <vector>

#include "state/variable_ids.h"

class GameSystemState;
struct Database;

class Game_VariableStore {
  public:
    // Points systemState at g_gameSystemState and resets.
    Game_VariableStore();
    // Points systemState at g_gameSystemState and leaves every list empty but the ten (empty) variable
    // sets, reading no other global: the form of the live store, which is built before the common
    // events and databases exist and is reset by the main routine once they are loaded.
    struct Unloaded {};
    explicit Game_VariableStore(Unloaded);
    Game_VariableStore(const Game_VariableStore&) = default;
    Game_VariableStore(Game_VariableStore&&) = default;
    // Member by member; counts as a layout change (see g_variableStoreGeneration).
    Game_VariableStore& operator=(const Game_VariableStore& other);
    Game_VariableStore& operator=(Game_VariableStore&& other);
    ~Game_VariableStore() = default;

    // Empties everything, then sizes the common self variables from g_commonEvents and the ten
    // variable sets from system database types 14-23. Runs after the common events and the system
    // database are loaded.
    void reset();

    // The optional variable database replaces g_variableDatabase for IDs 1,100,000,000-1,199,999,999
    // (the save-slot operations pass a snapshot's); null means g_variableDatabase.
    int32_t getNumber(int32_t id, Database* variableDatabase = nullptr);
    void setNumber(int32_t id, int32_t value, Database* variableDatabase = nullptr);
    std::string getString(int32_t id, Database* variableDatabase = nullptr);
    void setString(int32_t id, Database* variableDatabase, const std::string& value);
    void setString(int32_t id, const std::string& value) { setString(id, nullptr, value); }

    // The 32-bit cell behind id, or null where there is none (variable sets, common self numbers by
    // absolute ID or, given a common-event index, by 1,600,000-1,600,099, and numeric database cells;
    // databases are not grown). Common self cells are always those of g_variableStore. A pointer stays
    // valid while g_variableStoreGeneration and g_dbLayoutGeneration keep the values they had when it
    // was taken.
    int32_t* cellPointer(int32_t id, int commonEventIndex);

    // The store's part of a save, with the random generator's state, at g_saveCursor in its current
    // pass. Always true.
    bool save() const;
    // Reads the part back into this store; the random generator takes the stored state only when
    // intoLiveGame is set. False after a field that does not fit (the cursor's overrun is set) or a
    // count out of range; what was read before stays.
    bool load(bool intoLiveGame);

    // The game-system state the system values read and write.
    GameSystemState* systemState = nullptr;
    // One-shot choice of the map whose self variables the next map-event self-variable access uses;
    // -1 none. Number accessors clear it on every ID below 1,000,000,000; the string writer clears it.
    int32_t mapOverride = -1;
    // [map][event][slot 0-9], grown by writes.
    std::vector<std::vector<std::vector<int32_t>>> mapSelfVariables;
    // Ten sets: 0 the normal variables, 1-9 the spare sets. Sized at reset; writes never grow them.
    std::vector<std::vector<int32_t>> variableSets;
    // String variables (UTF-8), grown by writes.
    std::vector<std::string> stringVariables;
    // Per common event 100 self numbers (slots 5-9 unused) and 5 self strings (self variables 5-9).
    std::vector<std::vector<int32_t>> commonSelfNumbers;
    std::vector<std::vector<std::string>> commonSelfStrings;
};

// The live store.
extern Game_VariableStore g_variableStore;

// Bumped by every reset and assignment of any store: pointers from cellPointer are valid only while it
// keeps its value.
extern uint64_t g_variableStoreGeneration;

// Reads a number of the live store; installed as the page conditions' reader.
int32_t readLiveVariableNumber(int32_t id);

// Where the store's error reports go: by default the error report (pending saves written first).
// Tests install a sink of their own. Returns the sink before; null restores the default.
using VariableReportSink = void (*)(const std::string& part1, const std::string& part2,
                                    const std::string& part3);
VariableReportSink setVariableReportSink(VariableReportSink sink);
