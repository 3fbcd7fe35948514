#include "runner/fast_opcodes.h"

#include <algorithm>
#include <cmath>

#include "base/main_globals.h"
#include "data/database.h"
#include "runner/common_event_compiler.h"
#include "runner/compiled_database_operation.h"
#include "runner/event_runner.h"
#include "runner/frame_budget.h"
#include "runner/number_compare.h"
#include "runner/variable_operation.h"
#include "state/runner_globals.h"
#include "state/variable_store.h"

namespace {

int32_t wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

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

int32_t jump(const EventCommand& command, size_t k) {
    const std::vector<int32_t>& jumps = command.compiled().jumpTargets;
    return k < jumps.size() ? jumps[k] : 0;
}

// The flow codes among the fast codes (comment runs, skipped loops, loop ends, breaks, next passes
// and else headers) on the runner's loop stacks and branch state; *next, holding the command's own
// index on entry, receives the command index the code leaves behind. False for any other code.
bool runFlowCode(EventRunner& runner, const EventCommand& command, int32_t code, int32_t* next) {
    switch (code) {
        case kFastCommentRun:
        case kFastEndlessLoopEnd:
        case kFastSkippedLoop:
            *next = jump(command, 0);
            return true;
        case kFastLoopBreak:
            *next = jump(command, 0);
            popLoop(runner);
            return true;
        case kFastNextPass:
            if (runner.loopCounters.empty() || runner.loopCounters.back() <= 0) {
                *next = jump(command, 1);
                popLoop(runner);
            } else {
                --runner.loopCounters.back();
                *next = jump(command, 0);
            }
            return true;
        case kFastCountedLoopEnd:
            // A loop end reached without its start leaves the stacks alone and goes on.
            if (runner.loopCounters.empty()) return true;
            if (runner.loopCounters.back() <= 0) {
                popLoop(runner);
            } else {
                --runner.loopCounters.back();
                *next = jump(command, 0);
            }
            return true;
        case kFastElse:
            if (runner.branchAt(command.indent) == command.arg(1))
                runner.setBranchAt(command.indent, kBranchClosed);
            else
                *next = jump(command, 1) - 1;
            return true;
        default:
            return false;
    }
}

// Reads operands A and B (args[2], args[3]) and target t (args[1]) of a compiled variable operation,
// through its cells while they are current and by ID otherwise, and stores what compute gives; compute
// answers false to store nothing.
template <class Compute>
void updateCompiledTarget(EventRunner& runner, const EventCommand& command, bool current, Compute compute) {
    const int32_t a = readCompiledOperand(runner, command, 1, 2, current);
    const int32_t b = readCompiledOperand(runner, command, 2, 3, current);
    int32_t* target = current ? command.compiled().operandCells[0] : nullptr;
    const int32_t t = target ? *target : runner.getNumber(command.arg(1));
    int32_t value = 0;
    if (!compute(t, a, b, &value)) return;
    if (target)
        *target = value;
    else
        runner.setNumber(command.arg(1), value);
}

// The same arithmetic as preparedVariableResult for its few codes, with a switch of its own: this is
// the inner step of compiled loops, and going through the general table costs a quarter of their time.
inline int32_t fastResult(int32_t code, int32_t t, int32_t a, int32_t b) {
    // One case per code, so that a compiled loop pays a single table jump for its arithmetic.
    switch (code - kFastVariableOperation) {
        case 0:
            return wrapAdd(a, b);
        case 1:
            return wrapSub(a, b);
        case 2:
            return wrapMul(a, b);
        case 10:
            return wrapAdd(t, wrapAdd(a, b));
        case 11:
            return wrapAdd(t, wrapSub(a, b));
        case 12:
            return wrapAdd(t, wrapMul(a, b));
        case 20:
            return wrapSub(t, wrapAdd(a, b));
        case 21:
            return wrapSub(t, wrapSub(a, b));
        case 22:
            return wrapSub(t, wrapMul(a, b));
        case 30:
            return wrapMul(wrapAdd(a, b), t);
        case 31:
            return wrapMul(wrapSub(a, b), t);
        case 32:
            return wrapMul(wrapMul(a, b), t);
        default:
            break;
    }
    if (code < kFastVariableOperation + 40 || code > kFastVariableOperation + 49) return t;
    const int64_t divisor = code == kFastVariableOperation + 40 ? int64_t{a} + b : int64_t{a} - b;
    const int32_t d = wrap(divisor);
    // The compilation writes these codes only for a non-zero constant divisor; a divisor that wraps
    // to 0 or -1 is still guarded.
    if (d == 0) return t;
    return wrap(int64_t{t} / d);
}

void runVariableOperation(EventRunner& runner, const EventCommand& command) {
    const bool current = compiledCellsCurrent(command) && command.compiled().operandCells.size() == 3;
    const int32_t code = command.args[0];
    updateCompiledTarget(runner, command, current, [code](int32_t t, int32_t a, int32_t b, int32_t* out) {
        *out = fastResult(code, t, a, b);
        return true;
    });
}

int32_t truncated(double value) {
    if (!(value == value)) return 0;  // NaN
    return wrap(static_cast<int64_t>(std::clamp(value, -4.0e18, 4.0e18)));
}

// a / b and a % b with a zero divisor taken as 1 and INT_MIN / -1 wrapping.
int32_t wrapDiv(int32_t a, int32_t b) {
    return wrap(int64_t{a} / (b == 0 ? 1 : b));
}
int32_t wrapMod(int32_t a, int32_t b) {
    return wrap(int64_t{a} % (b == 0 ? 1 : b));
}

}  // namespace

