/*
 * Moves rows between a database type and a CSV file below the game folder, and inserts, removes or
 * copies rows of the variable database. Both commands read their operands through a
 * CommandValueAccess, decode the flags, resolve names to numbers and report bad numbers before
 * they work on rows. An import calls the CSV reader twice, first to learn how many rows it
 * supplies and then to store them; an export builds its text in memory before writing. Removing
 * and copying rows raise g_dbLayoutGeneration, so compiled commands stop using cell pointers taken
 * earlier.
 */
#include "interp/database_csv_commands.h"

#include <algorithm>
#include <cerrno>

#include "base/error_report.h"
#include "base/escape_conversions.h"
#include "base/path_helpers.h"
#include "base/string_helpers.h"
#include "data/database_cells.h"
#include "data/database_csv.h"
#include "data/database_names.h"
#include "data/database_rows.h"
#include "data/file_layer.h"
#include "platform/files/files.h"
#include "runner/compiled_database_operation.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "uitext/ui_text.h"

namespace {

std::string location() {
    return currentEventLocationText();
}

std::string dataNegativeText(int32_t data) {
    return replaceFirst(translateUiText(u"DB操作：データ番号がマイナスです！ => データ %d"), "%d",
                        intToText(data));
}

void importRows(Database& database, const std::string& file, int32_t type, int32_t first, int32_t count) {
    int32_t rows = getDbDataCount(database, type);
    // The reader runs without storing when the range reaches the end of the type, since only then
    // can growth be needed. With 10 rows, first 8 and count 5, a file supplying 4 rows makes
    // wanted 12, and the type grows before the storing pass. First 2 with count 3 ends inside the
    // type and skips this. The sum is 64-bit because both operands may be near the int32 limit.
    if (int64_t{first} + count >= rows) {
        const int32_t supplied = importDbCsv(database, file, type, first, count, false);
        rows = getDbDataCount(database, type);
        // The type never grows past the row limit; rows of the file beyond it are skipped. A first row
        // at or past the limit takes nothing, so the type does not grow for it either.
        const int64_t wanted = std::min<int64_t>(int64_t{first} + supplied, kDbMaxRows);
        if (first < kDbMaxRows && wanted > rows) growDbDataRows(database, type, static_cast<int32_t>(wanted));
    }
    importDbCsv(database, file, type, first, count, true);
}

// The file and its folders are made below the game folder only, symbolic links included. A file that
// cannot be written is reported, as the import reports one that cannot be read.
void exportRows(const Database& database, const std::string& file, int32_t type, int32_t first, int32_t count,
                const CommandValueAccess& access) {
    const int32_t rows = getDbDataCount(database, type);
    int64_t written = count;
    // Cuts the count to the rows that exist: 10 rows, first 7 and count 5 leave 3. A first row
    // past the end makes this negative, which becomes 0 in the buildDbCsv call.
    if (written >= int64_t{rows} - first) written = int64_t{rows} - first;
    createGameFolderPath(file);
    std::string text;
    if (!buildDbCsv(database, text, type, first, static_cast<int32_t>(std::max<int64_t>(written, 0)))) return;
    if (platform::writeFileInGameFolder(file, text)) return;
    // errno has to be read straight after the failed write, before another call can change it.
    // EXDEV stands for a path that leads out of the game folder and gets its own message.
    if (errno == EXDEV) {
        reportPathOutsideGameFolder(file);
        return;
    }
    access.reportError(
        translateUiText(u"書き込みエラー"),
        formatUiText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。", file.c_str()),
        location());
}

}  // namespace

