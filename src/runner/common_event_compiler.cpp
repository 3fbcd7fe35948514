#include "runner/common_event_compiler.h"

#include <string>

#include "base/main_globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_names.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/window.h"
#include "runner/compiled_database_operation.h"
#include "runner/database_command.h"
#include "runner/event_runner.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

namespace {

constexpr int32_t kLiteralLimit = kVarIdMapSelf;  // operands below this are literals
constexpr int kEventsPerMessagePump = 40;

int32_t codeOf(const EventCommand& command) {
    return command.args.empty() ? 0 : command.args[0];
}

void rewrite(EventCommand& command, int32_t code) {
    CompiledCommandParts& parts = command.editCompiled();
    if (parts.plainCode == 0) parts.plainCode = command.args[0];
    command.args[0] = code;
}

bool startsWith(const EventCommand& command, const char* prefix) {
    return !command.texts.empty() && command.texts[0].starts_with(prefix);
}

bool isNoOp(const EventCommand& command) {
    const int32_t code = codeOf(command);
    if (code == 103 || code == kFastCommentRun) return true;
    return g_isTestPlay == 0 && (code == 106 || code == 107);
}

bool isLoopStart(int32_t code) {
    return code == 170 || code == 179 || code == kFastSkippedLoop;
}

bool isLoopEnd(int32_t code) {
    return code == 498 || code == kFastEndlessLoopEnd || code == kFastCountedLoopEnd;
}

// A stack of command indexes whose bottom entry -1 is never popped.
struct IndexStack {
    std::vector<int32_t> entries{-1};
    int32_t top() const { return entries.back(); }
    void push(int32_t value) { entries.push_back(value); }
    int32_t pop() {
        const int32_t value = entries.back();
        if (entries.size() > 1) entries.pop_back();
        return value;
    }
};

void compileCommentRuns(std::vector<EventCommand>& commands) {
    const int32_t count = static_cast<int32_t>(commands.size());
    for (int32_t first = 0; first < count;) {
        if (!isNoOp(commands[static_cast<size_t>(first)])) {
            ++first;
            continue;
        }
        int32_t last = first;
        while (last + 1 < count && isNoOp(commands[static_cast<size_t>(last + 1)])) ++last;
        if (last > first) {
            EventCommand& head = commands[static_cast<size_t>(first)];
            rewrite(head, kFastCommentRun);
            head.editCompiled().jumpTargets = {last};
        }
        first = last + 1;
    }
}

void compileLoops(std::vector<EventCommand>& commands) {
    const int32_t count = static_cast<int32_t>(commands.size());
    IndexStack starts;
    for (int32_t i = 0; i < count; ++i) {
        EventCommand& command = commands[static_cast<size_t>(i)];
        const int32_t code = codeOf(command);
        if (isLoopStart(code)) {
            starts.push(i);
        } else if (isLoopEnd(code)) {
            starts.pop();
        } else if (code == 176 && starts.top() != -1) {
            rewrite(command, kFastNextPass);
            command.editCompiled().jumpTargets = {starts.top(), 0};
        }
    }
    IndexStack ends;
    for (int32_t i = count - 1; i >= 0; --i) {
        EventCommand& command = commands[static_cast<size_t>(i)];
        const int32_t code = codeOf(command);
        if (isLoopEnd(code)) {
            ends.push(i);
        } else if (code == 170) {
            const int32_t end = ends.pop();
            if (end != -1) {
                rewrite(commands[static_cast<size_t>(end)], kFastEndlessLoopEnd);
                commands[static_cast<size_t>(end)].editCompiled().jumpTargets = {i};
            }
        } else if (code == 171 && ends.top() != -1) {
            rewrite(command, kFastLoopBreak);
            command.editCompiled().jumpTargets = {ends.top()};
        } else if (code == 179 || code == kFastSkippedLoop) {
            // A count of the literal 0 skips the loop; without a loop end there is nowhere to go.
            if (command.arg(1) == 0 && ends.top() != -1) {
                rewrite(command, kFastSkippedLoop);
                command.editCompiled().jumpTargets = {ends.top()};
            }
            const int32_t end = ends.pop();
            if (end != -1) {
                rewrite(commands[static_cast<size_t>(end)], kFastCountedLoopEnd);
                commands[static_cast<size_t>(end)].editCompiled().jumpTargets = {i};
            }
        } else if (code == kFastNextPass) {
            CompiledCommandParts& parts = command.editCompiled();
            if (ends.top() == -1 || parts.jumpTargets.size() < 2) {
                // Back to the plain next pass; a list may also hold 176000 as loaded.
                if (parts.plainCode == 176) {
                    command.args[0] = 176;
                    parts.plainCode = 0;
                } else {
                    rewrite(command, 176);
                }
                parts.jumpTargets.clear();
            } else {
                parts.jumpTargets[1] = ends.top();
            }
        }
    }
}

// Index of the first command after `from` whose indent is `indent`; -1 when there is none.
int32_t nextOfIndent(const std::vector<EventCommand>& commands, int32_t from, int indent) {
    for (size_t i = static_cast<size_t>(from) + 1; i < commands.size(); ++i)
        if (commands[i].indent == indent) return static_cast<int32_t>(i);
    return -1;
}

// The cell an operand names: null for a literal (read from args by value), else the live cell.
// False when a non-literal operand has no cell.
bool resolveOperand(Game_VariableStore& store, int32_t value, int ce, int32_t** out) {
    if (value < kLiteralLimit) {
        *out = nullptr;
        return true;
    }
    *out = store.cellPointer(value, ce);
    return *out != nullptr;
}

void compileVariableOperation(EventCommand& command, int ce, Game_VariableStore& store) {
    CompiledCommandParts& parts = command.editCompiled();
    parts.jumpTargets.clear();
    parts.operandCells.clear();
    if (command.args.size() < 5) return;
    const int32_t target = command.args[1];
    const int32_t a = command.args[2];
    const int32_t b = command.args[3];
    const int32_t word = command.args[4];
    if (target == kVarIdVariableDb || (word & 0x100FF) != 0 || !isValidVariableCode(a) ||
        !isValidVariableCode(b) || a >= kVarIdUserDb || b >= kVarIdUserDb)
        return;
    parts.jumpTargets.assign(8, 0);
    int32_t* targetCell = store.cellPointer(target, ce);
    int32_t* cellA = nullptr;
    int32_t* cellB = nullptr;
    if (!targetCell || !resolveOperand(store, a, ce, &cellA) || !resolveOperand(store, b, ce, &cellB)) return;
    parts.operandCells = {targetCell, cellA, cellB};
    const int assign = (word >> 8) & 15;
    const int calc = (word >> 12) & 15;
    parts.jumpTargets[0] = (calc == 0 || calc == 1) && b == 0 ? 2 : 1;
    parts.jumpTargets[1] = assign;
    parts.jumpTargets[2] = calc;
    if (assign < 4 && calc < 3) {
        rewrite(command, kFastVariableOperation + 10 * assign + calc);
        return;
    }
    const int64_t divisor = calc == 0 ? int64_t{a} + b : int64_t{a} - b;
    if (assign == 4 && a < kLiteralLimit && b < kLiteralLimit && (calc == 0 || calc == 1) && divisor != 0)
        rewrite(command, kFastVariableOperation + 40 + calc);
}

void compileNumberBranch(std::vector<EventCommand>& commands, int32_t at, int ce, Game_VariableStore& store) {
    EventCommand& command = commands[static_cast<size_t>(at)];
    CompiledCommandParts& parts = command.editCompiled();
    parts.jumpTargets.clear();
    parts.operandCells.clear();
    const int n = command.arg(1) & 0x0F;
    if (n > 4 || command.args.size() < static_cast<size_t>(2 + 3 * n)) return;
    std::vector<int32_t> jumps(12, 0);
    std::vector<int32_t*> cells(static_cast<size_t>(2 * n), nullptr);
    jumps[1] = n;
    for (int k = 0; k < n; ++k) {
        const int32_t left = command.args[static_cast<size_t>(2 + 3 * k)];
        const int32_t right = command.args[static_cast<size_t>(3 + 3 * k)];
        const int32_t flags = command.args[static_cast<size_t>(4 + 3 * k)];
        if (left >= kVarIdVariableDb) return;
        cells[static_cast<size_t>(2 * k)] = store.cellPointer(left, ce);
        if (!cells[static_cast<size_t>(2 * k)]) return;
        if ((flags & 0x10) == 0 && !resolveOperand(store, right, ce, &cells[static_cast<size_t>(2 * k + 1)]))
            return;
        jumps[static_cast<size_t>(2 + k)] = flags & 0x0F;
    }
    // The case and else headers of the branch, up to its end.
    const int indent = command.indent;
    std::vector<int32_t> headers;
    int32_t end = -1;
    for (size_t i = static_cast<size_t>(at) + 1; i < commands.size(); ++i) {
        if (commands[i].indent != indent) continue;
        const int32_t code = codeOf(commands[i]);
        if (code == 499) {
            end = static_cast<int32_t>(i);
            break;
        }
        // A 420000 that a list holds as loaded is no header: taking it for one would lose its code.
        if (code == 401 || code == 420) {
            if (headers.size() < 4 && code == 401) jumps[6 + headers.size()] = static_cast<int32_t>(i);
            headers.push_back(static_cast<int32_t>(i));
        }
    }
    // Without its end, with six or more headers, or with a condition that has no case header of its
    // own, the branch keeps its plain form.
    if (end == -1 || headers.size() >= 6) return;
    for (int k = 0; k < n; ++k)
        if (jumps[static_cast<size_t>(6 + k)] == 0) return;
    for (int32_t header : headers) commands[static_cast<size_t>(header)].editCompiled().jumpTargets = {2, end};
    jumps[10] = end;
    for (int32_t header : headers) {
        const int32_t code = codeOf(commands[static_cast<size_t>(header)]);
        if (code == 420) {
            jumps[10] = header;
            break;
        }
    }
    jumps[0] = 1;
    parts.jumpTargets = std::move(jumps);
    parts.operandCells = std::move(cells);
    const int op = parts.jumpTargets[2];
    if (n == 1 && op <= 6) rewrite(command, kFastNumberBranch + op);
}

constexpr int32_t kTypeByName = 0x10000;
constexpr int32_t kDataByName = 0x20000;
constexpr int32_t kItemByName = 0x40000;
constexpr int32_t kNameForm = -3;

// The stored data and item numbers -1, -2 and -3 choose the command's form (counts, resets, names).
bool isFormSelector(int32_t value) {
    return value >= -3 && value <= -1;
}

const std::string* textOf(const EventCommand& command, size_t k) {
    return k < command.texts.size() ? &command.texts[k] : nullptr;
}

bool findName(const DbNameIndex& index, const std::string* name, int32_t* out) {
    if (!name) return false;
    const auto found = index.find(*name);
    if (found == index.end()) return false;
    *out = found->second;
    return true;
}

// The type, data and item names of a database operation turned into numbers where the name indexes
// know them, so the run needs no lookup. A name flag stays set where the command's form still wants
// the name (a number asked for by name). The data names of the variable database change while the
// game runs and are left to the run. A stored -1, -2 or -3 is never replaced, since it chooses the
// command's form. The args as loaded are kept in plainArgs.
void resolveDatabaseNames(EventCommand& command) {
    if (command.args.size() < 5 || command.texts.size() < 2) return;
    CommandArgs args = command.args;
    int32_t& type = args[1];
    int32_t& data = args[2];
    int32_t& item = args[3];
    int32_t& word = args[4];
    const int selector = (word >> 8) & 0x0F;
    if ((word & (kTypeByName | kDataByName | kItemByName)) == 0 || selector > 2) return;
    const auto s = static_cast<size_t>(selector);
    int32_t found = 0;
    if ((word & kTypeByName) != 0 && findName(g_dbTypeNameIndex[s], textOf(command, 1), &found)) {
        type = found;
        if (data != kNameForm && item != kNameForm) word &= ~kTypeByName;
    }
    if (type >= 0 && type < kLiteralLimit) {
        const auto t = static_cast<size_t>(type);
        if ((word & kDataByName) != 0 && selector != kDbSelectorVariable && !isFormSelector(data) &&
            t < g_dbDataNameIndex[s].size() &&
            findName(g_dbDataNameIndex[s][t], textOf(command, 2), &found)) {
            data = found;
            if (item != kNameForm) word &= ~kDataByName;
        }
        if ((word & kItemByName) != 0 && !isFormSelector(item) && t < g_dbItemNameIndex[s].size() &&
            findName(g_dbItemNameIndex[s][t], textOf(command, 3), &found)) {
            item = found;
            if (data != kNameForm) word &= ~kItemByName;
        }
    }
    if (args == command.args) return;
    CompiledCommandParts& parts = command.editCompiled();
    if (parts.plainArgs.empty()) parts.plainArgs = command.args.toVector();
    command.args = std::move(args);
}

// A database operation that moves a number between a variable and a numeric cell of a type and
// item given as literals becomes 250100 (write) or 250101 (read); see compiled_database_operation.h.
// Commands with names left unresolved keep their code, so that the run reports them.
void compileDatabaseOperation(EventCommand& command, int ce, Game_VariableStore& store) {
    CompiledCommandParts& parts = command.editCompiled();
    parts.jumpTargets.clear();
    parts.operandCells.clear();
    resolveDatabaseNames(command);
    if (command.args.size() < 6) return;
    const int32_t type = command.args[1];
    const int32_t data = command.args[2];
    const int32_t item = command.args[3];
    const int32_t word = command.args[4];
    const int32_t variable = command.args[5];
    const DbCommandFlags flags = decodeDbCommandFlags(word);
    Database* database = databaseOfSelector(flags.selector);
    if (!database || !isValidVariableCode(variable) || type < 0 || type >= kLiteralLimit || item < 0 ||
        item >= kLiteralLimit || data < 0 || flags.operandKind != 0 || variable >= kVarIdUserDb ||
        (word & (kTypeByName | kDataByName | kItemByName)) != 0)
        return;
    // Other directions do nothing; they keep the plain form, which does the same.
    if (flags.direction > 1 || type >= database->typeCount()) return;
    const DbTypeData& typeData = database->typeData[static_cast<size_t>(type)];
    if (static_cast<size_t>(item) >= typeData.itemKinds.size()) return;
    const int32_t kind = typeData.itemKinds[static_cast<size_t>(item)];
    if (dbItemClass(kind) != 1) return;
    int32_t* dataCell = nullptr;
    int32_t* variableCell = nullptr;
    if (data >= kLiteralLimit) {
        dataCell = store.cellPointer(data, ce);
        if (!dataCell) return;
    }
    if (!resolveOperand(store, variable, ce, &variableCell)) return;
    parts.jumpTargets = {1, kind % 1000, flags.op, flags.direction, 0};
    parts.operandCells = {dataCell, variableCell};
    if (data < getDbDataCount(*database, type) && flags.selector != kDbSelectorVariable)
        parts.jumpTargets[kDbJumpRowKnown] = 1;
    rewrite(command, kFastDatabaseWrite + flags.direction);
}

// Loop entry of a loop start: indent x 10 + 1 for an endless loop, indent x 10 for a counted one.
int32_t loopEntry(const EventCommand& command) {
    return command.indent * 10 + (codeOf(command) == 170 ? 1 : 0);
}

bool isLabel(const EventCommand& command, const std::string& name) {
    return codeOf(command) == 212 && !command.texts.empty() && command.texts[0] == name;
}

// Whether any label's name holds text codes, whose value only the run knows.
bool hasLabelWithCodes(const std::vector<EventCommand>& commands) {
    for (const EventCommand& command : commands)
        if (codeOf(command) == 212 && !command.texts.empty() &&
            command.texts[0].find('\\') != std::string::npos)
            return true;
    return false;
}

// The label jump at `at`: [1, label index, pair count, (indent, counter) per loop entered or
// (-1, -1) per loop left], in the order the run applies them; empty when the label is not found
// or a name holds text codes.
void compileLabelJump(std::vector<EventCommand>& commands, int32_t at, bool labelsWithCodes) {
    EventCommand& jump = commands[static_cast<size_t>(at)];
    jump.editCompiled().jumpTargets.clear();
    if (jump.texts.empty() || labelsWithCodes || jump.texts[0].find('\\') != std::string::npos) return;
    const std::string& name = jump.texts[0];
    std::vector<int32_t> loops;
    std::vector<int32_t> changes;  // in the order applied
    std::vector<int32_t> undone;   // changes found walking forward from an earlier label, newest last
    auto pop = [&loops]() -> int32_t {
        if (loops.empty()) return -1;
        const int32_t top = loops.back();
        loops.pop_back();
        return top;
    };
    int32_t label = -1;
    int32_t i = 0;
    const int32_t size = static_cast<int32_t>(commands.size());
    for (; i < at; ++i) {
        const EventCommand& command = commands[static_cast<size_t>(i)];
        if (isLabel(command, name)) {
            label = i;
            break;
        }
        if (isLoopStart(codeOf(command)))
            loops.push_back(loopEntry(command));
        else if (isLoopEnd(codeOf(command)))
            pop();
    }
    if (label >= 0) {
        // Back to an earlier label: loops started since are left, loops ended since are entered again.
        for (i = label + 1; i < at; ++i) {
            const EventCommand& command = commands[static_cast<size_t>(i)];
            if (isLoopStart(codeOf(command))) {
                loops.push_back(loopEntry(command));
                undone.push_back(-1);
            } else if (isLoopEnd(codeOf(command))) {
                const int32_t entry = pop();
                if (entry >= 0) undone.push_back(entry);
            }
        }
        changes.assign(undone.rbegin(), undone.rend());
    } else {
        for (i = at + 1; i < size; ++i) {
            const EventCommand& command = commands[static_cast<size_t>(i)];
            if (isLabel(command, name)) {
                label = i;
                break;
            }
            if (isLoopStart(codeOf(command))) {
                loops.push_back(loopEntry(command));
                changes.push_back(loopEntry(command));
            } else if (isLoopEnd(codeOf(command))) {
                pop();
                changes.push_back(-1);
            }
        }
    }
    if (label < 0) return;
    std::vector<int32_t> jumps{1, label, static_cast<int32_t>(changes.size())};
    for (int32_t entry : changes) {
        if (entry == -1) {
            jumps.push_back(-1);
            jumps.push_back(-1);
        } else {
            jumps.push_back(entry / 10);
            jumps.push_back(entry % 10 == 1 ? kEndlessLoopCount : 0);
        }
    }
    jump.editCompiled().jumpTargets = std::move(jumps);
}

// The fast codes of number branches and variable operations that the pass examines as 111 and 121,
// should a list hold them as loaded.
int32_t plainFormOfFastCode(int32_t code) {
    if (code >= kFastNumberBranch && code <= kFastNumberBranch + 6) return 111;
    const int32_t offset = code - kFastVariableOperation;
    if (offset >= 0 && offset <= 43 && offset % 10 <= 3) return 121;
    return 0;
}

}  // namespace