namespace {

// IDs that the plain variable operation reads without the runner's general lookup: literals and the
// normal and spare variables (neither is relative to the running event).
bool isPlainOperand(int32_t id) {
    return id < kVarIdMapSelf || (id >= kVarIdVariableSets && id < kVarIdStrings);
}

// The normal and spare variables of the live store, looked up once per command.
class VariableSetCells {
  public:
    VariableSetCells() : sets_(g_variableStore.variableSets.data()), count_(g_variableStore.variableSets.size()) {}

    // The cell of a normal or spare variable ID, or null when the store does not hold it.
    int32_t* cell(int32_t id) const {
        const int32_t offset = id - kVarIdVariableSets;
        const int32_t set = offset / kVarIdVariableSetSize;
        const size_t element = static_cast<size_t>(offset - set * kVarIdVariableSetSize);
        if (static_cast<size_t>(set) >= count_) return nullptr;
        std::vector<int32_t>& values = sets_[set];
        return element < values.size() ? &values[element] : nullptr;
    }
    // EventRunner::getNumber of an ID that isPlainOperand accepts, but for the store's one-shot map
    // choice (cleared by the caller): a literal as it stands; a variable from its cell, 0 when the
    // store has none.
    int32_t read(int32_t id) const {
        if (id < kVarIdMapSelf) return id;
        const int32_t* c = cell(id);
        return c ? *c : 0;
    }

  private:
    std::vector<int32_t>* sets_;
    size_t count_;
};

}  // namespace

namespace {

enum class PlainRun { NotTaken, Done, Reported };

// runPlainVariableOperation, telling a run that went through the store's report (a target the store
// does not hold) from one that only touched cells.
PlainRun plainVariableOperation(EventRunner& runner, const EventCommand& command) {
    // Left to the full command: the range and database forms, indirection (0x10, 0x20, 0x40), real
    // arithmetic (0x02) and bits of no meaning here; and every form while watched values are logged.
    const CommandArgs& args = command.args;
    if (args.size() < 5) return PlainRun::NotTaken;
    const int32_t target = args[1];
    const int32_t word = args[4];
    if ((word & ~(0xFF00 | 0x0D)) != 0) return PlainRun::NotTaken;
    const bool literalA = (word & 0x4) != 0;
    const bool literalB = (word & 0x8) != 0;
    if (target < kVarIdVariableSets || target >= kVarIdStrings || (!literalA && !isPlainOperand(args[2])) ||
        (!literalB && !isPlainOperand(args[3])))
        return PlainRun::NotTaken;
    if (g_debugWindowOpen >= 1 && !g_valWatchSet.empty()) return PlainRun::NotTaken;
    const int assignOp = (word >> 8) & 0x0F;
    const int calcOp = (word >> 12) & 0x0F;
    // The reads in the full command's order: target, operand A, operand B. Reads change no layout,
    // so the target's cell stays valid for the write. Each read through the store clears its one-shot
    // map choice, and so does the write.
    const VariableSetCells sets;
    g_variableStore.mapOverride = -1;
    int32_t* const targetCell = sets.cell(target);
    const int32_t t = targetCell ? *targetCell : 0;
    const int32_t a = literalA ? args[2] : sets.read(args[2]);
    int32_t b = literalB ? args[3] : sets.read(args[3]);
    const int32_t r = variableCalculation(calcOp, a, &b);
    int32_t value = 0;
    if (!variableAssignment(assignOp, t, r, a, b, &value)) return PlainRun::Done;
    if ((word & 0x1) && assignOp != 9) value = std::clamp(value, -999999, 999999);
    if (!targetCell) {
        runner.setNumber(target, value);  // reports the missing cell
        return PlainRun::Reported;
    }
    *targetCell = value;
    return PlainRun::Done;
}

}  // namespace

