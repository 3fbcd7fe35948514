/*
 * Runs the fast opcodes of compiled events: jumps, loop steps, number branches, variable
 * arithmetic and database access. runFastOpcode takes the code from args[0], handles the jumps and
 * loop steps itself and passes the rest to helpers. Jump destinations come from jumpTargets and go
 * straight into the runner's commandIndex. Operands are read through prepared cell pointers while
 * the variable store and database generations still match, and by ID through the runner otherwise.
 * Loop steps and label jumps share the runner's loopIndents and loopCounters, which must be pushed
 * and popped together.
 */
#include "interp/fast_opcodes.h"

#include <algorithm>
#include <cmath>

#include "data/database.h"
#include "interp/common_event_compiler.h"
#include "interp/compiled_database_operation.h"
#include "interp/event_runner.h"
#include "interp/number_compare.h"
#include "interp/variable_operation.h"
#include "interp/variable_store.h"

namespace {

// Keeps the low 32 bits, so 2147483648 becomes -2147483648.
int32_t wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Signed overflow is undefined in C++, so the sum is formed in unsigned arithmetic, where
// 2147483647 + 1 wraps to -2147483648. wrapSub and wrapMul do the same.
int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

void popLoop(EventRunner& runner) {
    if (!runner.loopIndents.empty()) runner.loopIndents.pop_back();
    if (!runner.loopCounters.empty()) runner.loopCounters.pop_back();
}

// A missing entry reads as 0, so a short jumpTargets list yields a count of 0 or index 0 instead
// of an access past its end.
int32_t jump(const EventCommand& command, size_t k) {
    return k < command.jumpTargets.size() ? command.jumpTargets[k] : 0;
}

// Reads operands A and B (args[2], args[3]) and target t (args[1]) of a compiled variable operation,
// through its cells while they are current and by ID otherwise, and stores what compute gives; compute
// answers false to store nothing.
template <class Compute>
void updateCompiledTarget(EventRunner& runner, const EventCommand& command, bool current, Compute compute) {
    // Cells 0, 1 and 2 belong to args[1], args[2] and args[3]: the target, A and B. Both operands
    // are read before the target is written, so a target that is also an operand still enters with
    // its old value.
    const int32_t a = readCompiledOperand(runner, command, 1, 2, current);
    const int32_t b = readCompiledOperand(runner, command, 2, 3, current);
    int32_t* target = current ? command.operandCells[0] : nullptr;
    const int32_t t = target ? *target : runner.getNumber(command.arg(1));
    int32_t value = 0;
    if (!compute(t, a, b, &value)) return;
    if (target)
        *target = value;
    else
        runner.setNumber(command.arg(1), value);
}

void runVariableOperation(EventRunner& runner, const EventCommand& command) {
    const bool current = compiledCellsCurrent(command) && command.operandCells.size() == 3;
    const int32_t code = command.args[0];
    updateCompiledTarget(runner, command, current, [code](int32_t t, int32_t a, int32_t b, int32_t* out) {
        *out = fastVariableResult(code, t, a, b);
        return true;
    });
}


int32_t truncated(double value) {
    if (!(value == value)) return 0;  // NaN
    // The clamp keeps the value inside the int64 range, since converting a double outside it is
    // undefined. wrap then keeps the low 32 bits.
    return wrap(static_cast<int64_t>(std::clamp(value, -4.0e18, 4.0e18)));
}

// a / b and a % b with a zero divisor taken as 1 and INT_MIN / -1 wrapping.
int32_t wrapDiv(int32_t a, int32_t b) {
    // Dividing in 64 bits lets -2147483648 / -1 give 2147483648, which wraps back to -2147483648
    // instead of overflowing.
    return wrap(int64_t{a} / (b == 0 ? 1 : b));
}
int32_t wrapMod(int32_t a, int32_t b) {
    return wrap(int64_t{a} % (b == 0 ? 1 : b));
}

}  // namespace

