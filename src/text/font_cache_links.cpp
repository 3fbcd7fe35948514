#include "text/font_cache_links.h"

#include "base/main_globals.h"
#include "data/image_cache.h"
#include "data/game_settings.h"
#include "platform/graphics/graphics.h"

IconImageLoaders g_iconImageLoaders;

namespace {
IconImageLoaders& s = g_iconImageLoaders;
}  // namespace

// "Game.dat": texts 3 to 6 are the faces of font slots 0 to 3.
std::string gameFontFaceText(int index) {
    size_t text = static_cast<size_t>(index) + 3;
    return index >= 0 && index < 4 && text < g_gameSettings.texts.size() ? g_gameSettings.texts[text]
                                                                         : std::string();
}
int gameTextDrawMode() {
    return gameSettingByte(14);
}
int gameLanguageByte() {
    return gameSettingByte(17);
}

// Image cache: one undivided image, not cached (its handle belongs to the icon list); the image cache
// reports a file that does not load.
int loadIconImage(const std::string& name) {
    if (s.loadImage) return s.loadImage(name);
    return loadDividedGraphic(1, 1, nullptr, false, name);
}
bool iconImageSize(int image, int* width, int* height) {
    if (s.imageSize) return s.imageSize(image, width, height);
    return platform::imageSize(image, width, height);
}
void deleteIconImage(int image) {
    if (s.deleteImage)
        s.deleteImage(image);
    else
        platform::deleteImage(image);
}
