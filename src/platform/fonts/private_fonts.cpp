// Font files registered for this process only: the game's own fonts. Each file is opened through the
// game folder's confined open, and fontconfig is told of its faces as FreeType opens them from that
// descriptor, reading only the parts of the file that naming the faces needs (never the file whole):
// neither library is ever handed the file's path to resolve, so a font file that is (or becomes) a
// link leading out of the game folder is refused, whatever another program does to it meanwhile. The
// faces are kept in a font set of their own, listed and matched beside the installed fonts.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
// clang-format off
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "platform/files/files.h"
#include "platform/fonts/font_faces.h"
#include "platform/fonts/fonts.h"
#include "platform/fonts/game_font_files.h"

namespace platform {

namespace {

struct PrivateFont {
    std::string path;
    std::vector<FcPattern*> faces;  // owned by the font set
};

struct PrivateFonts {
    std::vector<PrivateFont> files;
    FcFontSet* set = nullptr;  // every face of every file; null when there is none
};

PrivateFonts& registered() {
    static PrivateFonts fonts;
    return fonts;
}

// Describes the faces of a font file open as a stream as fontconfig describes a file it scans itself:
// each face of a collection, each named instance of a variable font that differs from its default and
// the variable font itself, with the configuration's scan rules applied, so that their families are
// matched by name as those of an installed file are. Each pattern names the file by its path. False
// (and nothing described) when the bytes hold no face.
bool describeFaces(fontsys::GameFontStream& stream, const std::string& path, std::vector<FcPattern*>& out) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FcConfig* config = FcConfigReference(nullptr);
    const auto* file = reinterpret_cast<const FcChar8*>(path.c_str());
    constexpr unsigned kVariable = 0x8000;  // the instance number of the variable font itself
    bool failed = false;
    FT_Long faceCount = 1;
    for (FT_Long faceIndex = 0; faceIndex < faceCount && !failed; ++faceIndex) {
        FT_Face face = nullptr;
        if (stream.openFace(library, faceIndex, &face) != 0) break;
        faceCount = face->num_faces;
        unsigned instances = static_cast<unsigned>(face->style_flags >> 16);
        FT_MM_Var* variation = nullptr;
        if (instances != 0 && FT_Get_MM_Var(face, &variation) != 0) {
            variation = nullptr;
            instances = 0;
        }
        // The default instance (0), the named ones and the variable font, in that order.
        for (unsigned instance = 0; !failed;) {
            bool described = true;
            if (instance == kVariable || instance > instances) {
                FT_Set_Var_Design_Coordinates(face, 0, nullptr);
            } else if (instance != 0) {
                const FT_Var_Named_Style& style = variation->namedstyle[instance - 1];
                described = false;
                for (FT_UInt axis = 0; axis < variation->num_axis; ++axis)
                    if (style.coords[axis] != variation->axis[axis].def) described = true;
                if (described) FT_Set_Var_Design_Coordinates(face, variation->num_axis, style.coords);
            }
            if (described) {
                const unsigned id = (instance << 16) + static_cast<unsigned>(faceIndex);
                if (FcPattern* pattern = FcFreeTypeQueryFace(face, file, id, nullptr)) {
                    FcConfigSubstitute(config, pattern, FcMatchScan);
                    out.push_back(pattern);
                } else if (instance != kVariable) {
                    failed = true;
                }
            }
            if (instance < instances)
                ++instance;
            else if (instance == instances)
                instance = kVariable;
            else
                break;
        }
        if (variation) FT_Done_MM_Var(library, variation);
        FT_Done_Face(face);
    }
    if (config) FcConfigDestroy(config);
    FT_Done_FreeType(library);
    return !out.empty();
}

// Makes the font set anew from the faces of the files registered.
void rebuildSet() {
    PrivateFonts& fonts = registered();
    FcFontSet* set = nullptr;
    for (const PrivateFont& font : fonts.files) {
        for (FcPattern* face : font.faces) {
            if (!set) set = FcFontSetCreate();
            if (!set) break;
            FcPatternReference(face);
            if (!FcFontSetAdd(set, face)) FcPatternDestroy(face);
        }
    }
    if (fonts.set) FcFontSetDestroy(fonts.set);
    fonts.set = set;
    fontsys::forgetLookups();
}

}  // namespace

