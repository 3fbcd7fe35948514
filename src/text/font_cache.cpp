/*
 * Makes kit fonts on demand, remembers their handles and decides which typeface each font slot
 * uses. selectDefaultFonts settles the faces, font types and default mode; get then creates the
 * font for one slot, edge width, mode and size, and handle reads back what get stored. Handles are
 * filed by slot and not by face, so selectDefaultFonts and setFontFace clear the cache once they
 * have changed the faces.
 */
#include "text/font_cache.h"

#include <algorithm>

#include "base/error_report.h"
#include "platform/fonts/fonts.h"
#include "state/game_system_state.h"
#include "text/font_cache_links.h"

namespace {

// The kit's font types.
constexpr int32_t TypePlain = 0x00;
constexpr int32_t TypePlainEdge = 0x01;
constexpr int32_t TypeAntialias8x8 = 0x22;
constexpr int32_t TypeAntialiasEdge8x8 = 0x23;
// The kit's character-set value with which every face is asked for.
constexpr int32_t DefaultCharset = 7;

struct LanguageFaces {
    std::vector<std::string> tried;
    std::string otherwise;
};

// The faces tried, in order, for a language code; null for codes that keep the current default face.
const LanguageFaces* facesForLanguage(int code) {
    static const LanguageFaces japanese{{"Meiryo"}, "MS UI Gothic"};
    static const LanguageFaces korean{{"Malgun Gothic", "Batang", "Gulim"}, "Malgun Gothic"};
    static const LanguageFaces traditionalChinese{
        {"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體"}, "Microsoft JhengHei"};
    static const LanguageFaces simplifiedChinese{
        {"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体"},
        "Microsoft YaHei"};
    static const LanguageFaces english{{"Arial", "Segoe UI", "Times New Roman", "MS Serif", "System"},
                                       "Arial"};
    static const LanguageFaces western{{"Segoe UI", "Times New Roman", "MS Serif"}, "Arial"};
    // Zero and negative codes land here too.
    if (code <= 1) return &japanese;
    switch (code) {
        case 2:
            return &korean;
        case 3:
            return &traditionalChinese;
        case 4:
            return &simplifiedChinese;
        case 5:
            return &english;
        case 6:
        case 7:
            return &western;
        default:
            return nullptr;
    }
}

// Only grows the list, so faces already set stay; afterwards indexes 0 to 3 are valid.
void ensureFaceSlots(FontCache& cache) {
    if (cache.faceNames.size() < 4) cache.faceNames.resize(4);
}

}  // namespace

// Never creates a font, so get has to run first. Unlike get it does not clamp: get files slot 7
// under slot 4, but asking for slot 7 here gives 0.
int32_t FontCache::handle(int slot, int edgeWidth, int mode, int size) const {
    if (slot < 0 || slot >= SlotCount || edgeWidth < 0 || edgeWidth >= EdgeWidthCount || size < 0) return 0;
    if (mode != 0 && mode != 1) mode = defaultMode == 1 ? 1 : 0;
    // Slot 1, edge width 2, mode 1 is vector (1 * 10 + 2) * 2 + 1 = 25.
    const std::vector<int32_t>& v = handles[vectorIndex(slot, edgeWidth, mode)];
    return size < static_cast<int>(v.size()) ? v[size] : 0;
}

void FontCache::get(int slot, int size, int thickness, int edgeWidth, int mode) {
    slot = std::clamp(slot, 0, SlotCount - 1);
    edgeWidth = std::clamp(edgeWidth, 0, EdgeWidthCount - 1);
    size = std::clamp(size, 0, MaxPixelSize);
    int32_t normal = typeNormal, edge = typeEdge;
    if (mode == 0) {
        normal = TypePlain;
        edge = TypePlainEdge;
    } else if (mode == 1) {
        normal = TypeAntialias8x8;
        edge = TypeAntialiasEdge8x8;
    } else {
        // The default types are already in place; only the vector is still to be chosen, by the
        // same rule as in handle, or the font would be stored where handle does not look.
        mode = defaultMode == 1 ? 1 : 0;
    }
    // Before the kit's font system starts (and after it ends) nothing can be made or reported.
    if (!platform::fontsStarted()) return;
    // This comes before the vector is sized, because clear cuts every vector back to 200 entries.
    // The count has to pass 100, so the 101st font is still made and the next request clears, even
    // one for a cached font.
    if (creations > CreationLimit) clear();
    std::vector<int32_t>& v = handles[vectorIndex(slot, edgeWidth, mode)];
    if (static_cast<int>(v.size()) <= size) v.resize(static_cast<size_t>(size) + 1, 0);
    if (v[size] != 0) return;
    ensureFaceSlots(*this);
    auto faceOf = [&]() -> std::string {
        return slot < 4 ? faceNames[slot] : g_gameSystemState.fontFaceName;
    };
    int32_t type = edgeWidth == 0 ? normal : edge;
    auto create = [&](const std::string& face) {
        return platform::createFont(face, size, thickness, type, edgeWidth);
    };
    int32_t h = create(faceOf());
    // The first failure gives up every cached font and tries once more with the same face. Handles
    // read earlier are stale after this.
    if (h <= 0) {
        clear();
        h = create(faceOf());
    }
    // Only a second failure is reported. Slots 0 to 3 then take over the default face, so later
    // sizes in that slot start from it.
    if (h <= 0) {
        showErrorReport(true, faceOf(), "This font was not generable.", "");
        if (slot < 4) faceNames[slot] = defaultFace;
        h = create(defaultFace);
    }
    // A clear in between brought the vector back to its first length: grow it again for a large size.
    // (Taken again by index: the report above may have replaced the cache's vectors.)
    std::vector<int32_t>& stored = handles[vectorIndex(slot, edgeWidth, mode)];
    if (static_cast<int>(stored.size()) <= size) stored.resize(static_cast<size_t>(size) + 1, 0);
    // A font that cannot be made at all is remembered as -1, so it is not tried (and reported) again
    // for every character until the next clear.
    stored[size] = h > 0 ? h : -1;
    // Failed attempts count as well; after a clear within this call the count restarts at 1.
    ++creations;
}