void resetCompiledCommands(std::vector<EventCommand>& commands) {
    for (EventCommand& command : commands) {
        const CompiledCommandParts& parts = command.compiled();
        if (!parts.plainArgs.empty())
            command.args = parts.plainArgs;
        else if (parts.plainCode != 0 && !command.args.empty())
            command.args[0] = parts.plainCode;
        command.clearCompiled();
    }
}

bool compileCommandList(std::vector<EventCommand>& commands, int ce, Game_VariableStore& store) {
    resetCompiledCommands(commands);
    compileCommentRuns(commands);
    compileLoops(commands);
    const bool labelsWithCodes = hasLabelWithCodes(commands);
    const int32_t count = static_cast<int32_t>(commands.size());
    for (int32_t i = 0; i < count; ++i) {
        EventCommand& command = commands[static_cast<size_t>(i)];
        CompiledCommandParts& parts = command.editCompiled();
        parts.cellStoreGeneration = g_variableStoreGeneration;
        parts.cellDbGeneration = g_dbLayoutGeneration;
        if (const int32_t plain = plainFormOfFastCode(codeOf(command))) rewrite(command, plain);
        switch (codeOf(command)) {
            case 106:
                if (command.texts.empty()) break;
                if (g_isTestPlay == 0) {
                    if (!startsWith(command, "MessageBox:")) rewrite(command, 103);
                } else if (startsWith(command, "ValWatch:")) {
                    return false;
                }
                break;
            case 213:
                compileLabelJump(commands, i, labelsWithCodes);
                break;
            case 401:
            case 420:
                if (parts.jumpTargets.empty()) {
                    const int32_t next = nextOfIndent(commands, i, command.indent);
                    if (next == -1) break;
                    parts.jumpTargets = {1, next};
                    if (codeOf(command) == 420) rewrite(command, kFastElse);
                }
                break;
            case 111:
                compileNumberBranch(commands, i, ce, store);
                break;
            case 121:
                compileVariableOperation(command, ce, store);
                break;
            case 250:
                compileDatabaseOperation(command, ce, store);
                break;
            default:
                break;
        }
    }
    return true;
}

void compileCommonEvents(Game_VariableStore& store) {
    bool valueWatch = false;
    for (size_t ce = 0; ce < g_commonEvents.size(); ++ce) {
        if (ce % kEventsPerMessagePump == 0) platform::processMessages();
        if (!compileCommandList(g_commonEvents[ce].commands, static_cast<int>(ce), store)) {
            valueWatch = true;
            break;
        }
    }
    if (!valueWatch) return;
    for (CommonEvent& event : g_commonEvents) resetCompiledCommands(event.commands);
    platform::setWindowCaption(
        translateUiTextCopy(u"* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
    platform::processMessages();
    platform::sleepMilliseconds(400);
}

void compileCommonEvents() {
    compileCommonEvents(g_variableStore);
}
