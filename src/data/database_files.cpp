/*
 * Loads the databases from their files and brings the variable database of a save up to the game's
 * current types. Both paths fill the row contents through the same type reader, fed by
 * g_fileReadCursor for a ".dat" and by g_saveCursor for a save, and both take names and item
 * settings from a ".project" afterwards. A ".project" does not tell its own format or encoding, so
 * loadDatabase leaves these in globals for a later restore. loadAllDatabases also captures the
 * variable database's original item layout, which the restore uses to add types and items, so it
 * must have run first.
 */
#include "data/database_files.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "data/data_file_scrambler.h"
#include "data/data_message.h"
#include "data/data_paths.h"
#include "data/database_rows.h"
#include "data/database_stored_form.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "data/file_read_cursor.h"
#include "base/save_cursor.h"
#include "uitext/ui_text.h"

// These starting values hold until the variable database is first loaded; at any level but 0xC0
// readDefinition expects the item setting lists in the file.
int32_t g_variableDbProjectFormatLevel = 0xC1;
bool g_variableDbProjectTextsUtf8 = false;

namespace database_detail {

// The value is assigned even when the read fails, so a caller must test the result before using
// it.
bool DataFileSource::i32(int32_t& value) {
    value = g_fileReadCursor.readI32();
    return !g_fileReadCursor.damaged;
}

bool DataFileSource::count(int32_t& value, int32_t minElementBytes) {
    value = g_fileReadCursor.readCount(minElementBytes);
    return !g_fileReadCursor.damaged;
}

bool DataFileSource::text(std::string& text) {
    text = g_fileReadCursor.readString();
    return !g_fileReadCursor.damaged;
}

}  // namespace database_detail

