#pragma once
// Keeps the screen's size, scale and tile size as they were when it was made and gives them back when
// it goes: a fixture that sets them for its tests holds one, so that later tests in the process meet
// the sizes they started with.
#include "base/main_globals.h"

class SavedScreenGlobals {
  public:
    SavedScreenGlobals() = default;
    ~SavedScreenGlobals() {
        g_screenWidth = width_;
        g_screenHeight = height_;
        g_screenScale = scale_;
        g_tileSize = tileSize_;
    }
    SavedScreenGlobals(const SavedScreenGlobals&) = delete;
    SavedScreenGlobals& operator=(const SavedScreenGlobals&) = delete;

  private:
    int width_ = g_screenWidth;
    int height_ = g_screenHeight;
    int scale_ = g_screenScale;
    int tileSize_ = g_tileSize;
};
