#pragma once
// What the choice window needs from the sound subsystem: the system sound effects of its cursor moves,
// decisions and cancels, played by the sound manager's playSystemSE; tests put recorders in its place.

// Plays row n of the system sound-effect list; negative rows and rows without a file play nothing.
using WindowSoundPlayer = void (*)(int systemSoundEffect);
extern WindowSoundPlayer g_windowSoundPlayer;

// The choice window's sound: the value of a system value that names a system sound effect.
void playWindowSound(int systemSoundEffect);
