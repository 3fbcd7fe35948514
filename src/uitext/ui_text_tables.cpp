#include "uitext/ui_text_tables.h"

#include <array>

std::span<const UiTextKeyList> uiTextKeyLists() {
    // Built on first use: the spans come from functions of other files.
    static const std::array<UiTextKeyList, 9> lists = {{
        {"Application shell", uiTextKeysApplicationShell()},
        {"Game data files and archives", uiTextKeysGameData()},
        {"Variables and event interpreter", uiTextKeysInterpreter()},
        {"Map scene and characters", uiTextKeysMapScene()},
        {"Text and message windows", uiTextKeysTextWindows()},
        {"Pictures and screen effects", uiTextKeysPictures()},
        {"Sound", uiTextKeysSound()},
        {"Save data and game state", uiTextKeysSaveData()},
        {"Network download", uiTextKeysDownload()},
    }};
    return lists;
}

std::span<const std::span<const UiTextPair>> uiTextEnglishTables() {
    static const std::array<std::span<const UiTextPair>, 3> tables = {
        uiTextEnglishShell(), uiTextEnglishDataAndInterpreter(), uiTextEnglishSceneAndMedia()};
    return tables;
}

std::span<const UiTextPair> uiTextJapaneseTexts() {
    // clang-format off
    static constexpr UiTextPair texts[] = {
        // No soundfont was found for MIDI playback: the key speaks of a missing library file, while here the
        // remedy is a soundfont.
        {u"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。",
         u"MIDI再生に使うサウンドフォントが見つかりませんでした。\r\nDebianのパッケージ timgm6mb-soundfont（または fluid-soundfont-gm）を入れるか、\r\nゲームフォルダに「.sf2」ファイルを置いてください。\r\nMIDI再生なしで起動します。"},
    };
    // clang-format on
    return texts;
}
