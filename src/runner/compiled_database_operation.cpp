#include "runner/compiled_database_operation.h"

#include <string>
#include <vector>

#include "base/error_report.h"
#include "base/string_helpers.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_rows.h"
#include "runner/database_command.h"
#include "runner/event_runner.h"
#include "runner/fast_opcodes.h"
#include "runner/runner_links.h"
#include "state/variable_ids.h"
#include "uitext/ui_text.h"

namespace {

constexpr std::size_t kDataArg = 2;
constexpr std::size_t kVariableArg = 5;

// The slot of a numeric item among a row's numbers as the type's kinds stand now; -1 when the item
// does not exist or is not numeric.
int32_t numericSlot(const DbTypeData& type, int32_t item) {
    if (item < 0 || static_cast<std::size_t>(item) >= type.itemKinds.size()) return -1;
    const int32_t kind = type.itemKinds[static_cast<std::size_t>(item)];
    return dbItemClass(kind) == 1 ? kind - 1000 : -1;
}

// Slot `slot` of row `data`; null when the row does not exist or holds no such slot.
int32_t* rowSlot(DbTypeData& type, int32_t data, int32_t slot) {
    if (data < 0 || static_cast<std::size_t>(data) >= type.rows.size()) return nullptr;
    std::vector<int32_t>& numbers = type.rows[static_cast<std::size_t>(data)].numbers;
    if (slot < 0 || static_cast<std::size_t>(slot) >= numbers.size()) return nullptr;
    return &numbers[static_cast<std::size_t>(slot)];
}

// The value a row of the type starts with for the item; 0 when the type has no definition of it.
int32_t itemDefault(const Database& database, int32_t type, int32_t item) {
    if (type < 0 || static_cast<std::size_t>(type) >= database.typeDefinitions.size()) return 0;
    const std::vector<int32_t>& defaults =
        database.typeDefinitions[static_cast<std::size_t>(type)].itemDefaults;
    return item >= 0 && static_cast<std::size_t>(item) < defaults.size()
               ? defaults[static_cast<std::size_t>(item)]
               : 0;
}

void reportNegativeData(int32_t data) {
    reportRunnerError(replaceFirst(translateUiText(u"DB操作：データ番号がマイナスです！ => データ %d"), "%d",
                                   intToText(data)),
                      currentEventLocationText(), std::string());
}

}  // namespace

bool isPreparedDatabaseOperation(const EventCommand& command) {
    const CompiledCommandParts& parts = command.compiled();
    return parts.jumpTargets.size() == kDbJumpCount && parts.jumpTargets[kDbJumpPrepared] == 1 &&
           parts.operandCells.size() == 2;
}

bool compiledDbOperator(int op, int32_t current, int32_t value, int32_t* result) {
    if (value == 0 && op == 4) return false;
    if (value == 0 && op == 5) {
        *result = 1;
        return true;
    }
    return applyDbOperator(op, current, value, result);
}

bool runCompiledDatabaseOperation(EventRunner& runner, const EventCommand& command) {
    if (!isPreparedDatabaseOperation(command)) return false;
    const std::vector<int32_t>& jumps = command.compiled().jumpTargets;
    const bool current = compiledCellsCurrent(command);
    const int32_t data = readCompiledOperand(runner, command, kDbCellData, kDataArg, current);
    if (data < 0) {
        reportNegativeData(data);
        return true;
    }
    const int direction = jumps[kDbJumpDirection];
    if (direction != 0 && direction != 1) return true;
    Database* database = databaseOfSelector(decodeDbCommandFlags(command.arg(4)).selector);
    const int32_t type = command.arg(1);
    if (!database || type < 0 || type >= database->typeCount()) return true;
    // The compilation's slot holds while the layout does; after a change the item's kind is read again.
    const int32_t slot =
        command.compiled().cellDbGeneration == g_dbLayoutGeneration
            ? jumps[kDbJumpSlot]
            : numericSlot(database->typeData[static_cast<std::size_t>(type)], command.arg(3));
    if (slot < 0) return true;
    const bool rowKnown = jumps[kDbJumpRowKnown] == 1;
    const int op = jumps[kDbJumpOperator];
    int32_t* variableCell = current ? command.compiled().operandCells[kDbCellVariable] : nullptr;
    const int32_t variableId = command.arg(kVariableArg);
    const int32_t variable = readCompiledOperand(runner, command, kDbCellVariable, kVariableArg, current);
    int32_t result = 0;

    if (direction == 0) {
        // A row beyond the type is made, as a plain write makes it; past the row limit nothing is.
        if (!rowKnown && data < kDbMaxRows && getDbDataCount(*database, type) <= data)
            growDbDataRows(*database, type, data + 1);
        int32_t* cell = rowSlot(database->typeData[static_cast<std::size_t>(type)], data, slot);
        if (cell && compiledDbOperator(op, *cell, variable, &result)) *cell = result;
        return true;
    }

    // A missing row reads as the item's default, without growing the type.
    DbTypeData& rows = database->typeData[static_cast<std::size_t>(type)];
    int32_t source = 0;
    if (static_cast<std::size_t>(data) < rows.rows.size()) {
        const int32_t* cell = rowSlot(rows, data, slot);
        source = cell ? *cell : 0;
    } else {
        source = itemDefault(*database, type, command.arg(3));
    }
    if (!compiledDbOperator(op, variable, source, &result)) return true;
    if (variableCell)
        *variableCell = result;
    else if (variableId >= kVarIdMapSelf)  // a literal target names no variable
        runner.setNumber(variableId, result);
    return true;
}
