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

#include "data/database.h"
#include "data/database_report.h"

// The text every failed text read gives.
inline constexpr const char* kDbErrorText = "<<ERROR>>";

// Value of a numeric cell. Checks, in order: a variable database without types; the type; the row
// (a missing row gives the item's default value); the item. An item that is not numeric gives 0.
int32_t getDbNumber(const Database& database, int32_t type, int32_t data, int32_t item);
// Value of a text cell, also stored in *out when given and the read succeeds.
std::string getDbString(const Database& database, int32_t type, int32_t data, int32_t item,
                        std::string* out = nullptr);

// Write a cell. A variable database without types reports and returns true without writing; a type,
// row, item or slot that does not exist, or an item of the other class, returns false.
bool setDbNumber(Database& database, int32_t type, int32_t data, int32_t item, int32_t value);
bool setDbString(Database& database, int32_t type, int32_t data, int32_t item, std::string_view text);

// The numeric cell itself, or null when it does not exist or is not numeric; no report. The pointer
// is valid while g_dbLayoutGeneration keeps the value it had when the pointer was taken.
int32_t* getDbNumberPtr(Database& database, int32_t type, int32_t data, int32_t item);

// Row count of a type, or -1 when the type does not exist or has no rows.
int32_t getDbDataCount(const Database& database, int32_t type);
// Number of item kinds of a type, 0 when the type does not exist.
int32_t getDbItemCount(const Database& database, int32_t type);
