#include "platform/fonts/font_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/fonts/game_font_files.h"
#include "platform/large_blocks.h"

namespace platform::fontsys {

namespace {

FT_Library g_library = nullptr;

// Open faces by file and index; a face stays open while a font uses it.
struct FaceKey {
    std::string path;
    int index;
    bool operator<(const FaceKey& o) const { return path != o.path ? path < o.path : index < o.index; }
};
struct OpenFace {
    FT_Face face = nullptr;
    int users = 0;
    // The whole file, for a face opened from memory: FreeType reads it until the face is done. It is a
    // hold on the kept bytes of the file, whose end (the face erased once done) trims the kept files.
    std::shared_ptr<const LargeBuffer> bytes;
};
// Never destroyed, so that fonts still alive when static objects are torn down at exit can release
// their faces.
std::map<FaceKey, OpenFace>& openFaces() {
    static auto* faces = new std::map<FaceKey, OpenFace>();
    return *faces;
}

// Opens a face. FreeType maps a file it opens by name, and a read past the end of a mapped file that
// has since been shortened faults (SIGBUS). The game can rewrite the files of its own folder at any
// time, so a font file that lies there is read into memory (or its bytes kept from an earlier read are
// taken, while the file has not changed) and opened from there; the system's fonts,
// which no game can write, stay mapped. A private font file of the game folder is read through the
// confined open and nothing else: where that refuses it (it became a link leading out, say), the face
// is not opened. An installed font whose real path lies in the game folder is read the same way; any
// other is opened by its real path, whose folders all lie outside the game folder, so the game cannot
// put one of its own files in its place. A path below the game folder is followed from the game folder
// itself, so that a game folder whose path comes near the system's limit keeps its fonts.
FT_Face newFace(const FaceFile& file, std::shared_ptr<const LargeBuffer>* bytes) {
    std::string confined = file.path;  // the path read through the confined open, when inGameFolder
    std::string real;
    bool inGameFolder = file.gameFont;
    if (!inGameFolder) inGameFolder = file.path.starts_with('/') && realPathInGameFolder(file.path, confined);
    if (!inGameFolder) {
        char* resolved = ::realpath(file.path.c_str(), nullptr);
        if (resolved == nullptr) return nullptr;
        real = resolved;
        std::free(resolved);
        inGameFolder = realPathInGameFolder(real, confined);
    }
    FT_Face face = nullptr;
    if (inGameFolder) {
        *bytes = gameFontBytes(confined, kMaxGameFontBytes);
        if (!*bytes || (*bytes)->size() == 0) return nullptr;
        const auto* data = reinterpret_cast<const FT_Byte*>((*bytes)->data());
        const auto size = static_cast<FT_Long>((*bytes)->size());
        if (FT_New_Memory_Face(g_library, data, size, file.index, &face) != 0) return nullptr;
    } else if (FT_New_Face(g_library, real.c_str(), file.index, &face) != 0) {
        return nullptr;
    }
    return face;
}

FT_Face acquireFace(const FaceFile& file) {
    if (!g_library) return nullptr;
    FaceKey key{file.path, file.index};
    auto& faces = openFaces();
    auto it = faces.find(key);
    if (it == faces.end()) {
        std::shared_ptr<const LargeBuffer> bytes;
        FT_Face face = newFace(file, &bytes);
        if (face == nullptr) return nullptr;
        if (!(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
            FT_Done_Face(face);
            return nullptr;
        }
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        it = faces.emplace(key, OpenFace{face, 0, std::move(bytes)}).first;
    }
    ++it->second.users;
    return it->second.face;
}

// The kept glyphs of every font, newest first, and what they cost. Plain data, so that fonts still
// alive when static objects are torn down at exit can unlink their glyphs.
struct GlyphStore {
    KeptGlyph* newest = nullptr;
    KeptGlyph* oldest = nullptr;
    size_t bytes = 0;
    size_t limit = DefaultGlyphCacheBytes;
    uint64_t use = 1;

    void unlink(KeptGlyph& g) {
        (g.newer ? g.newer->older : newest) = g.older;
        (g.older ? g.older->newer : oldest) = g.newer;
        g.newer = g.older = nullptr;
    }
    void pushNewest(KeptGlyph& g) {
        g.older = newest;
        g.newer = nullptr;
        (newest ? newest->newer : oldest) = &g;
        newest = &g;
    }
    // Drops the glyphs used longest ago until the kept ones fit the bound. The list runs from the
    // newest use to the oldest, so once the oldest glyph belongs to the current use every glyph does.
    void trim() {
        while (bytes > limit && oldest != nullptr && oldest->lastUse != use) {
            KeptGlyph& victim = *oldest;
            unlink(victim);
            bytes -= victim.bytes;
            victim.owner->forget(victim.ch);
        }
    }
};
constinit GlyphStore g_glyphs;

// The advances of every font's characters by font serial and character: a few bytes each, but a game
// can measure every character of every font it makes, so past AdvanceLimit entries all are dropped
// (and measured again as needed). A deleted font's entries stay until then. Never destroyed, like the
// faces.
constexpr size_t AdvanceLimit = size_t{1} << 17;
uint64_t g_lastSerial = 0;
std::unordered_map<uint64_t, int>& advances() {
    static auto* kept = new std::unordered_map<uint64_t, int>();
    return *kept;
}

// A kept glyph's cost: its masks and the bookkeeping around them (the map's node and bucket).
size_t keptBytes(const Glyph& g) {
    return sizeof(KeptGlyph) + 4 * sizeof(void*) + g.body.levels.capacity() + g.edge.levels.capacity();
}

void releaseFace(FT_Face face) {
    auto& faces = openFaces();
    for (auto it = faces.begin(); it != faces.end(); ++it) {
        if (it->second.face != face) continue;
        if (--it->second.users <= 0) {
            FT_Done_Face(face);
            faces.erase(it);
        }
        return;
    }
}

}  // namespace

// A face with a size object of its own, so that fonts of one file at different sizes share the face.
struct Rasteriser::Sized {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    int baseline = 0;  // pixels from the cell top to the baseline

