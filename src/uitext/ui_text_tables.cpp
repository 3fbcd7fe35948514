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
