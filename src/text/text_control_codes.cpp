/*
 * Finds the control codes in a text and reads the numbers in their arguments. The scanner walks
 * the text once, picks a short row of candidate openings by the byte after a backslash, and
 * appends the kind and byte position of each match to two parallel lists. It does not evaluate
 * anything: readTextArgument turns the digits at a given offset into a number, and textCodeOpening
 * leads back from a kind to its spelling. The same constant tables serve both directions.
 */
#include "text/text_control_codes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "base/text_escape.h"
#include "platform/text_conversion.h"

namespace {

// The bytes a text code or an escape starts with.
constexpr char kCodeStartBytes[] = {kTextEscapeByte, '\r', '<', '\\'};

namespace K = TextCodeKind;

// The text is the whole opening, with its backslash and, where the code takes an argument, its
// "[". It views a string literal, so it stays valid for the whole run.
struct Opening {
    std::string_view text;
    int kind;
    // "\v[" and "\pic[" are only taken when at least one more byte follows their "[".
    bool needsMore = false;
};

// The openings tried for each byte after a backslash, in order.
constexpr Opening kBang[] = {{"\\!", K::KeyWait}};
constexpr Opening kMinus[] = {{"\\-[", K::Kerning}};
constexpr Opening kDot[] = {{"\\.", K::TimedWait}};
constexpr Opening kLess[] = {{"\\<", K::InstantOff}};
constexpr Opening kGreater[] = {{"\\>", K::InstantOn}};
constexpr Opening kA[] = {{"\\A+", K::SmoothOn}, {"\\A-", K::SmoothOff}};
constexpr Opening kE[] = {{"\\E", K::OutlineOn}};
constexpr Opening kN[] = {{"\\N", K::OutlineOff}};
constexpr Opening kBackslash[] = {{"\\\\", K::LiteralBackslash}};
constexpr Opening kCaret[] = {{"\\^", K::CloseWithoutKey}};
constexpr Opening kLowerA[] = {{"\\ax[", K::PenX}, {"\\ay[", K::PenY}};
constexpr Opening kLowerB[] = {{"\\bx[", K::LineStartX}};
constexpr Opening kLowerC[] = {{"\\cself[", K::CommonSelf},
                               {"\\c[", K::Colour},
                               {"\\cE[", K::OutlineColour},
                               {"\\cS[", K::ShadowColour},
                               {"\\cdb[", K::VariableDb}};
constexpr Opening kLowerF[] = {{"\\f[", K::FontSize}, {"\\font[", K::FontSlot}, {"\\f+[", K::FontSizeChange}};
constexpr Opening kLowerI[] = {{"\\i[", K::Icon},
                               {"\\img[", K::Image},
                               {"\\iS[", K::IconNearest},
                               {"\\imgS[", K::ImageNearest},
                               {"\\isize[", K::ImageSize}};
constexpr Opening kLowerM[] = {{"\\m[", K::LineHeight}, {"\\mx[", K::MovePenX}, {"\\my[", K::MovePenY}};
constexpr Opening kLowerP[] = {{"\\pic[", K::PictureText, true}};
constexpr Opening kLowerR[] = {{"\\r[", K::Ruby}};
// Because the "[" is part of each text, "\s[" cannot match the start of "\sys[" or "\self[". No
// opening in a row is the beginning of another, so their order does not change the result.
constexpr Opening kLowerS[] = {{"\\s[", K::String},          {"\\sdb[", K::SystemDb},     {"\\self[", K::Self},
                               {"\\sh+", K::ShadowOn},       {"\\sh-", K::ShadowOff},     {"\\sp[", K::TypingSpeed},
                               {"\\space[", K::LineSpacing}, {"\\sys[", K::SystemValue}, {"\\sysS[", K::SystemString}};
constexpr Opening kLowerU[] = {{"\\udb[", K::UserDb}};
// The numbered forms have the kind 10 plus their digit, so "\v3[" is 13. There is no entry for
// "\v0[", which is therefore not reported at all.
constexpr Opening kLowerV[] = {{"\\v1[", 11}, {"\\v2[", 12}, {"\\v3[", 13}, {"\\v4[", 14}, {"\\v5[", 15},
                               {"\\v6[", 16}, {"\\v7[", 17}, {"\\v8[", 18}, {"\\v9[", 19},
                               {"\\v[", K::Variable, true}};
constexpr Opening kLowerW[] = {{"\\wE[", K::OutlineWidth}};

// The tags, which open with "<" rather than a backslash.
constexpr Opening kTags[] = {{"<L>", K::AlignLeft}, {"<C>", K::AlignCentre}, {"<R>", K::AlignRight}};

struct OpeningRow {
    const Opening* first = nullptr;
    size_t count = 0;
};

// The count comes from the array's type, so it follows when an opening is added to a table.
template <size_t N>
constexpr OpeningRow row(const Opening (&openings)[N]) {
    return OpeningRow{openings, N};
}

// The openings for the byte after a backslash; an empty row for a byte that begins no code.
OpeningRow openingsAfterBackslash(unsigned char next) {
    switch (next) {
        case '!': return row(kBang);
        case '-': return row(kMinus);
        case '.': return row(kDot);
        case '<': return row(kLess);
        case '>': return row(kGreater);
        case 'A': return row(kA);
        case 'E': return row(kE);
        case 'N': return row(kN);
        case '\\': return row(kBackslash);
        case '^': return row(kCaret);
        case 'a': return row(kLowerA);
        case 'b': return row(kLowerB);
        case 'c': return row(kLowerC);
        case 'f': return row(kLowerF);
        case 'i': return row(kLowerI);
        case 'm': return row(kLowerM);
        case 'p': return row(kLowerP);
        case 'r': return row(kLowerR);
        case 's': return row(kLowerS);
        case 'u': return row(kLowerU);
        case 'v': return row(kLowerV);
        case 'w': return row(kLowerW);
        default: return OpeningRow{};
    }
}

// Used only for the search by kind. A new row has to be entered here as well as in the switch
// above, or textCodeOpening returns an empty text for its kinds.
constexpr OpeningRow kAllRows[] = {row(kBang),    row(kMinus),  row(kDot),    row(kLess),   row(kGreater),
                                   row(kA),       row(kE),      row(kN),      row(kBackslash), row(kCaret),
                                   row(kLowerA),  row(kLowerB), row(kLowerC), row(kLowerF), row(kLowerI),
                                   row(kLowerM),  row(kLowerP), row(kLowerR), row(kLowerS), row(kLowerU),
                                   row(kLowerV),  row(kLowerW), row(kTags)};

}  // namespace

