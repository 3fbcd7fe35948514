#include "platform/files/name_folding.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "platform/text_conversion.h"

namespace platform {

namespace {

constexpr std::uint32_t kInvalidByteBase = 0x110000;

// FNV-1a, 64 bits.
constexpr std::uint64_t kHashStart = 14695981039346656037ull;
constexpr std::uint64_t kHashPrime = 1099511628211ull;

std::uint32_t asciiUpper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code point of the valid UTF-8 sequence at the position (overlong forms, surrogates and values
// past U+10FFFF are not valid) and its length; length 0 when the byte there starts none.
std::uint32_t decodeCharacter(std::string_view text, std::size_t position, std::size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(text[position]);
    const std::size_t wanted = static_cast<std::size_t>(utf8LeadByteLength(lead));
    length = 0;
    if (wanted < 2 || text.size() - position < wanted) return 0;
    const unsigned char second = static_cast<unsigned char>(text[position + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    std::uint32_t code = lead & (0x7Fu >> wanted);
    for (std::size_t k = 1; k < wanted; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[position + k]);
        if (!isContinuation(next)) return 0;
        code = code << 6 | (next & 0x3Fu);
    }
    length = wanted;
    return code;
}

// The C library's case tables for all of Unicode, made once. Debian ships "C.UTF-8" with the C library
// itself; without it only ASCII letters fold.
locale_t foldingLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

std::uint32_t foldCodePoint(std::uint32_t c) {
    if (c < 0x80) return asciiUpper(static_cast<unsigned char>(c));
    const locale_t locale = foldingLocale();
    return locale != static_cast<locale_t>(0)
               ? static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(c), locale))
               : c;
}

}  // namespace

std::uint32_t takeFoldedCharacter(std::string_view text, std::size_t& position) {
    const unsigned char lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        ++position;
        return asciiUpper(lead);
    }
    std::size_t length = 0;
    const std::uint32_t code = decodeCharacter(text, position, length);
    if (length == 0) {
        ++position;
        return kInvalidByteBase + lead;
    }
    position += length;
    return foldCodePoint(code);
}

int compareFoldedNames(std::string_view a, std::string_view b) {
    // The bytes both names share fold alike: the comparison starts at the character that holds the
    // first differing byte. A byte that is no continuation byte always starts a character (no sequence
    // runs over one), so the start is the last such byte at or before the difference in both names.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t start = 0;
    while (start < common && a[start] == b[start]) ++start;
    const auto startsNoCharacter = [](std::string_view text, std::size_t at) {
        return at < text.size() && isContinuation(static_cast<unsigned char>(text[at]));
    };
    while (start > 0 && (startsNoCharacter(a, start) || startsNoCharacter(b, start))) --start;
    std::size_t i = start, j = start;
    while (i < a.size() && j < b.size()) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[j]);
        std::uint32_t u, v;
        if ((x | y) < 0x80) {
            u = asciiUpper(x);
            v = asciiUpper(y);
            ++i;
            ++j;
        } else {
            u = takeFoldedCharacter(a, i);
            v = takeFoldedCharacter(b, j);
        }
        if (u != v) return u < v ? -1 : 1;
    }
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

bool sameFoldedName(std::string_view a, std::string_view b) {
    return compareFoldedNames(a, b) == 0;
}

std::uint64_t foldedNameHash(std::string_view name) {
    std::uint64_t hash = kHashStart;
    for (std::size_t i = 0; i < name.size();) {
        hash ^= takeFoldedCharacter(name, i);
        hash *= kHashPrime;
    }
    return hash;
}

std::uint64_t nameHash(std::string_view name) {
    std::uint64_t hash = kHashStart;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kHashPrime;
    }
    return hash;
}

std::uint64_t nameMixHash(std::string_view name) {
    // Each word of eight bytes (the last one padded with zeros) is mixed into the state by a multiply
    // and a shift; the length starts it, so that trailing zero bytes count, and a last mix (splitmix64's
    // finish) spreads every bit over the whole.
    constexpr std::uint64_t kMultiplier = 0x9FB21C651E98DF25ull;
    std::uint64_t hash = 0x243F6A8885A308D3ull ^ (static_cast<std::uint64_t>(name.size()) * kMultiplier);
    for (std::size_t i = 0; i < name.size(); i += 8) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 8 && i + k < name.size(); ++k)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i + k])) << (8 * k);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    }
    hash ^= hash >> 30;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 27;
    hash *= 0x94D049BB133111EBull;
    return hash ^ (hash >> 31);
}

bool matchesFoldedPattern(std::string_view pattern, std::string_view name) {
    // Greedy, with one point to come back to: the last "*" seen and the character of the name it
    // takes next.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t p = 0, n = 0, starP = kNone, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t nextP = p, nextN = n;
            const bool any = pattern[p] == '?';
            const std::uint32_t wanted = takeFoldedCharacter(pattern, nextP);
            if (takeFoldedCharacter(name, nextN) == wanted || any) {
                p = nextP;
                n = nextN;
                continue;
            }
        }
        if (starP == kNone) return false;
        p = starP;
        takeFoldedCharacter(name, starN);
        n = starN;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace platform