// Both generations must match, because a cell may point into the variable store or into database
// rows. removeDbDataRows, for instance, raises the database generation, and commands prepared
// earlier then fall back to access by ID.
bool compiledCellsCurrent(const EventCommand& command) {
    return command.cellStoreGeneration == g_variableStoreGeneration &&
           command.cellDbGeneration == g_dbLayoutGeneration;
}

int32_t readCompiledOperand(EventRunner& runner, const EventCommand& command, size_t k, size_t argIndex,
                            bool current) {
    const int32_t* cell = k < command.operandCells.size() ? command.operandCells[k] : nullptr;
    if (!cell) {
        const int32_t id = command.arg(argIndex);
        // Without a cell, a number below kVarIdMapSelf is a literal and stands for itself; from
        // there on it is an ID that the runner resolves.
        return id < kVarIdMapSelf ? id : runner.getNumber(id);
    }
    return current ? *cell : runner.getNumber(command.arg(argIndex));
}

// Works in two steps: calc joins a and b into r when kind is 1, otherwise r is a alone, and then
// assign joins r with the old target t. With kind 1, assign 1, calc 2, t = 10, a = 3 and b = 4, r
// is 12 and the result 22; with kind 2 it is 10 + 3 = 13.
bool preparedVariableResult(int kind, int assign, int calc, int32_t t, int32_t a, int32_t b, int32_t* out) {
    int32_t r = a;
    if (kind == 1) {
        switch (calc) {
            case 0:
                r = wrapAdd(a, b);
                break;
            case 1:
                r = wrapSub(a, b);
                break;
            case 2:
                r = wrapMul(a, b);
                break;
            case 3:
                // The changed b outlasts this switch: assign 9 below reads b again for its angle.
                if (b == 0) b = 1;
                r = wrapDiv(a, b);
                break;
            case 4:
                if (b == 0) b = 1;
                r = wrapMod(a, b);
                break;
            case 5:
                r = a & b;
                break;
            case 6:
                r = variableCalculation(6, a, &b);
                break;
            default:
                r = 0;
                break;
        }
    }
    switch (assign) {
        case 0:
            *out = r;
            return true;
        case 1:
            *out = wrapAdd(t, r);
            return true;
        case 2:
            *out = wrapSub(t, r);
            return true;
        case 3:
            *out = wrapMul(t, r);
            return true;
        case 4:
            *out = wrapDiv(t, r);
            return true;
        case 5:
            *out = wrapMod(t, r);
            return true;
        case 6:
            *out = std::max(t, r);
            return true;
        case 7:
            *out = std::min(t, r);
            return true;
        case 8:
            *out = r < 0 ? wrapSub(0, r) : r;
            return true;
        case 9: {
            // The angle comes from a and b directly, not from r, and is in tenths of a degree.
            // Adding 3600 before truncation makes negative angles positive, so they round in the
            // same direction as the others. With a = 0 and b = 1 the sum is about 4500, which
            // reduces to about 900, a quarter turn.
            const double theta = std::atan2(static_cast<double>(b), static_cast<double>(a));
            const int32_t value = truncated(theta * 1800.0 / kVariablePi + 3600.0);
            *out = ((value % 3600) + 3600) % 3600;
            return true;
        }
        case 10:
        case 11:
            *out = variableTrig(r, assign == 10);
            return true;
        default:
            // An unknown assign code answers false, and updateCompiledTarget then leaves the
            // target unwritten.
            return false;
    }
}

bool runPreparedVariableOperation(EventRunner& runner, const EventCommand& command) {
    const std::vector<int32_t>& j = command.jumpTargets;
    // Here jumpTargets carries the operation instead of destinations: kind, assign and calc in its
    // first three entries. A command of another shape is refused before anything is read or
    // stored, so the caller can still run it another way.
    if (j.size() != 8 || (j[0] != 1 && j[0] != 2) || command.operandCells.size() != 3) return false;
    updateCompiledTarget(runner, command, compiledCellsCurrent(command),
                         [&j](int32_t t, int32_t a, int32_t b, int32_t* out) {
                             return preparedVariableResult(j[0], j[1], j[2], t, a, b, out);
                         });
    return true;
}

