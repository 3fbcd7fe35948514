#pragma once
// One instance of the UI text dictionary: every key mapped to its text in the language the dictionary
// was last built for. The narrow and the wide lookup each own one and rebuild it on their own.
#include <functional>
#include <map>
#include <string>
#include <string_view>

class UiTextDictionary {
  public:
    struct Entry {
        std::u16string_view wide;  // a string literal of the tables: zero-terminated, valid for the run
        std::string utf8;          // the same text in UTF-8
    };

    // Rebuilds the entries when `language` differs from the language they were last built for (none at
    // first): 0 maps every key to itself (or to its Japanese text where the two differ), 1 to its
    // English text, any other value leaves the dictionary empty. While the language stays the same
    // nothing is inserted, replaced or moved.
    void rebuildFor(int language);

    // The entry of a key, compared code unit by code unit over the whole text; nullptr when absent.
    const Entry* find(std::u16string_view key) const;

    size_t size() const { return entries_.size(); }
    int builtFor() const { return builtFor_; }

  private:
    std::map<std::u16string_view, Entry, std::less<>> entries_;
    int builtFor_ = -1;
};

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string uiTextToUtf8(std::u16string_view text);
