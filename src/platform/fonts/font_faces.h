#pragma once
// Inner part of the font layer: from face names to font files. Windows face names resolve through
// one alias table to installed families; fontconfig lists the installed families, private font files
// included. Not for use outside src/platform/fonts.
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fontsys {

// A font file of the game folder larger than this is neither named nor read: a font made of it reads it
// whole, and no further.
constexpr std::uint64_t kMaxGameFontBytes = std::uint64_t{256} << 20;

// One face inside a font file.
struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
    // A private font file of the game folder: read only through the game folder's confined open.
    bool gameFont = false;
};

// Installed stand-ins for a face name of the alias table, best first; null when the name has no alias.
const std::vector<std::string>* aliasTargets(std::string_view face);

// Whether fontconfig knows the family (installed or private), by any of its names, without case.
bool familyInstalled(std::string_view family);
// The regular upright face of an installed family; false when there is none.
bool findFamilyFile(std::string_view family, FaceFile* out);

// The file a face name is drawn with: the family itself, else its alias's first installed stand-in,
// else the installed default. `fellBack` says whether the installed default was taken. False when not
// even a default exists.
bool resolveFace(std::string_view face, FaceFile* out, bool* fellBack);
// The installed default face (Japanese-capable when one is installed).
bool defaultFaceFile(FaceFile* out);

bool startFaces();
void stopFaces();
// Forgets cached lookups (after private font files change).
void forgetLookups();

// The faces of the private font files, as fontconfig describes them (null when there are none); listed
// and matched beside the installed fonts.
FcFontSet* privateFontSet();
// Whether the path is that of a private font file.
bool isPrivateFontFile(const std::string& path);

// Sends a report once per key.
void reportOnce(const std::string& key, const std::string& message);
void resetReports();

}  // namespace platform::fontsys
