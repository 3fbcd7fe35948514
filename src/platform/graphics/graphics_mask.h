#pragma once
// The mask: one 8-bit plane the size of the back screen. Where it holds 0, drawing goes through; any
// other value blocks drawing while mask use is on (setMaskUse in graphics_draw.h). Mask images are
// 8-bit grey pictures loaded from image files and drawn onto the plane.
#include <cstddef>

namespace platform {

// Creates the plane (filled with 0) if there is none. False before start-up.
bool createMaskPlane();
void deleteMaskPlane();
bool maskPlaneExists();
bool fillMaskPlane(int value);
// The plane value at (x, y), -1 outside or without a plane.
int maskPlaneValue(int x, int y);

// Mask images: the grey level (r + 2g + b) / 4 of each pixel of a file image in memory.
int loadMaskFromMemory(const void* data, std::size_t size);
bool deleteMask(int mask);
void deleteAllMasks();
bool maskSize(int mask, int* width, int* height);
int maskCount();

// Writes the mask image into the plane with its top-left corner at (x, y). The see-through colour is
// left out: with whiteSeeThrough the pixels of level 255, otherwise the pixels of level 0.
bool drawMask(int x, int y, int mask, bool whiteSeeThrough);

}  // namespace platform
