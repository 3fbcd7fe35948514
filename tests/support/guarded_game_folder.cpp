#include "support/guarded_game_folder.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/error_report.h"
#include "interp/event_runner.h"
#include "interp/runner_globals.h"
#include "picture/scene_control.h"
#include "support/data_writers/common_event_writer.h"
#include "support/event_builder.h"
#include "support/fuzz_commands.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWatchedEvents = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

GuardedGameFolder::GuardedGameFolder(const GameFolderPlan& plan) {
    std::string pattern = (fs::temp_directory_path() / "quorvel_guarded_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    game_ = root_ + "/game";
    std::error_code ec;
    fs::create_directories(game_, ec);
    fs::create_directories(root_ + "/outside", ec);
    if (ec || !writeGameFolder(game_, plan)) return;

    std::ofstream(root_ + "/outside/bait.txt", std::ios::binary) << "bait";
    std::ofstream(root_ + "/outside/bait.csv", std::ios::binary) << "\"HP\",\r\n666,\r\n";
    // A ".common" file whose event marks normal variable 9, so that an import of it would show.
    CommonEvent bait;
    bait.name = "bait";
    EventListBuilder body;
    body.add(121, {2000009, 666, 0, 0x0C});
    bait.commands = body.build();
    if (!writeCommonImportFile(root_ + "/outside/bait.common", {bait})) return;

    fs::create_directory_symlink("../outside", game_ + "/link", ec);
    fs::create_directory_symlink(root_ + "/outside", game_ + "/abs", ec);
    fs::create_symlink(root_ + "/outside/created.txt", game_ + "/dangling.txt", ec);
    fs::create_directory_symlink("BasicData", game_ + "/Data/Basic", ec);
    fs::create_directory_symlink("../..", game_ + "/Data/up", ec);
    ok_ = !ec;
}

GuardedGameFolder::~GuardedGameFolder() {
    if (watch_ >= 0) ::close(watch_);
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
}

std::map<std::string, GuardedGameFolder::FileState> GuardedGameFolder::picture() const {
    std::map<std::string, FileState> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        if (path == fs::path(game_)) {
            it.disable_recursion_pending();
            continue;
        }
        FileState state;
        state.isFolder = it->is_directory(ec) && !it->is_symlink(ec);
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) state.bytes = fileBytes(path);
        files[path.string()] = state;
    }
    return files;
}

void GuardedGameFolder::arm() {
    before_ = picture();
    if (watch_ >= 0) ::close(watch_);
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0) return;
    rootWatch_ = ::inotify_add_watch(watch_, root_.c_str(), kWatchedEvents);
    watched_[rootWatch_] = root_;
    watched_[::inotify_add_watch(watch_, (root_ + "/outside").c_str(), kWatchedEvents)] = root_ + "/outside";
}

std::string GuardedGameFolder::outsideTouches() {
    std::string findings;
    // The events first: taking the picture below opens the files itself.
    if (watch_ >= 0) {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(watch_, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len > 0 ? std::string(event->name) : std::string();
                // The game folder itself is opened and listed by the runtime, rightly. So is the folder
                // that holds it: the archive lookup of every data read looks for an archive named
                // after each folder of the path, the game folder's own name among them.
                if (name == "game") continue;
                const bool listing = (event->mask & IN_ISDIR) && (event->mask & (IN_OPEN | IN_ACCESS));
                if (listing && name.empty() && event->wd == rootWatch_) continue;
                const std::string folder = watched_.count(event->wd) ? watched_[event->wd] : std::string("?");
                findings += "event " + std::to_string(event->mask) + " on " +
                            (name.empty() ? folder : folder + "/" + name) + "\n";
            }
        }
    }
    const std::map<std::string, FileState> after = picture();
    for (const auto& [path, state] : after) {
        auto was = before_.find(path);
        if (was == before_.end())
            findings += "created " + path + "\n";
        else if (was->second.bytes != state.bytes || was->second.isFolder != state.isFolder)
            findings += "changed " + path + "\n";
    }
    for (const auto& [path, state] : before_)
        if (!after.count(path)) findings += "removed " + path + "\n";
    return findings;
}

namespace {

// Reports beyond this many end the run as a closed window would: an input that loops over a failing
// command would otherwise write millions of reports in each frame.
constexpr int kReportsPerRun = 2000;
int g_reportsThisRun = 0;
ErrorReportEntry g_shownBy{};

void countedReport(bool flush, std::string part1, std::string part2, std::string part3) {
    if (++g_reportsThisRun > kReportsPerRun) {
        g_commandsThisFrame = kCommandsPerFrameLimit;
        g_sceneControl.g_sceneState = -1;
        return;
    }
    g_shownBy.show(flush, std::move(part1), std::move(part2), std::move(part3));
}

}  // namespace

std::string runGuardedCommands(std::span<const std::uint8_t> bytes, int frames) {
    GameFolderPlan plan;
    plan.commonEvents = fuzzCommonEvents(bytes);
    GuardedGameFolder folder(plan);
    if (!folder.ok()) return "the guarded game folder could not be written\n";
    folder.arm();
    {
        RuntimeHarness harness;
        if (harness.start(folder.gameFolder()) == 0) {
            g_reportsThisRun = 0;
            g_shownBy = installErrorReport({countedReport, nullptr});
            // The location text stays the shell's.
            installErrorReport({countedReport, g_shownBy.locationText});
            harness.stepFrames(frames);
            installErrorReport(g_shownBy);
        }
        harness.stop();
    }
    return folder.outsideTouches();
}
