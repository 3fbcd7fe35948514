/*
 * Stamps saves with the game's title, or an empty one without texts, which checkSaveHeader
 * compares on loading.
 */
#include "save/save_header.h"

#include "data/game_settings.h"

bool writeSaveHeader() {
    const auto& texts = g_gameSettings.texts;
    return writeSaveHeader(texts.empty() ? std::string_view() : std::string_view(texts[0]));
}
