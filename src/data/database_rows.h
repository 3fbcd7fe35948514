#pragma once
// Row operations: giving a type new, reset or fewer rows. New and reset rows take the numeric items'
// default values from the type's definition.
#include <cstdint>

#include "data/database.h"

// Sets row data of a type back to its defaults: every number 0 and every text empty, then each
// numeric item its default. A type at or beyond the type count and a negative data number are
// reported (both can come from one call); a row that does not exist is left alone.
void resetDbDataRow(Database& database, int32_t type, int32_t data);

// Inserts count new rows at position, with count empty data names at the same place. A position at
// or beyond the row count first grows the type to position rows, so that the new rows come at the end.
// False, with nothing changed, for a negative type, position or count, when the row count and count
// together pass kDbMaxRows, when the position itself lies past kDbMaxRows, or when the type does not
// exist (reported). The name indexes are left to the caller (shiftDatabaseIndices).
bool insertDbDataRows(Database& database, int32_t type, int32_t position, int32_t count);

// Sets a type's row count to exactly count: new rows (with an empty data name each) are added at the
// end, or the rows and names from count on are dropped. Every row is then sized to the type's items,
// and the rows added get the numeric defaults. A type that does not exist is reported. False, with
// nothing changed, for a missing type, a negative count, or a count above kDbMaxRows that would add
// rows.
bool growDbDataRows(Database& database, int32_t type, int32_t count);