void runDatabaseCsvCommand(const EventCommand& command, const CommandValueAccess& access) {
    int32_t type = access.getNumber(command.arg(1));
    int32_t first = access.getNumber(command.arg(2));
    const DbCommandFlags flags = decodeDbCommandFlags(command.arg(4));
    Database* database = databaseOfSelector(flags.selector);
    if (!database) {
        access.reportError(translateUiText(u"DB操作：CSV読み書き　データベース指定がおかしいです"),
                           location(), "");
        return;
    }
    // These commands address whole rows, so the item number that the name resolver also fills in
    // is dropped.
    int32_t unusedItem = 0;
    if (!resolveDbCommandNames(command, flags, false, access, type, first, unusedItem)) return;
    // Collected in a flag so that a negative type and a negative row are both reported before the
    // command ends.
    bool failed = false;
    if (type < 0) {
        access.reportError(translateUiText(u"DB操作：タイプ番号がマイナスです！"), location(), "");
        failed = true;
    }
    if (first < 0) {
        access.reportError(dataNegativeText(first), location(), "");
        failed = true;
    }
    if (failed) return;
    const int32_t count = access.getNumber(command.arg(5));
    if (count <= 0) return;
    // The path check below has to see the final text, so the name is expanded and converted first
    // and the same string is then used for the file access.
    const std::string file = access.sourceForm(access.expand(commandText(command, 0)));
    if (!isSafeGamePath(1, file)) {
        access.reportError(
            translateUiText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
            file, location());
        return;
    }
    // Direction 0 reads the file into the type and 1 writes it out; other values do nothing.
    if (flags.direction == 0) {
        importRows(*database, file, type, first, count);
    } else if (flags.direction == 1) {
        // The game's own data files are never written over: the game could not start again.
        if (isProtectedGameDataFile(file)) {
            access.reportError(translateUiText(u"【文字列操作】Basicdataと名の付くフォルダ内に.datや."
                                               u"projectファイルを出力することはできません。"),
                               file, location());
            return;
        }
        exportRows(*database, file, type, first, count, access);
    }
}

bool removeDbDataRows(Database& database, int32_t type, int32_t position, int32_t count) {
    const int32_t rows = getDbDataCount(database, type);
    if (type < 0 || position < 0 || count <= 0 || rows <= 0 || position >= rows) return false;
    // The test above leaves position within 0 to rows - 1, so at least one row remains to erase.
    // With 10 rows, position 7 and count 5 become the three rows 7 to 9.
    count = std::min(count, rows - position);
    auto& typeRows = database.typeData[static_cast<std::size_t>(type)].rows;
    typeRows.erase(typeRows.begin() + position, typeRows.begin() + position + count);
    if (static_cast<std::size_t>(type) < database.typeDefinitions.size()) {
        auto& names = database.typeDefinitions[static_cast<std::size_t>(type)].dataNames;
        // The name list can be shorter than the rows, so both ends are clamped to it. With 6
        // names, removing rows 4 to 8 erases names 4 and 5; removing from row 8 on gives from = to
        // = 6 and erases none.
        const auto from = std::min<std::size_t>(static_cast<std::size_t>(position), names.size());
        const auto to = std::min<std::size_t>(
            static_cast<std::size_t>(position) + static_cast<std::size_t>(count), names.size());
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(from),
                    names.begin() + static_cast<std::ptrdiff_t>(to));
    }
    // Cells after the removed rows moved: pointers taken into them are stale now.
    ++g_dbLayoutGeneration;
    return true;
}

