/*
 * Moves rows and types between memory and the global cursors, and widens a type by adding items.
 * Reading branches on g_saveCursor.databaseOnSave, and the same reading routines then run over a
 * SaveSource or a DataFileSource. Writing goes to the save cursor alone, from the whole database
 * down through its types to their rows. Assignments and widening raise g_dbLayoutGeneration, which
 * ends the validity of cell pointers taken earlier.
 */
#include "data/database.h"

#include <algorithm>

#include "base/escape_conversions.h"
#include "base/save_cursor.h"
#include "data/database_stored_form.h"

int32_t g_dbFormatLevel = 0xC1;
uint64_t g_dbLayoutGeneration = 0;


namespace database_detail {

// A text from a version 124 save goes through upgradeTextEscapes; one from version 125 is kept as
// read.
constexpr int16_t kFirstSaveVersionWithCurrentEscapes = 125;

bool SaveSource::i32(int32_t& value) {
    return g_saveCursor.readI32(value);
}
bool SaveSource::count(int32_t& value, int32_t minElementBytes) {
    return g_saveCursor.readCount(value, minElementBytes);
}
bool SaveSource::text(std::string& text) {
    if (!g_saveCursor.readText32(text)) return false;
    // Saves of older format versions keep the text escapes in their older form.
    if (g_saveCursor.version < kFirstSaveVersionWithCurrentEscapes) text = upgradeTextEscapes(std::move(text));
    return true;
}

}  // namespace database_detail

using database_detail::DataFileSource;
using database_detail::SaveSource;

// ---- Records --------------------------------------------------------------------------------------

bool DbDataRow::read(int32_t numberCount, int32_t textCount) {
    // A negative count is refused before either cursor is touched.
    if (numberCount < 0 || textCount < 0) return false;
    if (g_saveCursor.databaseOnSave) {
        SaveSource source;
        return database_detail::readDbRow(source, *this, numberCount, textCount);
    }
    DataFileSource source;
    return database_detail::readDbRow(source, *this, numberCount, textCount);
}

void DbDataRow::writeToSave(int32_t numberCount, int32_t textCount) const {
    SaveBufferCursor& c = g_saveCursor;
    // The counts, not the vectors' sizes, fix how much is written: with numberCount 3 and numbers
    // {7, 8} the save gets 7, 8, 0, and values beyond the count are left out.
    for (int32_t i = 0; i < numberCount; ++i)
        c.writeI32(static_cast<size_t>(i) < numbers.size() ? numbers[static_cast<size_t>(i)] : 0);
    for (int32_t i = 0; i < textCount; ++i)
        c.writeText32(static_cast<size_t>(i) < texts.size() ? std::string_view(texts[static_cast<size_t>(i)])
                                                            : std::string_view());
}

void DbDataRow::assign(const DbDataRow& other) {
    *this = other;
}

// The clears are needed because a moved-from vector has no guaranteed content. The other row must
// not be this row, since they would then wipe the values meant to be kept.
void DbDataRow::moveFrom(DbDataRow& other) {
    numbers = std::move(other.numbers);
    texts = std::move(other.texts);
    other.numbers.clear();
    other.texts.clear();
}

// This is how many numbers a row of the type should hold. Items of class 0 add to neither this
// count nor the text count.
int32_t DbTypeData::numericItemCount() const {
    return static_cast<int32_t>(
        std::count_if(itemKinds.begin(), itemKinds.end(), [](int32_t k) { return dbItemClass(k) == 1; }));
}

int32_t DbTypeData::textItemCount() const {
    return static_cast<int32_t>(
        std::count_if(itemKinds.begin(), itemKinds.end(), [](int32_t k) { return dbItemClass(k) == 2; }));
}

bool DbTypeData::read() {
    // The budget is a local variable, so each type read through here starts again from
    // kMaxEmptyRows.
    int64_t emptyRowBudget = database_detail::kMaxEmptyRows;
    if (g_saveCursor.databaseOnSave) {
        SaveSource source;
        return database_detail::readDbTypeData(source, *this, emptyRowBudget);
    }
    DataFileSource source;
    return database_detail::readDbTypeData(source, *this, emptyRowBudget);
}

void DbTypeData::writeToSave() const {
    SaveBufferCursor& c = g_saveCursor;
    c.writeI32(-2);
    c.writeI32(dataNameSource);
    c.writeI32(static_cast<int32_t>(itemKinds.size()));
    for (int32_t kind : itemKinds) c.writeI32(kind);
    c.writeI32(static_cast<int32_t>(rows.size()));
    // Both counts follow from the kinds written just above, so they need no place of their own in
    // the save: kinds 1000, 2000, 1001 mean two numbers and one text in every row.
    int32_t numberCount = numericItemCount();
    int32_t textCount = textItemCount();
    for (const DbDataRow& row : rows) row.writeToSave(numberCount, textCount);
}

// Creating a database this way changes global state, so it must not happen halfway through reading
// a save: the following reads would turn to the data-file cursor.
Database::Database() {
    g_dbFormatLevel = 0xC1;
    g_saveCursor.databaseOnSave = 0;
}

