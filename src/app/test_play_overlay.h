#pragma once
// The test-play overlay, drawn over the frame while F8 is held: the counts of pictures, images and
// sounds, the running parallel common events, the chain of running events with their lines, the
// names of the loaded picture images, sounds and sprites, and the numbers of the pictures.

// Draws the overlay into the current draw target. Leaves the default font at the overlay's font.
void drawTestPlayOverlay();
