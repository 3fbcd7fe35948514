/*
 * Turns an in-memory database into its two files and builds small databases to feed them. The
 * contents file is driven by each type's item kinds, the project file by the type definitions, so
 * typeData and typeDefinitions have to stay parallel: entry n of both describes type n. addDbType
 * keeps them so by appending to both at once, and soundListDatabase is built from it.
 */
#include "support/database_writer.h"

#include "support/data_writers/byte_writer.h"

std::string buildDatabaseDatFile(const Database& database, const DatabaseFileOptions& options) {
    DataByteWriter w(options.storage.utf8);
    w.u8(options.formatByte);
    w.i32(database.typeCount());
    for (const DbTypeData& type : database.typeData) {
        auto itemCount = static_cast<std::int32_t>(type.itemKinds.size());
        // A type with three items starts with -2, source, 3 or with -1, 3 or with just 3. A count
        // is never negative, so the first number alone tells the forms apart.
        switch (options.headForm) {
            case DbHeadForm::WithSource:
                w.i32(-2);
                w.i32(type.dataNameSource);
                w.i32(itemCount);
                break;
            case DbHeadForm::WithoutSource:
                w.i32(-1);
                w.i32(itemCount);
                break;
            case DbHeadForm::ItemCount:
                w.i32(itemCount);
                break;
        }
        for (std::int32_t kind : type.itemKinds) w.i32(kind);
        w.i32(static_cast<std::int32_t>(type.rows.size()));
        // The row sizes follow from the item kinds, and no count is stored per row. A row with too
        // few values is therefore filled up with 0 or empty texts and surplus values are left out;
        // otherwise everything after it would shift.
        auto numberCount = static_cast<std::size_t>(type.numericItemCount());
        auto textCount = static_cast<std::size_t>(type.textItemCount());
        for (const DbDataRow& row : type.rows) {
            for (std::size_t i = 0; i < numberCount; ++i) w.i32(i < row.numbers.size() ? row.numbers[i] : 0);
            for (std::size_t i = 0; i < textCount; ++i)
                w.string(i < row.texts.size() ? row.texts[i] : std::string());
        }
    }
    w.u8(options.endByte);
    return finishDataFile(DataFileKind::Database, w.take(), options.storage);
}

std::string buildDatabaseProjectFile(const Database& database, std::uint8_t formatByte, bool utf8) {
    DataByteWriter w(utf8);
    w.i32(static_cast<std::int32_t>(database.typeDefinitions.size()));
    for (const DbTypeDefinition& def : database.typeDefinitions) {
        w.string(def.typeName);
        w.i32(static_cast<std::int32_t>(def.itemNames.size()));
        for (const std::string& name : def.itemNames) w.string(name);
        w.i32(static_cast<std::int32_t>(def.dataNames.size()));
        for (const std::string& name : def.dataNames) w.string(name);
        w.string(def.typeMemo);
        // At 0xC0 a type's record ends with its memo and the next type follows directly. Any other
        // byte, an unknown one included, gets the full record.
        if (formatByte == 0xC0) continue;
        w.i32(static_cast<std::int32_t>(def.itemFlags.size()));
        for (std::uint8_t flag : def.itemFlags) w.u8(flag);
        w.i32(static_cast<std::int32_t>(def.itemTexts.size()));
        for (const std::string& text : def.itemTexts) w.string(text);
        w.i32(static_cast<std::int32_t>(def.itemTextLists.size()));
        // Each inner list carries its own length: an empty list and one of two texts are written
        // as 2, 0, 2, text, text.
        for (const auto& list : def.itemTextLists) {
            w.i32(static_cast<std::int32_t>(list.size()));
            for (const std::string& text : list) w.string(text);
        }
        w.i32(static_cast<std::int32_t>(def.itemValueLists.size()));
        for (const auto& list : def.itemValueLists) {
            w.i32(static_cast<std::int32_t>(list.size()));
            for (std::int32_t value : list) w.i32(value);
        }
        w.i32(static_cast<std::int32_t>(def.itemDefaults.size()));
        for (std::int32_t value : def.itemDefaults) w.i32(value);
    }
    // The bytes are returned as they are, without finishDataFile, so of the storage options just
    // utf8 affects this file.
    return w.take();
}

bool writeDatabaseFiles(const std::string& dataFolder, const std::string& baseName, const Database& database,
                        const DatabaseFileOptions& options) {
    // The names are joined without a separator, so dataFolder has to end with one.
    std::string base = dataFolder + baseName;
    // When the first write fails the second is not tried; when the second fails the first file
    // stays on disk.
    return writeFixtureFile(base + ".dat", buildDatabaseDatFile(database, options)) &&
           writeFixtureFile(base + ".project",
                            buildDatabaseProjectFile(database, options.formatByte, options.storage.utf8));
}

std::int32_t addDbType(Database& database, const std::string& typeName,
                       const std::vector<std::int32_t>& itemKinds, const std::vector<std::string>& itemNames,
                       std::int32_t rowCount, const std::vector<std::int32_t>& itemDefaults) {
    DbTypeData data;
    data.itemKinds = itemKinds;
    DbTypeDefinition def;
    def.typeName = typeName;
    def.itemNames = itemNames;
    // The item kinds decide the number of items: missing names become empty, missing defaults 0,
    // and surplus ones are cut.
    def.itemNames.resize(itemKinds.size());
    def.itemDefaults = itemDefaults;
    def.itemDefaults.resize(itemKinds.size(), 0);
    def.itemTexts.assign(itemKinds.size(), std::string());
    def.itemTextLists.assign(itemKinds.size(), {});
    def.itemValueLists.assign(itemKinds.size(), {});
    def.dataNames.clear();
    // rowCount must not be negative, as the cast would turn it into a huge size.
    data.rows.assign(static_cast<std::size_t>(rowCount), DbDataRow());
    for (std::int32_t d = 0; d < rowCount; ++d) {
        DbDataRow& row = data.rows[static_cast<std::size_t>(d)];
        // The item counts are read from data.itemKinds, which therefore has to be set before this
        // loop.
        row.numbers.assign(static_cast<std::size_t>(data.numericItemCount()), 0);
        row.texts.assign(static_cast<std::size_t>(data.textItemCount()), std::string());
        for (std::size_t i = 0; i < itemKinds.size(); ++i) {
            std::int32_t kind = itemKinds[i];
            // Kind 1000 + n keeps its value in numbers[n], so an item of kind 1002 sets
            // numbers[2]. For kinds outside 1000 to 1999 the range test fails before slot is used,
            // and their default stays in the definition alone.
            auto slot = static_cast<std::size_t>(kind - 1000);
            if (kind >= 1000 && kind <= 1999 && slot < row.numbers.size())
                row.numbers[slot] = def.itemDefaults[i];
        }
        def.dataNames.push_back("row" + std::to_string(d));
    }
    database.typeData.push_back(std::move(data));
    database.typeDefinitions.push_back(std::move(def));
    return database.typeCount() - 1;
}

Database soundListDatabase(std::int32_t rowCount) {
    Database database;
    // No defaults are passed here or below, so every number starts at 0 and every file name is
    // empty.
    addDbType(database, "none", {2000}, {"x"}, 1);
    for (const char* list : {"BGM", "BGS", "SE"})
        addDbType(database, list, {2000, 1000, 1001, 1002}, {"file", "volume", "pitch", "value"}, rowCount);
    return database;
}