// The three links are copied as pointers, so both objects then refer to the same databases.
// Copying may reallocate or replace the cells, hence the new generation.
Database& Database::operator=(const Database& other) {
    kind = other.kind;
    systemDb = other.systemDb;
    userDb = other.userDb;
    variableDb = other.variableDb;
    typeData = other.typeData;
    typeDefinitions = other.typeDefinitions;
    ++g_dbLayoutGeneration;
    return *this;
}

Database& Database::operator=(Database&& other) {
    kind = other.kind;
    systemDb = other.systemDb;
    userDb = other.userDb;
    variableDb = other.variableDb;
    typeData = std::move(other.typeData);
    typeDefinitions = std::move(other.typeDefinitions);
    ++g_dbLayoutGeneration;
    return *this;
}

// ---- Save form ------------------------------------------------------------------------------------

void writeVariableDatabaseToSave(const Database& database) {
    SaveBufferCursor& c = g_saveCursor;
    // The flag is raised just for the length of this write; lowering it at the end returns the
    // record readers to the data-file cursor. The type definitions are not part of the save form.
    c.databaseOnSave = 1;
    c.writeU8(0x6F);
    c.writeI32(database.typeCount());
    for (const DbTypeData& type : database.typeData) type.writeToSave();
    c.databaseOnSave = 0;
}

// ---- Widening -------------------------------------------------------------------------------------

bool extendDbTypeItems(Database& database, int32_t type, const std::vector<int32_t>& itemClasses,
                       int32_t newItemCount, const std::vector<int32_t>& itemDefaults) {
    if (type < 0 || type >= database.typeCount()) return false;
    DbTypeData& data = database.typeData[static_cast<size_t>(type)];
    int32_t oldCount = static_cast<int32_t>(data.itemKinds.size());
    // A request for 120 items becomes 100, and a type that already has 100 is left as it is.
    newItemCount = std::min(newItemCount, kDbMaxItems);
    if (newItemCount <= oldCount) return false;
    ++g_dbLayoutGeneration;
    // Taken before itemKinds is overwritten, because both counts are derived from it and the row
    // loop below needs the old sizes.
    size_t oldNumbers = static_cast<size_t>(data.numericItemCount());
    size_t oldTexts = static_cast<size_t>(data.textItemCount());

    // An item past the end of itemClasses gets class 0, which means kind code 0, no slot and no
    // value in the rows.
    auto classOf = [&](int32_t item) {
        return static_cast<size_t>(item) < itemClasses.size() ? itemClasses[static_cast<size_t>(item)] : 0;
    };
    auto defaultOf = [&](int32_t item) {
        return static_cast<size_t>(item) < itemDefaults.size() ? itemDefaults[static_cast<size_t>(item)] : 0;
    };

    // Renumber every item's slot from the classes, in item order.
    data.itemKinds.assign(static_cast<size_t>(newItemCount), 0);
    // Numeric and text items draw their slots from separate counters: classes 1, 2, 1 give the
    // kinds 1000, 2000, 1001.
    int32_t nextNumber = 0, nextText = 0;
    for (int32_t i = 0; i < newItemCount; ++i) {
        int32_t cls = classOf(i);
        if (cls == 1)
            data.itemKinds[static_cast<size_t>(i)] = 1000 + nextNumber++;
        else if (cls == 2)
            data.itemKinds[static_cast<size_t>(i)] = 2000 + nextText++;
    }

    // The definitions can be fewer than the types, and then just the contents are widened.
    if (type < static_cast<int32_t>(database.typeDefinitions.size())) {
        DbTypeDefinition& def = database.typeDefinitions[static_cast<size_t>(type)];
        size_t n = static_cast<size_t>(newItemCount);
        def.itemNames.resize(n);
        def.itemTextLists.resize(n);
        def.itemValueLists.resize(n);
        def.itemTexts.resize(n);
        def.itemDefaults.resize(n, 0);
    }

    // Each row keeps its values in their old order; the new items' values follow in item order. The
    // rows end up with exactly one value per item of each class, so every slot stays addressable.
    size_t numberCount = static_cast<size_t>(data.numericItemCount());
    size_t textCount = static_cast<size_t>(data.textItemCount());
    for (DbDataRow& row : data.rows) {
        // Bringing the row to its old size first puts the new values in the right slots. With two
        // old numeric items and a row holding just {5}, the row becomes {5, 0}, and a new default
        // of 9 then lands in slot 2.
        row.numbers.resize(oldNumbers, 0);
        row.texts.resize(oldTexts);
        for (int32_t i = oldCount; i < newItemCount; ++i) {
            int32_t cls = classOf(i);
            if (cls == 1)
                row.numbers.push_back(defaultOf(i));
            else if (cls == 2)
                row.texts.emplace_back();
        }
        // This changes the sizes only when itemClasses gives old items other classes than they
        // had, so that the totals differ.
        row.numbers.resize(numberCount, 0);
        row.texts.resize(textCount);
    }
    return true;
}