bool runPlainVariableOperation(EventRunner& runner, const EventCommand& command) {
    return plainVariableOperation(runner, command) != PlainRun::NotTaken;
}

int runPlainCommands(EventRunner& runner, const std::vector<EventCommand>& list) {
    const EventCommand* const commands = list.data();
    const int32_t size = static_cast<int32_t>(list.size());
    const int budget = kCommandsPerFrameLimit - g_commandsThisFrame;
    int ran = 0;
    int32_t index = runner.commandIndex;
    for (;;) {
        const EventCommand& command = commands[index];
        if (command.args.empty() || command.args[0] != 121 || !command.compiled().jumpTargets.empty()) break;
        runner.currentCommand = &command;
        g_currentCommandLine = index;
        const PlainRun run = plainVariableOperation(runner, command);
        if (run == PlainRun::NotTaken) break;
        ++ran;
        ++index;
        // After a report the dispatch loop looks at the runner's state again.
        if (run == PlainRun::Reported || ran == budget || index >= size) break;
    }
    if (ran == 0) return 0;
    runner.commandIndex = index - 1;
    runner.currentCommand = &commands[index - 1];
    g_currentCommandLine = index - 1;
    g_commandsThisFrame += ran;
    return ran;
}


bool compiledCellsCurrent(const EventCommand& command) {
    const CompiledCommandParts& parts = command.compiled();
    return parts.cellStoreGeneration == g_variableStoreGeneration && parts.cellDbGeneration == g_dbLayoutGeneration;
}

int32_t readCompiledOperand(EventRunner& runner, const EventCommand& command, size_t k, size_t argIndex,
                            bool current) {
    const std::vector<int32_t*>& cells = command.compiled().operandCells;
    const int32_t* cell = k < cells.size() ? cells[k] : nullptr;
    if (!cell) {
        const int32_t id = command.arg(argIndex);
        return id < kVarIdMapSelf ? id : runner.getNumber(id);
    }
    return current ? *cell : runner.getNumber(command.arg(argIndex));
}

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
            return false;
    }
}

bool runPreparedVariableOperation(EventRunner& runner, const EventCommand& command) {
    const std::vector<int32_t>& j = command.compiled().jumpTargets;
    if (j.size() != 8 || (j[0] != 1 && j[0] != 2) || command.compiled().operandCells.size() != 3) return false;
    updateCompiledTarget(runner, command, compiledCellsCurrent(command),
                         [&j](int32_t t, int32_t a, int32_t b, int32_t* out) {
                             return preparedVariableResult(j[0], j[1], j[2], t, a, b, out);
                         });
    return true;
}

int32_t fastVariableResult(int32_t code, int32_t t, int32_t a, int32_t b) {
    return fastResult(code, t, a, b);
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
            return (code >= kFastNumberBranch && code <= kFastNumberBranch + 6) ||
                   (code >= kFastVariableOperation && code <= kFastVariableOperation + 41 &&
                    (code - kFastVariableOperation) % 10 <= 2);
    }
}

