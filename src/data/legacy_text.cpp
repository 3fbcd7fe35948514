/*
 * Converts data-file text between UTF-8 and the code page that gameLocaleName() selects.
 */
#include "data/legacy_text.h"

#include "base/encoding.h"

std::string legacyDataTextToUtf8(std::string_view bytes) {
    return codePageToUtf8(bytes, nullptr, gameLocaleName());
}

std::string utf8ToLegacyDataText(std::string_view text) {
    return utf8ToCodePage(text, gameLocaleName());
}
