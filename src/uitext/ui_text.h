#pragma once
// UI text lookup: every message of the runtime is written as its Japanese text (the key) and looked
// up here before it is formatted or shown. Callers pass the key as a UTF-16 literal: u"...".
// Keys match only whole and exactly: every blank, ideographic space and line break counts.
#include <string>
#include <string_view>

// User-interface language: 0 Japanese, 1 English, anything else no language (every lookup then gives
// "<ERROR STRING>"). Each lookup rebuilds its dictionary on its first call after this changes.
extern int g_uiLanguage;

// Sets g_uiLanguage with an atomic store, for code that changes the language while the download worker
// may be looking texts up.
void setUiLanguage(int language);

// The message in the current language as UTF-8, held in a ring of 30 results: valid until 29 further
// lookups that find their key (lookups of unknown keys do not count). An unknown key gives
// "<ERROR STRING>", which stays valid for the whole run. Main thread only: another thread's lookups
// would reuse the main thread's slots.
const char* translateUiText(std::u16string_view key);

// The same lookup, returning a copy and taking no ring slot: safe from any thread (the download worker
// uses it).
std::string translateUiTextCopy(std::u16string_view key);

// The wide twin with a dictionary of its own: the result points into that dictionary and stays valid
// until the language changes; any number of results may be held at once. An unknown key gives
// u"<ERROR STRING>".
const char16_t* translateUiTextWide(std::u16string_view key);

// A translated UI text (the key in Japanese) formatted printf-style.
std::string formatUiText(std::u16string_view key, ...);