namespace {

// Smallest stored type: head and row count. Smallest definition: name, item count, row count, memo.
constexpr int32_t kMinStoredTypeBytes = 8;
constexpr int32_t kMinStoredDefinitionBytes = 16;
constexpr const char* kVariableDbBase = "BasicData/CDataBase";

// A database file that cannot be opened ends the program: the game cannot run without it.
[[noreturn]] void failMissingFile(const std::string& path) {
    showDataMessageBox(
        formatDataMessage(translateUiText(u"データベースファイル読み込みに失敗、強制終了します。"
                                          u"\n\r\n\r%s\r\nのファイルがあるか確認してください"),
                          path),
        translateUiText(u"読み込みエラー"));
    // Must not return, since the function is declared noreturn and its callers go on as if the
    // file had been read.
    exitOnUnusableData();
}

// Only informs; the caller decides what happens next. The message names the base without an
// extension, so it reads the same for a ".dat" and a ".project".
void reportDamagedFile(const std::string& baseName) {
    showDataMessageBox(
        formatDataMessage(
            translateUiText(
                u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"),
            baseName),
        "MsgBox");
}

// Reads at most limit elements of a counted list; the elements beyond limit are read and dropped.
template <typename Element, typename ReadOne>
void readBoundedList(std::vector<Element>& target, int32_t minElementBytes, size_t limit, ReadOne readOne) {
    FileReadCursor& c = g_fileReadCursor;
    int32_t count = c.readCount(minElementBytes);
    // The loop follows the stored count, not the limit, because surplus elements must still be
    // consumed for the next list to start at the right byte. With 2 items and 3 stored elements
    // the third is read and dropped; with 1 stored element the second item keeps its preset value.
    for (int32_t i = 0; i < count && !c.damaged; ++i) {
        Element value = readOne();
        if (static_cast<size_t>(i) < limit && static_cast<size_t>(i) < target.size())
            target[static_cast<size_t>(i)] = std::move(value);
    }
}

bool readDefinition(DbTypeDefinition& def, int32_t formatLevel) {
    FileReadCursor& c = g_fileReadCursor;
    def = DbTypeDefinition();
    def.typeName = c.readString();
    int32_t itemCount = c.readCount(4);
    // An item count above the limit is treated as damage before any list is sized by it.
    if (itemCount > kDbMaxItems) c.markDamaged();
    if (c.damaged) return false;
    def.itemNames.assign(static_cast<size_t>(itemCount), std::string());
    for (std::string& name : def.itemNames) name = c.readString();
    int32_t rowCount = c.readCount(4);
    def.dataNames.assign(static_cast<size_t>(rowCount), std::string());
    for (std::string& name : def.dataNames) name = c.readString();
    def.typeMemo = c.readString();
    size_t n = static_cast<size_t>(itemCount);
    // The setting lists are sized before the level is looked at, so a 0xC0 file, which stores
    // none, still leaves one empty or zero entry per item.
    def.itemTexts.assign(n, std::string());
    def.itemTextLists.assign(n, {});
    def.itemValueLists.assign(n, {});
    def.itemDefaults.assign(n, 0);
    if (formatLevel != 0xC0) {
        readBoundedList(def.itemFlags, 1, def.itemFlags.size(), [&] { return c.readU8(); });
        readBoundedList(def.itemTexts, 4, n, [&] { return c.readString(); });
        readBoundedList(def.itemTextLists, 4, n, [&] {
            std::vector<std::string> list(static_cast<size_t>(c.readCount(4)));
            for (std::string& text : list) text = c.readString();
            return list;
        });
        readBoundedList(def.itemValueLists, 4, n, [&] {
            std::vector<int32_t> list(static_cast<size_t>(c.readCount(4)));
            for (int32_t& value : list) value = c.readI32();
            return list;
        });
        readBoundedList(def.itemDefaults, 4, n, [&] { return c.readI32(); });
    }
    return !c.damaged;
}

// Reads a ".project" file into definitions. A file that cannot be opened ends the program; a damaged
// one is reported (keeping the definitions read before the damage) and gives false.
bool readProjectFile(const std::string& baseName, int32_t formatLevel, bool utf8,
                     std::vector<DbTypeDefinition>& definitions) {
    std::string path = g_gameDataPath + baseName + ".project";
    std::string bytes;
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxDatabaseFileBytes);
    if (read == WholeFileRead::Missing) failMissingFile(path);
    if (read == WholeFileRead::TooLarge) {
        reportDamagedFile(baseName);
        return false;
    }
    FileReadCursor& c = g_fileReadCursor;
    c.begin(bytes, utf8 ? 1 : 0);
    bool ok = false;
    try {
        int32_t count = c.readCount(kMinStoredDefinitionBytes);
        definitions.assign(static_cast<size_t>(count), DbTypeDefinition());
        ok = !c.damaged;
        // The list already has its full size, so after a damaged definition the remaining ones
        // stay as constructed.
        for (DbTypeDefinition& def : definitions) {
            if (!ok) break;
            ok = readDefinition(def, formatLevel);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Reached after the catch as well, so the shared cursor is closed on success, damage and lack
    // of memory alike.
    c.end();
    if (!ok) reportDamagedFile(baseName);
    return ok;
}

// Reads the type count and the types of a ".dat" at the data-file cursor into types. False when the
// file is damaged, also when memory runs out for what it declares (the types read so far stay).
bool readStoredTypes(std::vector<DbTypeData>& types) {
    FileReadCursor& c = g_fileReadCursor;
    try {
        int32_t typeCount = c.readCount(kMinStoredTypeBytes);
        if (c.damaged) return false;
        types.assign(static_cast<size_t>(typeCount), DbTypeData());
        database_detail::DataFileSource source;
        // One budget is started for the whole file and handed to the read of each type, instead of
        // a new one per type.
        int64_t emptyRowBudget = database_detail::kMaxEmptyRows;
        for (DbTypeData& type : types)
            if (!database_detail::readDbTypeData(source, type, emptyRowBudget)) return false;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Keeps one entry per type in each of the three lists, so a type number indexes them all. Has to
// run on the freshly loaded database, before events or a save change it.
void captureInitialVariableDatabase(const Database& database) {
    g_variableDbInitialRowCounts.clear();
    g_variableDbInitialItemClasses.clear();
    g_variableDbInitialItemDefaults.clear();
    for (size_t t = 0; t < database.typeData.size(); ++t) {
        const DbTypeData& type = database.typeData[t];
        g_variableDbInitialRowCounts.push_back(type.rows.empty() ? -1
                                                                 : static_cast<int32_t>(type.rows.size()));
        std::vector<int32_t> classes;
        // Only the class is kept, without the slot within it: 1003 gives 1.
        for (int32_t kind : type.itemKinds) classes.push_back(kind / 1000);
        g_variableDbInitialItemClasses.push_back(std::move(classes));
        g_variableDbInitialItemDefaults.push_back(t < database.typeDefinitions.size()
                                                      ? database.typeDefinitions[t].itemDefaults
                                                      : std::vector<int32_t>());
    }
}

}  // namespace

// Relies on g_dbFormatLevel from the last loadDatabase and on a cursor that already stands at a
// definition.
bool DbTypeDefinition::read() {
    return readDefinition(*this, g_dbFormatLevel);
}

int loadDatabase(Database& database, const std::string& baseName) {
    std::string path = g_gameDataPath + baseName + ".dat";
    std::string bytes;
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxDatabaseFileBytes);
    if (read == WholeFileRead::Missing) failMissingFile(path);
    if (read == WholeFileRead::TooLarge) {
        reportDamagedFile(baseName);
        return 0;
    }
    DataFileHeader header = prepareDataFileBody(DataFileKind::Database, bytes);
    // Reset ahead of the checks so that a file refused early does not leave the level of the file
    // loaded before.
    g_dbFormatLevel = 0xC0;
    if (!header.complete) return 0;

    FileReadCursor& c = g_fileReadCursor;
    c.begin(bytes, header.textsAreUtf8 ? 1 : 0);
    c.skip(dataFileHeaderLayout(DataFileKind::Database).size);
    uint8_t format = c.readU8();
    // Checked before the database is touched, which is why an unknown format leaves it unchanged.
    if (c.damaged || format < 0xC0 || format > 0xC2) {
        c.end();
        return 0;
    }
    g_dbFormatLevel = format;

    ++g_dbLayoutGeneration;
    g_saveCursor.databaseOnSave = 0;
    bool ok = readStoredTypes(database.typeData);
    // The byte behind the last type must lie in the same range as the format byte, which helps to
    // catch a read that has come out of step with the file.
    uint8_t endByte = c.readU8();
    if (!ok || c.damaged || endByte < 0xC0 || endByte > 0xC2) {
        c.end();
        reportDamagedFile(baseName);
        return 0;
    }
    // Taken before the cursor is closed; verifyDataFileBody is told where the contents ended.
    int32_t bodyEnd = c.position;
    c.end();
    verifyDataFileBody(DataFileKind::Database, bytes, header, bodyEnd, path);

    // The result is not used: a damaged ".project" has been reported by then and the load still
    // gives 1.
    readProjectFile(baseName, g_dbFormatLevel, header.textsAreUtf8, database.typeDefinitions);
    if (&database == &g_variableDatabase || baseName == kVariableDbBase) {
        g_variableDbProjectFormatLevel = g_dbFormatLevel;
        g_variableDbProjectTextsUtf8 = header.textsAreUtf8;
    }
    return 1;
}

void loadAllDatabases(bool skipVariable) {
    g_systemDatabase = Database();
    g_systemDatabase.kind = kDbKindSystem;
    loadDatabase(g_systemDatabase, "BasicData/SysDataBase");
    g_userDatabase = Database();
    g_userDatabase.kind = kDbKindUser;
    loadDatabase(g_userDatabase, "BasicData/DataBase");
    // Spare rows for the system types that event commands fill at run time.
    for (int32_t type = 1; type <= 3 && type < g_systemDatabase.typeCount(); ++type) {
        int32_t rows = static_cast<int32_t>(g_systemDatabase.typeData[static_cast<size_t>(type)].rows.size());
        // A type with 5 rows grows to 15, an empty one to 9.
        growDbDataRows(g_systemDatabase, type, rows == 0 ? 9 : rows + 10);
    }
    if (skipVariable) return;
    g_variableDatabase = Database();
    g_variableDatabase.kind = kDbKindVariable;
    loadDatabase(g_variableDatabase, kVariableDbBase);
    captureInitialVariableDatabase(g_variableDatabase);
}

bool restoreVariableDatabase(Database& database) {
    SaveBufferCursor& s = g_saveCursor;
    s.databaseOnSave = 1;
    // Read into a local list first, so a short save buffer leaves the database as it was.
    std::vector<DbTypeData> saved;
    int32_t savedCount = 0;
    bool ok = false;
    try {
        ok = s.skip(1) && s.readCount(savedCount, kMinStoredTypeBytes);
        if (ok) saved.assign(static_cast<size_t>(savedCount), DbTypeData());
        database_detail::SaveSource source;
        int64_t emptyRowBudget = database_detail::kMaxEmptyRows;
        for (size_t t = 0; ok && t < saved.size(); ++t)
            ok = database_detail::readDbTypeData(source, saved[t], emptyRowBudget);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    s.databaseOnSave = 0;
    if (!ok) {
        s.fail();
        return false;
    }

    ++g_dbLayoutGeneration;
    database.typeData = std::move(saved);
    readProjectFile(kVariableDbBase, g_variableDbProjectFormatLevel, g_variableDbProjectTextsUtf8,
                    database.typeDefinitions);
    if (savedCount == 0) return true;

    // Types added to the game since the save start with one row, shaped by the game's items with
    // their default values.
    int32_t currentCount = static_cast<int32_t>(database.typeDefinitions.size());
    // With 10 saved types and 12 definitions this adds types 10 and 11.
    for (int32_t t = savedCount; t < currentCount; ++t) {
        database.typeData.emplace_back();
        if (static_cast<size_t>(t) < g_variableDbInitialItemClasses.size() &&
            !g_variableDbInitialItemClasses[static_cast<size_t>(t)].empty()) {
            DbTypeData& fresh = database.typeData.back();
            fresh.itemKinds.clear();
            fresh.rows.assign(1, DbDataRow{{}, {}});
            const std::vector<int32_t>& classes = g_variableDbInitialItemClasses[static_cast<size_t>(t)];
            extendDbTypeItems(database, t, classes, static_cast<int32_t>(classes.size()),
                              static_cast<size_t>(t) < g_variableDbInitialItemDefaults.size()
                                  ? g_variableDbInitialItemDefaults[static_cast<size_t>(t)]
                                  : std::vector<int32_t>());
        }
        // Gives a type without captured items its row. A type shaped above already has one, so its
        // defaults stay, and its data names are cut to one.
        growDbDataRows(database, t, 1);
    }
    // Types that gained items since the save get them with their defaults.
    int32_t limit = std::min<int32_t>(currentCount, database.typeCount());
    for (int32_t t = 0; t < limit; ++t) {
        if (static_cast<size_t>(t) >= g_variableDbInitialItemClasses.size()) break;
        const std::vector<int32_t>& classes = g_variableDbInitialItemClasses[static_cast<size_t>(t)];
        int32_t wanted = static_cast<int32_t>(classes.size());
        // Only missing items are added; a type that holds more items in the save than in the game
        // keeps them.
        if (static_cast<int32_t>(database.typeData[static_cast<size_t>(t)].itemKinds.size()) < wanted) {
            // The conditional yields a temporary copy, which the reference keeps alive to the end
            // of the block.
            const std::vector<int32_t>& defaults =
                static_cast<size_t>(t) < g_variableDbInitialItemDefaults.size()
                    ? g_variableDbInitialItemDefaults[static_cast<size_t>(t)]
                    : std::vector<int32_t>();
            extendDbTypeItems(database, t, classes, wanted, defaults);
        }
    }
    return true;
}
