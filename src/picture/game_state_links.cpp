#include "picture/game_state_links.h"

#include "platform/window.h"

GameDataStandIns g_gameDataStandIns;

// Data-file loaders: the data version of g_gameSettings.
int gameDataVersion() {
    return g_gameDataStandIns.dataVersion;
}

// Data-file loaders: setting byte 0 of g_gameSettings.
int gameSettingsTileSizeByte() {
    return g_gameDataStandIns.tileSizeByte;
}

// Data-file loaders: getDbDataCount on the System DB.
int systemDbDataCount(int type) {
    if (type < 0 || type >= 16) return -1;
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
