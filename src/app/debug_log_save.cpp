// Saving the debug log to "DebugLog.txt": the file's bytes are made from the log in one pass and
// written on a thread of their own, so that the frames go on while a long log is converted and the file
// is written; the game's thread then has the desktop's program open a copy of it and confirms the save.
// The copy lies in a folder of the user's own: the game folder's "DebugLog.txt" could be swapped for a
// link between the write and the opening by another program, and the opener would show what it leads
// to.
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/debug_window.h"
#include "base/error_report.h"
#include "base/file_helpers.h"
#include "base/shared_globals.h"
#include "data/game_settings.h"
#include "platform/events.h"
#include "platform/files/files.h"
#include "platform/side_window.h"
#include "platform/window.h"
#include "uitext/ui_text.h"

namespace {

// The escape block that stands for a literal backslash in stored texts.
constexpr std::string_view Backslash("\x01\x02\x01", 3);
constexpr size_t StopCheckBytes = size_t{1} << 20;

bool special(char c) {
    return c == '\r' || c == '\n' || c == Backslash[0];
}

// Turns the log into the file's text piece by piece: every run of carriage returns right before a line
// feed removed, the backslash escapes resolved and, with crlf, each line feed written as CR LF. A run of
// returns or an escape may straddle two pieces.
class FileTextConverter {
  public:
    explicit FileTextConverter(bool crlf) : crlf_(crlf) {}

    void add(std::string_view piece, std::string& out) {
        size_t i = 0;
        while (i < piece.size()) {
            const char c = piece[i];
            if (matched_ > 0) {
                if (c == Backslash[matched_]) {
                    ++i;
                    if (++matched_ == Backslash.size()) {
                        matched_ = 0;
                        out += '\\';
                    }
                    continue;
                }
                // Not an escape after all: its start is text, and c is looked at again.
                out.append(Backslash.substr(0, matched_));
                matched_ = 0;
                continue;
            }
            if (c == '\r') {
                ++returns_;
                ++i;
                continue;
            }
            if (c == '\n') {
                returns_ = 0;
                if (crlf_) out += '\r';
                out += '\n';
                ++i;
                continue;
            }
            if (returns_ > 0) {
                out.append(returns_, '\r');
                returns_ = 0;
            }
            if (c == Backslash[0]) {
                matched_ = 1;
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < piece.size() && !special(piece[end])) ++end;
            out.append(piece.substr(i, end - i));
            i = end;
        }
    }

    // What a piece left open at the end of the log: returns without a line feed, the start of an escape.
    void finish(std::string& out) {
        out.append(returns_, '\r');
        out.append(Backslash.substr(0, matched_));
        returns_ = matched_ = 0;
    }

  private:
    bool crlf_;
    size_t returns_ = 0;
    size_t matched_ = 0;
};

// Feeds the pieces to the converter a mebibyte at a time, asking `stop` before each.
template <typename Pieces>
bool convert(const Pieces& pieces, bool crlf, std::string& out, const std::function<bool()>& stop) {
    FileTextConverter converter(crlf);
    size_t sinceCheck = StopCheckBytes;
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            if (sinceCheck >= StopCheckBytes) {
                if (stop && stop()) return false;
                sinceCheck = 0;
            }
            const size_t count = std::min(piece.size(), StopCheckBytes - sinceCheck);
            converter.add(piece.substr(0, count), out);
            piece.remove_prefix(count);
            sinceCheck += count;
        }
    }
    converter.finish(out);
    return true;
}

// One save from its start to its confirmation. Kept for the whole run (never destroyed, so that no
// thread is left to a destructor at exit).
struct SaveJob {
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    bool written = false;     // set by the worker before finished
    bool running = false;     // started and not yet finished here
    bool confirming = false;  // the confirmation is showing
    bool handOff = false;     // a copy is made for the desktop's program
    std::string path;
    std::string copy;  // the copy's path, set by the worker before finished; "" for none
};

SaveJob& saveJob() {
    static SaveJob* job = new SaveJob;
    return *job;
}

// Converts and writes the log. Everything the save holds is let go here before it says it has finished,
// so that the game's thread, which then joins this one, does not wait for the memory to be freed.
void writeLogFile(DebugLog::Snapshot log, const std::string& path, SaveJob& job) {
    std::string bytes;
    bool written = debugLogFileBytes(log, bytes, [&job] { return job.stop.load(std::memory_order_relaxed); });
    log = DebugLog::Snapshot();
    written = written && platform::writeFileInGameFolder(path, bytes);
    if (written && job.handOff && !job.stop.load(std::memory_order_relaxed))
        job.copy = platform::writePrivateCopy("DebugLog.txt", bytes);
    std::string().swap(bytes);
    job.written = written;
    job.finished.store(true, std::memory_order_release);
}

}  // namespace

bool debugLogFileText(const std::string& log, std::string& out, const std::function<bool()>& stop) {
    out.clear();
    out.reserve(log.size());
    const std::string_view pieces[] = {log};
    return convert(pieces, false, out, stop);
}

std::string debugLogFileText(const std::string& log) {
    std::string out;
    debugLogFileText(log, out, nullptr);
    return out;
}

bool debugLogFileBytes(const DebugLog::Snapshot& log, std::string& out, const std::function<bool()>& stop) {
    out.clear();
    const size_t size = log.size();
    // The log's lines end in CR LF already: the file is as long as the log or a little shorter.
    out.reserve(size + size / 64 + 16);
    std::vector<std::string_view> pieces;
    pieces.reserve(log.pieces.size() + 1);
    pieces.push_back(log.head);
    pieces.insert(pieces.end(), log.pieces.begin(), log.pieces.end());
    return convert(pieces, true, out, stop);
}

void saveDebugLog() {
    SaveJob& job = saveJob();
    // One save at a time: a click while one is written or confirmed starts none.
    if (job.running || job.confirming) return;
    // A long log takes a while to save; the player may have asked to quit already.
    if (platform::quitRequested()) return;
    job.path = g_exeFolder + "DebugLog.txt";
    job.stop = false;
    job.finished = false;
    job.written = false;
    job.handOff = platform::canOpenWithDefaultProgram();
    job.copy.clear();
    job.running = true;
    DebugLog::Snapshot log = g_debugLogText.snapshot();
    try {
        job.worker = std::thread([log = std::move(log), path = job.path, &job]() mutable {
            writeLogFile(std::move(log), path, job);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the save is made here.
        writeLogFile(g_debugLogText.snapshot(), job.path, job);
    }
}

void finishDebugLogSave(bool wait) {
    SaveJob& job = saveJob();
    if (!job.running) return;
    if (!wait && !job.finished.load(std::memory_order_acquire)) return;
    if (job.worker.joinable()) job.worker.join();
    job.running = false;
    // A quit asked for meanwhile wins: the game quits without the confirmation.
    if (job.stop.load() || platform::quitRequested()) return;
    // A failed write says so; opening whatever stands at that name and reporting a save would claim a
    // success that did not happen.
    if (!job.written) {
        showFileNotWritten(job.path);
        return;
    }
    job.confirming = true;
    // The confirmation waits for the player, also while the game window is inactive.
    platform::setRunWhileInactive(true);
    if (!job.copy.empty()) platform::openWithDefaultProgram(job.copy);
    showErrorReport(true, translateUiText(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました"), "", "");
    platform::setRunWhileInactive(gameSettingByte(19) != 0);
    platform::focusWindow();
    job.confirming = false;
}

void abandonDebugLogSave() {
    SaveJob& job = saveJob();
    if (!job.running) return;
    job.stop = true;
    if (job.worker.joinable()) job.worker.join();
    job.running = false;
}