void runCompiledNumberBranch(EventRunner& runner, const EventCommand& command) {
    runner.setBranchAt(command.indent, kBranchClosed);
    const bool current = compiledCellsCurrent(command);
    const int n = jump(command, 1);
    for (int k = 0; k < n && k < 4; ++k) {
        const size_t at = 2 + 3 * static_cast<size_t>(k);
        const int32_t left = readCompiledOperand(runner, command, 2 * static_cast<size_t>(k), at, current);
        const bool literal = (command.arg(at + 2) & 0x10) != 0;
        const int32_t right =
            literal ? command.arg(at + 1)
                    : readCompiledOperand(runner, command, 2 * static_cast<size_t>(k) + 1, at + 1, current);
        if (compareNumbers(left, right, jump(command, 2 + static_cast<size_t>(k)))) {
            runner.commandIndex = jump(command, 6 + static_cast<size_t>(k));
            return;
        }
    }
    runner.commandIndex = jump(command, 10);
}

void runCompiledLabelJump(EventRunner& runner, const EventCommand& command) {
    const std::vector<int32_t>& j = command.compiled().jumpTargets;
    const size_t pairs = static_cast<size_t>(jump(command, 2));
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
    if (!isFastOpcode(code) || command.compiled().jumpTargets.empty()) return false;
    int32_t next = runner.commandIndex;
    if (runFlowCode(runner, command, code, &next)) {
        runner.commandIndex = next;
        return true;
    }
    if (code >= kFastNumberBranch && code <= kFastNumberBranch + 6) {
        runCompiledNumberBranch(runner, command);
        return true;
    }
    if (code == kFastDatabaseWrite || code == kFastDatabaseRead)
        return runCompiledDatabaseOperation(runner, command);
    runVariableOperation(runner, command);
    return true;
}

int runFastCommands(EventRunner& runner, const std::vector<EventCommand>& list) {
    if (!compiledCellsCurrent(list[static_cast<size_t>(runner.commandIndex)])) return 0;
    const EventCommand* const commands = list.data();
    const int32_t size = static_cast<int32_t>(list.size());
    // A stretch ends at the frame's command limit, and where the frame's time budget is next looked at:
    // the caller counts the commands run and looks at the clock, so that a compiled endless loop ends
    // its frame on the budget as the dispatch loop does, not only at the limit millions of commands on.
    const int budget =
        std::min(kCommandsPerFrameLimit - g_commandsThisFrame, std::max(1, g_commandsUntilClockCheck));
    int ran = 0;
    int32_t index = runner.commandIndex;
    int32_t last = index;  // the last command run
    for (;;) {
        const EventCommand& command = commands[index];
        const CompiledCommandParts& parts = command.compiled();
        if (parts.jumpTargets.empty() || command.args.empty() || !compiledCellsCurrent(command)) break;
        const int32_t code = command.args[0];
        runner.currentCommand = &command;
        g_currentCommandLine = index;
        int32_t next = index;  // the command index the command leaves behind
        if (code >= kFastVariableOperation && code <= kFastVariableOperation + 41) {
            const int32_t offset = code - kFastVariableOperation;
            if (offset % 10 > 2 || parts.operandCells.size() != 3) break;
            int32_t* const* cells = parts.operandCells.data();
            int32_t* target = cells[0];
            // A null operand cell is a literal; a literal at or past the variable IDs (which the
            // compilation never leaves) goes the long way.
            const int32_t a = cells[1] ? *cells[1] : command.arg(2);
            const int32_t b = cells[2] ? *cells[2] : command.arg(3);
            if (!target || (!cells[1] && a >= kVarIdMapSelf) || (!cells[2] && b >= kVarIdMapSelf)) break;
            *target = fastResult(code, *target, a, b);
        } else if (code >= kFastNumberBranch && code <= kFastNumberBranch + 6) {
            runner.commandIndex = index;
            runCompiledNumberBranch(runner, command);
            next = runner.commandIndex;
        } else if (!runFlowCode(runner, command, code, &next)) {
            break;
        }
        ++ran;
        last = index;
        index = next + 1;
        if (ran == budget || index < 0 || index >= size) break;
    }
    if (ran == 0) return 0;
    runner.commandIndex = index - 1;
    runner.currentCommand = &commands[last];
    g_currentCommandLine = last;
    g_commandsThisFrame += ran;
    return ran;
}