// Handles that callers still hold become invalid here and must be fetched again through get. Sizes
// 0 to 199 then fit without growth, while size 300 grows its vector to 301 entries.
void FontCache::clear() {
    platform::deleteAllFonts();
    creations = 0;
    for (auto& v : handles) v.assign(ClearedVectorLength, 0);
}

void selectDefaultFonts() {
    FontCache& c = g_fontCache;
    c.faceNames.assign(4, std::string());
    for (int i = 0; i < 4; ++i) c.faceNames[i] = gameFontFaceText(i);
    platform::setDefaultFontSize(10);
    platform::setDefaultFontThickness(5);
    // The remainder drops the hundreds: 102 gives 2 and so the Korean faces. A code of 8 or more
    // finds no list, and the default face stays as it was.
    int code = gameLanguageByte() % 100;
    if (const LanguageFaces* faces = facesForLanguage(code)) {
        // The fallback is set first and the first installed face replaces it, so the order of the
        // list is the order of preference.
        c.defaultFace = faces->otherwise;
        for (const std::string& face : faces->tried) {
            if (platform::fontFaceExists(face)) {
                c.defaultFace = face;
                break;
            }
        }
    }
    c.textCodePage = 65001;
    g_gameSystemState.fontFaceName = c.defaultFace;
    platform::setDefaultFontFace(c.defaultFace);
    // This waits until the default face is settled, since slots without a face of their own copy
    // it.
    for (std::string& face : c.faceNames)
        if (face.empty()) face = c.defaultFace;
    for (int32_t& charset : c.charsets) charset = DefaultCharset;
    c.clear();
    c.fontScale = 100;
    switch (gameTextDrawMode()) {
        case 0:
            c.typeNormal = TypeAntialias8x8;
            c.typeEdge = TypeAntialiasEdge8x8;
            c.defaultMode = 1;
            break;
        case 1:
            c.typeNormal = TypePlain;
            c.typeEdge = TypePlainEdge;
            c.defaultMode = 0;
            break;
        case 2:
            c.fontScale = 200;
            c.typeNormal = TypePlain;
            c.typeEdge = TypePlainEdge;
            break;
        // Any other mode keeps the earlier types and default mode; only the scale has gone back to
        // 100.
        default:
            break;
    }
}

// The requested name is recorded even when the face does not exist, and the flag tells the
// outcome: 1 for a face in use, 0 for an empty name, -1 for a face not found.
bool setFontFace(int slot, const std::string& face) {
    if (slot < 0 || slot > 4) return false;
    FontCache& c = g_fontCache;
    GameSystemState& gs = g_gameSystemState;
    ensureFaceSlots(c);
    if (gs.fontFaceList.size() < 5) gs.fontFaceList.resize(5);
    if (gs.fontFlags.size() < 5) gs.fontFlags.resize(5, 0);
    gs.fontFaceList[slot] = face;
    if (!face.empty() && platform::fontFaceExists(face)) {
        gs.fontFlags[slot] = 1;
        if (slot < 4)
            c.faceNames[slot] = face;
        else
            gs.fontFaceName = face;
    } else {
        gs.fontFlags[slot] = face.empty() ? 0 : -1;
        if (slot < 4) {
            std::string gameFace = gameFontFaceText(slot);
            c.faceNames[slot] = gameFace.empty() ? c.defaultFace : gameFace;
        } else {
            gs.fontFaceName = c.defaultFace;
        }
    }
    // The cached handles were made with the former face, so without this the slot would go on
    // drawing with it.
    c.clear();
    return true;
}
