#include "platform/desktop_opener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
    // Everything the child needs is made before the fork: between a fork and an exec in a process
    // with threads, only calls safe in a signal handler may be made.
    const std::string url = fileUrl(path);
    const std::string folder = folderOf(path);
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home != nullptr && home[0] == '/' ? home : "/";
    const std::vector<std::string> variables = environmentWithPath(absoluteSearchPath(searchPath));
    std::vector<char*> environment;
    for (const std::string& variable : variables) environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    // The exec's failure comes back through the pipe, which closes unwritten when the exec succeeds.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    // The opener runs in a grandchild, so that no child is left for this process to wait for however
    // long it runs: the child that starts it ends at once.
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            if (chdir(folder.c_str()) != 0 && chdir(homeFolder.c_str()) != 0 && chdir("/") != 0) _exit(127);
            execve(opener.c_str(), arguments, environment.data());
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(report[1]);
    bool started = false;
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        int error = 0;
        ssize_t got;
        do {
            got = read(report[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
    }
    close(report[0]);
    return started;
}

}  // namespace platform
