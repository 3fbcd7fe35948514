/*
 * Turns a range of a type's rows into CSV text and back, with thin file wrappers around both
 * directions. Export writes a UTF-8 mark, a header line of item names and one line per row. Import
 * skips the header and walks the text with a four-state machine; CsvParser collects each field,
 * converts it by its item's class and passes it to the cell setters. Neither direction adds rows,
 * so the target rows must exist before an import that writes.
 */
#include "data/database_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/encoding.h"
#include "base/error_report.h"
#include "base/string_helpers.h"
#include "data/database_cells.h"
#include "data/database_names.h"
#include "data/database_report.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "platform/files/files.h"
#include "uitext/ui_text.h"

namespace {

constexpr char kEscapeByte = 0x01;

// Length of the escape block at text[at] (0x01, a length byte L and L - 1 further bytes), cut at the
// end of the text.
size_t escapeBlockLength(std::string_view text, size_t at) {
    // A length byte of 3 makes a block of 4 bytes. The result is at least 1, even for a 0x01 at
    // the very end, so loops that advance by it do not stall.
    size_t length = at + 1 < text.size() ? static_cast<uint8_t>(text[at + 1]) + size_t{1} : 1;
    return std::min(length, text.size() - at);
}

// A quoted text: quotes doubled, escape blocks copied unchanged (the import copies them whole).
void appendQuotedText(std::string& out, std::string_view text) {
    out += '"';
    for (size_t at = 0; at < text.size();) {
        // Bytes inside a block can equal a quote, such as a length byte of 34, and doubling one
        // there would break the block.
        if (text[at] == kEscapeByte) {
            size_t length = escapeBlockLength(text, at);
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        if (text[at] == '"') out += '"';
        out += text[at++];
    }
    out += '"';
}

// The standard decimal conversion: leading blanks and a sign, digits up to the first other character,
// no digits give 0; values beyond the 32-bit range are clamped.
int32_t fieldToNumber(const std::string& field) {
    errno = 0;
    // Digits too long even for 64 bits come back as the nearest 64-bit limit, so the two
    // comparisons clamp them as well.
    long long value = std::strtoll(field.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// State of one import: the target, the field collected so far and the cell it belongs to. It
// refers to the database without owning it, and the parsing loop, not storeField, advances item
// and row.
struct CsvParser {
    Database& database;
    int32_t type;
    bool write;
    bool utf8;
    std::vector<int> itemClasses;  // 1 numeric, 2 text, 0 neither

    std::string field;
    int32_t item = 0;
    int32_t row = 0;

    void storeField() {
        // Columns beyond the known items are dropped here, and with write off the field is
        // discarded without touching a cell.
        if (write && item >= 0 && static_cast<size_t>(item) < itemClasses.size()) {
            int cls = itemClasses[static_cast<size_t>(item)];
            if (cls == 1) {
                setDbNumber(database, type, row, item, fieldToNumber(field));
            } else if (cls == 2) {
                setDbString(database, type, row, item,
                            utf8 ? field : escapedTextToUtf8(field, gameLocaleName()));
            }
        }
        // Emptied even when nothing was stored, so that the next field does not start with this
        // one's bytes.
        field.clear();
    }
};

}  // namespace

// For kinds 1000 and 2000, a row holding 5 and the text a"b becomes 5,"a""b", with a comma after
// the last field too. A type outside the database leaves out empty.
bool buildDbCsv(const Database& database, std::string& out, int32_t type, int32_t firstRow,
                int32_t rowCount) {
    out.clear();
    if (type < 0 || type >= database.typeCount()) return false;
    const DbTypeData& t = database.typeData[static_cast<size_t>(type)];
    const DbTypeDefinition* def = static_cast<size_t>(type) < database.typeDefinitions.size()
                                      ? &database.typeDefinitions[static_cast<size_t>(type)]
                                      : nullptr;
    out = "\xEF\xBB\xBF";
    for (size_t i = 0; i < t.itemKinds.size(); ++i) {
        appendQuotedText(out, def && i < def->itemNames.size() ? std::string_view(def->itemNames[i]) : "");
        out += ',';
    }
    out += "\r\n";
    // Counting in 64 bits keeps firstRow + rowCount from overflowing. A rowCount of 0 or less
    // gives the header alone, and rows that do not exist go through the getters' reports and
    // neutral values.
    for (int64_t r = firstRow; r < static_cast<int64_t>(firstRow) + rowCount; ++r) {
        int32_t data = static_cast<int32_t>(r);
        for (size_t i = 0; i < t.itemKinds.size(); ++i) {
            int32_t item = static_cast<int32_t>(i);
            int cls = dbItemClass(t.itemKinds[i]);
            if (cls == 1)
                out += std::to_string(getDbNumber(database, type, data, item));
            else if (cls == 2)
                appendQuotedText(out, getDbString(database, type, data, item));
            // Written for items of neither class as well, so that the columns keep matching the
            // item numbers.
            out += ',';
        }
        out += "\r\n";
    }
    return true;
}

bool exportDbCsv(const Database& database, const std::string& path, int32_t type, int32_t firstRow,
                 int32_t rowCount) {
    std::string text;
    // The text is complete before the file is written, so a bad type leaves an existing file
    // alone.
    if (!buildDbCsv(database, text, type, firstRow, rowCount)) return false;
    return platform::writeFileInGameFolder(path, text);
}

int32_t parseDbCsv(Database& database, std::string_view text, int32_t type, int32_t firstRow,
                   int32_t rowLimit, bool write) {
    // The text ends at its first zero byte.
    if (size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    bool utf8 = false;
    size_t at = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        utf8 = true;
        at = 3;
    } else {
        // Without the mark, the whole text must be valid UTF-8; otherwise storeField converts each
        // text field from the game's locale.
        utf8 = isValidUtf8(text);
    }

    // The values are matched by position to the members of CsvParser, so their order must follow
    // its declaration.
    CsvParser parser{database, type, write, utf8, {}, {}, 0, firstRow};
    // For a type outside the database the class list stays empty: rows are still counted, but
    // nothing is stored.
    if (type >= 0 && type < database.typeCount()) {
        const std::vector<int32_t>& kinds = database.typeData[static_cast<size_t>(type)].itemKinds;
        for (size_t i = 0; i < kinds.size() && i < static_cast<size_t>(kDbMaxItems); ++i)
            parser.itemClasses.push_back(dbItemClass(kinds[i]));
    }

    // Skip the header line.
    size_t headerEnd = text.find('\n', at);
    // A text without any line end is taken as a header with no rows.
    if (headerEnd == std::string_view::npos) return 0;
    at = headerEnd + 1;

    int state = 0;  // 0 start of a field, 1 inside quotes, 2 unquoted field, 3 after the closing quote
    int32_t rowsDone = 0;
    while (at < text.size()) {
        char c = text[at];
        // Handled ahead of the switch, because a block may contain bytes that look like commas,
        // quotes or line ends.
        if (c == kEscapeByte) {
            size_t length = escapeBlockLength(text, at);
            if (state != 3) parser.field.append(text.substr(at, length));
            if (state == 0) state = 2;
            at += length;
            continue;
        }
        ++at;
        switch (c) {
            case '"':
                if (state == 0) {
                    state = 1;
                } else if (state == 1) {
                    // Two quotes in a row stand for one, while a single quote closes and stores
                    // the field: "a""b" gives a"b.
                    if (at < text.size() && text[at] == '"') {
                        parser.field += '"';
                        ++at;
                    } else {
                        parser.storeField();
                        state = 3;
                    }
                }
                break;
            case ',':
                if (state == 1) {
                    parser.field += ',';
                } else {
                    // In state 3 the closing quote has already stored the field, and storing again
                    // would overwrite it with an empty one. In state 0 an empty field is stored,
                    // as 0 or an empty text.
                    if (state != 3) parser.storeField();
                    ++parser.item;
                    state = 0;
                }
                break;
            case '\n':
                if (state == 1) {
                    // Since every carriage return is dropped, a line break inside quotes comes out
                    // as CR LF whichever way the file wrote it.
                    parser.field += "\r\n";
                } else {
                    // Nothing is stored in state 0, so the comma that ends an exported line does
                    // not start another field, and an empty line counts as a row without changing
                    // its cells.
                    if (state == 2) parser.storeField();
                    parser.field.clear();
                    ++parser.row;
                    ++rowsDone;
                    parser.item = 0;
                    state = 0;
                    // Compared after the increase, so a rowLimit of 0 or less never matches and
                    // means no limit.
                    if (rowsDone == rowLimit) return rowsDone;
                }
                break;
            case '\r':
                break;
            default:
                if (state == 0) state = 2;
                if (state != 3) parser.field += c;
                break;
        }
    }
    // A last line without a line end still counts, and keeps a field that was still open.
    if (state != 0 || parser.item != 0) {
        // State 3 is left out because that field was stored at its closing quote.
        if (state == 1 || state == 2) parser.storeField();
        ++rowsDone;
    }
    return rowsDone;
}

int32_t importDbCsv(Database& database, const std::string& path, int32_t type, int32_t firstRow,
                    int32_t rowLimit, bool write) {
    std::string bytes;
    // A file past the largest text file cannot be read either.
    if (readWholeDataFile(path.c_str(), bytes, kMaxTextFileBytes) != WholeFileRead::Done) {
        reportDbError(translateUiText(u"読み込みエラー"),
                      formatText(translateUiText(u"データファイル %s がありません"), path.c_str()),
                      currentEventLocationText());
        // The same result as for a file with just a header; only the report tells them apart.
        return 0;
    }
    return parseDbCsv(database, bytes, type, firstRow, rowLimit, write);
}
