#include "text/font_cache_links.h"

FontCacheStandIns g_fontCacheStandIns;

namespace {
FontCacheStandIns& s = g_fontCacheStandIns;
}

// Data-file loaders: the font face texts and setting bytes of g_gameSettings.
std::string gameFontFaceText(int index) {
    return index >= 0 && index < 4 ? s.faceTexts[index] : std::string();
}
int gameTextDrawMode() {
    return s.textDrawMode;
}
int gameLanguageByte() {
    return static_cast<signed char>(s.languageByte & 0xff);
}

// Image cache: loadDividedGraphic with one undivided image, and the kit image calls.
int loadIconImage(const std::string& name) {
    return s.loadImage ? s.loadImage(name) : -1;
}
bool iconImageSize(int image, int* width, int* height) {
    return s.imageSize ? s.imageSize(image, width, height) : false;
}
void deleteIconImage(int image) {
    if (s.deleteImage) s.deleteImage(image);
}
