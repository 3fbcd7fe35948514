// Font files registered for this process only: fontconfig's application fonts. fontconfig can only
// drop all application fonts at once, so removing one file drops them all and adds the others back.
#include <fontconfig/fontconfig.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/fonts/font_faces.h"
#include "platform/fonts/fonts.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

namespace {

std::vector<std::string>& registered() {
    static std::vector<std::string> files;
    return files;
}

// A file below a game folder whose path passes the system's limit is given to fontconfig through the
// game folder's descriptor.
bool addToFontconfig(const std::string& path) {
    const std::string systemPath = systemPathOf(path);
    return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(systemPath.c_str())) == FcTrue;
}

// A regular file (links followed), looked up from the game folder when it lies below it.
bool isRegularFile(const std::string& path) {
    struct stat info;
    return statUnconfined(path, info) && S_ISREG(info.st_mode);
}

}  // namespace

bool addPrivateFontFile(const std::string& path) {
    if (!fontsStarted() || path.empty()) return false;
    if (!isRegularFile(path)) return false;
    if (!addToFontconfig(path)) {
        fontsys::reportOnce("file:" + path, "font file cannot be read: " + path);
        return false;
    }
    registered().push_back(path);
    fontsys::forgetLookups();
    return true;
}

bool removePrivateFontFile(const std::string& path) {
    auto& files = registered();
    auto it = std::find(files.begin(), files.end(), path);
    if (it == files.end()) return false;
    files.erase(it);
    FcConfigAppFontClear(nullptr);
    std::vector<std::string> kept;
    for (const std::string& file : files)
        if (addToFontconfig(file)) kept.push_back(file);
    files = kept;
    fontsys::forgetLookups();
    return true;
}

void removeAllPrivateFontFiles() {
    if (registered().empty()) return;
    registered().clear();
    FcConfigAppFontClear(nullptr);
    fontsys::forgetLookups();
}

std::vector<std::string> addPrivateFontFolder(const std::string& folder) {
    std::vector<std::string> added;
    if (!fontsStarted() || folder.empty()) return added;
    auto hasExtension = [](std::string_view name, const char* ext) {
        if (name.size() < 4) return false;
        std::string tail(name.substr(name.size() - 4));
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return tail == ext;
    };
    // Only the font files' names are looked at; the listing is in name order.
    std::vector<DirectoryEntry> entries;
    listDirectory(folder, entries, [&](std::string_view name) {
        return hasExtension(name, ".ttf") || hasExtension(name, ".ttc");
    });
    std::vector<std::string> names;
    // A link the listing tells nothing of (it leads out of the game folder, or nowhere) is looked at below.
    for (const DirectoryEntry& entry : entries)
        if (entry.isRegularFile || (entry.isSymbolicLink && !entry.isDirectory)) names.push_back(entry.name);
    for (const char* ext : {".ttf", ".ttc"}) {
        for (const std::string& name : names) {
            if (!hasExtension(name, ext)) continue;
            std::string path = folder;
            if (path.back() != '/') path += '/';
            path += name;
            // The game's own fonts lie in the game folder: a file that a link puts outside is refused.
            if (!existsInGameFolder(path)) {
                if (errno == EXDEV)
                    fontsys::reportOnce("outside:" + path, "font file lies outside the game folder: " + path);
                continue;
            }
            if (addPrivateFontFile(path)) added.push_back(path);
        }
    }
    return added;
}

std::vector<std::string> privateFontFiles() {
    return registered();
}

}  // namespace platform
