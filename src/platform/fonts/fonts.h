#pragma once
// Fonts: FreeType faces found through fontconfig, addressed by int handles. A font is a face name, a
// pixel size (the cell height), a thickness, a type and an edge width. Glyphs are rasterised per font
// into coverage masks, kept within one bound for all fonts, and tinted with the text and edge colours
// when drawn; drawing goes to the compositor's current draw target with its blend mode, brightness and
// mask.
//
// Handles are positive, -1 is failure, a number is never given out twice, and every call is a
// harmless no-op (returning -1, 0 or false) before startFonts and after stopFonts.
//
// Texts are UTF-8. Colours are 0xRRGGBB.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Font types by the kit's numbers: bit 0 adds an edge, bit 1 anti-aliases. The kit's finer
// anti-aliasing variants (0x12, 0x13, 0x22, 0x23, ...) are read by those two bits.
enum FontType {
    FontPlain = 0,
    FontPlainEdge = 1,
    FontAntialiased = 2,
    FontAntialiasedEdge = 3,
};

// Limits that every request is clamped to.
constexpr int MinFontPixelSize = 1;
constexpr int MaxFontPixelSize = 512;
constexpr int MaxFontThickness = 9;
constexpr int MaxFontEdgeWidth = 16;

bool startFonts();
// Deletes every font and removes the private font files; later calls do nothing until the next start.
void stopFonts();
bool fontsStarted();

// --- Faces -----------------------------------------------------------------------------------------

// Whether a font of that face name can be made as asked: an installed family, the family of a private
// font file, or a face of the alias table whose stand-in is installed. Names compare without case.
bool fontFaceExists(std::string_view face);
// The installed family that a face name is drawn with (the name itself, its alias's stand-in, or the
// installed default when neither exists).
std::string resolvedFontFamily(std::string_view face);

// Adds a font file (.ttf, .ttc, .otf) for this process only; its families then count as installed.
// Naming its faces reads only what the names need (the tables FreeType and fontconfig look at), through
// the game folder's confined open; the file is read whole only when a font of its face is made.
bool addPrivateFontFile(const std::string& path);
// Removes one private font file by the path it was added with.
bool removePrivateFontFile(const std::string& path);
void removeAllPrivateFontFiles();
// What naming the faces of the game's font files may cost start-up in all: the bytes read from them,
// each file counting as at least kFontNamingFileCost (its open and what the libraries do with it).
constexpr std::uint64_t kFontNamingBudgetBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kFontNamingFileCost = std::uint64_t{32} << 10;
struct FontNamingBudget {
    std::uint64_t left = kFontNamingBudgetBytes;
};
// Adds every "*.ttf" and then every "*.ttc" file of a folder (not its subfolders; the extension in any
// case, names in order) as private fonts; the paths added (folder + "/" + name). Only files inside the
// game folder are added: one that a symbolic link puts outside it is reported and left out. With a
// budget (shared by the folders of one start), what naming costs is taken from it; the files it has no
// room left for are skipped and reported. `stop` (none by default), asked before each file, ends the
// adding there (the program was asked to quit).
std::vector<std::string> addPrivateFontFolder(const std::string& folder, FontNamingBudget* budget = nullptr,
                                              const std::function<bool()>& stop = {});
std::vector<std::string> privateFontFiles();
// How many bytes of the game folder's font files have been read, to name faces and to make fonts
// (tests count them).
std::uint64_t gameFontBytesRead();
// A game font file read whole to make a font is kept, while it does not change, for the fonts made of
// it later. The kept files that no font uses stay within this bound at every moment, however fonts are
// made, cleared and deleted: past it the files used longest ago are let go of (at the moment a font lets
// go of its file), so that the largest font file a game can have outlasts a clear of every font.
constexpr std::uint64_t kKeptUnusedFontBytes = std::uint64_t{256} << 20;
// The bytes of kept font files that no font uses now (tests look).
std::uint64_t keptUnusedGameFontBytes();

// Where reports of the font layer go (an unknown face, a font file that cannot be read). Each face
// name is reported once per run. The default writes to stderr.
void setFontReportHandler(std::function<void(const std::string&)> handler);
// Every report is given again once, as in a new run (a harness that plays one game after another).
void forgetFontReports();

// --- Font handles ----------------------------------------------------------------------------------

// Makes a font; size is clamped to MinFontPixelSize..MaxFontPixelSize, thickness to 0..9 (6 regular,
// 7 and above bolder), edgeWidth to 0..MaxFontEdgeWidth (used only by the edge types). An unknown face
// is drawn with the installed default. -1 only when no usable face is installed at all.
int createFont(std::string_view face, int size, int thickness, int type, int edgeWidth);
bool deleteFont(int font);
// Deletes every font handle (the kit's re-initialisation of its font system).
void deleteAllFonts();
int fontCount();
// A live handle whose face is loaded and whose size is not 0.
bool fontUsable(int font);
// The properties of a live font (after clamping); false for a stale handle.
struct FontInfo {
    std::string face;    // the face name asked for
    std::string family;  // the installed family drawing it
    int size = 0;
    int thickness = 0;
    int type = 0;
    int edgeWidth = 0;  // 0 for types without an edge
};
bool fontInfo(int font, FontInfo* out);

// Advance width of a text in pixels (the sum of its characters' advances); -1 for a stale handle.
int fontStringWidth(int font, std::string_view text);
// Number of glyphs the font keeps rasterised; -1 for a stale handle.
int fontCachedGlyphCount(int font);

// The rasterised glyphs of all fonts together are kept within one bound: past it the glyphs used
// longest ago are dropped and rasterised again when next needed; the glyphs of the text being drawn
// never are, so one text larger than the bound still draws whole.
constexpr size_t DefaultGlyphCacheBytes = size_t{64} << 20;
// The bytes the kept glyphs take now.
size_t glyphCacheBytes();
// Changes the bound (tests use a small one); glyphs past it are dropped at once.
void setGlyphCacheLimit(size_t bytes);

// --- Drawing ---------------------------------------------------------------------------------------

// Draws the text with its top-left corner at (x, y) in the text colour, with the edge colour when the
// font has an edge. False for a stale handle or when nothing can be drawn to.
bool drawFontString(int x, int y, std::string_view text, uint32_t rgb, int font, uint32_t edgeRgb = 0);
// Zoomed by (scaleX, scaleY), top-left at (x, y).
bool drawFontStringZoomed(double x, double y, double scaleX, double scaleY, std::string_view text,
                          uint32_t rgb, int font, uint32_t edgeRgb = 0);
// Zoomed and turned by `angle` radians about the text's top-left corner, which lands on (x, y).
bool drawFontStringRotated(double x, double y, double scaleX, double scaleY, double angle,
                           std::string_view text, uint32_t rgb, int font, uint32_t edgeRgb = 0);

// --- The default font (error box, overlays, debug screens) -----------------------------------------

// The font that the calls below draw with: face, size, thickness and type, each kept until changed.
// Starts as the installed default face, size 16, thickness 6, plain.
void setDefaultFont(std::string_view face, int size, int thickness, int type);
void setDefaultFontFace(std::string_view face);
void setDefaultFontSize(int size);
void setDefaultFontThickness(int thickness);
void setDefaultFontType(int type);
std::string defaultFontFace();
int defaultFontSize();
int defaultFontThickness();
int defaultFontType();
// The handle of the default font (made on first use); -1 when fonts are not started.
int defaultFontHandle();
bool drawString(int x, int y, std::string_view text, uint32_t rgb, uint32_t edgeRgb = 0);
int stringWidth(std::string_view text);

}  // namespace platform
