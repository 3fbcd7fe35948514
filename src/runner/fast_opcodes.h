#pragma once
// The fast codes of compiled common events (see common_event_compiler.h), run by the dispatch.
//
// Operands: an operandCells entry of null is a literal read by value from the command's args; any
// other entry is used only while the store and database layouts are those the compilation saw, and
// otherwise the operand is read and written again through its variable ID. Arithmetic is 32-bit and
// wraps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/event_records.h"

class EventRunner;

// Whether the command's operandCells still point where the compilation left them: both layout
// generations unchanged since then.
bool compiledCellsCurrent(const EventCommand& command);
// Operand k of a compiled command whose variable ID sits at args[argIndex]: a literal by value for a
// null cell, else the cell while current is set, else the value read again by ID through the runner.
int32_t readCompiledOperand(EventRunner& runner, const EventCommand& command, std::size_t k,
                            std::size_t argIndex, bool current);

// Runs the fast codes of `list` from runner.commandIndex on, one after the other without going back to
// the dispatch loop, while they are codes that touch only the runner, the list and the compiled cells
// (arithmetic, loop ends and passes, comment runs, number branches) and those cells are current. Each
// command counts towards g_commandsThisFrame and stops the run at the frame's limit, as in the dispatch
// loop. Returns the number of commands run, 0 when the command at commandIndex is not one of them;
// afterwards commandIndex, currentCommand and g_currentCommandLine are as the dispatch loop leaves them
// after the last command run. commandIndex must index the list and the limit must not be reached.
int runFastCommands(EventRunner& runner, const std::vector<EventCommand>& list);

// True when code is one of the fast codes run by runFastOpcode.
bool isFastOpcode(int32_t code);
// Runs a fast code; false when the command is not one.
bool runFastOpcode(EventRunner& runner, const EventCommand& command);
// The number branch with a branch table (jumpTargets[0] 1, one to four conditions): selects the
// first case whose condition holds and moves to its body, or to the else header or the branch end.
void runCompiledNumberBranch(EventRunner& runner, const EventCommand& command);
// The label jump with its loop changes resolved: leaves and enters the loops between the jump and
// the label, then goes on after the label.
void runCompiledLabelJump(EventRunner& runner, const EventCommand& command);

// A variable operation the compilation prepared but left as 121 (kind 1: calculation then
// assignment; kind 2: assignment of operand A), with wrapping arithmetic and the angle measured
// counter-clockwise from +3600. False when the command is not prepared.
bool runPreparedVariableOperation(EventRunner& runner, const EventCommand& command);
// The variable operation 121 as loaded, for its plain one-cell form (no range, no indirection, no
// real arithmetic, no string operand) whose target is a normal or spare variable and whose operands are
// literals or such variables: the same reads, arithmetic and write as the full command, without its
// general decoding. False, having done nothing, for every other form and while a value watch is on.
bool runPlainVariableOperation(EventRunner& runner, const EventCommand& command);

// Runs the plain variable operations of `list` from runner.commandIndex on, one after the other
// without going back to the dispatch loop, while runPlainVariableOperation takes them; the count and
// the state afterwards as for runFastCommands.
int runPlainCommands(EventRunner& runner, const std::vector<EventCommand>& list);

// Its arithmetic: false for assignment operators that write nothing (12-15).
bool preparedVariableResult(int kind, int assign, int calc, int32_t t, int32_t a, int32_t b, int32_t* out);

// The value of 210000 + 10 x assign + calc applied to target t with operands a and b, wrapping.
int32_t fastVariableResult(int32_t code, int32_t t, int32_t a, int32_t b);
