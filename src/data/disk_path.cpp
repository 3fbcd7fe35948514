/*
 * Turns a game-data path into one spelled as on the disk: an exact hit returns at once, otherwise
 * the path is rebuilt component by component, each checked inside the folder resolved so far and,
 * failing that, matched by scanning it.
 */
#include "data/disk_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool exists(const std::string& path) {
    // lstat does not follow a final link, so a dangling link still counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to ASCII case; empty when none.
std::string findCaseInsensitive(const std::string& folder, const std::string& name) {
    std::string found;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
                found = entry->d_name;
                break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

}  // namespace

std::string resolveDiskPath(const std::string& path) {
    if (path.empty()) return {};
    std::string text = path;
    for (char& c : text)
        if (c == '\\') c = '/';
    if (exists(text)) return text;

    std::string result;
    std::size_t pos = 0;
    if (text[0] == '/') {
        result = "/";
        pos = 1;
    }
    // Once one component has no match, nothing below it can be looked up, so the rest are appended
    // as written.
    bool missing = false;
    while (pos <= text.size()) {
        std::size_t end = text.find('/', pos);
        if (end == std::string::npos) end = text.size();
        std::string component = text.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        std::string candidate =
            result.empty() || result.back() == '/' ? result + component : result + "/" + component;
        if (!missing && component != "." && component != ".." && !exists(candidate)) {
            std::string folder = result.empty() ? std::string(".") : result;
            std::string match = findCaseInsensitive(folder, component);
            if (match.empty()) {
                missing = true;
            } else {
                // With data/pic.png on a case-sensitive disk, "Data\Pic.png" gives "data", then
                // "data/pic.png".
                candidate = result.empty() || result.back() == '/' ? result + match : result + "/" + match;
            }
        }
        result = candidate;
    }
    // Empty components were skipped above, which also dropped a trailing slash; it is put back
    // here.
    if (!text.empty() && text.back() == '/' && (result.empty() || result.back() != '/')) result += '/';
    return result;
}
