#pragma once
// The font cache: kit font handles by font slot, edge width, font mode and pixel size, each created
// the first time it is asked for and kept until the next clear; the faces of the font slots with the
// default face chosen by the game's language; and the icon images that texts draw.
#include <cstdint>
#include <string>
#include <vector>

class FontCache {
  public:
    // Handle vectors: one per font slot (0..4), edge width (0..9) and mode (0, 1).
    static constexpr int SlotCount = 5;
    static constexpr int EdgeWidthCount = 10;
    static constexpr int VectorCount = SlotCount * EdgeWidthCount * 2;
    // Length of every handle vector after a clear, and the largest size a vector grows to.
    static constexpr int ClearedVectorLength = 200;
    static constexpr int MaxPixelSize = 4096;
    // Fonts created since the last clear beyond which the next request clears the cache first.
    static constexpr int CreationLimit = 100;
    static constexpr int IconTableLength = 10000;

    // Index of the handle vector of (slot, edge width, mode).
    static int vectorIndex(int slot, int edgeWidth, int mode) { return (slot * 10 + edgeWidth) * 2 + mode; }

    // Makes sure the font of slot (0..3; 4 is the kit default font's face), pixel size, thickness,
    // edge width (0..9) and mode (0 plain, 1 anti-aliased, anything else the default mode) exists;
    // read it with handle(). Arguments outside their ranges are clamped.
    void get(int slot, int size, int thickness, int edgeWidth, int mode);
    // The cached handle of (slot, edge width, mode, size): 0 when not created, -1 when creation
    // failed. A mode other than 0 or 1 reads the default mode's vector.
    int32_t handle(int slot, int edgeWidth, int mode, int size) const;
    // Forgets every font: the kit deletes all font handles and the vectors start again.
    void clear();

    std::vector<std::vector<int32_t>> handles = std::vector<std::vector<int32_t>>(VectorCount);
    int32_t typeNormal = 0;
    int32_t typeEdge = 0;
    int32_t creations = 0;
    int32_t charsets[4] = {0, 0, 0, 0};
    int32_t defaultMode = 0;
    std::string defaultFace;
    std::vector<std::string> faceNames;
    std::vector<int32_t> iconHandles;
    std::vector<int32_t> iconWidths;
    std::vector<int32_t> iconHeights;
    int32_t fontScale = 0;
    int32_t textCodePage = 0;
};

extern FontCache g_fontCache;

// Chooses the default face by the game's language, gives empty slots that face, sets the kit's default
// font and the font types by the game's text drawing mode, and clears the cache.
void selectDefaultFonts();
// Sets the face of font slot 0..4 (4: the kit default font's face) when it exists, else falls back to
// the game's face for the slot or the default face; records the outcome in the font flags of the
// game-system state. False only for a slot outside 0..4.
bool setFontFace(int slot, const std::string& face);
