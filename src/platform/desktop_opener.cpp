#include "platform/desktop_opener.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// The file's URL: characters outside the unreserved set and the path separator are percent-encoded.
std::string fileUrl(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// Calls each(entry) for each absolute entry of the search path, in order.
template <typename Each>
void forEachAbsoluteEntry(std::string_view searchPath, Each&& each) {
    while (true) {
        const size_t colon = searchPath.find(':');
        const std::string_view entry = searchPath.substr(0, colon);
        if (!entry.empty() && entry[0] == '/') each(entry);
        if (colon == std::string_view::npos) return;
        searchPath.remove_prefix(colon + 1);
    }
}

bool isExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The environment with its PATH given as the value (added where it had none).
std::vector<std::string> environmentWithPath(const std::string& path) {
    std::vector<std::string> variables;
    bool replaced = false;
    for (char** at = environ; at != nullptr && *at != nullptr; ++at) {
        const std::string_view variable(*at);
        if (variable.starts_with("PATH=")) {
            if (!replaced) variables.push_back("PATH=" + path);
            replaced = true;
        } else {
            variables.emplace_back(variable);
        }
    }
    if (!replaced) variables.push_back("PATH=" + path);
    return variables;
}

// The folder the file is in; "/" for a file there.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string absoluteSearchPath(std::string_view searchPath) {
    std::string joined;
    forEachAbsoluteEntry(searchPath, [&](std::string_view entry) {
        if (!joined.empty()) joined += ':';
        joined += entry;
    });
    return joined;
}

std::string findInAbsoluteSearchPath(std::string_view program, std::string_view searchPath) {
    std::string found;
    forEachAbsoluteEntry(searchPath, [&](std::string_view entry) {
        if (!found.empty()) return;
        std::string candidate(entry);
        if (candidate.back() != '/') candidate += '/';
        candidate += program;
        if (isExecutableFile(candidate)) found = std::move(candidate);
    });
    return found;
}

bool openWithDesktopOpener(const std::string& path, std::string_view searchPath) {
    const std::string opener = findInAbsoluteSearchPath("xdg-open", searchPath);
    if (opener.empty() || path.empty() || path[0] != '/') return false;
    const std::string url = fileUrl(path);
    const std::vector<std::string> variables = environmentWithPath(absoluteSearchPath(searchPath));
    std::vector<char*> environment;
    for (const std::string& variable : variables) environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    const char* home = std::getenv("HOME");
    // posix_spawn starts the opener without copying this process (and tells when it could not be
    // started); its current folder is entered in the new process before the opener runs.
    pid_t child = -1;
    for (const std::string& folder :
         {folderOf(path), std::string(home != nullptr && home[0] == '/' ? home : "/"), std::string("/")}) {
        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init(&actions) != 0) return false;
        int result = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (result == 0)
            result = posix_spawn(&child, opener.c_str(), &actions, nullptr, arguments, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        if (result == 0) break;
        child = -1;
        // A folder that cannot be entered: the next; any other failure is the opener's own.
        if (result != ENOENT && result != EACCES && result != ENOTDIR) return false;
    }
    if (child < 0) return false;
    // The opener may run for as long as the program it starts: a thread of its own waits for its end,
    // so that it leaves no finished process behind and the game never waits for it.
    try {
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the finished opener stays listed until the program ends.
    }
    return true;
}

}  // namespace platform
