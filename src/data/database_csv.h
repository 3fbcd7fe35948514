#pragma once
// CSV export and import of a range of rows of one database type.
//
// The export writes UTF-8 with its signature bytes, a header line of the quoted item names and one
// line per row: numbers in decimal, texts quoted (a quote inside a text doubled), every field followed
// by a comma, every line ended by CR LF. An item of neither class writes an empty field, so the
// columns stay in item order.
//
// The import skips the header line and reads the fields into the rows from the first row onward. A
// quoted field may hold commas, doubled quotes and line breaks (a line feed inside quotes becomes CR
// LF; a carriage return anywhere is dropped). Files without the signature bytes that are not valid
// UTF-8 are read in the game's legacy code page.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/database.h"

// Builds the export text of rows firstRow .. firstRow + rowCount - 1 of a type into out. Values are
// read with the cell getters, so rows beyond the type's rows are reported as missing. False (out left
// empty) when the type does not exist.
bool buildDbCsv(const Database& database, std::string& out, int32_t type, int32_t firstRow, int32_t rowCount);

// Writes the export text to the file at path (UTF-8), replacing it; the file must lie inside the game
// folder (platform::writeFileInGameFolder). False when the type does not exist or the file cannot be
// written.
bool exportDbCsv(const Database& database, const std::string& path, int32_t type, int32_t firstRow,
                 int32_t rowCount);

// Parses a whole CSV text. With write set the fields are stored into rows firstRow onward (which must
// exist; fields beyond the type's items, and cells that do not exist, are skipped); otherwise nothing
// changes. Both modes walk the text the same way and give the same result: the number of rows begun,
// stopping once rowLimit rows are done (a limit of 0 or below means no limit). A last line without a
// line end counts and keeps its last field.
int32_t parseDbCsv(Database& database, std::string_view text, int32_t type, int32_t firstRow,
                   int32_t rowLimit, bool write);

// Reads the file at path through the data file layer and parses it. A file that cannot be read is
// reported and gives 0.
int32_t importDbCsv(Database& database, const std::string& path, int32_t type, int32_t firstRow,
                    int32_t rowLimit, bool write);
