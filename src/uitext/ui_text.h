#pragma once
// UI text lookup: every message of the runtime is written as its Japanese text (the key) and looked
// up here before it is formatted or shown. Callers pass the key as a UTF-16 literal: u"...".
#include <string>
#include <string_view>

// User-interface language: 0 Japanese, 1 English, anything else no language.
extern int g_uiLanguage;

// The message in the current language as UTF-8, held in a ring of 30 results: valid until 29 further
// lookups that find their key. An unknown key gives "<ERROR STRING>".
const char* translateUiText(std::u16string_view key);

// The same lookup, returning a copy: safe from any thread (the download worker uses it).
std::string translateUiTextCopy(std::u16string_view key);

// The wide twin: points into its own dictionary, valid until the language changes.
const char16_t* translateUiTextWide(std::u16string_view key);
