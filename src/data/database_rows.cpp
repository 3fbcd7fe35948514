/*
 * Resets, grows, cuts and inserts rows of one type while keeping three things in step: the row
 * list, the data names in the definition and the slots each row needs for the type's items.
 * insertDbDataRows uses growDbDataRows to reach a position past the end, and both shape new rows
 * with shapeRow. Changes to the row count raise g_dbLayoutGeneration. The name indexes are not
 * touched here; their update is left to the caller.
 */
#include "data/database_rows.h"

#include <algorithm>
#include <string>

#include "base/error_report.h"
#include "base/string_helpers.h"
#include "data/database_report.h"
#include "uitext/ui_text.h"

namespace {

void reportTypeOutsideDatabase(int32_t type) {
    reportDbError(
        formatText(translateUiText(u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"),
                     type),
        currentEventLocationText(), std::string());
}

// Sizes a row to the type's item counts; a fresh row also gets the numeric defaults.
void shapeRow(DbDataRow& row, const DbTypeData& type, const DbTypeDefinition* def, bool giveDefaults) {
    // Resizing keeps the values already there and only fills or cuts the end.
    row.numbers.resize(static_cast<size_t>(type.numericItemCount()), 0);
    row.texts.resize(static_cast<size_t>(type.textItemCount()));
    if (!giveDefaults) return;
    for (size_t i = 0; i < type.itemKinds.size(); ++i) {
        int32_t code = type.itemKinds[i];
        if (code < 1000 || code > 1999) continue;
        // Numeric item codes run from 1000 to 1999 and carry the slot: 1003 is slot 3, whatever
        // the item's own position i, which picks the default.
        size_t slot = static_cast<size_t>(code - 1000);
        if (slot >= row.numbers.size()) continue;
        row.numbers[slot] = def && i < def->itemDefaults.size() ? def->itemDefaults[i] : 0;
    }
}

DbTypeDefinition* definitionOf(Database& database, int32_t type) {
    if (type < 0 || static_cast<size_t>(type) >= database.typeDefinitions.size()) return nullptr;
    return &database.typeDefinitions[static_cast<size_t>(type)];
}

}  // namespace

void resetDbDataRow(Database& database, int32_t type, int32_t data) {
    // Does not return here, so a negative row number is reported as well; the range test further
    // down ends the call.
    if (type >= database.typeCount()) {
        reportDbError(
            formatText(translateUiText(u"DB初期化:初期化しようとしたタイプ番号%dがありません"), type),
            currentEventLocationText(), std::string());
    }
    if (data < 0) {
        reportDbError(
            formatText(translateUiText(u"DB初期化:初期化しようとしたデータ番号 %d はマイナスです"), data),
            currentEventLocationText(), std::string());
        return;
    }
    if (type < 0 || type >= database.typeCount()) return;
    DbTypeData& t = database.typeData[static_cast<size_t>(type)];
    // A row past the end is ignored without a report.
    if (static_cast<size_t>(data) >= t.rows.size()) return;
    DbDataRow& row = t.rows[static_cast<size_t>(data)];
    row.numbers.assign(row.numbers.size(), 0);
    row.texts.assign(row.texts.size(), std::string());
    // The reset keeps the row's own sizes; defaults go to the slots it holds.
    const DbTypeDefinition* def = definitionOf(database, type);
    for (size_t i = 0; i < t.itemKinds.size(); ++i) {
        int32_t code = t.itemKinds[i];
        if (code < 1000 || code > 1999) continue;
        size_t slot = static_cast<size_t>(code - 1000);
        if (slot < row.numbers.size())
            row.numbers[slot] = def && i < def->itemDefaults.size() ? def->itemDefaults[i] : 0;
    }
}

bool growDbDataRows(Database& database, int32_t type, int32_t count) {
    if (type < 0 || type >= database.typeCount()) {
        reportTypeOutsideDatabase(type);
        return false;
    }
    DbTypeData& t = database.typeData[static_cast<size_t>(type)];
    size_t oldCount = t.rows.size();
    if (count < 0) return false;
    // The limit stops growth only, so a type already above it can still be cut.
    if (count > kDbMaxRows && static_cast<size_t>(count) > oldCount) return false;
    DbTypeDefinition* def = definitionOf(database, type);
    size_t newCount = static_cast<size_t>(count);
    ++g_dbLayoutGeneration;
    if (newCount > oldCount) {
        t.rows.resize(newCount);
        if (def) def->dataNames.resize(def->dataNames.size() + (newCount - oldCount));
    } else {
        t.rows.resize(newCount);
        if (def && def->dataNames.size() > newCount) def->dataNames.resize(newCount);
    }
    // Old rows are resized too but keep their values; only rows from oldCount on get defaults.
    for (size_t d = 0; d < t.rows.size(); ++d) shapeRow(t.rows[d], t, def, d >= oldCount);
    return true;
}

bool insertDbDataRows(Database& database, int32_t type, int32_t position, int32_t count) {
    if (type < 0 || position < 0 || count < 0) return false;
    // A missing type counts as 0 rows here, so the limit is tested before the type is reported.
    int64_t rowCount = type < database.typeCount()
                           ? static_cast<int64_t>(database.typeData[static_cast<size_t>(type)].rows.size())
                           : 0;
    // The limit counts the rows the type holds and the rows inserted. A position past the end first
    // grows the type to that position, which growDbDataRows keeps within the limit, so a type never
    // holds more than twice the limit.
    if (rowCount + count > kDbMaxRows) return false;
    if (type >= database.typeCount()) {
        reportTypeOutsideDatabase(type);
        return false;
    }
    if (rowCount == 0 || position >= rowCount) {
        // With 3 rows, position 5 and count 2, this adds rows 3 and 4; the insert then makes rows
        // 5 and 6.
        if (!growDbDataRows(database, type, position)) return false;
    }
    DbTypeData& t = database.typeData[static_cast<size_t>(type)];
    DbTypeDefinition* def = definitionOf(database, type);
    ++g_dbLayoutGeneration;
    // Taken after the growth, which may move the rows and make earlier iterators invalid.
    auto at = t.rows.begin() + position;
    t.rows.insert(at, static_cast<size_t>(count), DbDataRow());
    if (def) {
        // Names may be fewer than rows; inserting past the end of the list would be undefined.
        if (def->dataNames.size() < static_cast<size_t>(position))
            def->dataNames.resize(static_cast<size_t>(position));
        def->dataNames.insert(def->dataNames.begin() + position, static_cast<size_t>(count), std::string());
    }
    for (int32_t i = 0; i < count; ++i) shapeRow(t.rows[static_cast<size_t>(position + i)], t, def, true);
    return true;
}
