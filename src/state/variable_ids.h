#pragma once
// The variable-ID scheme: every number and string that game data reads or writes is named by a signed
// 32-bit ID, and the range the ID falls in says what it names. The first ID of each range is here;
// a range runs up to the next constant. Ranges marked "relative" are rewritten by the event runner
// (and the page conditions) into absolute ranges before they reach the store.
#include <cstdint>

// Below this an ID is a literal number.
inline constexpr int32_t kVarIdMapSelf = 1000000;  // map-event self variables: 10 per event
// Relative: self variables of the map event the running event works for.
inline constexpr int32_t kVarIdThisMapEventSelf = 1100000;
inline constexpr int32_t kVarIdOldCommonSelf = 1500000;   // old common self variables: refused
inline constexpr int32_t kVarIdThisCommonSelf = 1600000;  // relative: the running common event
inline constexpr int32_t kVarIdThisCommonSelfEnd = 1700000;
inline constexpr int32_t kVarIdVariableSets = 2000000;    // set (ID - base) / 100,000, element mod
inline constexpr int32_t kVarIdVariableSetSize = 100000;  // IDs per set
inline constexpr int32_t kVarIdStrings = 3000000;         // string variables
inline constexpr int32_t kVarIdStringsEnd = 4000000;
inline constexpr int32_t kVarIdRandom = 8000000;        // random 0 .. ID - base
inline constexpr int32_t kVarIdSystemValues = 9000000;  // system values
inline constexpr int32_t kVarIdSystemValuesEnd = 9100000;
inline constexpr int32_t kVarIdMapEventProperty = 9100000;   // properties of map event (ID - base) / 10
inline constexpr int32_t kVarIdPartyProperty = 9180000;      // properties of party slot (ID - base) / 10
inline constexpr int32_t kVarIdThisEventProperty = 9190000;  // relative: the running map event
inline constexpr int32_t kVarIdThisEventPropertyEnd = 9200000;
inline constexpr int32_t kVarIdSystemStrings = 9900000;  // system strings
inline constexpr int32_t kVarIdSystemStringsEnd = 10000000;
inline constexpr int32_t kVarIdCommonSelf = 15000000;  // common self: event (ID mod 1e6) / 100
inline constexpr int32_t kVarIdCommonSelfEnd = 16000000;
inline constexpr int32_t kVarIdUserDb = 1000000000;      // user database cells
inline constexpr int32_t kVarIdVariableDb = 1100000000;  // variable database cells
inline constexpr int32_t kVarIdUnusedDb = 1200000000;    // no database
inline constexpr int32_t kVarIdSystemDb = 1300000000;    // system database cells
inline constexpr int32_t kVarIdSystemDbEnd = 1400000000;

// Properties of a character (ID mod 10 in the property ranges).
inline constexpr int kCharPropTileX = 0;
inline constexpr int kCharPropTileY = 1;
inline constexpr int kCharPropHalfTileX = 2;
inline constexpr int kCharPropHalfTileY = 3;
inline constexpr int kCharPropHeight = 4;
inline constexpr int kCharPropShadow = 5;
inline constexpr int kCharPropDirection = 6;
inline constexpr int kCharPropOffsetX = 7;
inline constexpr int kCharPropOffsetY = 8;
inline constexpr int kCharPropGraphic = 9;  // the only string property

// Common self variables 5-9 hold strings; the others numbers.
inline constexpr int kCommonSelfSlots = 100;
inline constexpr int kCommonSelfFirstString = 5;
inline constexpr int kCommonSelfStringSlots = 5;
inline constexpr int kVariableSetCount = 10;

// Text of a string read that names nothing.
inline constexpr const char* kVariableErrorText = "<<ERROR>>";

// A database cell ID decoded: which database (0 user, 1 variable, 2 system), type, data (row), item.
struct DbCellId {
    int database = 0;
    int32_t type = 0;
    int32_t data = 0;
    int32_t item = 0;
};
// True, with the cell in *out, when id lies in one of the three database ranges.
bool decodeDbCellId(int32_t id, DbCellId* out);

// True when id names a number, false when it names a string (string variables, common self strings,
// the graphic property, system strings, and database cells whose item is missing or not numeric).
// IDs that name nothing count as numbers.
bool isValidVariableCode(int32_t id);
