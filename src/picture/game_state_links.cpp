/*
 * Answers lookups of game settings and System DB entries from two global records, with a fixed
 * reply where an entry is absent, and passes the cursor switch to the platform.
 */
#include "picture/game_state_links.h"

#include "data/game_settings.h"
#include "platform/window.h"

GameDataStandIns g_gameDataStandIns;

int gameDataVersion() {
    const auto& words = g_gameSettings.settingWords;
    // Index 15 needs at least 16 words.
    return words.size() > 15 ? words[15] : 10000;
}

int gameSettingsTileSizeByte() {
    const auto& bytes = g_gameSettings.settingBytes;
    return bytes.empty() ? 32 : bytes[0];
}

// Data-file loaders: getDbDataCount on the System DB.
int systemDbDataCount(int type) {
    if (type < 0 || type >= 16) return -1;
    // An empty type gives -1, the same answer as a type outside 0 to 15.
    const int rows = g_gameDataStandIns.systemDbRows[type];
    return rows > 0 ? rows : -1;
}

// Data-file loaders: getDbString on the System DB.
std::string systemDbString(int type, int row, int item) {
    if (type == 11 && item == 0 && row >= 0 && row < 4) return g_gameDataStandIns.transitionImageNames[row];
    return "<<ERROR>>";
}

// Text subsystem: upgradeTextEscapes.
std::string upgradeSavedTextEscapes(std::string text) {
    return text;
}

void setKitMouseCursorVisible(bool visible) {
    platform::setCursorVisible(visible);
}
