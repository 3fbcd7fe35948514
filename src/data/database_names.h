#pragma once
// Names of types, rows and items, the links between the three databases and the name indexes that
// event commands use to find a type, row or item by its name.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/database.h"

// Database selectors of the name indexes.
inline constexpr int kDbSelectorVariable = 0;
inline constexpr int kDbSelectorSystem = 1;
inline constexpr int kDbSelectorUser = 2;

using DbNameIndex = std::unordered_map<std::string, int32_t>;
// Per selector: type name to type number.
extern std::array<DbNameIndex, 3> g_dbTypeNameIndex;
// Per selector and type: data name to data number, and item name to item number.
extern std::array<std::vector<DbNameIndex>, 3> g_dbDataNameIndex;
extern std::array<std::vector<DbNameIndex>, 3> g_dbItemNameIndex;

// typeName, or "×NoData" (looked up) when the type has no definition.
std::string getDbTypeName(const Database& database, int32_t type);
// The item's name, or "×NoData" (looked up) when the type or the item has no definition.
std::string getDbItemName(const Database& database, int32_t type, int32_t item);
// The row's name by the type's dataNameSource; callers pass depth 0. Chains of sources end at
// depth 51 with "×LoopError".
std::string getDbDataName(const Database& database, int32_t type, int32_t data, int32_t depth = 0);

// Sets every database's links to the three databases, without rebuilding the name indexes.
void linkDatabaseOwners();

// Points systemDb, userDb and variableDb of the three global databases at them and rebuilds the
// three name indexes. A name that occurs more than once maps to its lowest number.
void linkDatabases();

// Updates the data-name index of one type after rows were inserted (shift > 0) or removed
// (shift < 0) at position: names of removed rows map to -1, later rows move by the shift.
void shiftDatabaseIndices(int selector, int32_t type, int32_t position, int32_t shift);