// The same arithmetic as preparedVariableResult for its few codes, with a switch of its own: this is
// the inner step of compiled loops, and going through the general table costs a quarter of their time.
int32_t fastVariableResult(int32_t code, int32_t t, int32_t a, int32_t b) {
    // The offset from the base code holds assign in its tens and calc in its units. Offset 12 is
    // assign 1 with calc 2, so t = 10, a = 3 and b = 4 give 10 + 12 = 22.
    const int assign = (code - kFastVariableOperation) / 10;
    const int calc = (code - kFastVariableOperation) % 10;
    if (assign == 4) {
        const int64_t divisor = calc == 0 ? int64_t{a} + b : int64_t{a} - b;
        const int32_t d = wrap(divisor);
        // The compilation writes these codes only for a non-zero constant divisor; a divisor that
        // wraps to 0 or -1 is still guarded.
        if (d == 0) return t;
        // The 64-bit division covers t = -2147483648 with d = -1, whose quotient does not fit
        // int32 and wraps.
        return wrap(int64_t{t} / d);
    }
    int32_t r = 0;
    switch (calc) {
        case 0:
            r = wrapAdd(a, b);
            break;
        case 1:
            r = wrapSub(a, b);
            break;
        case 2:
            r = wrapMul(a, b);
            break;
        default:
            // Returning t for an unknown code makes the caller store the old value back, so the
            // target stays as it was.
            return t;
    }
    switch (assign) {
        case 0:
            return r;
        case 1:
            return wrapAdd(t, r);
        case 2:
            return wrapSub(t, r);
        case 3:
            return wrapMul(r, t);
        default:
            return t;
    }
}

bool isFastOpcode(int32_t code) {
    switch (code) {
        case kFastCommentRun:
        case kFastLoopBreak:
        case kFastNextPass:
        case kFastSkippedLoop:
        case kFastElse:
        case kFastEndlessLoopEnd:
        case kFastCountedLoopEnd:
        case kFastDatabaseWrite:
        case kFastDatabaseRead:
            return true;
        default:
            // Seven consecutive codes are number branches. Variable codes need a units digit of 0
            // to 2, so offset 13 is refused; the upper limit of 41 leaves division with a sum or a
            // difference as divisor, but not with a product.
            return (code >= kFastNumberBranch && code <= kFastNumberBranch + 6) ||
                   (code >= kFastVariableOperation && code <= kFastVariableOperation + 41 &&
                    (code - kFastVariableOperation) % 10 <= 2);
    }
}

void runCompiledNumberBranch(EventRunner& runner, const EventCommand& command) {
    // Closed before the tests, so the branch at this indent is closed whichever exit is taken.
    // kFastElse compares this value with its own number.
    runner.setBranchAt(command.indent, kBranchClosed);
    const bool current = compiledCellsCurrent(command);
    const int n = jump(command, 1);
    // jumpTargets holds the number of conditions at 1, their comparisons at 2 to 5, their
    // destinations at 6 to 9 and the no-match destination at 10. A fifth condition would read a
    // destination as its comparison, hence the limit of 4. A condition takes three args and two
    // cells: k = 1 starts at args[5] and uses cells 2 and 3.
    for (int k = 0; k < n && k < 4; ++k) {
        const size_t at = 2 + 3 * static_cast<size_t>(k);
        const int32_t left = readCompiledOperand(runner, command, 2 * static_cast<size_t>(k), at, current);
        // With this bit set the right side is the number as written, even where its size would
        // otherwise make it an ID.
        const bool literal = (command.arg(at + 2) & 0x10) != 0;
        const int32_t right =
            literal ? command.arg(at + 1)
                    : readCompiledOperand(runner, command, 2 * static_cast<size_t>(k) + 1, at + 1, current);
        // The first condition that holds decides the destination, and later ones are not read.
        if (compareNumbers(left, right, jump(command, 2 + static_cast<size_t>(k)))) {
            runner.commandIndex = jump(command, 6 + static_cast<size_t>(k));
            return;
        }
    }
    runner.commandIndex = jump(command, 10);
}

