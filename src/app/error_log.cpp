#include "app/error_log.h"

#include <cstdio>
#include <deque>

#include "base/path_helpers.h"
#include "platform/files/files.h"

namespace {

// What this run wrote to the log at `path`: its entries, the oldest forgotten past the bound.
struct KeptLog {
    std::string path;
    std::string bytes;
    std::deque<std::size_t> entrySizes;  // oldest first
};
KeptLog s_kept;

// Set when an entry failed part-way and its written part had to stay in the log (another program had
// appended to it meanwhile, so taking the part back would have cut off that program's bytes): the next
// entry written to that log says so first.
std::string s_cutShortIn;

constexpr std::string_view kCutShortNote =
    "(An earlier entry of this run was cut short in this log: the disk was full or the file too large.)";

// Keeps an entry written to the log at the path; the oldest entries go past the bound, in one move.
void keep(const std::string& path, const std::string& entry) {
    if (s_kept.path != path) s_kept = KeptLog{path, {}, {}};
    s_kept.bytes += entry;
    s_kept.entrySizes.push_back(entry.size());
    std::size_t forgotten = 0;
    while (s_kept.bytes.size() - forgotten > kKeptErrorLogBytes) {
        forgotten += s_kept.entrySizes.front();
        s_kept.entrySizes.pop_front();
    }
    s_kept.bytes.erase(0, forgotten);
}

}  // namespace

std::string errorLogPath() {
    return exeFolderUtf8() + "Game_ErrorLog.txt";
}

void startErrorLog() {
    platform::removeFileInGameFolder("Game_ErrorLog.txt");
    forgetErrorLog();
}

void forgetErrorLog() {
    s_kept = KeptLog{};
    s_cutShortIn.clear();
}

bool appendErrorLogEntry(const std::string& path, std::initializer_list<std::string_view> lines) {
    std::string entry;
    if (!s_cutShortIn.empty() && s_cutShortIn == path) {
        entry += kCutShortNote;
        entry += "\r\n";
    }
    for (std::string_view line : lines) {
        entry += platform::toCrLf(line);
        entry += "\r\n";
    }
    // Through the game folder's writing open: a link at the log's name leading out of the folder, or a
    // named pipe there, is not written. A log that shares its file with another name becomes a new file
    // holding what this run wrote to it, so the other name keeps its bytes and none of them are copied.
    const std::string_view earlier =
        s_kept.path == path ? std::string_view(s_kept.bytes) : std::string_view();
    bool partLeft = false;
    if (platform::appendFileInGameFolder(path, entry, earlier, &partLeft)) {
        if (s_cutShortIn == path) s_cutShortIn.clear();
        keep(path, entry);
        return true;
    }
    if (partLeft) s_cutShortIn = path;
    for (std::string_view line : lines)
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    return false;
}

std::size_t keptErrorLogBytes() {
    return s_kept.bytes.size();
}
