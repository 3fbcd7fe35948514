/*
 * Carries out one database command from its flag word and operands to a stored value. The operands
 * first become type, data and item numbers, which names may then replace, and together these form
 * one cell ID. Cells and variables are both read and written through the callbacks of the
 * CommandValueAccess, so whether an ID counts as a valid variable code decides if it is handled as
 * a number or as text. A write moves from the operand to the cell, a read from the cell, a name or
 * a count to the target. Mismatched kinds and negative numbers are reported and nothing is stored.
 */
#include "runner/database_command.h"

#include <algorithm>

#include "base/error_report.h"
#include "base/string_helpers.h"
#include "data/database_cells.h"
#include "data/database_names.h"
#include "data/database_rows.h"
#include "state/variable_ids.h"
#include "uitext/ui_text.h"

namespace {

// Fills each "%d" of a looked-up message in turn.
std::string withNumbers(const char* message, std::initializer_list<int32_t> values) {
    std::string text = message;
    for (int32_t value : values) text = replaceFirst(text, "%d", intToText(value));
    return text;
}

// Writes out only on a hit, so after a failed lookup the caller still has the number it came with.
bool lookupName(const DbNameIndex& index, const std::string& name, int32_t& out) {
    auto found = index.find(name);
    if (found == index.end()) return false;
    out = found->second;
    return true;
}

// The range test comes before the cast: the type may come straight from an operand, and a negative
// one would turn into a huge index.
bool lookupTypedName(const std::vector<DbNameIndex>& tables, int32_t type, const std::string& name,
                     int32_t& out) {
    if (type < 0 || static_cast<std::size_t>(type) >= tables.size()) return false;
    return lookupName(tables[static_cast<std::size_t>(type)], name, out);
}

// Names the database for an error message. Anything but 0 and 1 reads as the user database, which
// fits because runDatabaseCommand has already turned away selectors above 2.
std::string kindText(int selector, int32_t type) {
    switch (selector) {
        case 0:
            return withNumbers(translateUiText(u"可変DB タイプ%d"), {type});
        case 1:
            return withNumbers(translateUiText(u"ｼｽﾃﾑDB タイプ%d"), {type});
        default:
            return withNumbers(translateUiText(u"ユーザDB タイプ%d"), {type});
    }
}

// The command's operands and the things derived from them, shared by the two directions.
struct DbOperation {
    // Both references point at the caller's objects, so an operation must not outlive the
    // runDatabaseCommand call that builds it.
    const EventCommand& command;
    const CommandValueAccess& access;
    DbCommandFlags flags;
    Database* database = nullptr;
    int32_t type = 0, data = 0, item = 0;
    // Computed even when a part is negative. The directions must check type, data and item before
    // they use it.
    int32_t cell = 0;

