#include "text/window_sound_links.h"

WindowSoundPlayer g_windowSoundPlayer = nullptr;

void playWindowSound(int systemSoundEffect) {
    if (g_windowSoundPlayer != nullptr) g_windowSoundPlayer(systemSoundEffect);
}