void runDatabaseRowCommand(const EventCommand& command, const CommandValueAccess& access) {
    int32_t type = access.getNumber(command.arg(1));
    int32_t position = access.getNumber(command.arg(2));
    const DbCommandFlags flags = decodeDbCommandFlags(command.arg(4));
    if (flags.selector != 0) {
        access.reportError(
            translateUiText(u"DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"),
            location(), "");
        return;
    }
    int32_t unusedItem = 0;
    if (!resolveDbCommandNames(command, flags, false, access, type, position, unusedItem)) return;
    // A negative number is reported here without ending the command. removeDbDataRows and the copy
    // case test for negative numbers again themselves.
    if (type < 0) access.reportError(translateUiText(u"DB操作：タイプ番号がマイナスです！"), location(), "");
    if (position < 0) access.reportError(dataNegativeText(position), location(), "");
    int32_t count = access.getNumber(command.arg(5));
    Database& database = g_variableDatabase;
    switch (flags.direction) {
        case 0: {
            if (count <= 0) return;
            // A type without rows counts -1; it has room for the whole limit.
            const int32_t rows = std::max(getDbDataCount(database, type), 0);
            // Cuts the insertion to the room left below the limit: four rows short of kDbMaxRows,
            // a count of 10 becomes 4. The shift below must use this cut count, not the operand.
            if (int64_t{count} >= int64_t{kDbMaxRows} - rows) count = kDbMaxRows - rows;
            if (insertDbDataRows(database, type, position, count))
                shiftDatabaseIndices(kDbSelectorVariable, type, position, count);
            break;
        }
        case 1: {
            if (count <= 0) return;
            const int32_t rows = getDbDataCount(database, type);
            // removeDbDataRows cuts its own copy of count and does not hand it back, so the count
            // is cut here too; otherwise the shift would be larger than the removal. With 10 rows,
            // position 7 and count 5, the indices shift by -3. A position beyond the rows makes
            // count negative, and the removal refuses it.
            if (int64_t{count} >= int64_t{rows} - position) count = rows - position;
            if (removeDbDataRows(database, type, position, count))
                shiftDatabaseIndices(kDbSelectorVariable, type, position, -count);
            break;
        }
        case 2: {
            // In a copy the count operand holds the source row, with negative values taken as row
            // 0. The position is the destination.
            const int32_t source = std::max(count, 0);
            const int32_t rows = getDbDataCount(database, type);
            // Since source is at least 0, source >= rows also turns away a type without rows. The
            // destination may lie past the present rows, up to the limit, because the type grows
            // to reach it.
            if (type < 0 || position < 0 || position >= kDbMaxRows || source >= rows) {
                access.reportError(
                    translateUiText(u"DB操作：データのコピー　コピー元かコピー先のデータ番号が範囲外です"),
                    location(), "");
                return;
            }
            if (rows <= position) growDbDataRows(database, type, position + 1);
            // By index after the growth: the rows may have moved.
            auto& typeRows = database.typeData[static_cast<std::size_t>(type)].rows;
            if (source != position)
                typeRows[static_cast<std::size_t>(position)].assign(
                    typeRows[static_cast<std::size_t>(source)]);
            // Assigning a row may replace its cell storage, so compiled pointers into it must be
            // looked up again even when the type did not grow.
            ++g_dbLayoutGeneration;
            break;
        }
        default:
            break;
    }
}

// The functions hold the runner by reference, so the returned access must not outlive it. The
// handlers below build one for a single command and drop it afterwards.
CommandValueAccess runnerValueAccess(EventRunner& runner) {
    CommandValueAccess access;
    access.getNumber = [&runner](int32_t id) { return runner.getNumber(id); };
    access.setNumber = [&runner](int32_t id, int32_t value) { runner.setNumber(id, value); };
    access.getString = [&runner](int32_t id) { return runner.getString(id); };
    access.setString = [&runner](int32_t id, const std::string& text) { runner.setString(id, text); };
    access.expandText = [&runner](std::string_view text) { return runner.expandText(std::string(text)); };
    access.escapesToSource = [](std::string_view text) { return escapesToSourceText(std::string(text)); };
    access.report = [](const std::string& a, const std::string& b, const std::string& c) {
        reportRunnerError(a, b, c);
    };
    return access;
}

bool EventRunner::cmdDatabase() {
    // A command the compilation prepared but left as 250 runs its prepared form.
    if (currentCommand && !runCompiledDatabaseOperation(*this, *currentCommand))
        runDatabaseCommand(*currentCommand, runnerValueAccess(*this));
    return true;
}

bool EventRunner::cmdDatabaseCsv() {
    if (currentCommand) runDatabaseCsvCommand(*currentCommand, runnerValueAccess(*this));
    return true;
}

bool EventRunner::cmdDatabaseInsert() {
    if (currentCommand) runDatabaseRowCommand(*currentCommand, runnerValueAccess(*this));
    return true;
}
