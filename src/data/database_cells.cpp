/*
 * Holds the slow paths behind the inline number access, the text getter and setter, and the row
 * and item counts. checkCell decides whether an address exists, and its callers turn the result
 * into a report, a neutral value or a return code. Reads of a missing type, row or item are
 * reported and set g_dbMissingReadCount, while writes fail silently except on a variable database
 * without types.
 */
#include "data/database_cells.h"

#include "base/error_report.h"
#include "base/string_helpers.h"
#include "uitext/ui_text.h"

namespace {

// Reports of the getters and setters; kept out of line so the hit path stays small.
[[gnu::cold]] [[gnu::noinline]] void reportNoVariableDatabase() {
    // Set to 1 rather than increased, so it works as a flag. The setters share this report, so a
    // failed write to an absent variable database raises it too.
    g_dbMissingReadCount = 1;
    reportDbError(
        translateUiText(u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"),
        translateUiText(
            u"※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"),
        currentEventLocationText());
}

[[gnu::cold]] [[gnu::noinline]] void reportMissingType(const Database& database, int32_t type) {
    g_dbMissingReadCount = 1;
    reportDbError(formatText(translateUiText(u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"),
                               dbKindName(database.kind).c_str(), type),
                  currentEventLocationText(), std::string());
}

[[gnu::cold]] [[gnu::noinline]] void reportMissingRow(const Database& database, int32_t type, int32_t data) {
    g_dbMissingReadCount = 1;
    reportDbError(formatText(translateUiText(
                                   u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                               dbKindName(database.kind).c_str(), type, data),
                  currentEventLocationText(), std::string());
}

[[gnu::cold]] [[gnu::noinline]] void reportMissingItem(const Database& database, int32_t type, int32_t data,
                                                       int32_t item) {
    g_dbMissingReadCount = 1;
    // The type is known to exist here, because checkCell tests it before the item; the count is
    // therefore the real one.
    int32_t itemCount = getDbItemCount(database, type);
    reportDbError(translateUiText(u"エラー：存在しない内容番号を読みに行っています"),
                  formatText(translateUiText(u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"),
                               dbKindName(database.kind).c_str(), type, data, item, itemCount),
                  currentEventLocationText());
}

// Checks both indexes itself: it is called for a missing row, before checkCell has looked at the
// item, and the definitions may be fewer than the types. Anything absent gives 0.
int32_t itemDefault(const Database& database, int32_t type, int32_t item) {
    if (type < 0 || static_cast<size_t>(type) >= database.typeDefinitions.size()) return 0;
    const std::vector<int32_t>& defaults = database.typeDefinitions[static_cast<size_t>(type)].itemDefaults;
    return item >= 0 && static_cast<size_t>(item) < defaults.size() ? defaults[static_cast<size_t>(item)] : 0;
}

// Ok says only that type, row and item exist. Whether the item has the wanted class and the row
// holds its slot is left to the callers.
enum class CellCheck { Ok, NoVariableDatabase, MissingType, MissingRow, MissingItem };

// The checks every getter and setter makes, in their order.
CellCheck checkCell(const Database& database, int32_t type, int32_t data, int32_t item) {
    // Only the variable database gets this answer; a user or system database without types ends in
    // MissingType.
    if (database.typeData.empty() && database.kind == kDbKindVariable) return CellCheck::NoVariableDatabase;
    if (type < 0 || static_cast<size_t>(type) >= database.typeData.size()) return CellCheck::MissingType;
    const DbTypeData& t = database.typeData[static_cast<size_t>(type)];
    // The row is tested ahead of the item, so when both are out of range the report names the row.
    if (data < 0 || static_cast<size_t>(data) >= t.rows.size()) return CellCheck::MissingRow;
    if (item < 0 || static_cast<size_t>(item) >= t.itemKinds.size()) return CellCheck::MissingItem;
    return CellCheck::Ok;
}

// Reports a failed check; true when the check passed.
bool reportCheck(CellCheck check, const Database& database, int32_t type, int32_t data, int32_t item) {
    switch (check) {
        case CellCheck::Ok:
            return true;
        case CellCheck::NoVariableDatabase:
            reportNoVariableDatabase();
            break;
        case CellCheck::MissingType:
            reportMissingType(database, type);
            break;
        case CellCheck::MissingRow:
            reportMissingRow(database, type, data);
            break;
        case CellCheck::MissingItem:
            reportMissingItem(database, type, data, item);
            break;
    }
    return false;
}

}  // namespace

// Reached from getDbNumber after its fast lookup has failed; repeats the lookup step by step to
// find out why.
int32_t getDbNumberMissed(const Database& database, int32_t type, int32_t data, int32_t item) {
    CellCheck check = checkCell(database, type, data, item);
    if (check != CellCheck::Ok) {
        reportCheck(check, database, type, data, item);
        // With itemDefaults {0, 50}, item 1 of a row that does not exist reads as 50, after the
        // report. The other failures give 0.
        return check == CellCheck::MissingRow ? itemDefault(database, type, item) : 0;
    }
    const DbTypeData& t = database.typeData[static_cast<size_t>(type)];
    // The code carries class and slot together: 1003 is numeric slot 3, which a row with three
    // numbers does not hold.
    int32_t code = t.itemKinds[static_cast<size_t>(item)];
    if (code < 1000 || code > 1999) return 0;
    // A numeric item whose slot the row does not hold.
    g_dbMissingReadCount = 1;
    return 0;
}

// Unlike a number, a text in a missing row gives kDbErrorText and not a default. The string behind
// out is written on success only, so it keeps its old content after a failure.
std::string getDbString(const Database& database, int32_t type, int32_t data, int32_t item,
                        std::string* out) {
    CellCheck check = checkCell(database, type, data, item);
    if (check != CellCheck::Ok) [[unlikely]] {
        reportCheck(check, database, type, data, item);
        return kDbErrorText;
    }
    const DbTypeData& t = database.typeData[static_cast<size_t>(type)];
    int32_t code = t.itemKinds[static_cast<size_t>(item)];
    if (code < 2000 || code > 2999) return kDbErrorText;
    const std::vector<std::string>& texts = t.rows[static_cast<size_t>(data)].texts;
    size_t slot = static_cast<size_t>(code - 2000);
    // Flagged but not reported: kind 2002 asks for slot 2, and a row with two texts has none.
    if (slot >= texts.size()) [[unlikely]] {
        g_dbMissingReadCount = 1;
        return kDbErrorText;
    }
    if (out) *out = texts[slot];
    return texts[slot];
}

// Called when setDbNumber found no cell, so nothing is written on either path. True means that the
// absent variable database was reported, not that a value was stored.
bool setDbNumberMissed(const Database& database, int32_t type, int32_t data, int32_t item) {
    if (checkCell(database, type, data, item) == CellCheck::NoVariableDatabase) {
        reportNoVariableDatabase();
        return true;
    }
    return false;
}

bool setDbString(Database& database, int32_t type, int32_t data, int32_t item, std::string_view text) {
    CellCheck check = checkCell(database, type, data, item);
    if (check == CellCheck::NoVariableDatabase) {
        reportNoVariableDatabase();
        return true;
    }
    // A missing type, row or item is left to the caller to notice through the result.
    if (check != CellCheck::Ok) return false;
    DbTypeData& t = database.typeData[static_cast<size_t>(type)];
    int32_t code = t.itemKinds[static_cast<size_t>(item)];
    if (code < 2000 || code > 2999) return false;
    std::vector<std::string>& texts = t.rows[static_cast<size_t>(data)].texts;
    size_t slot = static_cast<size_t>(code - 2000);
    // Writing does not grow a row; a slot beyond its stored texts is refused.
    if (slot >= texts.size()) return false;
    texts[slot].assign(text);
    return true;
}

int32_t getDbDataCount(const Database& database, int32_t type) {
    if (type < 0 || static_cast<size_t>(type) >= database.typeData.size()) return -1;
    size_t rows = database.typeData[static_cast<size_t>(type)].rows.size();
    // A missing type and an empty one give the same -1, so the result is never 0.
    return rows == 0 ? -1 : static_cast<int32_t>(rows);
}

int32_t getDbItemCount(const Database& database, int32_t type) {
    if (type < 0 || static_cast<size_t>(type) >= database.typeData.size()) return 0;
    return static_cast<int32_t>(database.typeData[static_cast<size_t>(type)].itemKinds.size());
}
