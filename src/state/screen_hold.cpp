/*
 * Keeps a still copy of the screen: freezeScreen fills the scene control's hold image,
 * drawHeldScreen shows it, and the map draw switch marks the time between freeze and unfreeze.
 */
#include "state/screen_hold.h"

#include "base/main_globals.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"

void freezeScreen() {
    g_gameSystemState.mapDrawSwitch = 0;
    platform::copyScreenToImage(0, 0, g_screenWidth, g_screenHeight, g_sceneControl.screenHold);
}

void unfreezeScreen() {
    g_gameSystemState.mapDrawSwitch = 1;
}

void drawHeldScreen() {
    platform::setBlendMode(platform::BlendNone, 255);
    platform::drawImage(0, 0, g_sceneControl.screenHold, false);
}
