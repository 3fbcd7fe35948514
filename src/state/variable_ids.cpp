/*
 * Splits database cell IDs into their parts and tells IDs that name numbers from those that name
 * strings. The classifier tests the fixed ranges first and decodes a database cell last, because a
 * cell's kind depends on the item definitions in the global databases rather than on the ID alone.
 * Its answer for such a cell can therefore change when those databases do.
 */
#include "state/variable_ids.h"

#include "data/database.h"

bool decodeDbCellId(int32_t id, DbCellId* out) {
    int32_t base;
    DbCellId cell;
    if (id >= kVarIdUserDb && id < kVarIdVariableDb) {
        base = kVarIdUserDb;
        cell.database = 0;
    } else if (id >= kVarIdVariableDb && id < kVarIdUnusedDb) {
        base = kVarIdVariableDb;
        cell.database = 1;
    } else if (id >= kVarIdSystemDb && id < kVarIdSystemDbEnd) {
        base = kVarIdSystemDb;
        cell.database = 2;
    } else {
        return false;
    }
    // Each base is a multiple of 1,000,000, so only the type needs it subtracted: 1,102,003,405
    // gives type 2, data 34, item 5.
    cell.type = (id - base) / 1000000;
    cell.data = (id % 1000000) / 100;
    cell.item = id % 100;
    if (out) *out = cell;
    return true;
}

bool isValidVariableCode(int32_t id) {
    if (id >= kVarIdThisCommonSelf + kCommonSelfFirstString &&
        id < kVarIdThisCommonSelf + kCommonSelfFirstString + kCommonSelfStringSlots)
        return false;
    if (id >= kVarIdStrings && id < kVarIdStringsEnd) return false;
    if (id >= kVarIdCommonSelf && id < kVarIdCommonSelfEnd) {
        int slot = id % 100;
        return slot < kCommonSelfFirstString || slot >= kCommonSelfFirstString + kCommonSelfStringSlots;
    }
    // The event, party and relative property ranges adjoin, so one test covers all three.
    if (id >= kVarIdMapEventProperty && id < kVarIdThisEventPropertyEnd) return id % 10 != kCharPropGraphic;
    if (id >= kVarIdSystemStrings && id < kVarIdSystemStringsEnd) return false;
    DbCellId cell;
    if (!decodeDbCellId(id, &cell)) return true;
    const Database& db = cell.database == 0   ? g_userDatabase
                         : cell.database == 1 ? g_variableDatabase
                                              : g_systemDatabase;
    if (cell.type >= db.typeCount()) return false;
    const std::vector<int32_t>& kinds = db.typeData[static_cast<size_t>(cell.type)].itemKinds;
    if (static_cast<size_t>(cell.item) >= kinds.size()) return false;
    return dbItemClass(kinds[static_cast<size_t>(cell.item)]) == 1;
}
