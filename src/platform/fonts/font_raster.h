#pragma once
// Inner part of the font layer: FreeType faces at one pixel size, and the glyph cache of a font.
// A glyph is rasterised into an 8-bit coverage mask (and, for edge fonts, the mask of its edge) when
// first needed and kept for the next draws. The kept glyphs of all fonts together stay within one
// bound of bytes: past it, the glyphs used longest ago are dropped (and rasterised again when needed),
// but never a glyph of the current use. Not for use outside src/platform/fonts.
#include <cstddef>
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

class Rasteriser;

// A kept glyph, linked into the recency list shared by every font (newest first).
struct KeptGlyph {
    Glyph glyph;
    Rasteriser* owner = nullptr;
    char32_t ch = 0;
    size_t bytes = 0;      // what keeping it costs, counted against the bound
    uint64_t lastUse = 0;  // the use that last asked for it
    KeptGlyph* newer = nullptr;
    KeptGlyph* older = nullptr;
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

    // The glyph of a character, rasterised when it is not kept. The reference stays valid until the
    // next beginGlyphUse: glyphs of the current use are never dropped.
    const Glyph& glyph(char32_t ch);
    int cachedGlyphCount() const { return static_cast<int>(glyphs_.size()); }
    // The advance of a character, kept apart from its masks: measuring a text again rasterises
    // nothing, even when its glyphs have been dropped since.
    int advance(char32_t ch);
    // Drops the kept glyph of a character (for the bound).
    void forget(char32_t ch) { glyphs_.erase(ch); }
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
    uint64_t serial_ = 0;  // tells this font's advances from those of fonts deleted before
    std::unordered_map<char32_t, KeptGlyph> glyphs_;
};

// Starts a new use of glyphs (one text drawn or one character measured): the glyphs asked for since the
// previous call may be dropped from then on.
void beginGlyphUse();
// The bytes that the kept glyphs of every font take; the bound they are kept within.
size_t keptGlyphBytes();
void setGlyphCacheLimit(size_t bytes);

bool startRaster();
void stopRaster();

// Grows `src` by `radius` pixels in every direction: each level is the largest level within a disc of
// that radius. Shared by the edge of every font type.
Coverage dilate(const Coverage& src, int radius);

}  // namespace platform::fontsys
