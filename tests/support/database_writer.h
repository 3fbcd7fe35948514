#pragma once
// Database files for tests and the demo game: base + ".dat" (the contents) and base + ".project" (the
// names and item settings), at every format level, plain or scrambled.
#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "support/data_writers/data_file_options.h"

// How a type's head is stored in a ".dat": the extended form with the data-name source (-2), the
// extended form without it (-1), or the item count itself.
enum class DbHeadForm { WithSource, WithoutSource, ItemCount };

struct DatabaseFileOptions {
    // 0xC0, 0xC1 or 0xC2 (any other byte makes a file of an unknown format).
    std::uint8_t formatByte = 0xC2;
    // The byte after the last type; a value outside 0xC0-0xC2 makes a damaged file.
    std::uint8_t endByte = 0xC2;
    DbHeadForm headForm = DbHeadForm::WithSource;
    DataFileOptions storage = plainFile();
};

// The ".dat" of a database: header, format byte, type count, every type's contents, end byte. Each
// row is stored with exactly as many numbers and texts as its type has numeric and text items.
std::string buildDatabaseDatFile(const Database& database, const DatabaseFileOptions& options = {});
// The ".project": type count, then per type its name, item names, data names and memo, followed at
// levels above 0xC0 by the item flags, texts, text lists, value lists and defaults. Texts in UTF-8 or
// the game's legacy code page.
std::string buildDatabaseProjectFile(const Database& database, std::uint8_t formatByte = 0xC2,
                                     bool utf8 = true);

// Writes dataFolder + base + ".dat" and ".project"; false when a file cannot be written.
bool writeDatabaseFiles(const std::string& dataFolder, const std::string& baseName, const Database& database,
                        const DatabaseFileOptions& options = {});

// Appends a type to database (contents and definition): the item kinds, names and defaults, rowCount
// rows sized to the items (numbers set to the defaults, texts empty) with data names "row0", "row1"...
// Returns the new type's number.
std::int32_t addDbType(Database& database, const std::string& typeName,
                       const std::vector<std::int32_t>& itemKinds, const std::vector<std::string>& itemNames,
                       std::int32_t rowCount, const std::vector<std::int32_t>& itemDefaults = {});
// A system database whose types 1 to 3 are the BGM, BGS and SE lists (file name, volume, pitch and a
// value, rowCount rows each) after a type 0 of one row.
Database soundListDatabase(std::int32_t rowCount);
