#include "platform/fonts/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/fonts/fonts.h"

namespace platform::fontsys {

namespace {

// Windows face names (with their localised spellings) and the installed families that stand in for
// them, best first. The Japanese faces go to the IPA fonts; the others to common Debian fonts.
struct Alias {
    std::vector<std::string> names;
    std::vector<std::string> targets;
};

// Names are compared after ASCII folding, so spellings differing only in ASCII case need no entry
// of their own, while full-width and localised spellings do. The first alias holding a name wins,
// so a name should stand in one entry only.
const std::vector<Alias>& aliasTable() {
    static const std::vector<Alias> table = {
        {{"Meiryo", "メイリオ", "Meiryo UI", "Yu Gothic", "游ゴシック", "Yu Gothic UI"},
         {"IPAexGothic", "IPAPGothic", "IPAGothic"}},
        {{"MS UI Gothic", "MS PGothic", "ＭＳ Ｐゴシック"}, {"IPAPGothic", "IPAexGothic", "IPAGothic"}},
        {{"MS Gothic", "ＭＳ ゴシック", "Osaka"}, {"IPAGothic", "IPAexGothic", "IPAPGothic"}},
        {{"MS Mincho", "ＭＳ 明朝"}, {"IPAMincho", "IPAexMincho", "IPAPMincho"}},
        {{"MS PMincho", "ＭＳ Ｐ明朝", "Yu Mincho", "游明朝"}, {"IPAPMincho", "IPAexMincho", "IPAMincho"}},
        {{"Malgun Gothic", "맑은 고딕", "Gulim", "굴림", "Dotum", "돋움"},
         {"NanumGothic", "Noto Sans CJK KR", "UnDotum"}},
        {{"Batang", "바탕"}, {"NanumMyeongjo", "Noto Serif CJK KR", "UnBatang"}},
        {{"Microsoft JhengHei", "微軟正黑體"}, {"Noto Sans CJK TC", "AR PL UMing TW", "WenQuanYi Zen Hei"}},
        {{"PMingLiu", "新細明體", "MingLiU", "細明體"},
         {"AR PL UMing TW", "Noto Serif CJK TC", "Noto Sans CJK TC"}},
        {{"Microsoft YaHei", "微软雅黑", "黑体", "SimHei"},
         {"Noto Sans CJK SC", "WenQuanYi Zen Hei", "WenQuanYi Micro Hei"}},
        {{"KaiTi", "楷体"}, {"AR PL UKai CN", "Noto Serif CJK SC"}},
        {{"SimSun", "宋体", "SimSun-ExtB", "中易宋体", "NSimSun", "新宋体"},
         {"AR PL UMing CN", "Noto Serif CJK SC"}},
        {{"Arial", "Segoe UI", "Tahoma", "Verdana", "System", "MS Shell Dlg", "MS Sans Serif"},
         {"Liberation Sans", "DejaVu Sans"}},
        {{"Times New Roman", "MS Serif"}, {"Liberation Serif", "DejaVu Serif"}},
        {{"Courier New", "Consolas"}, {"Liberation Mono", "DejaVu Sans Mono"}},
    };
    return table;
}

// Families tried, in order, when a face name leads nowhere.
const std::vector<std::string>& defaultFamilies() {
    static const std::vector<std::string> list = {"IPAexGothic", "IPAPGothic", "IPAGothic", "DejaVu Sans"};
    return list;
}

// ASCII case folding; the bytes of other characters stay as they are.
std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An entry in installed with the value false remembers a family that was not found, so repeated
// requests for a missing face do not list the fonts again. Each true entry has its file in
// familyFiles under the same key; the two maps are filled and cleared together.
struct FaceState {
    bool started = false;
    std::map<std::string, bool> installed;        // folded family -> listed
    std::map<std::string, FaceFile> familyFiles;  // folded family -> chosen file
    std::set<std::string> reported;
    std::function<void(const std::string&)> reportHandler;
};

FaceState& faces() {
    static FaceState s;
    return s;
}

// The font sets looked in: the installed fonts and the private font files. The configuration is held
// while they are used.
struct FontSets {
    FcConfig* config = FcConfigReference(nullptr);
    // Borrowed pointers: the sets are not destroyed here, only the reference to the configuration
    // is given back. The filled slots come first, so the first count entries are valid even when
    // one of the two sets is null.
    FcFontSet* sets[2] = {};
    int count = 0;

