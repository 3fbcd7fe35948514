#pragma once
// The database files and the variable database of a save.
//
// Each database is stored as base + ".dat" (the contents, scrambled or plain, with the data-file
// header) and base + ".project" (names and item settings; no header, never scrambled, texts in the
// encoding of the ".dat" read just before it).
#include <cstdint>
#include <string>

#include "data/database.h"

// Format level and text encoding the variable database's files were last loaded with; the restore
// of a save reads the ".project" with them.
extern int32_t g_variableDbProjectFormatLevel;
extern bool g_variableDbProjectTextsUtf8;

// Loads g_gameDataPath + base + ".dat" and ".project" into database (base such as
// "BasicData/DataBase"). 1 on success; 0 when the ".dat" has an unknown format byte (no message,
// database unchanged) or is damaged (message; the types read so far stay, the ".project" is not
// read). A file that cannot be opened is reported and ends the program; a ".dat" whose check fails
// is renamed, reported and ends the program.
int loadDatabase(Database& database, const std::string& baseName);

// Re-creates and loads the system, user and (unless skipVariable) variable databases, gives system
// types 1 to 3 ten spare rows each, and captures the variable database's initial row counts, item
// classes and item defaults. Callers link them afterwards (linkDatabases).
void loadAllDatabases(bool skipVariable);

// Reads the variable database's save form at g_saveCursor (the marker byte, the type count and the
// types) into database, then its definitions from "BasicData/CDataBase.project", and brings the saved
// contents up to the game's current types and items. False, with the database unchanged, when the
// save buffer runs out.
bool restoreVariableDatabase(Database& database);
