#pragma once
// The held screen: the freeze command keeps a copy of the screen in the scene control's hold image and
// switches map drawing off, and the frame step then draws that copy in place of the map scene until the
// unfreeze command switches map drawing on again.

// Copies the whole screen of the current draw target into the hold image and switches map drawing off.
void freezeScreen();
// Switches map drawing on again.
void unfreezeScreen();
// Draws the hold image at (0, 0) without transparency, as it was taken.
void drawHeldScreen();