namespace {

// Names the faces of one file and adds them, reading at most `limit` bytes of it. Sets `read` to the
// bytes read and `overLimit` when naming needed more.
bool addFile(const std::string& path, std::uint64_t limit, std::uint64_t& read, bool& overLimit) {
    read = 0;
    overLimit = false;
    if (!fontsStarted() || path.empty()) return false;
    fontsys::GameFontStream stream;
    PrivateFont font{path, {}};
    bool described = false;
    if (stream.open(path, fontsys::kMaxGameFontBytes, limit)) {
        described = describeFaces(stream, path, font.faces);
        read = stream.bytesRead();
        overLimit = stream.limitReached();
    } else if (errno == EXDEV) {
        fontsys::reportOnce("outside:" + path, "font file lies outside the game folder: " + path);
        return false;
    } else if (errno != EFBIG) {
        return false;
    }
    if (overLimit) {
        for (FcPattern* face : font.faces) FcPatternDestroy(face);
        return false;
    }
    if (!described) {
        fontsys::reportOnce("file:" + path, "font file cannot be read: " + path);
        return false;
    }
    PrivateFonts& fonts = registered();
    if (!fonts.set) fonts.set = FcFontSetCreate();
    bool added = fonts.set != nullptr;
    for (FcPattern* face : font.faces) {
        if (added && FcFontSetAdd(fonts.set, face)) continue;
        added = false;
        FcPatternDestroy(face);
    }
    if (!added) {
        // What was added of the file goes with it.
        rebuildSet();
        return false;
    }
    fonts.files.push_back(std::move(font));
    fontsys::forgetLookups();
    return true;
}

}  // namespace

bool addPrivateFontFile(const std::string& path) {
    std::uint64_t read = 0;
    bool overLimit = false;
    return addFile(path, UINT64_MAX, read, overLimit);
}

bool removePrivateFontFile(const std::string& path) {
    auto& files = registered().files;
    auto it = std::find_if(files.begin(), files.end(), [&](const PrivateFont& font) { return font.path == path; });
    if (it == files.end()) return false;
    files.erase(it);
    rebuildSet();
    return true;
}

void removeAllPrivateFontFiles() {
    PrivateFonts& fonts = registered();
    if (fonts.files.empty() && !fonts.set) return;
    fonts.files.clear();
    rebuildSet();
}

std::vector<std::string> addPrivateFontFolder(const std::string& folder, FontNamingBudget* budget,
                                              const std::function<bool()>& stop) {
    std::vector<std::string> added;
    if (!fontsStarted() || folder.empty()) return added;
    auto hasExtension = [](std::string_view name, const char* ext) {
        if (name.size() < 4) return false;
        std::string tail(name.substr(name.size() - 4));
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return tail == ext;
    };
    // Only the font files' names are looked at; the listing is in name order. Each is opened through
    // the confined open, which refuses a link that leads out of the game folder and anything but a
    // regular file.
    std::vector<DirectoryEntry> entries;
    listDirectoryInGameFolder(folder, entries, [&](std::string_view name) {
        return hasExtension(name, ".ttf") || hasExtension(name, ".ttc");
    });
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries)
        if (!entry.isDirectory) names.push_back(entry.name);
    std::uint64_t skipped = 0;
    std::string firstSkipped;
    for (const char* ext : {".ttf", ".ttc"}) {
        for (const std::string& name : names) {
            if (!hasExtension(name, ext)) continue;
            if (stop && stop()) return added;
            std::string path = folder;
            if (path.back() != '/') path += '/';
            path += name;
            if (budget && budget->left < kFontNamingFileCost) {
                if (skipped++ == 0) firstSkipped = path;
                continue;
            }
            std::uint64_t read = 0;
            bool overLimit = false;
            if (addFile(path, budget ? budget->left : UINT64_MAX, read, overLimit)) added.push_back(path);
            if (!budget) continue;
            if (overLimit) {
                // Naming this file needs more than is left: it is skipped, and so is every file after it.
                budget->left = 0;
                if (skipped++ == 0) firstSkipped = path;
                continue;
            }
            budget->left -= std::min(budget->left, std::max(read, kFontNamingFileCost));
        }
    }
    if (skipped > 0) {
        fontsys::reportOnce("skipped:" + folder, std::to_string(skipped) +
                                                     " font file(s) skipped, past what start-up reads of "
                                                     "the game's fonts; the first: " + firstSkipped);
    }
    return added;
}

std::vector<std::string> privateFontFiles() {
    std::vector<std::string> paths;
    for (const PrivateFont& font : registered().files) paths.push_back(font.path);
    return paths;
}

namespace fontsys {

FcFontSet* privateFontSet() {
    return registered().set;
}

bool isPrivateFontFile(const std::string& path) {
    const auto& files = registered().files;
    return std::any_of(files.begin(), files.end(), [&](const PrivateFont& font) { return font.path == path; });
}

}  // namespace fontsys

}  // namespace platform
