/*
 * Holds the texts of one language at a time and converts each to UTF-8 as it is stored, so a
 * lookup is only a map search. Searching answers from whatever the last rebuild left, so callers
 * rebuild first. Keys and wide texts are views of the tables' literals; only the UTF-8 form
 * belongs to the entry.
 */
#include "uitext/ui_text_dictionary.h"

#include "uitext/ui_text_tables.h"

void UiTextDictionary::rebuildFor(int language) {
    if (language == builtFor_) return;
    // Destroys the UTF-8 strings, so entry pointers from an earlier find end here.
    entries_.clear();
    builtFor_ = language;
    auto assign = [this](std::u16string_view key, std::u16string_view value) {
        Entry& entry = entries_[key];
        entry.wide = value;
        entry.utf8 = uiTextToUtf8(value);
    };
    if (language == 0) {
        for (const UiTextKeyList& list : uiTextKeyLists()) {
            for (std::u16string_view key : list.keys) assign(key, key);
        }
        // Must follow the identity pass: assigning an existing key again overwrites its text.
        for (const UiTextPair& pair : uiTextJapaneseTexts()) assign(pair.key, pair.value);
    } else if (language == 1) {
        for (std::span<const UiTextPair> table : uiTextEnglishTables()) {
            for (const UiTextPair& pair : table) assign(pair.key, pair.value);
        }
    }
}

const UiTextDictionary::Entry* UiTextDictionary::find(std::u16string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::string uiTextToUtf8(std::u16string_view text) {
    std::string out;
    // Three bytes per unit is the upper bound, since a surrogate pair takes four for two units.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xE000) {
            bool paired = c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
            if (paired) {
                // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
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
