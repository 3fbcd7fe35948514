#include "data/legacy_text.h"

#include <iconv.h>

#include <cerrno>

namespace {

std::string convert(std::string_view bytes, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    std::string out;
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char chunk[256];
    while (inLeft > 0) {
        char* o = chunk;
        std::size_t oLeft = sizeof chunk;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(chunk, sizeof chunk - oLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string legacyDataTextToUtf8(std::string_view bytes) {
    return convert(bytes, "CP932", "UTF-8");
}

std::string utf8ToLegacyDataText(std::string_view text) {
    return convert(text, "UTF-8", "CP932");
}
