#pragma once
// Inner part of the font layer: from face names to font files. Windows face names resolve through
// one alias table to installed families; fontconfig lists the installed families, private font files
// included. Not for use outside src/platform/fonts.
#include <string>
#include <string_view>
#include <vector>

namespace platform::fontsys {

// One face inside a font file.
struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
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

// Sends a report once per key.
void reportOnce(const std::string& key, const std::string& message);
void resetReports();

}  // namespace platform::fontsys
