#pragma once
// Reading and writing database cells, addressed by type, data (row) and item number.
//
// The getters report access to cells that do not exist over the running game (and set
// g_dbMissingReadCount) and go on with a neutral value: 0 for numbers, "<<ERROR>>" for texts. A type,
// row or item that exists but has no stored value (an item of the other class, or a slot the row does
// not hold) reads as that neutral value without a report.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/database.h"
#include "data/database_report.h"

// The text every failed text read gives.
inline constexpr const char* kDbErrorText = "<<ERROR>>";

// The numeric cell itself, or null when it does not exist or is not numeric; no report. Inline: it
// is the hit path of every cell read and write.
inline const int32_t* findDbNumberCell(const Database& database, int32_t type, int32_t data, int32_t item) {
    // Bounds are compared as element counts times element sizes against byte spans, which spares the
    // divisions that size() takes for elements whose size is not a power of two.
    auto inside = [](const auto& v, int32_t index) {
        using T = typename std::remove_cvref_t<decltype(v)>::value_type;
        return static_cast<size_t>(static_cast<uint32_t>(index)) * sizeof(T) <
               static_cast<size_t>(reinterpret_cast<const char*>(v.data() + v.size()) -
                                   reinterpret_cast<const char*>(v.data()));
    };
    if (!inside(database.typeData, type)) return nullptr;
    const DbTypeData& t = database.typeData[static_cast<size_t>(type)];
    if (!inside(t.rows, data) || !inside(t.itemKinds, item)) return nullptr;
    const uint32_t slot = static_cast<uint32_t>(t.itemKinds[static_cast<size_t>(item)] - 1000);
    const std::vector<int32_t>& numbers = t.rows[static_cast<size_t>(data)].numbers;
    return slot < 1000 && slot < numbers.size() ? &numbers[slot] : nullptr;
}

// A numeric read or write whose cell findDbNumberCell did not find: the checks and reports below.
int32_t getDbNumberMissed(const Database& database, int32_t type, int32_t data, int32_t item);
bool setDbNumberMissed(const Database& database, int32_t type, int32_t data, int32_t item);

// Value of a numeric cell. Checks, in order: a variable database without types; the type; the row
// (a missing row gives the item's default value); the item. An item that is not numeric gives 0.
inline int32_t getDbNumber(const Database& database, int32_t type, int32_t data, int32_t item) {
    if (const int32_t* cell = findDbNumberCell(database, type, data, item)) [[likely]]
        return *cell;
    return getDbNumberMissed(database, type, data, item);
}
// Value of a text cell, also stored in *out when given and the read succeeds.
std::string getDbString(const Database& database, int32_t type, int32_t data, int32_t item,
                        std::string* out = nullptr);

// Write a cell. A variable database without types reports and returns true without writing; a type,
// row, item or slot that does not exist, or an item of the other class, returns false.
inline bool setDbNumber(Database& database, int32_t type, int32_t data, int32_t item, int32_t value) {
    if (const int32_t* cell = findDbNumberCell(database, type, data, item)) [[likely]] {
        *const_cast<int32_t*>(cell) = value;
        return true;
    }
    return setDbNumberMissed(database, type, data, item);
}
bool setDbString(Database& database, int32_t type, int32_t data, int32_t item, std::string_view text);

// The numeric cell itself, or null when it does not exist or is not numeric; no report. The pointer
// is valid while g_dbLayoutGeneration keeps the value it had when the pointer was taken.
inline int32_t* getDbNumberPtr(Database& database, int32_t type, int32_t data, int32_t item) {
    return const_cast<int32_t*>(findDbNumberCell(database, type, data, item));
}

// Row count of a type, or -1 when the type does not exist or has no rows.
int32_t getDbDataCount(const Database& database, int32_t type);
// Number of item kinds of a type, 0 when the type does not exist.
int32_t getDbItemCount(const Database& database, int32_t type);
