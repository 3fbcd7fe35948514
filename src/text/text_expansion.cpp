/*
 * Rewrites a game text in place, exchanging its codes for values and escapes. expandTextCodes
 * first takes off an "@" line, then adds prefix and suffix, then hands the text to an Expansion.
 * That object has the text scanned and replaces the codes from the last to the first, by a
 * looked-up value, a picture's text or an escape. Content read from a database can hold codes
 * itself, so such a read asks for a second scan of the whole text. Numbers are limited to the
 * range of their code before they go into an escape.
 */
#include "text/text_expansion.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/string_helpers.h"
#include "base/text_escape.h"
#include "data/database.h"
#include "data/database_names.h"
#include "state/variable_ids.h"
#include "state/variable_store.h"
#include "text/picture_source_text.h"
#include "text/text_control_codes.h"
#include "uitext/ui_text.h"

namespace {

namespace K = TextCodeKind;

// A variable ID worked out in 64 bits; beyond the 32-bit range it saturates, which names nothing.
int32_t variableId(int64_t id) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(id, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The bounds must keep low <= high, as std::clamp requires, and must fit 32 bits. Taking 64-bit
// values lets callers add an offset first: 2147483647 + 5000 does not overflow and is cut to
// 10000.
int32_t clamp64(int64_t value, int64_t low, int64_t high) {
    return static_cast<int32_t>(std::clamp(value, low, high));
}

// Only message is translated here; second and third are passed on as given, so a caller that wants
// them translated does it itself, as the colour code does.
void report(std::u16string_view message, std::string second, std::string third) {
    showErrorReport(true, translateUiTextCopy(message), std::move(second), std::move(third));
}

// The report of a code whose "]" is missing.
std::u16string_view missingBracketMessage(int kind) {
    // A new code with an argument needs a case here, or its missing "]" is reported with an empty
    // message.
    switch (kind) {
        case K::Variable: return u"エラー：\\v[の「]」が見つかりません";
        case K::String: return u"エラー：\\sの「]」が見つかりません";
        case K::Self: return u"エラー：\\selfの「]」が見つかりません";
        case K::CommonSelf: return u"エラー：\\cselfの「]」が見つかりません";
        case K::SystemValue: return u"エラー：\\sysの「]」が見つかりません";
        case K::SystemString: return u"エラー：\\sysSの「]」が見つかりません";
        case K::UserDb:
        case K::VariableDb:
        case K::SystemDb: return u"エラー：\\?dbの「]」が見つかりません";
        case K::Colour: return u"エラー：\\cの「]」が見つかりません";
        case K::FontSlot: return u"エラー：\\fontの「]」が見つかりません";
        case K::FontSize: return u"エラー：\\fの「]」が見つかりません";
        case K::LineHeight: return u"エラー：\\mの「]」が見つかりません";
        case K::Kerning: return u"エラー：\\-の「]」が見つかりません";
        case K::TypingSpeed: return u"エラー：\\spの「]」が見つかりません";
        case K::LineSpacing: return u"エラー：\\spaceの「]」が見つかりません";
        case K::Icon:
        case K::IconNearest: return u"エラー：\\iの「]」が見つかりません";
        case K::MovePenX: return u"エラー：\\mxの「]」が見つかりません";
        case K::MovePenY: return u"エラー：\\myの「]」が見つかりません";
        case K::PenX: return u"エラー：\\axの「]」が見つかりません";
        case K::PenY: return u"エラー：\\ayの「]」が見つかりません";
        case K::OutlineWidth: return u"エラー：\\wE[の「]」が見つかりません";
        case K::OutlineColour: return u"エラー：\\cE[の「]」が見つかりません";
        case K::ShadowColour: return u"エラー：\\cS[の「]」が見つかりません";
        case K::ImageSize: return u"エラー：\\isize[の「]」が見つかりません";
        case K::LineStartX: return u"エラー：\\bx[の「]」が見つかりません";
        case K::FontSizeChange: return u"エラー：\\f+[の「]」が見つかりません";
        case K::PictureText: return u"エラー：\\pic[の「]」が見つかりません";
        default:
            if (kind >= K::SpareVariable1 && kind <= K::SpareVariable9) return u"エラー：\\v?の「]」が見つかりません";
            return std::u16string_view();
    }
}

// Parameterless codes: the escape code that replaces their opening.
uint8_t plainEscapeCode(int kind) {
    // A result of 0 tells handle that the kind takes an argument. Ruby, Image and ImageNearest are
    // listed although their openings end in "[": only the opening is exchanged, and what follows
    // it, "]" included, stays in the text.
    switch (kind) {
        case K::OutlineOn: return EscapeCode::OutlineOn;
        case K::OutlineOff: return EscapeCode::OutlineOff;
        case K::Ruby: return EscapeCode::Ruby;
        case K::InstantOn: return EscapeCode::InstantOn;
        case K::InstantOff: return EscapeCode::InstantOff;
        case K::TimedWait: return EscapeCode::TimedWait;
        case K::KeyWait: return EscapeCode::KeyWait;
        case K::CloseWithoutKey: return EscapeCode::CloseWithoutKey;
        case K::AlignLeft: return EscapeCode::AlignLeft;
        case K::AlignCentre: return EscapeCode::AlignCentre;
        case K::AlignRight: return EscapeCode::AlignRight;
        case K::Image: return EscapeCode::Image;
        case K::SmoothOn: return EscapeCode::SmoothOn;
        case K::SmoothOff: return EscapeCode::SmoothOff;
        case K::ImageNearest: return EscapeCode::ImageNearest;
        case K::ShadowOn: return EscapeCode::ShadowOn;
        case K::ShadowOff: return EscapeCode::ShadowOff;
        default: return 0;
    }
}

// Holds one text while it is expanded. An object serves for a single run, because run moves the
// text out at its end.
class Expansion {
  public:
    Expansion(int32_t mapEventId, int32_t commonEventId, int32_t selfVariableMapId, std::string text)
        : mapEventId_(mapEventId), commonEventId_(commonEventId), selfMapId_(selfVariableMapId),
          text_(std::move(text)) {}

    std::string run(bool valuesOnly) {
        std::vector<int> kinds, positions;
        // The limit is read anew each round, since handleDatabase can raise it to 2 during the
        // first pass. A second pass cannot raise it further, so database texts that refer to each
        // other do not loop; codes fetched in the second pass stay unexpanded.
        for (int pass = 0; pass < passCount_; ++pass) {
            kinds.clear();
            positions.clear();
            // valuesOnly acts only here: handle does not check it and relies on the scanner to
            // leave out the other kinds.
            scanTextControlCodes(text_, kinds, positions, valuesOnly);
            // Going backwards keeps the offsets not yet handled valid, as a replacement moves only
            // the bytes after it. It also resolves nested codes from the inside: in "\v[\v[3]]"
            // the inner code becomes, say, 7, and the outer one then reads "\v[7]".
            for (size_t k = kinds.size(); k-- > 0;) handle(kinds[k], static_cast<size_t>(positions[k]));
        }
        return std::move(text_);
    }

  private:
    void replace(size_t at, size_t length, std::string_view with) { text_.replace(at, length, with); }

    // The span of a code with an argument: through its "]", or only the backslash and the byte after
    // it when there is no "]" (which is reported).
    size_t spanOf(int kind, size_t at) {
        // For "\v[5]" at offset 0 the "]" is at 4 and the span is 5. Without a "]", "\v[5" has its
        // "\v" replaced by the value and keeps "[5" as plain text.
        const size_t close = text_.find(']', at);
        if (close != std::string::npos) return close + 1 - at;
        report(missingBracketMessage(kind), currentEventLocationText(), std::string());
        return 2;
    }

    int32_t argumentOf(int kind, size_t at) const {
        // The whole opening is skipped, so in "\v3[25]" the 3, which belongs to the kind, is not
        // read as part of the argument 25.
        return readTextArgument(text_, at + textCodeOpening(kind).size());
    }

    void handle(int kind, size_t at);
    void handleDatabase(int kind, size_t at);
    std::string valueText(int kind, int32_t n);
    std::string formatEscape(int kind, int32_t n);

    // A negative event ID means that no such event runs; valueText tests for it before working out
    // a variable ID.
    int32_t mapEventId_, commonEventId_, selfMapId_;
    std::string text_;
    // Becomes 2 when a data name or string cell was inserted. Text from "\s[" or "\pic[" does not
    // raise it, so codes in such text are expanded only if a database read in the same text causes
    // the second pass.
    int passCount_ = 1;
};

// Replaces the one code at offset at. Nothing before at may change, because the offsets still
// waiting in run point there.
void Expansion::handle(int kind, size_t at) {
    switch (kind) {
        case K::LiteralBackslash:
            // As an escape the backslash is stepped over by a second scan; left as a plain
            // backslash it could form a new code with the bytes after it.
            replace(at, 2, makeTextEscape(EscapeCode::LiteralBackslash));
            return;
        case K::StrayBackslash:
            // Only the backslash is exchanged; the byte after it begins no code and stays as text.
            replace(at, 1, makeTextEscape(EscapeCode::LiteralBackslash));
            return;
        case K::CarriageReturn:
            text_.erase(at, 1);
            return;
        case K::UserDb:
        case K::VariableDb:
        case K::SystemDb:
            handleDatabase(kind, at);
            return;
        default:
            break;
    }
    // Must come before the argument is read: these codes lose only their opening, and no "]" is
    // looked for.
    if (const uint8_t code = plainEscapeCode(kind)) {
        replace(at, textCodeOpening(kind).size(), makeTextEscape(code));
        return;
    }
    // Argument and span are both taken from the unchanged text, before the replacement shifts it.
    const int32_t n = argumentOf(kind, at);
    const size_t span = spanOf(kind, at);
    std::string replacement;
    if (isValueCodeKind(kind)) replacement = valueText(kind, n);
    else if (kind == K::PictureText) replacement = pictureSourceText(n);
    else replacement = formatEscape(kind, n);
    replace(at, span, replacement);
}

std::string Expansion::valueText(int kind, int32_t n) {
    Game_VariableStore& store = g_variableStore;
    switch (kind) {
        // The sum is formed in 64 bits because n can be as large as 2147483647, where a 32-bit
        // addition would overflow.
        case K::Variable: return std::to_string(store.getNumber(variableId(int64_t{kVarIdVariableSets} + n)));
        case K::String: return store.getString(variableId(int64_t{kVarIdStrings} + n));
        case K::Self:
            if (mapEventId_ < 0) return "0";  // no map event runs the text
            // Has to be set before the read, so that the store takes the self variables of the map
            // given by the caller. The ID itself holds only event and number: event 3, variable 4
            // gives an offset of 3 * 10 + 4 = 34.
            store.mapOverride = selfMapId_;
            return std::to_string(store.getNumber(variableId(kVarIdMapSelf + int64_t{mapEventId_} * 10 + n)));
        case K::CommonSelf: {
            // The slot number alone decides between string and number, so the type is known even
            // when no common event runs and the result is the empty text or "0".
            const bool isString = n >= kCommonSelfFirstString && n < kCommonSelfFirstString + kCommonSelfStringSlots;
            if (commonEventId_ < 0) return isString ? std::string() : std::string("0");
            const int32_t id = variableId(kVarIdCommonSelf + int64_t{commonEventId_} * kCommonSelfSlots + n);
            return isString ? store.getString(id) : std::to_string(store.getNumber(id));
        }
        case K::SystemValue: return std::to_string(store.getNumber(variableId(int64_t{kVarIdSystemValues} + n)));
        case K::SystemString: return store.getString(variableId(int64_t{kVarIdSystemStrings} + n));
        default: {
            // "\v1[" to "\v9[": the spare variable sets.
            const int64_t set = kind - K::Variable;
            // The kind carries the set number: "\v3[" is kind 13, so set is 3 and the ID lies
            // three set sizes above the one "\v[" would read.
            return std::to_string(
                store.getNumber(variableId(kVarIdVariableSets + set * kVarIdVariableSetSize + n)));
        }
    }
}

// Builds the escape for a format code with an argument. Out-of-range numbers are brought into
// range rather than refused, even where they are reported. A kind without a case gives an empty
// text, which makes handle delete the code.
std::string Expansion::formatEscape(int kind, int32_t n) {
    namespace C = EscapeCode;
    const int64_t v = n;
    switch (kind) {
        case K::Colour:
            if (n > 9999) {
                report(u"エラー：\\cの[]内は9999以下までしか受け付けません",
                       replaceFirst(translateUiTextCopy(u"指定色 > %d"), "%d", std::to_string(n)),
                       currentEventLocationText());
            }
            // Reached after the report too: 12000 is reported and then written as 9999, while a
            // negative number becomes 0 without a report.
            return makeTextEscape(C::Colour, clamp64(v, 0, 9999));
        case K::FontSlot: {
            if (n < 0 || n > 3) report(u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています", "", "");
            // The slot is kept unlimited (the renderer limits it), but a byte of 0x00 or 0x01 would break
            // the escape; such a value shows slot 0 either way, so slot 0 is written.
            int32_t byte = static_cast<int32_t>((v + 14) & 0xFF);
            // Slots 0 to 3 are written as 14 to 17. A value such as 242 gives 256, whose low byte
            // is 0, and is therefore written as 14.
            if (byte < 2) byte = 14;
            return makeTextEscape(C::FontSlot, byte);
        }
        case K::FontSize: return makeTextEscape(C::FontSize, clamp64(v, 2, 999));
        // The inner max keeps the upper bound at 1 or more, so that std::clamp never gets a low
        // bound above the high one.
        case K::LineHeight: return makeTextEscape(C::LineHeight, clamp64(v, 1, std::max(1, g_screenWidth)));
        case K::Kerning:
            if (g_isTestPlay && (n < -100 || n > 100))
                report(u"エラー：\\-の数値が-100～100の範囲を超えています", std::to_string(n), currentEventLocationText());
            // The added 120 turns -100 to 100 into 20 to 220, which is positive and fits one byte.
            // The report above appears in test play only, but the limit holds in either case.
            return makeTextEscape(C::Kerning, clamp64(v, -100, 100) + 120);
        // Zero and negative numbers share the marker 65535, which lies above the largest ordinary
        // value, 60000, and so cannot be confused with one.
        case K::TypingSpeed: return makeTextEscape(C::TypingSpeed, n <= 0 ? 65535 : clamp64(v, 1, 60000));
        case K::LineSpacing: return makeTextEscape(C::LineSpacing, clamp64(v + 1000, 0, 2000));
        case K::Icon: return makeTextEscape(C::Icon, clamp64(v, 0, 9999));
        case K::IconNearest: return makeTextEscape(C::IconNearest, clamp64(v, 0, 9999));
        // Signed numbers are stored with 5000 added, so that the escape holds no negative value:
        // -120 is written as 4880. The reader of the escape has to subtract the same amount.
        case K::MovePenX: return makeTextEscape(C::MovePenX, clamp64(v + 5000, 0, 10000));
        case K::MovePenY: return makeTextEscape(C::MovePenY, clamp64(v + 5000, 0, 10000));
        case K::PenX: return makeTextEscape(C::PenX, clamp64(v + 5000, 0, 10000));
        case K::PenY: return makeTextEscape(C::PenY, clamp64(v + 5000, 0, 10000));
        case K::LineStartX: return makeTextEscape(C::LineStartX, clamp64(v + 5000, 0, 10000));
        case K::FontSizeChange: return makeTextEscape(C::FontSizeChange, clamp64(v + 5000, 0, 10000));
        // Shifted by one so that -1, the lowest number accepted, is written as 0 and colour 0 as
        // 1.
        case K::OutlineColour: return makeTextEscape(C::OutlineColour, clamp64(v, -1, 9999) + 1);
        case K::ShadowColour: return makeTextEscape(C::ShadowColour, clamp64(v, -1, 9999) + 1);
        case K::OutlineWidth: return makeTextEscape(C::OutlineWidth, clamp64(v, 1, 5));
        case K::ImageSize: return makeTextEscape(C::ImageSize, clamp64(v, 0, 999));
        default: return std::string();
    }
}

// Expands a database code with one to three numbers separated by colons. Without a "]" the code is
// reported and left as it stands, unlike the other codes with an argument.
void Expansion::handleDatabase(int kind, size_t at) {
    struct Source {
        const Database* database;
        int64_t base;
    };
    // The pointer serves the name lookups; the base goes into the variable ID through which a cell
    // is read from the store.
    const Source source = kind == K::UserDb       ? Source{&g_userDatabase, 1000}
                          : kind == K::VariableDb ? Source{&g_variableDatabase, 1100}
                                                  : Source{&g_systemDatabase, 1300};
    const size_t openingEnd = at + textCodeOpening(kind).size();
    // The colons are searched through the rest of the text, not only up to this code's "]".
    const size_t colon1 = text_.find(':', at);
    const size_t colon2 = colon1 == std::string::npos ? std::string::npos : text_.find(':', colon1 + 1);
    const size_t closeFrom = colon2 != std::string::npos   ? colon2 + 1
                             : colon1 != std::string::npos ? colon1 + 1
                                                           : openingEnd;
    const size_t close = text_.find(']', closeFrom);
    if (close == std::string::npos) {
        report(missingBracketMessage(kind), currentEventLocationText(), std::string());
        return;
    }
    const int32_t type = readTextArgument(text_, openingEnd);
    std::string replacement;
    // The colons found decide what is read: none gives a type name, one a data name, two a cell. A
    // type name does not ask for a second pass.
    if (colon1 == std::string::npos) {
        replacement = getDbTypeName(*source.database, type);
    } else if (colon2 == std::string::npos) {
        replacement = getDbDataName(*source.database, type, readTextArgument(text_, colon1 + 1), 0);
        passCount_ = 2;  // a data name may hold codes of its own
    } else {
        const int64_t data = readTextArgument(text_, colon1 + 1);
        const int64_t item = readTextArgument(text_, colon2 + 1);
        const int32_t id = variableId(((source.base + type) * 10000 + data) * 100 + item);
        replacement = g_variableStore.getString(id);
        // The cell is read as a string first; the store's error text is taken to mean that it
        // holds no string, and the same ID is then read as a number.
        if (replacement == kVariableErrorText) {
            replacement = std::to_string(g_variableStore.getNumber(id));
        } else {
            passCount_ = 2;  // a string cell may hold codes of its own
        }
    }
    replace(at, close + 1 - at, replacement);
}

// Takes a leading "@" line out of the text; its number becomes system value 0.
void takeAtLine(std::string& text) {
    // The caller has checked that text[0] is "@", so a line feed is at offset 1 or later and
    // lineFeed - 1 cannot wrap around.
    const size_t lineFeed = text.find('\n');
    if (lineFeed == std::string::npos) {
        // Without a line feed the whole text counts as the "@" line: nothing remains of it, and
        // system value 0 is left unchanged.
        text.clear();
        return;
    }
    int32_t value = 0;
    // For "@12\nHi" the line feed is at 3, so the two bytes "12" are read. More than nine bytes
    // between "@" and line feed are reported and store 0.
    if (lineFeed - 1 > 9) report(u"＠後に数字だけでなく、文字が入っている可能性があります", "", "");
    else value = readTextArgument(std::string_view(text).substr(1, lineFeed - 1), 0);
    g_variableStore.setNumber(kVarIdSystemValues, value);
    text.erase(0, lineFeed + 1);
}

}  // namespace

std::string expandTextCodes(int32_t mapEventId, int32_t commonEventId, int32_t selfVariableMapId, bool valuesOnly,
                            bool wrap, const std::string* prefix, const std::string* suffix, bool atLine,
                            std::string text) {
    // Done before wrapping, since a prefix would move the "@" away from the start, and before
    // expanding, so that "\sys[0]" in the same text reads the new number.
    if (atLine && !text.empty() && text[0] == '@') takeAtLine(text);
    // Joined before the expansion, so codes in prefix and suffix are expanded too.
    if (wrap) text = (prefix ? *prefix : std::string()) + text + (suffix ? *suffix : std::string());
    return Expansion(mapEventId, commonEventId, selfVariableMapId, std::move(text)).run(valuesOnly);
}
