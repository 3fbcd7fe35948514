#include "uitext/ui_text.h"

#include <array>
#include <mutex>

// Placeholder until the dictionary lands: every key is its own (Japanese) text.
int g_uiLanguage = 1;

namespace {
std::mutex g_lookupMutex;

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
}  // namespace

const char* translateUiText(std::u16string_view key) {
    static std::array<std::string, 30> ring;
    static int index = 0;
    std::lock_guard lock(g_lookupMutex);
    index = (index + 1) % 30;
    ring[index] = utf16ToUtf8(key);
    return ring[index].c_str();
}

std::string translateUiTextCopy(std::u16string_view key) {
    std::lock_guard lock(g_lookupMutex);
    return utf16ToUtf8(key);
}

const char16_t* translateUiTextWide(std::u16string_view key) {
    static std::u16string last;
    last = std::u16string(key);
    return last.c_str();
}
