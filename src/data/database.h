#pragma once
// The three databases of a game (user, variable and system). A database is a list of types; a type
// has items (columns), each numeric or text, and data rows. The contents (`DbTypeData`) and the
// names and item settings (`DbTypeDefinition`) are stored in two files and kept in two parallel lists.
//
// Item kind codes: 1000-1999 is a numeric item whose value is slot (code - 1000) of a row's
// `numbers`; 2000-2999 a text item whose value is slot (code - 2000) of a row's `texts`. Other codes
// name neither. The class of an item is code / 1000.
#include <cstdint>
#include <string>
#include <vector>

// A type holds at most this many items: the item part of a cell's variable ID has two digits.
inline constexpr int kDbMaxItems = 100;
// Row operations never let a type of the variable database grow past this many rows.
inline constexpr int kDbMaxRows = 10000;

// Database kinds (`Database::kind`).
inline constexpr int32_t kDbKindUser = 0;
inline constexpr int32_t kDbKindVariable = 1;
inline constexpr int32_t kDbKindSystem = 2;

// Item classes by kind code: 1 numeric, 2 text, 0 neither.
inline int dbItemClass(int32_t kindCode) {
    if (kindCode >= 1000 && kindCode <= 1999) return 1;
    if (kindCode >= 2000 && kindCode <= 2999) return 2;
    return 0;
}

struct DbDataRow {
    std::vector<int32_t> numbers;                                  // one per numeric item
    std::vector<std::string> texts = std::vector<std::string>(1);  // one per text item

    // Reads one row with the given counts of numbers and texts from the data-file cursor or, while
    // g_saveCursor.databaseOnSave is set, from the save cursor. False on a save-buffer shortfall or a
    // damaged file.
    bool read(int32_t numberCount, int32_t textCount);
    // Writes the row in its save form with exactly numberCount numbers and textCount texts (missing
    // values are written as 0 and empty texts).
    void writeToSave(int32_t numberCount, int32_t textCount) const;
    // Copies every value and text of other.
    void assign(const DbDataRow& other);
    // Takes every value and text of other, which is left empty.
    void moveFrom(DbDataRow& other);

    bool operator==(const DbDataRow&) const = default;
};

struct DbTypeData {
    std::vector<int32_t> itemKinds = std::vector<int32_t>(1, 2000);
    std::vector<DbDataRow> rows = std::vector<DbDataRow>(1);
    // Where the row names come from: 0 the type's own data names; 1 the first text item of each row;
    // 2 the nearest earlier type whose source is not 2; 10000 + t, 20000 + t, 30000 + t the data names
    // of type t of the system, user or variable database.
    int32_t dataNameSource = 0;

    // Numbers of numeric and text items among itemKinds.
    int32_t numericItemCount() const;
    int32_t textItemCount() const;

    // Reads the stored form (see `DbDataRow::read` for the source). False on a shortfall.
    bool read();
    // Writes the save form: -2, the source, the item count and kinds, the row count and the rows.
    void writeToSave() const;

    bool operator==(const DbTypeData&) const = default;
};

struct DbTypeDefinition {
    std::string typeName;
    std::string typeMemo;
    std::vector<std::string> dataNames = std::vector<std::string>(1);
    std::vector<std::string> itemNames = std::vector<std::string>(1);
    std::vector<uint8_t> itemFlags = std::vector<uint8_t>(kDbMaxItems, 0);
    std::vector<std::string> itemTexts = std::vector<std::string>(1);
    std::vector<std::vector<std::string>> itemTextLists = std::vector<std::vector<std::string>>(1);
    std::vector<std::vector<int32_t>> itemValueLists = std::vector<std::vector<int32_t>>(1);
    std::vector<int32_t> itemDefaults = std::vector<int32_t>(1, 0);

    // Reads one definition of a ".project" file from the data-file cursor at g_dbFormatLevel. False
    // when the file is damaged.
    bool read();

    bool operator==(const DbTypeDefinition&) const = default;
};

struct Database {
    int32_t kind = kDbKindVariable;
    // The three global databases, set by linkDatabases; null in a new database.
    Database* systemDb = nullptr;
    Database* userDb = nullptr;
    Database* variableDb = nullptr;
    std::vector<DbTypeData> typeData;
    std::vector<DbTypeDefinition> typeDefinitions;

    // An empty database of kind 1; sets g_dbFormatLevel to 0xC1 and puts the record readers in
    // data-file mode.
    Database();
    // Member by member. Assignments also count as a layout change (g_dbLayoutGeneration).
    Database(const Database&) = default;
    Database(Database&&) = default;
    Database& operator=(const Database& other);
    Database& operator=(Database&& other);
    ~Database() = default;

    int32_t typeCount() const { return static_cast<int32_t>(typeData.size()); }
};

extern Database g_userDatabase;
extern Database g_variableDatabase;
extern Database g_systemDatabase;

// Format byte of the database file read last: 0xC0, 0xC1 or 0xC2.
extern int32_t g_dbFormatLevel;

// Bumped by every operation that may move database cells in memory (rows or types added, removed
// or replaced, items widened, loads, restores, assignments). Pointers from getDbNumberPtr are valid
// only while it keeps its value.
extern uint64_t g_dbLayoutGeneration;

// Captured when the variable database is loaded from its files: per type its row count (-1 when it
// has none), the class (1 or 2) of each item and a copy of its item defaults.
extern std::vector<int32_t> g_variableDbInitialRowCounts;
extern std::vector<std::vector<int32_t>> g_variableDbInitialItemClasses;
extern std::vector<std::vector<int32_t>> g_variableDbInitialItemDefaults;

// Writes the variable database's save form: the byte 0x6F, the type count and every type.
void writeVariableDatabaseToSave(const Database& database);

// Widens type `type` of database to newItemCount items (at most kDbMaxItems): the item kinds are
// renumbered in item order from itemClasses (1 numeric, 2 text), the definition's per-item lists are
// resized, and every row gets the new items' defaults (numeric) or empty texts. A count not above
// the current one, or a type outside the database, changes nothing. False when nothing changed.
bool extendDbTypeItems(Database& database, int32_t type, const std::vector<int32_t>& itemClasses,
                       int32_t newItemCount, const std::vector<int32_t>& itemDefaults);
