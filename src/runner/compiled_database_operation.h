#pragma once
// The compiled database operation: a command 250 that reads or writes one numeric database cell
// through a variable, prepared by the common-event compilation (see common_event_compiler.h) and run
// as the fast codes 250100 (write) and 250101 (read), or by the plain handler when the command kept
// its code but carries the prepared form.
//
// Prepared form: jumpTargets [1, numeric slot of the item, operator, direction, row flag];
// operandCells [data cell, variable cell], where null stands for a literal in args[2] or args[5]. The
// database is the one the selector of args[4] names and the type and item are the literals args[1] and
// args[3]; they are looked up at every run, so the form never holds a pointer into a database. The
// row flag 1 says the row was known to exist when the command was compiled: a write then never grows
// the type.
#include <cstddef>
#include <cstdint>

#include "data/event_records.h"

class EventRunner;

inline constexpr int32_t kFastDatabaseWrite = 250100;
inline constexpr int32_t kFastDatabaseRead = 250101;

// Indexes of the prepared form's jumpTargets and operandCells.
inline constexpr std::size_t kDbJumpPrepared = 0;
inline constexpr std::size_t kDbJumpSlot = 1;
inline constexpr std::size_t kDbJumpOperator = 2;
inline constexpr std::size_t kDbJumpDirection = 3;
inline constexpr std::size_t kDbJumpRowKnown = 4;
inline constexpr std::size_t kDbJumpCount = 5;
inline constexpr std::size_t kDbCellData = 0;
inline constexpr std::size_t kDbCellVariable = 1;

// True when the command carries a prepared form.
bool isPreparedDatabaseOperation(const EventCommand& command);

// Runs the prepared form: a negative data number is reported and changes nothing. False when the
// command is not prepared (nothing done).
bool runCompiledDatabaseOperation(EventRunner& runner, const EventCommand& command);

// current op value for the compiled form's operators 0-7, wrapping at 32 bits: as the plain form's,
// except that a divisor of 0 makes division store nothing and makes the remainder 1. False when
// nothing is stored.
bool compiledDbOperator(int op, int32_t current, int32_t value, int32_t* result);
