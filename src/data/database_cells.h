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
#include <vector>

#include "data/database.h"
#include "data/database_report.h"

// The text every failed text read gives.
inline constexpr const char* kDbErrorText = "<<ERROR>>";

namespace database_detail {

// Address of element `index` of v as a number, and the address just past its last element. Comparing
// the two bounds an index in one compare: a negative index turns into a huge unsigned one and falls
// past the end. No pointer beyond the vector is ever formed.
template <typename V>
inline uintptr_t elementAddress(const V& v, int32_t index) {
    return reinterpret_cast<uintptr_t>(v.data()) +
           static_cast<uintptr_t>(static_cast<uint32_t>(index)) * sizeof(typename V::value_type);
}
template <typename V>
inline uintptr_t endAddress(const V& v) {
    return reinterpret_cast<uintptr_t>(v.data() + v.size());
}

// Looks the numeric cell up and gives it to hit, or calls miss when it does not exist or is not
// numeric. The hit path of every cell read and write, so it takes no detour through a pointer that
// might be null: each level is one load of the vector's start, one compare against its end.
template <typename Hit, typename Miss>
[[gnu::always_inline]] inline auto withDbNumberCell(const Database& database, int32_t type, int32_t data,
                                                     int32_t item, Hit hit, Miss miss) {
    const uintptr_t typeAt = elementAddress(database.typeData, type);
    if (typeAt >= endAddress(database.typeData)) [[unlikely]]
        return miss();
    const DbTypeData& t = *reinterpret_cast<const DbTypeData*>(typeAt);
    const uintptr_t rowAt = elementAddress(t.rows, data);
    const uintptr_t kindAt = elementAddress(t.itemKinds, item);
    if (rowAt >= endAddress(t.rows) || kindAt >= endAddress(t.itemKinds)) [[unlikely]]
        return miss();
    // Kept 64 bits wide from the load on, so the slot needs no widening before it scales.
    const uintptr_t slot = static_cast<uintptr_t>(int64_t{*reinterpret_cast<const int32_t*>(kindAt)} - 1000);
    if (slot >= 1000) [[unlikely]]
        return miss();
    const std::vector<int32_t>& numbers = reinterpret_cast<const DbDataRow*>(rowAt)->numbers;
    const uintptr_t cellAt = reinterpret_cast<uintptr_t>(numbers.data()) + slot * sizeof(int32_t);
    if (cellAt >= endAddress(numbers)) [[unlikely]]
        return miss();
    return hit(*const_cast<int32_t*>(reinterpret_cast<const int32_t*>(cellAt)));
}

}  // namespace database_detail

// The numeric cell itself, or null when it does not exist or is not numeric; no report.
inline const int32_t* findDbNumberCell(const Database& database, int32_t type, int32_t data, int32_t item) {
    return database_detail::withDbNumberCell(
        database, type, data, item, [](int32_t& cell) -> const int32_t* { return &cell; },
        []() -> const int32_t* { return nullptr; });
}

// A numeric read or write whose cell findDbNumberCell did not find: the checks and reports below.
int32_t getDbNumberMissed(const Database& database, int32_t type, int32_t data, int32_t item);
bool setDbNumberMissed(const Database& database, int32_t type, int32_t data, int32_t item);

// Value of a numeric cell. Checks, in order: a variable database without types; the type; the row
// (a missing row gives the item's default value); the item. An item that is not numeric gives 0.
inline int32_t getDbNumber(const Database& database, int32_t type, int32_t data, int32_t item) {
    return database_detail::withDbNumberCell(
        database, type, data, item, [](int32_t& cell) { return cell; },
        [&] { return getDbNumberMissed(database, type, data, item); });
}
// Value of a text cell, also stored in *out when given and the read succeeds.
std::string getDbString(const Database& database, int32_t type, int32_t data, int32_t item,
                        std::string* out = nullptr);

// Write a cell. A variable database without types reports and returns true without writing; a type,
// row, item or slot that does not exist, or an item of the other class, returns false.
inline bool setDbNumber(Database& database, int32_t type, int32_t data, int32_t item, int32_t value) {
    return database_detail::withDbNumberCell(
        database, type, data, item,
        [value](int32_t& cell) {
            cell = value;
            return true;
        },
        [&] { return setDbNumberMissed(database, type, data, item); });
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
