#pragma once
// Texts of data files stored in the game's legacy code page.
#include <string>
#include <string_view>

// Legacy code page of the game (its encoding setting) to UTF-8.
std::string legacyDataTextToUtf8(std::string_view bytes);
// UTF-8 to the game's legacy code page; used by the writers of data files.
std::string utf8ToLegacyDataText(std::string_view text);