    void report(const std::string& a, const std::string& b, const std::string& c) const {
        access.reportError(a, b, c);
    }
    std::string location() const { return currentEventLocationText(); }
    void runWrite();
    void runRead();
    void resetRows() const;
};

// Stored data -2 resets every row of the variable-database type, first restoring its load-time row
// count; stored item -2 resets one row.
void DbOperation::resetRows() const {
    if (access.getNumber(command.arg(2)) == -2) {
        // The type may be an unchecked operand value here, because the resets run before the
        // checks for negative numbers.
        if (type < 0 || type >= g_variableDatabase.typeCount()) return;
        int32_t rows = getDbDataCount(g_variableDatabase, type);
        if (static_cast<std::size_t>(type) < g_variableDbInitialRowCounts.size()) {
            int32_t initial = g_variableDbInitialRowCounts[static_cast<std::size_t>(type)];
            // Rows are added but never taken away. With 20 rows at load and 12 now, the type grows
            // to 20 and 20 rows are reset; with 25 now, it stays at 25 and the 25 are reset.
            if (initial > rows) growDbDataRows(g_variableDatabase, type, initial);
        }
        // Read again because the growth above may have changed the count, and the added rows need
        // the reset too.
        rows = getDbDataCount(g_variableDatabase, type);
        for (int32_t row = 0; row < rows; ++row) resetDbDataRow(g_variableDatabase, type, row);
    } else if (access.getNumber(command.arg(3)) == -2) {
        resetDbDataRow(g_variableDatabase, type, data);
    }
}

void DbOperation::runWrite() {
    // The stored operands are tested, not the values they lead to. A variable that happens to hold
    // -2 does not reset anything; it ends in the report for a negative number below.
    if (command.arg(2) == -2 || command.arg(3) == -2) {
        resetRows();
        return;
    }
    // The three parts are checked before the return, so a command with several negative numbers
    // gives one report for each of them.
    bool failed = false;
    if (type < 0) {
        report(translateUiText(u"DB操作：タイプ番号がマイナスです！"), intToText(type), location());
        failed = true;
    }
    if (data < 0) {
        report(withNumbers(translateUiText(u"DB操作：データ番号がマイナスです！ => データ %d"), {data}),
               location(), "");
        failed = true;
    }
    if (item < 0) {
        report(translateUiText(u"DB操作：内容番号がマイナスです！"), intToText(item), location());
        failed = true;
    }
    if (failed) return;

    // The cell's kind is settled once, and its old content is read before the operand. The
    // operators need the old number, and appending needs the old text.
    const bool numericCell = isValidVariableCode(cell);
    int32_t current = 0;
    std::string currentText;
    if (numericCell)
        current = access.getNumber(cell);
    else
        currentText = access.getString(cell);

    // An operator outside 0-7 makes applyDbOperator return false, and the cell then keeps its
    // value.
    auto storeNumber = [&](int32_t value) {
        int32_t result = 0;
        if (applyDbOperator(flags.op, current, value, &result)) access.setNumber(cell, result);
    };
    // Text knows only assigning and appending: operator 1 turns "AB" and "C" into "ABC". With the
    // other operators the cell stays as it is, without a report.
    auto storeText = [&](const std::string& text) {
        if (flags.op == 0)
            access.setString(cell, text);
        else if (flags.op == 1)
            access.setString(cell, currentText + text);
    };
    const int32_t operand = command.arg(5);
    // The source must be of the cell's kind, number to number and text to text. A mismatch is
    // reported and ends the command before anything is stored.
    switch (flags.operandKind) {
        case 0:
            if (numericCell) {
                if (!isValidVariableCode(operand)) {
                    report(
                        translateUiText(u"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"),
                        location(), "");
                    return;
                }
                storeNumber(access.getNumber(operand));
            } else {
                if (isValidVariableCode(operand)) {
                    report(
                        translateUiText(u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"),
                        location(), intToText(cell));
                    return;
                }
                storeText(access.getString(operand));
            }
            break;
        case 1: {
            // One more step than the direct form: the operand's value is itself the ID to read. If
            // the operand yields 1234567, the cell receives what ID 1234567 holds, so the kind
            // test applies to that ID and not to the operand.
            const int32_t id = access.getNumber(operand);
            if (numericCell) {
                if (!isValidVariableCode(id)) {
                    report(translateUiText(
                               u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                           withNumbers(translateUiText(u"代入先 %d"), {cell}), location());
                    return;
                }
                storeNumber(access.getNumber(id));
            } else {
                if (isValidVariableCode(id)) {
                    report(
                        translateUiText(u"DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"),
                        location(), "");
                    return;
                }
                storeText(access.getString(id));
            }
            break;
        }
        case 2:
            if (numericCell) {
                report(translateUiText(u"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"),
                       location(), "");
                return;
            }
            // Text 0 is the literal. Its codes are expanded at the moment of the write, while the
            // texts of the two forms above are stored as read.
            storeText(access.expand(commandText(command, 0)));
            break;
        default:
            break;
    }
}

void DbOperation::runRead() {
    // The stored operands are kept beside the resolved numbers because the markers -1 and -3 count
    // only when they stand in the command itself, not when a variable holds them.
    const int32_t storedData = command.arg(2);
    const int32_t storedItem = command.arg(3);
    // In the indirect form the operand yields the ID of the target, otherwise it is the target.
    const int32_t target =
        flags.operandKind == 1 ? access.getNumber(command.arg(5)) : command.arg(5);
    const bool numericTarget = isValidVariableCode(target);
    const int32_t current = numericTarget ? access.getNumber(target) : 0;

    auto storeNumber = [&](int32_t value) {
        int32_t result = 0;
        if (applyDbOperator(flags.op, current, value, &result)) access.setNumber(target, result);
    };
    auto storeText = [&](const std::string& text) {
        if (flags.op == 0)
            access.setString(target, text);
        else if (flags.op == 1)
            access.setString(target, access.getString(target) + text);
    };
    // The name forms: the number found by name, or the name itself.
    auto nameForm = [&](bool byName, int32_t number, const char* wrongTarget, auto nameOf) {
        // A lookup by name yields a number and needs a numeric target; without it the name itself
        // is the result and needs a text target. The name is fetched in the last step, after the
        // target has passed its test.
        if (byName) {
            if (!numericTarget) {
                report(
                    translateUiText(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                    location(), "");
                return;
            }
            storeNumber(number);
            return;
        }
        if (numericTarget) {
            report(withNumbers(wrongTarget, {target}), location(), "");
            return;
        }
        storeText(access.expand(nameOf()));
    };

    // The order of these tests matters. The pair of -3 must come before the single ones, and -3 is
    // tested before -1, so data -1 with item -3 gives the data name and not a count.
    if (storedData == -3 && storedItem == -3) {
        nameForm(flags.typeByName, type,
                 translateUiText(
                     u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)"),
                 [&] { return getDbTypeName(*database, type); });
    } else if (storedItem == -3) {
        nameForm(flags.dataByName, data,
                 translateUiText(
                     u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)"),
                 [&] { return getDbDataName(*database, type, data, 0); });
    } else if (storedData == -3) {
        nameForm(flags.itemByName, item,
                 translateUiText(
                     u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)"),
                 [&] { return expandNumberedItemCodes(getDbItemName(*database, type, item), item); });
    } else if (storedData == -1 || storedItem == -1) {
        // A missing type and a type without rows both count -1, and -1 is reported: there is no
        // count to store.
        int32_t value = -1;
        // For example, system type 2 with 25 rows counts 15, while a type of the user database
        // with 25 rows counts 25.
        if (storedData == -1) {
            value = getDbDataCount(*database, type);
            // System types 1-3 carry ten spare rows from the load; they are not counted. The spare
            // rows are taken off before the test below, so such a type without rows stores -11.
            if (flags.selector == 1 && type >= 1 && type <= 3) value -= 10;
        }
        // When both operands are -1 the item count replaces the row count. The type is
        // range-checked here, so a missing type keeps the -1 that leads to the report.
        if (storedItem == -1)
            value = type >= 0 && type < database->typeCount() ? getDbItemCount(*database, type) : -1;
        if (value == -1) {
            report(translateUiText(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
                   kindText(flags.selector, type), location());
            return;
        }
        storeNumber(value);
    } else {
        // As in the write, each negative part gets its own report before the command ends. The
        // cell ID must not be used until then, since a negative part would make it name some other
        // cell.
        bool failed = false;
        if (type < 0) {
            report(translateUiText(u"DB操作：タイプ番号がマイナスです！"), location(), "");
            failed = true;
        }
        if (data < 0) {
            report(withNumbers(translateUiText(u"DB操作：データ番号がマイナスです！ => データ %d"), {data}),
                   location(), "");
            failed = true;
        }
        if (item < 0) {
            report(translateUiText(u"DB操作：内容番号がマイナスです！"), location(), "");
            failed = true;
        }
        if (failed) return;
        // The cell and the target must be of the same kind. The report names both IDs, as either
        // may be the wrong one.
        if (isValidVariableCode(cell)) {
            if (!numericTarget) {
                report(translateUiText(u"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
                       withNumbers(translateUiText(u"代入先 %d 代入元 %d"), {target, cell}), location());
                return;
            }
            storeNumber(access.getNumber(cell));
        } else {
            if (numericTarget) {
                report(
                    withNumbers(
                        translateUiText(
                            u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)"),
                        {cell, target}),
                    location(), "");
                return;
            }
            // Text codes held in the cell are expanded on the way out, so the target receives the
            // finished text and not the codes.
            storeText(access.expand(access.getString(cell)));
        }
    }
}

}  // namespace

std::string CommandValueAccess::expand(std::string_view text) const {
    return expandText ? expandText(text) : std::string(text);
}

std::string CommandValueAccess::sourceForm(std::string_view text) const {
    return escapesToSource ? escapesToSource(text) : std::string(text);
}

void CommandValueAccess::reportError(const std::string& part1, const std::string& part2,
                                     const std::string& part3) const {
    if (report)
        report(part1, part2, part3);
    else
        showErrorReport(true, part1, part2, part3);
}

// For example 0x20211 reads from the low end as operand kind 1, operator 1, selector 2 and
// direction 0, with bit 17 set: add an indirect operand to a user database cell whose row is found
// by name.
DbCommandFlags decodeDbCommandFlags(int32_t word) {
    const auto bits = static_cast<uint32_t>(word);
    DbCommandFlags flags;
    flags.operandKind = static_cast<int>(bits & 0xF);
    flags.op = static_cast<int>((bits >> 4) & 0xF);
    flags.selector = static_cast<int>((bits >> 8) & 0xF);
    flags.direction = static_cast<int>((bits >> 12) & 0xF);
    flags.typeByName = (bits >> 16) & 1;
    flags.dataByName = (bits >> 17) & 1;
    flags.itemByName = (bits >> 18) & 1;
    return flags;
}

Database* databaseOfSelector(int selector) {
    switch (selector) {
        case 0:
            return &g_variableDatabase;
        case 1:
            return &g_systemDatabase;
        case 2:
            return &g_userDatabase;
        default:
            return nullptr;
    }
}

int32_t dbCommandCellId(int selector, int32_t type, int32_t data, int32_t item) {
    // Selectors other than 0 and 1 fall to the user database, so a caller has to reject the ones
    // above 2 beforehand, as runDatabaseCommand does through databaseOfSelector.
    const uint32_t base = selector == 0   ? static_cast<uint32_t>(kVarIdVariableDb)
                          : selector == 1 ? static_cast<uint32_t>(kVarIdSystemDb)
                                          : static_cast<uint32_t>(kVarIdUserDb);
    // Type 3, data 12, item 4 gives (30000 + 12) * 100 + 4 = 3001204. The parts stay apart only
    // while data is below 10000 and item below 100: data 10000 of type 0 has the same key as data
    // 0 of type 1. Unsigned arithmetic makes an overflow wrap instead of being undefined.
    const uint32_t key = (static_cast<uint32_t>(type) * 10000u + static_cast<uint32_t>(data)) * 100u +
                         static_cast<uint32_t>(item);
    return static_cast<int32_t>(base + key);
}

bool applyDbOperator(int op, int32_t current, int32_t value, int32_t* result) {
    // Worked out in 64 bits, where no sum, product or quotient of two 32-bit values overflows, and
    // cut to 32 bits at the end. The smallest number divided by -1 gives 2147483648, which wraps
    // back to -2147483648.
    const int64_t a = current;
    const int64_t b = value;
    // With a divisor of 0, 7 divided gives 7 and the remainder is 0. Division cuts toward zero, so
    // -7 by 2 gives -3 with remainder -1.
    const int64_t divisor = b == 0 ? 1 : b;
    int64_t r = 0;
    switch (op) {
        case 0:
            r = b;
            break;
        case 1:
            r = a + b;
            break;
        case 2:
            r = a - b;
            break;
        case 3:
            r = a * b;
            break;
        case 4:
            r = a / divisor;
            break;
        case 5:
            r = a % divisor;
            break;
        case 6:
            r = a > b ? a : b;
            break;
        case 7:
            r = a < b ? a : b;
            break;
        default:
            // The result is left untouched, so callers must look at the return value before they
            // use it.
            return false;
    }
    *result = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
    return true;
}

// With item 4, "Slot \d[1]" becomes "Slot 5" and "\d[-2]" becomes "2".
std::string expandNumberedItemCodes(std::string_view name, int32_t item) {
    std::string text(name);
    // The loop ends: a replacement puts in only digits and a sign, which never form a "\d[", so it
    // leaves one code fewer; a code without "]" loses its "\d", which may join an earlier "\d" to the
    // "[" but never adds a code, and the name is two characters shorter.
    for (;;) {
        std::size_t code = text.find("\\d[");
        if (code == std::string::npos) break;
        std::size_t close = text.find(']', code + 3);
        // Without a closing bracket only the two characters of "\d" go: "A\d[3" becomes "A[3".
        if (close == std::string::npos) {
            text.erase(code, 2);
            continue;
        }
        int64_t number = 0;
        bool negative = false;
        std::size_t i = code + 3;
        if (i < close && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        // Digits stop being added once the number has reached 100000000000, which keeps the 64-bit
        // value far from overflow. Reading ends at the first character that is no digit, so
        // "\d[2x]" counts as 2 and "\d[]" as 0.
        for (; i < close && text[i] >= '0' && text[i] <= '9'; ++i)
            if (number < 100000000000LL) number = number * 10 + (text[i] - '0');
        if (negative) number = -number;
        text.replace(code, close + 1 - code, std::to_string(number + item));
    }
    return text;
}

bool resolveDbCommandNames(const EventCommand& command, const DbCommandFlags& flags, bool withItem,
                           const CommandValueAccess& access, int32_t& type, int32_t& data, int32_t& item) {
    // Without the four texts there are no names to look up, and the numbers stay as the operands
    // gave them. The selector test also guards the index into the three name tables below.
    if (command.texts.size() < 4 || flags.selector < 0 || flags.selector > 2) return true;
    const auto selector = static_cast<std::size_t>(flags.selector);
    // The type goes first because the data and item names are looked up within the type found
    // here.
    if (flags.typeByName && !lookupName(g_dbTypeNameIndex[selector], command.texts[1], type)) {
        access.reportError(translateUiText(u"【DB操作】 以下のタイプ名は存在しません"), command.texts[1],
                           currentEventLocationText());
        return false;
    }
    if (flags.dataByName && !lookupTypedName(g_dbDataNameIndex[selector], type, command.texts[2], data)) {
        access.reportError(
            withNumbers(translateUiText(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません"), {type}),
            command.texts[2], currentEventLocationText());
        return false;
    }
    // A caller that passes withItem as false gets its item number back unchanged, even when the
    // flag asks for a name.
    if (withItem && flags.itemByName &&
        !lookupTypedName(g_dbItemNameIndex[selector], type, command.texts[3], item)) {
        access.reportError(
            withNumbers(translateUiText(u"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"),
                        {type, data}),
            command.texts[3], currentEventLocationText());
        return false;
    }
    return true;
}

void runDatabaseCommand(const EventCommand& command, const CommandValueAccess& access) {
    DbOperation operation{command, access, decodeDbCommandFlags(command.arg(4))};
    // The numbers are read even when names are asked for: a found name replaces its number, and
    // without names these values count.
    operation.type = access.getNumber(command.arg(1));
    operation.data = access.getNumber(command.arg(2));
    operation.item = access.getNumber(command.arg(3));
    // Selectors beyond the three databases name nothing; the command does nothing.
    operation.database = databaseOfSelector(operation.flags.selector);
    if (!operation.database) return;
    if (!resolveDbCommandNames(command, operation.flags, true, access, operation.type, operation.data,
                               operation.item))
        return;
    // Must follow the name lookup, which may have replaced any of the three numbers.
    operation.cell =
        dbCommandCellId(operation.flags.selector, operation.type, operation.data, operation.item);
    // Directions other than 0 and 1 do nothing and give no report.
    if (operation.flags.direction == 0)
        operation.runWrite();
    else if (operation.flags.direction == 1)
        operation.runRead();
}

std::string commandText(const EventCommand& command, std::size_t index) {
    return index < command.texts.size() ? command.texts[index] : std::string();
}
