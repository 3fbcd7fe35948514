/*
 * Window sounds go through a replaceable function pointer; setting it to null silences them.
 */
#include "text/window_sound_links.h"

#include "sound/sound_manager.h"

WindowSoundPlayer g_windowSoundPlayer = playSystemSE;

void playWindowSound(int systemSoundEffect) {
    if (g_windowSoundPlayer != nullptr) g_windowSoundPlayer(systemSoundEffect);
}