    FontSets() {
        if (config == nullptr) return;
        if (FcFontSet* installed = FcConfigGetFonts(config, FcSetSystem)) sets[count++] = installed;
        if (FcFontSet* own = privateFontSet()) sets[count++] = own;
    }
    ~FontSets() {
        if (config) FcConfigDestroy(config);
    }
    FontSets(const FontSets&) = delete;
    FontSets& operator=(const FontSets&) = delete;
};

// Lists the faces of a family: file, index, weight, slant and family names.
FcFontSet* listFamily(std::string_view family) {
    std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_FAMILY, nullptr);
    FontSets sets;
    FcFontSet* set = objects && sets.config ? FcFontSetList(sets.config, sets.sets, sets.count, pattern, objects)
                                            : nullptr;
    if (objects) FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return set;
}

}  // namespace

// Null when the face has no alias. The pointer leads into the static table, so it stays valid and
// must not be freed. For example "ARIAL" folds to "arial", matches the entry of "Arial" and gives
// Liberation Sans, then DejaVu Sans.
const std::vector<std::string>* aliasTargets(std::string_view face) {
    std::string key = folded(face);
    for (const Alias& alias : aliasTable())
        for (const std::string& name : alias.names)
            if (folded(name) == key) return &alias.targets;
    return nullptr;
}

bool familyInstalled(std::string_view family) {
    if (family.empty() || !faces().started) return false;
    FaceFile file;
    return findFamilyFile(family, &file);
}

// Writes to out only when it returns true, so callers can try several families in turn with the
// same out.
bool findFamilyFile(std::string_view family, FaceFile* out) {
    FaceState& s = faces();
    if (family.empty() || !s.started) return false;
    std::string key = folded(family);
    if (auto it = s.installed.find(key); it != s.installed.end()) {
        if (!it->second) return false;
        *out = s.familyFiles[key];
        return true;
    }
    FcFontSet* set = listFamily(family);
    bool found = false;
    FaceFile best;
    int bestScore = 0;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            FcChar8* file = nullptr;
            // A pattern without a file cannot be opened by path, so it is passed over. The values
            // set below stand in for properties that a pattern lacks: index 0, regular weight,
            // upright.
            if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(p, FC_SLANT, 0, &slant);
            // Upright regular first; among equals the first listed wins (the list order is stable).
            int score = std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
            std::string path = reinterpret_cast<const char*>(file);
            // Equal scores go to the path that sorts first in byte order, which keeps the choice
            // independent of the order of the list. Faces with the same score in one file keep the
            // first listed.
            if (!found || score < bestScore || (score == bestScore && path < best.path)) {
                FcChar8* fam = nullptr;
                FcPatternGetString(p, FC_FAMILY, 0, &fam);
                // The strings are copied here because fontconfig's pointers belong to the set
                // destroyed below.
                best = FaceFile{path, index, fam ? reinterpret_cast<const char*>(fam) : std::string(family),
                                isPrivateFontFile(path)};
                bestScore = score;
                found = true;
            }
        }
        FcFontSetDestroy(set);
    }
    // A failure is recorded as well, whether the family has no usable face or the listing gave
    // nothing.
    s.installed[key] = found;
    if (found) {
        s.familyFiles[key] = best;
        *out = best;
    }
    return found;
}

