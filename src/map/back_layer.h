#pragma once
// The map scene's two back layers: the panorama, drawn below everything else of the map, and the fog,
// drawn over the upper tile layer. Each shows one image that scrolls by itself, follows the map scroll
// by a parallax divisor and shakes with the map, wrapping around the image size. The settings live in
// the game-system state, where game data changes them at any time; a layer notices the change at its
// next draw and loads again.
#include <cstdint>
#include <string>

// The map values a back layer follows.
struct BackLayerMapMotion {
    int32_t scrollX = 0;  // quarter pixels
    int32_t scrollY = 0;
    int32_t shakeX = 0;  // pixels
    int32_t shakeY = 0;
    int32_t zoom = 100;  // percent
    int32_t zoomX = 0;   // zoom centre, game pixels
    int32_t zoomY = 0;
};

class BackLayer {
  public:
    // Load by the number setting: -1 none, -2 the file text, n >= 0 row n of the back-layer images
    // of the system database (its speeds and parallax divisor come along).
    void loadPanorama();
    void loadFog();
    // Load by the file text (system string 30 or 31): a file name, optionally followed by lines with
    // the horizontal speed, the vertical speed and the parallax divisor.
    void reloadPanoramaFromText();
    void reloadFogFromText();
    // One scroll step (once a frame).
    void scrollPanorama();
    void scrollFog();
    // Draws the layer over the whole screen, loading first when the settings changed.
    void drawPanorama();
    void drawFog();

    int32_t loadedNumber = -1;  // -1 before any load, -2 after a load by file name
    int32_t imageIndex = -1;    // entry of the image cache; -1 none
    std::string imageName;      // the file of that entry, to find it again after the cache changed
    int32_t width = 2;
    int32_t height = 2;
    int32_t scrollAccumX = 0;  // eighths of a pixel
    int32_t scrollAccumY = 0;
    int32_t offsetX = 0;  // eighths of a pixel, 0 .. 8 x size - 1
    int32_t offsetY = 0;

  private:
    void loadByNumber(bool fog);
    void reloadFromText(bool fog);
    void scrollStep(bool fog, const BackLayerMapMotion& map);
    void draw(bool fog);
    // The kit image of the loaded file; -1 when there is none.
    int currentImage();
};

// The map values the back layers follow now (the live map state).
BackLayerMapMotion currentBackLayerMapMotion();

// One axis of the scroll step: the accumulated scroll `accum` advanced by `advance`, plus the
// parallax and shake parts, wrapped around the image size `size8` (eighths of a pixel). Returns the
// draw offset in 0 .. size8 - 1; accum is brought back by whole image sizes so that it stays small.
int32_t wrapBackLayerAxis(int32_t& accum, int64_t advance, int64_t parallax, int64_t shake, int64_t size8);

// The four pieces that draw an image of width x height shifted by (sx, sy) with wrap-around: source
// rectangle and destination point of each.
struct BackLayerPiece {
    int sourceX, sourceY, width, height, destX, destY;
};
void backLayerPieces(int width, int height, int sx, int sy, BackLayerPiece pieces[4]);
