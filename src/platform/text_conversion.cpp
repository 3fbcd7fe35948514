#include "platform/text_conversion.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

struct CodePageName {
    int codePage;
    const char* iconvName;
};

// Code pages whose bytes 0x00..0x7F are ASCII, so pure ASCII text passes through unchanged.
constexpr CodePageName AsciiCompatibleCodePages[] = {
    {932, "CP932"},          {936, "CP936"},
    {949, "CP949"},          {950, "CP950"},
    {874, "CP874"},          {1250, "CP1250"},
    {1251, "CP1251"},        {1252, "CP1252"},
    {1253, "CP1253"},        {1254, "CP1254"},
    {1255, "CP1255"},        {1256, "CP1256"},
    {1257, "CP1257"},        {1258, "CP1258"},
    {437, "CP437"},          {850, "CP850"},
    {866, "CP866"},          {20127, "ASCII"},
    {20932, "EUC-JP"},       {51932, "EUC-JP"},
    {51949, "EUC-KR"},       {54936, "GB18030"},
    {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},   {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},   {28605, "ISO-8859-15"},
    {CodePageUtf8, "UTF-8"}, {CodePageSystemDefault, "UTF-8"},
};

constexpr const char* Utf16NativeName = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const CodePageName* findKnownCodePage(int codePage) {
    for (const CodePageName& entry : AsciiCompatibleCodePages) {
        if (entry.codePage == codePage) return &entry;
    }
    return nullptr;
}

// Open conversion descriptors, kept per thread because an iconv_t must not be shared between threads.
// A converter takes one for as long as it converts a text (the library keeps state between its pieces)
// and gives it back when done, so two converters never share one. The names are those of
// iconvNameOfCodePage, which live as long as the program.
class IconvCache {
  public:
    ~IconvCache() {
        for (Entry& entry : entries_) iconv_close(entry.descriptor);
    }

    iconv_t take(const char* from, const char* to) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (std::strcmp(entries_[i].from, from) == 0 && std::strcmp(entries_[i].to, to) == 0) {
                const iconv_t descriptor = entries_[i].descriptor;
                entries_[i] = entries_.back();
                entries_.pop_back();
                return descriptor;
            }
        }
        return iconv_open(to, from);
    }

    // `clean`: the descriptor is in its initial state already (it has written out what it held).
    void give(const char* from, const char* to, iconv_t descriptor, bool clean) {
        if (entries_.size() >= MaxEntries) {
            iconv_close(descriptor);
            return;
        }
        if (!clean) iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        entries_.push_back({from, to, descriptor});
    }

  private:
    static constexpr size_t MaxEntries = 16;
    struct Entry {
        const char* from;
        const char* to;
        iconv_t descriptor;
    };
    std::vector<Entry> entries_;
};

IconvCache& iconvCache() {
    thread_local IconvCache cache;
    return cache;
}

const iconv_t NoDescriptor = reinterpret_cast<iconv_t>(-1);

// Length of the well-formed UTF-8 sequence at p, or 0 when there is none.
size_t utf8SequenceLength(const unsigned char* p, size_t remaining) {
    size_t length = static_cast<size_t>(utf8LeadByteLength(p[0]));
    if (length == 0 || remaining < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
    }
    return length;
}

// How many source bytes one replacement stands for, at a place iconv could not convert.
size_t unconvertibleLength(const char* p, size_t remaining, int fromCodePage) {
    if (fromCodePage == CodePageUtf16) {
        if (remaining < 2) return remaining;
        char16_t unit;
        std::memcpy(&unit, p, 2);
        if (unit >= 0xD800 && unit <= 0xDBFF && remaining >= 4) {
            char16_t next;
            std::memcpy(&next, p + 2, 2);
            if (next >= 0xDC00 && next <= 0xDFFF) return 4;
        }
        return 2;
    }
    if (fromCodePage == CodePageUtf8 || fromCodePage == CodePageSystemDefault ||
        findKnownCodePage(fromCodePage) == nullptr) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p);
        size_t length = utf8SequenceLength(bytes, remaining);
        if (length != 0) return length;
        // A sequence cut short counts as one bad character: its lead byte and the continuation bytes
        // that follow it.
        size_t needed = bytes[0] >= 0xF0 ? 4 : bytes[0] >= 0xE0 ? 3 : 2;
        if (bytes[0] < 0xC2 || bytes[0] > 0xF4) return 1;
        size_t skip = 1;
        while (skip < needed && skip < remaining && (bytes[skip] & 0xC0) == 0x80) ++skip;
        return skip;
    }
    return 1;
}

std::string replacementFor(int toCodePage) {
    if (toCodePage == CodePageUtf16) {
        char16_t mark = 0xFFFD;
        return std::string(reinterpret_cast<const char*>(&mark), 2);
    }
    if (std::string_view(iconvNameOfCodePage(toCodePage)) == "UTF-8") return "\xEF\xBF\xBD";
    return "?";
}

