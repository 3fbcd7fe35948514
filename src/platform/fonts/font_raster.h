#pragma once
// Inner part of the font layer: FreeType faces at one pixel size, and the glyph cache of a font.
// Every glyph is rasterised once per font into an 8-bit coverage mask (and, for edge fonts, the
// mask of its edge) and kept until the font is deleted. Not for use outside src/platform/fonts.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/fonts/font_faces.h"

namespace platform::fontsys {

// A rectangle of coverage (0..255) placed relative to the character cell's top-left corner.
struct Coverage {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> levels;  // width * height, rows top to bottom
    bool empty() const { return width <= 0 || height <= 0; }
};

struct Glyph {
    int advance = 0;
    Coverage body;
    Coverage edge;  // empty without an edge
};

class Rasteriser {
  public:
    // Opens the face file at the pixel size; `fallback` (may be null) supplies characters the face
    // lacks. Null when the file cannot be read as a font.
    static std::unique_ptr<Rasteriser> open(const FaceFile& file, const FaceFile* fallback, int size,
                                            int thickness, bool antialiased, int edgeWidth);
    ~Rasteriser();
    Rasteriser(const Rasteriser&) = delete;
    Rasteriser& operator=(const Rasteriser&) = delete;

    // The glyph of a character, rasterised on first use.
    const Glyph& glyph(char32_t ch);
    int cachedGlyphCount() const { return static_cast<int>(glyphs_.size()); }
    int size() const { return size_; }

  private:
    struct Sized;
    Rasteriser() = default;
    Glyph rasterise(char32_t ch);

    std::unique_ptr<Sized> primary_;
    std::unique_ptr<Sized> fallback_;
    int size_ = 0;
    int thickness_ = 0;
    bool antialiased_ = false;
    int edgeWidth_ = 0;
    std::unordered_map<char32_t, Glyph> glyphs_;
};

bool startRaster();
void stopRaster();

// Grows `src` by `radius` pixels in every direction: each level is the largest level within a disc of
// that radius. Shared by the edge of every font type.
Coverage dilate(const Coverage& src, int radius);

}  // namespace platform::fontsys