void runCompiledLabelJump(EventRunner& runner, const EventCommand& command) {
    const std::vector<int32_t>& j = command.jumpTargets;
    const size_t pairs = static_cast<size_t>(jump(command, 2));
    // The pairs start at entry 3 and bring the loop stacks to the state needed at the label: -1
    // leaves the innermost loop, and other values enter a loop with that indent and counter. The
    // pairs (-1, 0) and (0, 5) replace the current loop by one at indent 0 with counter 5. A list
    // shorter than its stated count ends the walk early, but the jump still happens.
    for (size_t q = 0; q < pairs && 4 + 2 * q < j.size(); ++q) {
        if (j[3 + 2 * q] == -1) {
            popLoop(runner);
        } else {
            runner.loopIndents.push_back(j[3 + 2 * q]);
            runner.loopCounters.push_back(j[4 + 2 * q]);
        }
    }
    runner.commandIndex = jump(command, 1);
}

bool runFastOpcode(EventRunner& runner, const EventCommand& command) {
    const int32_t code = command.args.empty() ? 0 : command.args[0];
    if (!isFastOpcode(code) || command.jumpTargets.empty()) return false;
    switch (code) {
        case kFastCommentRun:
        case kFastEndlessLoopEnd:
            runner.commandIndex = jump(command, 0);
            return true;
        case kFastSkippedLoop:
            runner.commandIndex = jump(command, 0);
            return true;
        case kFastLoopBreak:
            runner.commandIndex = jump(command, 0);
            popLoop(runner);
            return true;
        case kFastNextPass:
            // The counter holds the passes still to come after the present one. At 2 it drops to 1
            // and the loop starts again; at 0, or with no counter, the loop is left for the second
            // destination and popped.
            if (runner.loopCounters.empty() || runner.loopCounters.back() <= 0) {
                runner.commandIndex = jump(command, 1);
                popLoop(runner);
            } else {
                --runner.loopCounters.back();
                runner.commandIndex = jump(command, 0);
            }
            return true;
        case kFastCountedLoopEnd:
            // A loop end reached without its start leaves the stacks alone and goes on.
            if (runner.loopCounters.empty()) return true;
            // When the counter has run out, commandIndex is left alone and execution goes on past
            // the loop end. A counter of 1 at the first arrival allows one more pass, and the
            // second arrival pops the loop.
            if (runner.loopCounters.back() <= 0) {
                popLoop(runner);
            } else {
                --runner.loopCounters.back();
                runner.commandIndex = jump(command, 0);
            }
            return true;
        case kFastElse:
            // A match means that this else is the chosen branch: it is closed and commandIndex
            // stays, so its body runs. Otherwise commandIndex is set to one before the stored
            // destination.
            if (runner.branchAt(command.indent) == command.arg(1))
                runner.setBranchAt(command.indent, kBranchClosed);
            else
                runner.commandIndex = jump(command, 1) - 1;
            return true;
        default:
            break;
    }
    if (code >= kFastNumberBranch && code <= kFastNumberBranch + 6) {
        runCompiledNumberBranch(runner, command);
        return true;
    }
    if (code == kFastDatabaseWrite || code == kFastDatabaseRead)
        return runCompiledDatabaseOperation(runner, command);
    // isFastOpcode has admitted the code and the cases above have taken the others, so what is
    // left is a variable operation.
    runVariableOperation(runner, command);
    return true;
}
