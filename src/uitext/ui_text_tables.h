#pragma once
// The tables behind the UI text dictionary: every key, grouped by the part of the runtime that looks it
// up, and the English text of every key. All texts are string literals, so each view is followed by a
// terminating zero and stays valid for the whole run.
#include <span>
#include <string_view>

struct UiTextKeyList {
    std::string_view name;
    std::span<const std::u16string_view> keys;
};

struct UiTextPair {
    std::u16string_view key;
    std::u16string_view value;
};

// The key lists, one per looking-up part of the runtime; together they hold every key exactly once.
std::span<const UiTextKeyList> uiTextKeyLists();

// The English texts, one pair per key, in three tables (shell; data and interpreter; the rest).
std::span<const std::span<const UiTextPair>> uiTextEnglishTables();

// The few Japanese texts that differ from their key: messages whose key names something this program
// does not have, shown with a text of our own. Every other key is its own Japanese text.
std::span<const UiTextPair> uiTextJapaneseTexts();

// The individual tables (defined in their own files).
std::span<const std::u16string_view> uiTextKeysApplicationShell();
std::span<const std::u16string_view> uiTextKeysGameData();
std::span<const std::u16string_view> uiTextKeysInterpreter();
std::span<const std::u16string_view> uiTextKeysMapScene();
std::span<const std::u16string_view> uiTextKeysTextWindows();
std::span<const std::u16string_view> uiTextKeysPictures();
std::span<const std::u16string_view> uiTextKeysSound();
std::span<const std::u16string_view> uiTextKeysSaveData();
std::span<const std::u16string_view> uiTextKeysDownload();
std::span<const UiTextPair> uiTextEnglishShell();
std::span<const UiTextPair> uiTextEnglishDataAndInterpreter();
std::span<const UiTextPair> uiTextEnglishSceneAndMedia();
