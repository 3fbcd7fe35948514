#pragma once
// The stored form of a type's contents, shared by the data-file reader and the save reader. A source
// offers three checked reads; each returns false once the bytes run out (or the file is damaged).
//
//   bool i32(int32_t& value);
//   bool count(int32_t& count, int32_t minElementBytes);  // a non-negative count that can fit
//   bool text(std::string& text);
#include <cstdint>
#include <string>

#include "data/database.h"

namespace database_detail {

// Rows of a type with no items take no bytes, so the bytes that remain cannot bound their count: one
// file or save may declare at most this many such rows in all its types together.
inline constexpr int32_t kMaxEmptyRows = 1000000;

template <typename Source>
bool readDbRow(Source& source, DbDataRow& row, int32_t numberCount, int32_t textCount) {
    row.numbers.assign(static_cast<size_t>(numberCount), 0);
    row.texts.assign(static_cast<size_t>(textCount), std::string());
    for (int32_t& number : row.numbers)
        if (!source.i32(number)) return false;
    for (std::string& text : row.texts)
        if (!source.text(text)) return false;
    return true;
}

// Head: negative for the extended form (-2 or lower carries the data-name source), else the item
// count itself. Then the item kinds, the row count and the rows. Rows that take no bytes are taken
// from emptyRowBudget, shared by the types of one file; a count beyond it is damage.
template <typename Source>
bool readDbTypeData(Source& source, DbTypeData& type, int64_t& emptyRowBudget) {
    int32_t head = 0;
    if (!source.i32(head)) return false;
    type.dataNameSource = 0;
    int32_t itemCount = head;
    if (head < 0) {
        if (head <= -2 && !source.i32(type.dataNameSource)) return false;
        if (!source.count(itemCount, 4)) return false;
    }
    if (itemCount > kDbMaxItems) return false;
    type.itemKinds.assign(static_cast<size_t>(itemCount), 0);
    for (int32_t& kind : type.itemKinds)
        if (!source.i32(kind)) return false;
    int32_t numberCount = type.numericItemCount();
    int32_t textCount = type.textItemCount();
    int32_t rowBytes = 4 * (numberCount + textCount);
    int32_t rowCount = 0;
    if (!source.count(rowCount, rowBytes > 0 ? rowBytes : 0)) return false;
    if (rowBytes == 0) {
        if (rowCount > emptyRowBudget) return false;
        emptyRowBudget -= rowCount;
    }
    // Rows start empty; each is sized as it is read.
    type.rows.assign(static_cast<size_t>(rowCount), DbDataRow{{}, {}});
    for (DbDataRow& row : type.rows)
        if (!readDbRow(source, row, numberCount, textCount)) return false;
    return true;
}

// The save cursor as a source.
struct SaveSource {
    bool i32(int32_t& value);
    bool count(int32_t& value, int32_t minElementBytes);
    bool text(std::string& text);
};

// The data-file cursor as a source.
struct DataFileSource {
    bool i32(int32_t& value);
    bool count(int32_t& value, int32_t minElementBytes);
    bool text(std::string& text);
};

}  // namespace database_detail
