/*
 * Gives the state code plain functions over the settings, the System DB and the window, so that it
 * need not include their headers itself.
 */
#include "state/game_state_links.h"

#include "data/database.h"
#include "data/database_cells.h"
#include "data/game_settings.h"
#include "platform/window.h"

int gameSettingsTileSizeByte() {
    const auto& bytes = g_gameSettings.settingBytes;
    // Without any setting bytes the answer is 32.
    return bytes.empty() ? 32 : bytes[0];
}

int systemDbDataCount(int type) {
    return getDbDataCount(g_systemDatabase, type);
}

std::string systemDbString(int type, int row, int item) {
    return getDbString(g_systemDatabase, type, row, item);
}

void setKitMouseCursorVisible(bool visible) {
    platform::setCursorVisible(visible);
}
