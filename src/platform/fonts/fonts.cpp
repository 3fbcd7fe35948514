/*
 * Turns text into tinted pixel blocks and measures it, for fonts known to callers by number.
 * createFont resolves a face name to a file, opens a rasteriser on it and puts both in the handle
 * table of the single FontState. The draw calls end in drawText, which reuses a block kept in the
 * font or has buildBlock make one from glyph masks, then hands it to the compositor; measuring
 * needs only advances. Handles resolve between startFonts and stopFonts only. The default font is
 * an ordinary entry of the same table, created from its settings when first asked for.
 */
#include "platform/fonts/fonts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/fonts/font_faces.h"
#include "platform/fonts/font_raster.h"
#include "platform/fonts/glyph_sink.h"
#include "platform/handle_table.h"

namespace platform {

namespace {

// Texts up to a line long (single characters, as the text renderer draws them, or a line of the
// error box) keep their tinted block per colour pair, so drawing them again costs one composite. A
// font keeps blocks of at most this many pixels; past that it starts again.
constexpr size_t KeptPixelLimit = 1 << 20;
// Counted in bytes of UTF-8, not in characters: 256 bytes hold 85 characters of three bytes each.
constexpr size_t KeptTextLength = 256;

// The map holds only records of the cached blocks, so they are handed back through
// releaseCachedBlock before the entries go. Copying is forbidden because two fonts would then
// release the same blocks.
struct Font {
    FontInfo info;
    std::unique_ptr<fontsys::Rasteriser> raster;
    std::unordered_map<std::string, fontsys::CachedBlock> blocks;  // colours + text -> block
    size_t keptPixels = 0;

    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font() { forgetBlocks(); }
    void forgetBlocks() {
        for (auto& [key, block] : blocks) fontsys::releaseCachedBlock(block);
        blocks.clear();
        keptPixels = 0;
    }
};

struct DefaultFont {
    std::string face;
    int size = 16;
    int thickness = 6;
    int type = FontPlain;
    int handle = -1;  // made on first use, dropped when a setting changes
};

// The counter outlives every start and stop, so a handle number is never given out twice.
HandleCounter& fontCounter() {
    // FontState asks for this counter while it is being built, so the counter is finished first
    // and, at exit, destroyed after the font table.
    static HandleCounter counter;
    return counter;
}

struct FontState {
    bool started = false;
    HandleTable<Font> fonts{fontCounter()};
    DefaultFont defaults;
};

FontState& state() {
    static FontState s;
    return s;
}

// Null for any handle while the layer is stopped, which is how the callers below come to fail
// without testing `started` themselves.
Font* findFont(int handle) {
    FontState& s = state();
    if (!s.started) return nullptr;
    return s.fonts.find(handle);
}

// Decodes one UTF-8 character at text[i], advancing i; malformed bytes read as U+FFFD one at a time.
char32_t nextChar(std::string_view text, size_t& i) {
    // The caller guarantees i < text.size(). At least one byte is consumed on each path, so loops
    // over a text end.
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The lead byte gives the number of bytes that follow: 0xC3 one, 0xE3 two, 0xF0 three. A stray
    // continuation byte such as 0x81 matches none and gives -1.
    int extra = (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xe ? 2 : (b >> 3) == 0x1e ? 3 : -1;
    // A sequence cut off by the end of the text gives up its lead byte only. The text E3 81
    // therefore reads as two U+FFFD, one per byte.
    if (extra < 0 || i + extra >= text.size()) {
        ++i;
        return 0xfffd;
    }
    // The mask keeps the payload of the lead byte: 5, 4 or 3 bits for one, two or three following
    // bytes. E3 81 82 starts with 3, becomes 3 * 64 + 1 = 193, then 193 * 64 + 2 = 0x3042.
    char32_t c = b & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char n = static_cast<unsigned char>(text[i + k]);
        // Only the lead byte is skipped, so a good character right after a broken start is still
        // read: E3 41 gives U+FFFD and then 'A'.
        if ((n & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        c = (c << 6) | (n & 0x3f);
    }
    // Four bytes carry at most 3 + 18 = 21 bits, which is the room Rasteriser::advance leaves for
    // the character below the font serial in its key.
    i += extra + 1;
    return c;
}

// a * b / 255 rounded to nearest without a division, for operands 0..255. Scaling by 255 changes
// nothing, and 100 by 100 gives 10128, then (10128 + 39) >> 8 = 39.
inline uint32_t scale255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Lays the glyphs of the text side by side and tints them: the edges of all characters first, the
// bodies over them, so that an edge never covers a neighbouring character.
bool buildBlock(Font& font, std::string_view text, uint32_t rgb, uint32_t edgeRgb,
                fontsys::TintedBlock* out) {
    // The glyph pointers are borrowed from the font's cache and hold only until the next
    // beginGlyphUse; entries left over from an earlier call must not be read.
    struct Placed {
        const fontsys::Glyph* glyph;
        int penX;
    };
    // Working storage kept between calls (drawing runs on the main thread only).
    static std::vector<Placed> placed;
    static std::vector<uint8_t> body, edge;
    placed.clear();
    // Every glyph of the text stays kept until the block is made.
    fontsys::beginGlyphUse();
    int pen = 0;
    // The bounds start inverted, so the first mask that is not empty replaces them, and a text
    // without any leaves them inverted for the test after the loop.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    auto extend = [&](const fontsys::Coverage& c, int px) {
        if (c.empty()) return;
        x0 = std::min(x0, px + c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, px + c.x + c.width);
        y1 = std::max(y1, c.y + c.height);
    };
    for (size_t i = 0; i < text.size();) {
        // Adding later glyphs does not move earlier ones: the cache is an unordered_map, whose
        // elements keep their addresses when it grows.
        const fontsys::Glyph& g = font.raster->glyph(nextChar(text, i));
        placed.push_back({&g, pen});
        extend(g.body, pen);
        extend(g.edge, pen);
        pen += g.advance;
    }
    if (x0 >= x1 || y0 >= y1) {
        *out = fontsys::TintedBlock{};
        // An empty text or one of spaces alone has nothing to paint, which counts as success with
        // an empty block.
        return true;
    }
    int w = x1 - x0, h = y1 - y0;
    body.assign(static_cast<size_t>(w) * h, 0);
    bool hasEdge = font.info.edgeWidth > 0;
    if (hasEdge) edge.assign(body.size(), 0);
    // Copies a mask into a plane whose corner is (x0, y0): with x0 = -1, a pen at 10 and c.x = 2,
    // the mask starts at column 13. Overlapping masks keep the larger level, so sums cannot
    // overflow and the order of glyphs does not matter.
    auto stamp = [&](std::vector<uint8_t>& plane, const fontsys::Coverage& c, int px) {
        for (int row = 0; row < c.height; ++row) {
            uint8_t* dst = plane.data() + static_cast<size_t>(c.y + row - y0) * w + (px + c.x - x0);
            const uint8_t* src = c.levels.data() + static_cast<size_t>(row) * c.width;
            for (int col = 0; col < c.width; ++col) dst[col] = std::max(dst[col], src[col]);
        }
    };
    for (const Placed& p : placed) {
        stamp(body, p.glyph->body, p.penX);
        if (hasEdge) stamp(edge, p.glyph->edge, p.penX);
    }
    out->width = w;
    out->height = h;
    out->offsetX = x0;
    out->offsetY = y0;
    out->pixels.assign(body.size(), 0);
    // Premultiplied pixels of each coverage level of both colours. Body over edge: the edge keeps
    // e * (1 - a) of its coverage, so the two add up without carrying between channels.
    uint32_t textLevels[256], edgeLevels[256];
    // Each entry is a whole pixel with alpha v and channels scaled by v. Pure red at v = 128 gives
    // 0x80800000.
    for (uint32_t v = 0; v < 256; ++v) {
        textLevels[v] = (v << 24) | (scale255((rgb >> 16) & 255, v) << 16) |
                        (scale255((rgb >> 8) & 255, v) << 8) | scale255(rgb & 255, v);
        edgeLevels[v] = (v << 24) | (scale255((edgeRgb >> 16) & 255, v) << 16) |
                        (scale255((edgeRgb >> 8) & 255, v) << 8) | scale255(edgeRgb & 255, v);
    }
    uint32_t* px = out->pixels.data();
    if (hasEdge) {
        for (size_t k = 0; k < body.size(); ++k) {
            uint32_t a = body[k], e = edge[k];
            if ((a | e) == 0) continue;
            // With a = 128 and e = 255 the edge is left 127, and the alphas add up to exactly 255;
            // under a full body it is left 0.
            px[k] = textLevels[a] + edgeLevels[scale255(e, 255 - a)];
        }
    } else {
        for (size_t k = 0; k < body.size(); ++k)
            if (body[k]) px[k] = textLevels[body[k]];
    }
    return true;
}

bool drawText(double x, double y, double sx, double sy, double angle, bool plain, std::string_view text,
              uint32_t rgb, int handle, uint32_t edgeRgb) {
    // Infinities and NaN are turned away here, before any block is built or positioned.
    Font* font = findFont(handle);
    if (!font || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(sx) || !std::isfinite(sy) ||
        !std::isfinite(angle))
        return false;
    static fontsys::TintedBlock block;
    if (text.size() > KeptTextLength) {
        buildBlock(*font, text, rgb, edgeRgb, &block);
        return fontsys::compositeBlock(block, x, y, sx, sy, angle, plain);
    }
    static std::string key;
    // The two colours take a fixed eight bytes at the front, so no text can be confused with
    // another colour pair.
    key.assign(reinterpret_cast<const char*>(&rgb), sizeof rgb);
    key.append(reinterpret_cast<const char*>(&edgeRgb), sizeof edgeRgb);
    key.append(text);
    auto kept = font->blocks.find(key);
    if (kept != font->blocks.end()) {
        // A negative result means the kept block is no longer usable; 0 is a failed draw, returned
        // as such without building the block again.
        const int drawn = fontsys::compositeCachedBlock(kept->second, x, y, sx, sy, angle, plain);
        if (drawn >= 0) return drawn == 1;
        fontsys::releaseCachedBlock(kept->second);  // the compositor was reset: make it again
        font->blocks.erase(kept);
    }
    buildBlock(*font, text, rgb, edgeRgb, &block);
    fontsys::CachedBlock made;
    // When no cached block can be made, the text is still drawn from its pixels, and nothing is
    // kept.
    if (!fontsys::makeCachedBlock(block, &made)) return fontsys::compositeBlock(block, x, y, sx, sy, angle, plain);
    const size_t pixels = block.pixels.size();
    // All blocks go at once rather than the oldest: with 1,000,000 pixels kept, 60,000 more would
    // pass 1,048,576, so the count restarts at 60,000. The new block is not in the map yet and so
    // survives.
    if (font->keptPixels + pixels > KeptPixelLimit) font->forgetBlocks();
    font->keptPixels += pixels;
    const fontsys::CachedBlock& stored = font->blocks.emplace(key, made).first->second;
    return fontsys::compositeCachedBlock(stored, x, y, sx, sy, angle, plain) == 1;
}

// The next defaultFontHandle makes the font anew. The handle is reset here as well because
// deleteFont does nothing while the layer is stopped.
void dropDefaultHandle() {
    FontState& s = state();
    if (s.defaults.handle > 0) deleteFont(s.defaults.handle);
    s.defaults.handle = -1;
}

}  // namespace

// A second start changes nothing. If the faces fail to start, the rasteriser is stopped again, so
// a later attempt begins from scratch.
bool startFonts() {
    FontState& s = state();
    if (s.started) return true;
    if (!fontsys::startRaster()) return false;
    if (!fontsys::startFaces()) {
        fontsys::stopRaster();
        return false;
    }
    s.started = true;
    // Default font settings made before the start are discarded here.
    s.defaults = DefaultFont{};
    return true;
}

// The fonts go first: their destructors release cached blocks and FreeType sizes, which must
// happen before releaseSink and before stopRaster closes the faces and the library.
void stopFonts() {
    FontState& s = state();
    if (!s.started) return;
    s.fonts.clear();
    s.defaults = DefaultFont{};
    fontsys::releaseSink();
    removeAllPrivateFontFiles();
    s.started = false;
    fontsys::stopFaces();
    fontsys::stopRaster();
}

bool fontsStarted() {
    return state().started;
}

int createFont(std::string_view face, int size, int thickness, int type, int edgeWidth) {
    FontState& s = state();
    if (!s.started) return -1;
    auto font = std::make_unique<Font>();
    FontInfo& info = font->info;
    info.face = std::string(face);
    info.size = std::clamp(size, MinFontPixelSize, MaxFontPixelSize);
    info.thickness = std::clamp(thickness, 0, MaxFontThickness);
    info.type = (type & FontAntialiased) | (type & FontPlainEdge);
    // Zero without the edge type, so buildBlock and the rasteriser can decide on an edge by the
    // width alone.
    info.edgeWidth = (info.type & FontPlainEdge) ? std::clamp(edgeWidth, 0, MaxFontEdgeWidth) : 0;
    fontsys::FaceFile file, fallback;
    bool fellBack = false;
    if (!fontsys::resolveFace(face, &file, &fellBack)) {
        fontsys::reportOnce("nofont", "no usable font is installed");
        return -1;
    }
    // An empty name asks for the default face, so taking it is not worth a report.
    if (fellBack && !face.empty())
        fontsys::reportOnce("face:" + info.face, "font face \"" + info.face +
                                                     "\" is not installed; drawing it with " + file.family);
    bool haveFallback = fontsys::defaultFaceFile(&fallback);
    font->raster =
        fontsys::Rasteriser::open(file, haveFallback ? &fallback : nullptr, info.size, info.thickness,
                                  (info.type & FontAntialiased) != 0, info.edgeWidth);
    // When the name had already fallen back to the installed default, there is no other face left
    // to try.
    if (!font->raster && haveFallback && !fellBack) {
        // The face's file does not load: draw with the installed default instead.
        fontsys::reportOnce("file:" + file.path, "font file cannot be read: " + file.path);
        // `file` is replaced too, so that info.family names the face actually drawn with.
        file = fallback;
        font->raster = fontsys::Rasteriser::open(file, nullptr, info.size, info.thickness,
                                                 (info.type & FontAntialiased) != 0, info.edgeWidth);
    }
    // No font enters the table without a rasteriser, which lets the measuring and drawing code use
    // it unchecked.
    if (!font->raster) return -1;
    info.family = file.family;
    return s.fonts.add(std::move(font));
}

bool deleteFont(int font) {
    FontState& s = state();
    if (!s.started) return false;
    // Forgetting the handle here lets the default font be deleted like any other; it is made again
    // on next use.
    if (font == s.defaults.handle) s.defaults.handle = -1;
    return s.fonts.erase(font);
}

void deleteAllFonts() {
    FontState& s = state();
    s.fonts.clear();
    s.defaults.handle = -1;
}

int fontCount() {
    return static_cast<int>(state().fonts.size());
}

bool fontUsable(int font) {
    Font* f = findFont(font);
    return f && f->raster && f->raster->size() > 0;
}

bool fontInfo(int font, FontInfo* out) {
    Font* f = findFont(font);
    if (!f) return false;
    if (out) *out = f->info;
    return true;
}

// Sums the advances along one line; control characters, line breaks included, add 0. An advance
// not measured before starts a new glyph use, so this must not run while glyph references are
// held. An unknown font gives -1.
int fontStringWidth(int font, std::string_view text) {
    Font* f = findFont(font);
    if (!f) return -1;
    int width = 0;
    for (size_t i = 0; i < text.size();) width += f->raster->advance(nextChar(text, i));
    return width;
}

size_t glyphCacheBytes() {
    return fontsys::keptGlyphBytes();
}

// The bound is shared by all fonts and applies at once: a new glyph use begins, so any glyph kept
// so far may be dropped.
void setGlyphCacheLimit(size_t bytes) {
    fontsys::setGlyphCacheLimit(bytes);
}

int fontCachedGlyphCount(int font) {
    Font* f = findFont(font);
    return f ? f->raster->cachedGlyphCount() : -1;
}

bool drawFontString(int x, int y, std::string_view text, uint32_t rgb, int font, uint32_t edgeRgb) {
    return drawText(x, y, 1.0, 1.0, 0.0, true, text, rgb, font, edgeRgb);
}

bool drawFontStringZoomed(double x, double y, double scaleX, double scaleY, std::string_view text,
                          uint32_t rgb, int font, uint32_t edgeRgb) {
    return drawText(x, y, scaleX, scaleY, 0.0, false, text, rgb, font, edgeRgb);
}

bool drawFontStringRotated(double x, double y, double scaleX, double scaleY, double angle,
                           std::string_view text, uint32_t rgb, int font, uint32_t edgeRgb) {
    return drawText(x, y, scaleX, scaleY, angle, false, text, rgb, font, edgeRgb);
}

// --- The default font -------------------------------------------------------------------------------

void setDefaultFont(std::string_view face, int size, int thickness, int type) {
    DefaultFont& d = state().defaults;
    d.face = std::string(face);
    d.size = std::clamp(size, MinFontPixelSize, MaxFontPixelSize);
    d.thickness = std::clamp(thickness, 0, MaxFontThickness);
    d.type = type;
    // Unlike the setters of a single value, this drops the font even when nothing changed.
    dropDefaultHandle();
}

void setDefaultFontFace(std::string_view face) {
    DefaultFont& d = state().defaults;
    // An unchanged setting keeps the font, and with it the glyphs and blocks it has gathered.
    if (d.face == face) return;
    d.face = std::string(face);
    dropDefaultHandle();
}

void setDefaultFontSize(int size) {
    DefaultFont& d = state().defaults;
    // Clamped before the comparison, so that asking repeatedly for a size out of range counts as
    // no change.
    size = std::clamp(size, MinFontPixelSize, MaxFontPixelSize);
    if (d.size == size) return;
    d.size = size;
    dropDefaultHandle();
}

void setDefaultFontThickness(int thickness) {
    DefaultFont& d = state().defaults;
    thickness = std::clamp(thickness, 0, MaxFontThickness);
    if (d.thickness == thickness) return;
    d.thickness = thickness;
    dropDefaultHandle();
}

void setDefaultFontType(int type) {
    DefaultFont& d = state().defaults;
    if (d.type == type) return;
    // Kept as given, so defaultFontType returns the same value; createFont picks out the flags it
    // knows.
    d.type = type;
    dropDefaultHandle();
}

std::string defaultFontFace() {
    return state().defaults.face;
}
int defaultFontSize() {
    return state().defaults.size;
}
int defaultFontThickness() {
    return state().defaults.thickness;
}
int defaultFontType() {
    return state().defaults.type;
}

int defaultFontHandle() {
    FontState& s = state();
    if (!s.started) return -1;
    DefaultFont& d = s.defaults;
    // An edge type gets an edge one pixel wide. A failure stores -1, so the next call tries again.
    if (d.handle <= 0 || !findFont(d.handle)) d.handle = createFont(d.face, d.size, d.thickness, d.type, 1);
    return d.handle;
}

bool drawString(int x, int y, std::string_view text, uint32_t rgb, uint32_t edgeRgb) {
    return drawFontString(x, y, text, rgb, defaultFontHandle(), edgeRgb);
}

int stringWidth(std::string_view text) {
    int handle = defaultFontHandle();
    // Without a default font the width is 0, not the -1 that fontStringWidth gives for an unknown
    // handle.
    return handle > 0 ? fontStringWidth(handle, text) : 0;
}

}  // namespace platform