bool isAsciiOnly(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Code pages that write some characters as a letter followed by a combining mark (Hebrew points,
// Vietnamese tones), which the library joins into one character: it holds each letter back until it
// sees what follows, so ASCII there is not a text of its own.
bool joinsMarksToLetters(int codePage) {
    return codePage == 1255 || codePage == 1258;
}

}  // namespace

int utf8LeadByteLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

size_t utf8CutLength(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    size_t cut = maxBytes;
    // The byte at the cut belongs to the next character unless it continues one begun before it.
    while (cut > 0 && maxBytes - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? maxBytes : cut;
}

const char* iconvNameOfCodePage(int codePage) {
    if (codePage == CodePageUtf16) return Utf16NativeName;
    if (const CodePageName* known = findKnownCodePage(codePage)) return known->iconvName;
    return "UTF-8";
}

std::string convertCodePage(std::string_view bytes, int fromCodePage, int toCodePage) {
    std::string out;
    out.reserve(bytes.size());
    CodePageConverter(fromCodePage, toCodePage).convert(bytes, true, out);
    return out;
}

CodePageConverter::CodePageConverter(int fromCodePage, int toCodePage)
    : from_(fromCodePage),
      fromName_(iconvNameOfCodePage(fromCodePage)),
      toName_(iconvNameOfCodePage(toCodePage)),
      replacement_(replacementFor(toCodePage)),
      asciiPassesThrough_(fromCodePage != CodePageUtf16 && toCodePage != CodePageUtf16 &&
                          !joinsMarksToLetters(fromCodePage)),
      descriptor_(nullptr),
      clean_(true) {}

CodePageConverter::~CodePageConverter() {
    if (descriptor_ != nullptr && descriptor_ != NoDescriptor)
        iconvCache().give(fromName_, toName_, descriptor_, clean_);
}

// Writes out the character the library holds back (a letter that a combining mark could still have
// joined). One the target cannot hold becomes a replacement, and the state starts afresh.
void CodePageConverter::flushHeldCharacter(std::string& out) {
    // The other code pages' conversions hold nothing back.
    if (!joinsMarksToLetters(from_)) return;
    char buffer[64];
    for (;;) {
        char* outPointer = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(descriptor_, nullptr, nullptr, &outPointer, &outLeft);
        const int error = errno;
        out.append(buffer, static_cast<size_t>(outPointer - buffer));
        if (result != static_cast<size_t>(-1)) return;
        if (error == E2BIG) continue;
        out.append(replacement_);
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        return;
    }
}

// True when the conversion that began at callStart and stopped at `stop` on a bad character had already
// taken that character in (some of the library's converters read a refused pair whole before they
// report it). Told apart by converting the same bytes again up to `stop`: they convert without a fault
// exactly when the bad character begins at `stop`.
bool CodePageConverter::consumedBadCharacter(const char* callStart, const char* stop) const {
    if (stop == callStart) return false;
    const iconv_t probe = iconvCache().take(fromName_, toName_);
    if (probe == NoDescriptor) return false;
    char buffer[4096];
    char* in = const_cast<char*>(callStart);
    size_t inLeft = static_cast<size_t>(stop - callStart);
    bool consumed = false;
    while (inLeft > 0) {
        char* outPointer = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(probe, &in, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != E2BIG) {
            consumed = true;
            break;
        }
    }
    iconvCache().give(fromName_, toName_, probe, false);
    return consumed;
}

void CodePageConverter::convert(std::string_view piece, bool last, std::string& out) {
    // ASCII stays as it is between the code pages we know, so it is copied without iconv.
    if (pending_.empty() && asciiPassesThrough_ && isAsciiOnly(piece)) {
        out.append(piece);
        return;
    }
    if (descriptor_ == nullptr) descriptor_ = iconvCache().take(fromName_, toName_);
    if (descriptor_ == NoDescriptor) return;
    clean_ = false;
    // A character cut at the end of the previous piece is completed by the start of this one.
    std::string joined;
    if (!pending_.empty()) {
        joined = std::move(pending_);
        pending_.clear();
        joined.append(piece);
        piece = joined;
    }
    // Converted through a small buffer, so that `out` grows only by what the text needs.
    char buffer[16384];
    char* in = const_cast<char*>(piece.data());
    size_t inLeft = piece.size();
    while (inLeft > 0) {
        char* const callStart = in;
        char* outPointer = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(descriptor_, &in, &inLeft, &outPointer, &outLeft);
        const int error = errno;
        out.append(buffer, static_cast<size_t>(outPointer - buffer));
        if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
        if (error == EINVAL && !last) {
            // The piece ends inside a character: the rest of it comes with the next piece.
            pending_.assign(in, inLeft);
            return;
        }
        if (error != EILSEQ && error != EINVAL) break;
        // A bad character becomes one replacement, after what came before it. Where the library has
        // already read it, nothing more is skipped; a skip never passes the end of the piece.
        flushHeldCharacter(out);
        size_t skip = 0;
        if (!consumedBadCharacter(callStart, in))
            skip = std::min(unconvertibleLength(in, inLeft, from_), inLeft);
        in += skip;
        inLeft -= skip;
        out.append(replacement_);
    }
    if (!last) return;
    flushHeldCharacter(out);
    clean_ = true;
}

}  // namespace platform
