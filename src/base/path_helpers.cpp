#include "base/path_helpers.h"

#include <cstring>
#include <vector>

#include "base/string_helpers.h"
#include "platform/files/files.h"
#include "platform/text_conversion.h"

bool isSafeGamePath(int mode, std::string_view path) {
    if (path.starts_with("//") || path.starts_with("\\\\")) return false;
    if (path.size() > 1 && path.find("..", 1) != std::string_view::npos) return false;
    if (path.find_first_of(":%") != std::string_view::npos) return false;
    if (path.find(".\\") != std::string_view::npos || path.find("./") != std::string_view::npos) return false;
    if (mode >= 1 &&
        (path.find("../") != std::string_view::npos || path.find("..\\") != std::string_view::npos)) {
        return false;
    }
    // Absolute paths leave the game folder, and so does a path that starts by climbing out of it (".."
    // alone or before a separator). A name that merely begins with two dots ("..abc.png") is a name
    // inside the folder like any other.
    if (path.starts_with('/') || path.starts_with('\\')) return false;
    if (path.starts_with("..") && (path.size() == 2 || path[2] == '/' || path[2] == '\\')) return false;
    return true;
}

std::string createGameFolderPath(std::string_view path) {
    std::string cleanPath = replaceAll(replaceAll(path, "\\", "/"), "..", "");
    size_t lastSlash = cleanPath.rfind('/');
    if (lastSlash == std::string::npos) return cleanPath;
    if (cleanPath.size() > 1) platform::makeDirectoriesInGameFolder(cleanPath.substr(0, lastSlash));
    return cleanPath.substr(lastSlash + 1);
}

namespace {

// The rule on the text of a path: "BASICDATA" followed by a separator, and ".DAT" or ".PROJECT".
bool namesGameDataFile(std::string_view path) {
    std::string upper(path);
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return (upper.find("BASICDATA\\") != std::string::npos ||
            upper.find("BASICDATA/") != std::string::npos) &&
           (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos);
}

}  // namespace

bool isProtectedGameDataFile(std::string_view path) {
    if (namesGameDataFile(path)) return true;
    std::string real;
    return platform::realPathInGameFolder(path, real) && namesGameDataFile(real);
}

namespace {

std::string withTrailingSeparator(std::string_view folder) {
    std::string result = platform::normalizeSeparators(folder);
    if (result.back() != '/') result += '/';
    return result;
}

int moveTree(const std::string& source, const std::string& target) {
    platform::makeDirectoryInGameFolder(target);
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectoryInGameFolder(source, entries)) return 0;
    for (const platform::DirectoryEntry& entry : entries) {
        if (entry.name.starts_with(".")) continue;
        std::string from = source + entry.name;
        std::string to = target + entry.name;
        if (entry.isDirectory && !entry.isSymbolicLink) {
            if (moveTree(from + "/", to + "/") == 0) return 0;
            platform::removeEmptyDirectoryInGameFolder(from);
        } else {
            if (!platform::copyFileInGameFolder(from, to)) return 0;
            platform::removeFileInGameFolder(from);
        }
    }
    return 1;
}

}  // namespace

int copyDirectoryTree(std::string_view sourceFolder, std::string_view targetFolder) {
    if (sourceFolder.empty() || targetFolder.empty()) return 0;
    std::string source = withTrailingSeparator(sourceFolder);
    std::string target = withTrailingSeparator(targetFolder);
    if (!platform::directoryExists(source)) return 0;
    if (platform::samePathIgnoringCase(source, target)) return 0;
    // A target inside the source would be moved into itself without end.
    source = platform::resolvePath(source);
    target = platform::resolvePath(target);
    std::string sourceAbsolute = platform::absolutePath(source);
    std::string targetAbsolute = platform::absolutePath(target);
    if (targetAbsolute.size() >= sourceAbsolute.size() &&
        platform::samePathIgnoringCase(targetAbsolute.substr(0, sourceAbsolute.size()), sourceAbsolute)) {
        return 0;
    }
    return moveTree(source, target);
}

// Converted without a result ring, so the download worker may call it too.
std::u16string exeFolderW() {
    std::string bytes =
        platform::convertCodePage(platform::gameFolder(), platform::CodePageUtf8, platform::CodePageUtf16);
    std::u16string folder(bytes.size() / 2, u'\0');
    std::memcpy(folder.data(), bytes.data(), folder.size() * 2);
    return folder;
}

std::string exeFolderUtf8() {
    return platform::gameFolder();
}