bool defaultFaceFile(FaceFile* out) {
    if (!faces().started) return false;
    for (const std::string& family : defaultFamilies())
        if (findFamilyFile(family, out)) return true;
    // Whatever fontconfig offers for sans-serif.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern) return false;
    FontSets sets;
    FcPattern* match = nullptr;
    if (sets.config) {
        // Fontconfig needs both substitutions done before a match: the first applies the
        // configuration's rules, such as which families stand for sans-serif, and the second fills
        // in the properties still unset.
        FcConfigSubstitute(sets.config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        match = FcFontSetMatch(sets.config, sets.sets, sets.count, pattern, &result);
    }
    FcPatternDestroy(pattern);
    bool ok = false;
    if (match) {
        FcChar8* file = nullptr;
        FcChar8* fam = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetString(match, FC_FAMILY, 0, &fam);
            const std::string path = reinterpret_cast<const char*>(file);
            *out = FaceFile{path, index, fam ? reinterpret_cast<const char*>(fam) : std::string("sans-serif"),
                            isPrivateFontFile(path)};
            ok = true;
        }
        FcPatternDestroy(match);
    }
    return ok;
}

// fellBack tells that neither the name nor an alias target was found; it is set even when the
// default lookup then fails too. An alias target counts as a proper result and leaves it false. An
// empty face goes straight to the defaults.
bool resolveFace(std::string_view face, FaceFile* out, bool* fellBack) {
    *fellBack = false;
    if (findFamilyFile(face, out)) return true;
    if (const auto* targets = aliasTargets(face))
        for (const std::string& target : *targets)
            if (findFamilyFile(target, out)) return true;
    *fellBack = true;
    return defaultFaceFile(out);
}

// Calling it again while started changes nothing and keeps the remembered lookups. After a failed
// FcInit the state stays stopped, so a later call tries again.
bool startFaces() {
    FaceState& s = faces();
    if (s.started) return true;
    if (!FcInit()) return false;
    s.started = true;
    forgetLookups();
    return true;
}

// The report handler outlives a stop, while the keys already reported are cleared, so the same
// message can appear again after the next start.
void stopFaces() {
    FaceState& s = faces();
    s.started = false;
    forgetLookups();
    s.reported.clear();
    // Releases fontconfig's configuration; the next start reads it again. (The private font files
    // have been removed before.)
    FcFini();
}

void forgetLookups() {
    faces().installed.clear();
    faces().familyFiles.clear();
}

void reportOnce(const std::string& key, const std::string& message) {
    FaceState& s = faces();
    // The key is entered before the handler runs, so a handler that leads back here with the same
    // key does not report it twice. Later messages under a used key are dropped even if their text
    // differs.
    if (!s.reported.insert(key).second) return;
    if (s.reportHandler)
        s.reportHandler(message);
    else
        std::fprintf(stderr, "quorvel: %s\n", message.c_str());
}

void resetReports() {
    faces().reported.clear();
}

// An empty handler sends the reports to stderr again.
void setReportHandler(std::function<void(const std::string&)> handler) {
    faces().reportHandler = std::move(handler);
}

}  // namespace platform::fontsys

namespace platform {

void setFontReportHandler(std::function<void(const std::string&)> handler) {
    fontsys::setReportHandler(std::move(handler));
}

void forgetFontReports() {
    fontsys::resetReports();
}

// Follows the same steps as resolveFace but stops before the defaults, so a face that would only
// get a fallback font does not exist here.
bool fontFaceExists(std::string_view face) {
    if (face.empty() || !fontsys::faces().started) return false;
    if (fontsys::familyInstalled(face)) return true;
    if (const auto* targets = fontsys::aliasTargets(face))
        for (const std::string& target : *targets)
            if (fontsys::familyInstalled(target)) return true;
    return false;
}

// The family is the one of the font actually chosen, which for an alias or a fallback differs from
// the face asked for. Empty when nothing resolves, which includes the time before startFaces.
std::string resolvedFontFamily(std::string_view face) {
    fontsys::FaceFile file;
    bool fellBack = false;
    if (!fontsys::resolveFace(face, &file, &fellBack)) return std::string();
    return file.family;
}

}  // namespace platform