// Kinds without a table entry, such as the carriage return and the stray backslash, give an empty
// view.
std::string_view textCodeOpening(int kind) {
    for (const OpeningRow& r : kAllRows)
        for (size_t k = 0; k < r.count; ++k)
            if (r.first[k].kind == kind) return r.first[k].text;
    return std::string_view();
}

// The result is at least 1, even past the end or on malformed bytes, so a caller that steps by it
// keeps moving forward.
size_t utf8CharacterLength(std::string_view text, size_t offset) {
    if (offset >= text.size()) return 1;
    const int length = platform::utf8LeadByteLength(static_cast<unsigned char>(text[offset]));
    if (length <= 1) return 1;
    // A character cut off by the end of the text counts as one byte: E3 81 at the end promises
    // three bytes but has two.
    if (offset + static_cast<size_t>(length) > text.size()) return 1;
    // Each following byte must have 10 as its top two bits. In E3 5C 63 the second byte is a
    // backslash, 5C & C0 = 40, so the length is 1 and the scanner still sees the backslash.
    for (int k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[offset + static_cast<size_t>(k)]) & 0xC0) != 0x80) return 1;
    return static_cast<size_t>(length);
}

// Appends to both lists without emptying them; entry n of one belongs to entry n of the other.
void scanTextControlCodes(std::string_view text, std::vector<int>& kinds, std::vector<int>& positions,
                          bool valuesOnly) {
    // Only these bytes start a code: a text without any of them (a long one built by string operations,
    // say) is passed over by four library searches instead of a walk of its every character.
    if (text.empty() || std::none_of(std::begin(kCodeStartBytes), std::end(kCodeStartBytes),
                     [&](char start) { return std::memchr(text.data(), start, text.size()) != nullptr; }))
        return;
    // Filtering happens only here, so the walk skips the same bytes whether or not valuesOnly is
    // set.
    auto report = [&](int kind, size_t at) {
        if (valuesOnly && !isValueCodeKind(kind)) return;
        kinds.push_back(kind);
        positions.push_back(static_cast<int>(at));
    };
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == static_cast<unsigned char>(kTextEscapeByte)) {
            // Steps over the whole escape block, so bytes inside it are not taken for codes. The
            // loop adds the last 1 itself; the size must be at least 1, or the scan would stay on
            // this byte for ever.
            i += textEscapeSize(text, i) - 1;
        } else if (byte == '\r') {
            report(TextCodeKind::CarriageReturn, i);
        } else if (byte == '<') {
            // The tags are three bytes long and case matters, so "<l>" is plain text. When no tag
            // matches, only the "<" is passed and the bytes after it are scanned as usual.
            if (i + 2 < size && text[i + 2] == '>') {
                for (const Opening& tag : kTags) {
                    if (tag.text[1] != text[i + 1]) continue;
                    report(tag.kind, i);
                    i += 2;
                    break;
                }
            }
        } else if (byte == '\\') {
            // A backslash at the very end gets 0 here, which has no row, and so is reported as
            // stray.
            const unsigned char next = i + 1 < size ? static_cast<unsigned char>(text[i + 1]) : 0;
            const OpeningRow openings = openingsAfterBackslash(next);
            if (openings.count == 0) {
                report(TextCodeKind::StrayBackslash, i);
                continue;
            }
            // When the row exists but none of its openings fits, as in "\cat", nothing is reported
            // and the scan goes on with the next byte.
            for (size_t k = 0; k < openings.count; ++k) {
                const Opening& opening = openings.first[k];
                const size_t end = i + opening.text.size();
                // The end is the offset just past the opening. A text that ends in "\c[" still
                // reports the colour code, but one that ends in "\v[" does not report the variable
                // code.
                if (end > size || (opening.needsMore && end >= size)) continue;
                if (text.substr(i, opening.text.size()) != opening.text) continue;
                report(opening.kind, i);
                // The second backslash is skipped, or "\\c[1]" would also report a colour code at
                // position 1. After other codes the scan continues inside the argument, so
                // "\c[\v[3]]" reports the colour at 0 and the variable at 3.
                if (opening.kind == TextCodeKind::LiteralBackslash) ++i;
                break;
            }
        } else {
            i += utf8CharacterLength(text, i) - 1;
        }
    }
}

// Reads blanks, one optional sign and then digits, and stops at the first other byte: "-5]" gives
// -5. Without digits, or with an offset past the end, the result is 0.
int32_t readTextArgument(std::string_view text, size_t offset) {
    size_t i = offset;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // One more than the largest int32, 2147483648, so that the smallest negative number can still
    // be reached. Capping at each digit keeps the product far inside 64 bits, however many digits
    // follow.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i] - '0'));
    if (negative) return static_cast<int32_t>(-value);
    // A positive value at the cap comes down by one, so 99999999999 gives 2147483647.
    return static_cast<int32_t>(std::min(value, kLimit - 1));
}
