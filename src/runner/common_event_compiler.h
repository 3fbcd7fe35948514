#pragma once
// The compilation of common events: pre-computes the jump targets of comment runs, loops and branches
// into each command's jumpTargets, resolves the cells of simple arithmetic and comparisons into
// operandCells, and rewrites those commands into fast codes that the dispatch runs itself (see
// fast_opcodes.h). Map events are never compiled.
//
// Every compilation first puts each command back as loaded (plainCode, plainArgs), so compiling twice
// gives the same result and nothing of an earlier pass survives a store or database replacement, nor
// a database name resolved by a pass before a reload.
#include <cstdint>
#include <vector>

#include "data/event_records.h"

class Game_VariableStore;

// Fast codes written by the compilation.
inline constexpr int32_t kFastCommentRun = 103000;
inline constexpr int32_t kFastNumberBranch = 111000;  // + comparison operator 0-6
inline constexpr int32_t kFastLoopBreak = 171000;
inline constexpr int32_t kFastNextPass = 176000;
inline constexpr int32_t kFastSkippedLoop = 179000;
inline constexpr int32_t kFastVariableOperation = 210000;  // + 10 x assignment + calculation
inline constexpr int32_t kFastElse = 420000;
inline constexpr int32_t kFastEndlessLoopEnd = 498000;
inline constexpr int32_t kFastCountedLoopEnd = 498001;
// The database operations 250100 and 250101: see compiled_database_operation.h.

// Puts every command of the list back as loaded: the original code and arguments, no jump targets,
// no cells.
void resetCompiledCommands(std::vector<EventCommand>& commands);

// Compiles one list, that of common event commonEventIndex, against store. Returns false when the
// list asks for the value watch in test play (the caller then undoes the whole pass).
bool compileCommandList(std::vector<EventCommand>& commands, int commonEventIndex, Game_VariableStore& store);

// Compiles every common event of g_commonEvents against the store (the live store by default). In test
// play, a debug text beginning with "ValWatch:" leaves every common event as loaded and says so in
// the window title.
void compileCommonEvents(Game_VariableStore& store);
void compileCommonEvents();
