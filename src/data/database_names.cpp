/*
 * Finds the names of types, rows and items and keeps the maps that lead from a name back to its
 * number. A row's name may be stored in the definition, come from the row's first text, or be
 * borrowed from another type or database, which getDbDataName follows by calling itself with a
 * higher depth. linkDatabases sets the database links first and then fills the indexes through the
 * same name functions. The indexes are snapshots: after rows move, shiftDatabaseIndices or a
 * rebuild has to bring them up to date.
 */
#include "data/database_names.h"

#include <algorithm>
#include <cstdint>

#include "uitext/ui_text.h"


namespace {

// Depths 0 to 50 are resolved, so a name may be passed on 50 times.
constexpr int32_t kMaxNameDepth = 51;

std::string noData() {
    return translateUiText(u"×NoData");
}

const DbTypeDefinition* definitionOf(const Database& database, int32_t type) {
    if (type < 0 || static_cast<size_t>(type) >= database.typeDefinitions.size()) return nullptr;
    return &database.typeDefinitions[static_cast<size_t>(type)];
}

// A missing type gives 0, the same as a type whose rows use their own stored names.
int32_t sourceOf(const Database& database, int32_t type) {
    if (type < 0 || static_cast<size_t>(type) >= database.typeData.size()) return 0;
    return database.typeData[static_cast<size_t>(type)].dataNameSource;
}

bool hasDataName(const DbTypeDefinition* def, int32_t data) {
    return def && data >= 0 && static_cast<size_t>(data) < def->dataNames.size();
}

}  // namespace

std::string getDbTypeName(const Database& database, int32_t type) {
    const DbTypeDefinition* def = definitionOf(database, type);
    return def ? def->typeName : noData();
}

std::string getDbItemName(const Database& database, int32_t type, int32_t item) {
    const DbTypeDefinition* def = definitionOf(database, type);
    if (!def || item < 0 || static_cast<size_t>(item) >= def->itemNames.size()) return noData();
    return def->itemNames[static_cast<size_t>(item)];
}

std::string getDbDataName(const Database& database, int32_t type, int32_t data, int32_t depth) {
    if (depth >= kMaxNameDepth) return translateUiText(u"×LoopError");
    const DbTypeDefinition* def = definitionOf(database, type);
    // Applies to every source: a row without an entry in dataNames gives no name even if its texts
    // hold one.
    if (!hasDataName(def, data)) return noData();

    int32_t source = sourceOf(database, type);
    if (source == 0) return def->dataNames[static_cast<size_t>(data)];
    if (source == 1) {
        if (static_cast<size_t>(type) >= database.typeData.size()) return std::string();
        const DbTypeData& t = database.typeData[static_cast<size_t>(type)];
        // A row without texts gives an empty name, not the ×NoData text.
        if (static_cast<size_t>(data) >= t.rows.size() || t.rows[static_cast<size_t>(data)].texts.empty())
            return std::string();
        return t.rows[static_cast<size_t>(data)].texts[0];
    }
    if (source == 2) {
        // Skips the whole run of types with source 2: if types 4 and 5 have it and type 3 does
        // not, type 5 takes its name straight from type 3.
        int32_t earlier = type - 1;
        while (earlier >= 0 && sourceOf(database, earlier) == 2) --earlier;
        if (earlier < 0 || !hasDataName(definitionOf(database, earlier), data)) return noData();
        return getDbDataName(database, earlier, data, depth + 1);
    }
    const Database* linked = nullptr;
    if (source >= 10000 && source <= 19999)
        linked = database.systemDb;
    else if (source >= 20000 && source <= 29999)
        linked = database.userDb;
    else if (source >= 30000 && source <= 39999)
        linked = database.variableDb;
    else
        return std::string();
    if (!linked) return std::string();
    // 20007 means type 7 of the user database.
    int32_t linkedType = source % 10000;
    const DbTypeDefinition* linkedDef = definitionOf(*linked, linkedType);
    // Stops a type that names itself as its source; longer circles end at the depth limit.
    if (!hasDataName(linkedDef, data) || sourceOf(*linked, linkedType) == source) return noData();
    return getDbDataName(*linked, linkedType, data, depth + 1);
}

void linkDatabaseOwners() {
    for (Database* db : {&g_variableDatabase, &g_systemDatabase, &g_userDatabase}) {
        db->systemDb = &g_systemDatabase;
        db->userDb = &g_userDatabase;
        db->variableDb = &g_variableDatabase;
    }
}

void linkDatabases() {
    linkDatabaseOwners();
    // The order has to match the selector constants (0 variable, 1 system, 2 user), since the
    // position picks the indexes to fill.
    const Database* databases[3] = {&g_variableDatabase, &g_systemDatabase, &g_userDatabase};
    for (int selector = 0; selector < 3; ++selector) {
        const Database& db = *databases[selector];
        DbNameIndex& typeIndex = g_dbTypeNameIndex[static_cast<size_t>(selector)];
        std::vector<DbNameIndex>& dataIndex = g_dbDataNameIndex[static_cast<size_t>(selector)];
        std::vector<DbNameIndex>& itemIndex = g_dbItemNameIndex[static_cast<size_t>(selector)];
        typeIndex.clear();
        dataIndex.clear();
        itemIndex.clear();
        int32_t typeCount = db.typeCount();
        dataIndex.resize(static_cast<size_t>(typeCount));
        itemIndex.resize(static_cast<size_t>(typeCount));
        // From the last number to the first, so that the lowest number of a repeated name wins.
        for (int32_t t = typeCount - 1; t >= 0; --t) {
            // Types without a definition share the ×NoData text as their key.
            typeIndex[getDbTypeName(db, t)] = t;
            const DbTypeData& type = db.typeData[static_cast<size_t>(t)];
            for (int32_t d = static_cast<int32_t>(type.rows.size()) - 1; d >= 0; --d)
                dataIndex[static_cast<size_t>(t)][getDbDataName(db, t, d)] = d;
            for (int32_t i = static_cast<int32_t>(type.itemKinds.size()) - 1; i >= 0; --i)
                itemIndex[static_cast<size_t>(t)][getDbItemName(db, t, i)] = i;
        }
    }
}

void shiftDatabaseIndices(int selector, int32_t type, int32_t position, int32_t shift) {
    if (selector < 0 || selector > 2 || shift == 0) return;
    std::vector<DbNameIndex>& perType = g_dbDataNameIndex[static_cast<size_t>(selector)];
    if (type < 0 || static_cast<size_t>(type) >= perType.size()) return;
    // The 64-bit arithmetic keeps the subtraction from overflowing. At position 3 with shift -2
    // the result is 5: rows 3 and 4 map to -1 and row 5 moves to 3.
    int64_t removedEnd = static_cast<int64_t>(position) - static_cast<int64_t>(shift);  // when shift < 0
    for (auto& entry : perType[static_cast<size_t>(type)]) {
        int64_t x = entry.second;
        if (x < 0 || x < position) continue;
        if (shift > 0) {
            x += shift;
        } else if (x < removedEnd) {
            x = -1;
        } else {
            x += shift;
        }
        entry.second = static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX));
    }
}
