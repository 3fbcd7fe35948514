#pragma once
// What the font cache and the icon loader need from other subsystems: the font settings of "Game.dat"
// and the image cache. Each operation has one body in font_cache_links.cpp; tests may put image
// loaders of their own in place of the image cache.
#include <functional>
#include <string>

// Font face text i (0..3) of the game's settings; empty when not set.
std::string gameFontFaceText(int index);
// Setting byte 14: the text drawing mode (0 anti-aliased, 1 plain, 2 plain at half size drawn double).
int gameTextDrawMode();
// Setting byte 17 taken as a signed byte: the game's language code.
int gameLanguageByte();

// Loads an image file (a name relative to the data folder) undivided through the image cache; its kit
// image handle, or -1 when it cannot be loaded (the image cache reports that itself).
int loadIconImage(const std::string& name);
// The kit size of an image; false for a stale handle.
bool iconImageSize(int image, int* width, int* height);
// Deletes a kit image.
void deleteIconImage(int image);

struct IconImageLoaders {
    // Image loading in place of the image cache: name -> handle (-1 when it fails); when null, the
    // image cache loads the file.
    std::function<int(const std::string&)> loadImage;
    std::function<bool(int, int*, int*)> imageSize;
    std::function<void(int)> deleteImage;
};
extern IconImageLoaders g_iconImageLoaders;