    ~Sized() {
        if (size) FT_Done_Size(size);
        if (face) releaseFace(face);
    }
    bool open(const FaceFile& file, int pixelSize) {
        face = acquireFace(file);
        if (!face) return false;
        if (FT_New_Size(face, &size) != 0) {
            size = nullptr;
            return false;
        }
        FT_Activate_Size(size);
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
        // The cell is one em high; the baseline divides it as the face's ascender and descender do.
        int ascender = face->ascender, descender = -face->descender;
        if (ascender + descender <= 0) ascender = face->units_per_EM, descender = 0;
        baseline =
            static_cast<int>((static_cast<int64_t>(pixelSize) * ascender * 2 + (ascender + descender)) /
                             (2 * (ascender + descender)));
        return true;
    }
};

std::unique_ptr<Rasteriser> Rasteriser::open(const FaceFile& file, const FaceFile* fallback, int size,
                                             int thickness, bool antialiased, int edgeWidth) {
    std::unique_ptr<Rasteriser> r(new Rasteriser());
    r->primary_ = std::make_unique<Sized>();
    if (!r->primary_->open(file, size)) return nullptr;
    if (fallback && (fallback->path != file.path || fallback->index != file.index)) {
        r->fallback_ = std::make_unique<Sized>();
        if (!r->fallback_->open(*fallback, size)) r->fallback_.reset();
    }
    r->size_ = size;
    r->serial_ = ++g_lastSerial;
    r->thickness_ = thickness;
    r->antialiased_ = antialiased;
    r->edgeWidth_ = edgeWidth;
    return r;
}

Rasteriser::~Rasteriser() {
    for (auto& [ch, kept] : glyphs_) {
        g_glyphs.unlink(kept);
        g_glyphs.bytes -= kept.bytes;
    }
}

const Glyph& Rasteriser::glyph(char32_t ch) {
    auto it = glyphs_.find(ch);
    if (it != glyphs_.end()) {
        KeptGlyph& kept = it->second;
        kept.lastUse = g_glyphs.use;
        if (g_glyphs.newest != &kept) {
            g_glyphs.unlink(kept);
            g_glyphs.pushNewest(kept);
        }
        return kept.glyph;
    }
    Glyph made = rasterise(ch);
    KeptGlyph& kept = glyphs_.try_emplace(ch).first->second;
    kept.glyph = std::move(made);
    kept.owner = this;
    kept.ch = ch;
    kept.bytes = keptBytes(kept.glyph);
    kept.lastUse = g_glyphs.use;
    g_glyphs.pushNewest(kept);
    g_glyphs.bytes += kept.bytes;
    // Only glyphs of earlier uses go, so this one and those the caller still holds stay.
    g_glyphs.trim();
    return kept.glyph;
}

int Rasteriser::advance(char32_t ch) {
    auto& kept = advances();
    const uint64_t key = (serial_ << 21) | ch;
    auto it = kept.find(key);
    if (it != kept.end()) return it->second;
    beginGlyphUse();
    const int width = glyph(ch).advance;
    if (kept.size() >= AdvanceLimit) kept.clear();
    kept.emplace(key, width);
    return width;
}

void beginGlyphUse() {
    ++g_glyphs.use;
    g_glyphs.trim();
}

size_t keptGlyphBytes() {
    return g_glyphs.bytes;
}

void setGlyphCacheLimit(size_t bytes) {
    g_glyphs.limit = bytes;
    beginGlyphUse();
}

Glyph Rasteriser::rasterise(char32_t ch) {
    Glyph g;
    if (ch < 0x20 || ch == 0x7f) return g;  // control characters take no room
    Sized* sized = primary_.get();
    FT_UInt index = FT_Get_Char_Index(sized->face, ch);
    if (index == 0 && fallback_) {
        FT_UInt other = FT_Get_Char_Index(fallback_->face, ch);
        if (other != 0) sized = fallback_.get(), index = other;
    }
    FT_Face face = sized->face;
    FT_Activate_Size(sized->size);
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (antialiased_ ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(face, index, flags) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    int extra = 0;
    if (thickness_ > 6 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Thicker strokes for the bold thicknesses: up to about a sixteenth of the size at 9.
        FT_Pos strength = static_cast<FT_Pos>(size_) * (thickness_ - 6) * 64 / 48;
        FT_Outline_Embolden(&slot->outline, strength);
        extra = static_cast<int>((strength + 32) >> 6);
    }
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6) + extra;
    if (FT_Render_Glyph(slot, antialiased_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    Coverage& body = g.body;
    body.width = static_cast<int>(bm.width);
    body.height = static_cast<int>(bm.rows);
    body.x = slot->bitmap_left + edgeWidth_;
    body.y = sized->baseline - slot->bitmap_top + edgeWidth_;
    body.levels.assign(static_cast<size_t>(body.width) * body.height, 0);
    for (int row = 0; row < body.height; ++row) {
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
        uint8_t* dst = body.levels.data() + static_cast<size_t>(row) * body.width;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int col = 0; col < body.width; ++col)
                dst[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
        } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256) {
            std::copy(src, src + body.width, dst);
        } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            int top = std::max(1, static_cast<int>(bm.num_grays) - 1);
            for (int col = 0; col < body.width; ++col) dst[col] = static_cast<uint8_t>(src[col] * 255 / top);
        }
    }
    if (edgeWidth_ > 0 && !body.empty()) g.edge = dilate(body, edgeWidth_);
    return g;
}

Coverage dilate(const Coverage& src, int radius) {
    Coverage out;
    if (src.empty() || radius <= 0) return src;
    out.x = src.x - radius;
    out.y = src.y - radius;
    out.width = src.width + 2 * radius;
    out.height = src.height + 2 * radius;
    out.levels.assign(static_cast<size_t>(out.width) * out.height, 0);
    // Offsets inside the disc (a pixel counts when its centre lies within radius + 1/2).
    std::vector<std::pair<int, int>> disc;
    int limit = radius * radius + radius;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= limit) disc.emplace_back(dx, dy);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            uint8_t v = src.levels[static_cast<size_t>(y) * src.width + x];
            if (v == 0) continue;
            for (auto [dx, dy] : disc) {
                uint8_t& d = out.levels[static_cast<size_t>(y + radius + dy) * out.width + (x + radius + dx)];
                if (d < v) d = v;
            }
        }
    }
    return out;
}

bool startRaster() {
    if (g_library) return true;
    return FT_Init_FreeType(&g_library) == 0;
}

void stopRaster() {
    for (auto& [key, open] : openFaces()) FT_Done_Face(open.face);
    openFaces().clear();
    forgetGameFontBytes();
    if (g_library) FT_Done_FreeType(g_library);
    g_library = nullptr;
}

}  // namespace platform::fontsys
