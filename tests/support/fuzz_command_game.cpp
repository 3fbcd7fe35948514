#include "support/fuzz_command_game.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "app/error_log.h"
#include "app/error_report.h"
#include "app/frame_step_services.h"
#include "app/main_routine.h"
#include "base/error_report.h"
#include "base/game_random.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/data_message.h"
#include "net/download_job.h"
#include "picture/picture_list.h"
#include "picture/picture_ranges.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/clock.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/key_scan_codes.h"
#include "runner/frame_budget.h"
#include "runner/runner_links.h"
#include "save/save_file_format.h"
#include "save/save_manager.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "support/demo_game_art.h"
#include "support/event_builder.h"
#include "support/folder_snapshot.h"
#include "support/font_fixtures.h"
#include "support/leak_check_pause.h"
#include "support/fuzz_commands.h"
#include "support/fuzz_game_state.h"
#include "support/guarded_game_folder.h"
#include "support/loopback_http_server.h"
#include "support/movie_fixtures.h"
#include "support/old_save_writer.h"
#include "support/sample_payloads.h"
#include "support/sound_fixtures.h"

namespace fs = std::filesystem;

namespace {

using FileList = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

constexpr char kTitle[] = "quorvel fuzz";

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Pictures, the window images, an icon, sounds, a movie and the game's own font.
const FileList& gameFiles() {
    static const FileList files = [] {
        FileList f;
        f.emplace_back("Data/game_font.ttf", bytesOf(gameFontFileBytes()));
        f.emplace_back("Data/Picture/pic.png", pngFileOf(8, 8, [](int x, int y) {
                           return 0xFF000000u | static_cast<std::uint32_t>(x * 32) << 16 |
                                  static_cast<std::uint32_t>(y * 32) << 8;
                       }));
        f.emplace_back("Data/Picture/tall.png",
                       pngFileOf(4, 16, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0u; }));
        f.emplace_back("Data/Picture/window.png", pngFileOf(48, 48, demo_art::windowSkinPixel));
        f.emplace_back("Data/SystemFile/window_skin.png", pngFileOf(48, 48, demo_art::windowSkinPixel));
        f.emplace_back("Data/SystemFile/cursor.png", pngFileOf(24, 24, demo_art::choiceCursorPixel));
        f.emplace_back("Data/SystemFile/pause.png", pngFileOf(16, 32, demo_art::pauseCursorPixel));
        f.emplace_back("Data/BasicData/icon001.png", pngFileOf(24, 24, demo_art::starIconPixel));
        f.emplace_back("Data/Sound/se.wav", bytesOf(encodeFloatWav(sineStereo(880, 22050, 1100), 22050)));
        f.emplace_back("Data/Sound/bgm.ogg",
                       bytesOf(encodeOggVorbis(sineStereo(330, 22050, 4410), 22050, {"LOOPSTART=1000"})));
        f.emplace_back("Data/Sound/tune.mid", bytesOf(buildMidiFile({{0, 240, 60}, {240, 240, 64}})));
        TestMovie movie;
        movie.frameColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        movie.keyFrameInterval = 2;
        const std::string scratch =
            (fs::temp_directory_path() / ("quorvel_fuzz_movie_" + std::to_string(::getpid()) + ".ogv"))
                .string();
        f.emplace_back("Data/Movie/clip.ogv", bytesOf(testMovieBytes(movie, scratch)));
        std::error_code ignored;
        fs::remove(scratch, ignored);
        return f;
    }();
    return files;
}

// A page that runs a copy of list k (a single end command when the input has no such list).
EventPage pageOf(const std::vector<std::vector<EventCommand>>& lists, std::size_t k, int trigger) {
    std::vector<EventCommand> commands;
    if (k < lists.size()) commands = lists[k];
    if (commands.empty()) {
        commands.emplace_back();
        commands.back().args = {-1};
    }
    EventPage page = makeEventPage(trigger, std::move(commands), "");
    // The page moves by a route of its own: a step, a turn and a wait, over and over.
    page.moveRoute = makeMoveRoute({{1, {}, ""}, {12, {}, ""}, {17, {}, ""}}, 3);
    page.moveRoute.movementType = 3;
    return page;
}

std::vector<MapData> fuzzMaps(const std::vector<std::vector<EventCommand>>& lists) {
    std::vector<MapData> maps(2);
    for (MapData& map : maps) {
        map.header.width = 12;
        map.header.height = 10;
        map.resetLayers();
    }
    // Map 0: the player starts at (0, 0) facing down. Event 0 runs in parallel, event 1 by itself while
    // normal variable 1 is 0 (its list sets it first), event 2 on the decide key right below the player,
    // event 3 when the player walks onto it to the right, event 4 when it touches the player.
    EventPage autorun = pageOf(lists, 2, 1);
    EventCommand once;
    once.args = {121, 2000001, 1, 0, 0x0C};
    autorun.commands.insert(autorun.commands.begin(), once);
    autorun.conditionOps[0] = 0x21;
    autorun.conditionLeft[0] = 2000001;
    autorun.conditionRight[0] = 0;
    maps[0].events = {makeMapEvent(0, 5, 5, {pageOf(lists, 1, 2)}), makeMapEvent(1, 6, 6, {autorun}),
                      makeMapEvent(2, 0, 1, {pageOf(lists, 3, 0)}),
                      makeMapEvent(3, 1, 0, {pageOf(lists, 4, 3)}),
                      makeMapEvent(4, 2, 2, {pageOf(lists, 5, 4), pageOf(lists, 3, 0)})};
    // Map 1, the map to transfer to: a parallel event and one on the decide key.
    maps[1].events = {makeMapEvent(0, 3, 3, {pageOf(lists, 6, 2)}),
                      makeMapEvent(1, 0, 1, {pageOf(lists, 1, 0)})};
    for (MapData& map : maps) map.header.eventCount = static_cast<std::int32_t>(map.events.size());
    return maps;
}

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

// A run whose first string variables (those the inputs name most: the first of the range and the 255
// after it) hold more than this many bytes in all ends there, as a closed window would end it: a game
// that doubles a string in a loop asks for memory without end (each doubling is one command, as long
// as the string, and the frames pass), and would otherwise reach the target's limits of memory and
// time within a dozen frames. A megabyte is far past any text the commands treat apart (the doublings
// after it only copy more bytes, a second of the target's time at 8 MB). Counting the strings
// themselves keeps the end of such a run the same whatever ran before it.
constexpr std::size_t kStringBytesPerRun = std::size_t{1} << 20;
constexpr std::size_t kStringsWatched = 256;

// The frames' time budget is counted in the commands run, not on the machine's clock: a frame then
// ends after the same commands in every process, however busy the machine (on the machine's clock a
// busy input's frames ended at a different command from one run to the next, and with them where its
// events stood at the end). Each command counts as about what it took the target on an idle machine,
// so that a busy frame runs about as many commands as it did on the machine's clock: a costly one (a
// call, a picture, a message, ...: each looks at the clock after itself) 5 us, a cheap one (and each
// target of a range) 0.125 us, and each flush to the disk by the game's thread (a save makes two) 2 ms
// besides, so that a loop of saves ends its frames as it did, not after a thousand saves. A loop of
// calls then runs about 1,000 of them a frame. The counts lean to the dearer commands of each kind (a
// text drawn, a range's target that reads a name or a string) rather than the cheapest (a call, a
// compiled loop's step): the fuzz build's sanitizers make those some 10 to 30 times slower, and at
// 1-4 us and 25 ns a loop of texts and a long range each took an input to or past its 8 s of processor
// time there (with libFuzzer's coverage counting).
constexpr std::int64_t kCostlyCommandNanoseconds = 5000;
constexpr std::int64_t kCheapCommandNanoseconds = 125;
constexpr std::int64_t kDiskFlushMicroseconds = 2000;
std::int64_t countedNanoseconds() {
    const FrameBudgetWork work = frameBudgetWork();
    return work.costlyCommands * kCostlyCommandNanoseconds + work.cheapCommands * kCheapCommandNanoseconds +
           static_cast<std::int64_t>(platform::diskFlushesOnThisThread()) * kDiskFlushMicroseconds * 1000;
}
// Where the count stood when the run began: each run counts from 0, so that rounding the count down to
// whole microseconds cuts the same fraction whatever ran before it.
std::int64_t g_countedAtRunStart = 0;
std::int64_t countedWork() {
    return (countedNanoseconds() - g_countedAtRunStart) / 1000;
}
void startCountedWork() {
    // The cheap commands counted since the last look (outside a frame: nothing is timed) are taken in.
    checkFrameBudgetAfterCheapCommands();
    g_countedAtRunStart = countedNanoseconds();
}
FrameBudgetClock g_frameClock = countedWork;

// A range show or copy in a run is cut to this many numbers (a game's to 100,000): making and later
// destroying 100,000 pictures takes the target a second of processor time, and reaches no code that a
// thousand do not (the report of a range of 10,000 numbers or more still comes, before the cut).
constexpr std::int64_t kPictureRangeLimit = 1000;
// A run whose pictures number more than this ends after the command that made them: each further
// frame would only draw them all again.
constexpr std::size_t kPicturesPerRun = 2000;

// The clock of the frames' time budget, read after every costly command: it also ends the run of a
// game whose strings or pictures have grown past their bounds.
std::int64_t budgetClock() {
    const std::vector<std::string>& strings = g_variableStore.stringVariables;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < std::min(strings.size(), kStringsWatched); ++i) bytes += strings[i].size();
    if (bytes > kStringBytesPerRun || g_pictureList.pictures.size() > kPicturesPerRun) {
        g_commandsThisFrame = kCommandsPerFrameLimit;
        g_sceneControl.g_sceneState = -1;
    }
    return g_frameClock();
}

// The folders swept of killed writers' temporaries are noted once per process (the first write into a
// folder sweeps it); each run starts as the start-up of a process leaves them: only the game folder
// and "Save" swept (nothing is left there to remove after the restore). The sweeps that the run's
// writes start are held until the end of each frame and waited for then, so that a sweep never races
// the write that started it: each run sweeps what its writes left, at the same point in every process.
void forgetSweptFolders() {
    platform::startTemporarySweeps();
    platform::removeStaleTemporaryFilesInGameFolder("");
    platform::removeStaleTemporaryFilesInGameFolder("Save");
    platform::holdTemporarySweepsForTests(true);
}
void runHeldSweeps(bool holdAgain) {
    platform::holdTemporarySweepsForTests(false);
    platform::waitForTemporarySweepsForTests();
    if (holdAgain) platform::holdTemporarySweepsForTests(true);
}

// A download's worker runs beside the frames: how far it got by the job's poll in a frame (failed at
// once on a bad address, a refused connection or a missing file, or still connecting) would depend on
// the machine. Each poll first waits for it to end, so that its outcome reaches the game at the same
// poll in every process. The worker's pauses (half a second after a reply's head, and those between
// connections) count on the clock of the frames' budget instead of the machine's: the worker waits in
// its pause until a poll finds that the commands counted since the poll that first saw it pausing
// have passed its length. (A game keeps its real pause.) On the machine's clock the pause ended within
// a run's frames or after them by the machine's speed, and a second download started meanwhile was
// refused as still running in one process and not in another; and the poll comes in the middle of a
// frame, after the map's events, which may have started the download a moment before.
constexpr int kDownloadWaitMilliseconds = 5000;

struct CountedPauses {
    std::mutex lock;
    std::condition_variable changed;
    int pausing = 0;     // the length of the pause the worker is in, in milliseconds; 0 when none
    bool over = false;   // set by the main thread once the pause's length has passed
    std::int64_t startedAt = -1;  // main thread: the counted clock at the poll that first saw it pausing
};
CountedPauses g_pauses;

bool countedPause(int milliseconds, const std::atomic<bool>& abandoned) {
    std::unique_lock<std::mutex> hold(g_pauses.lock);
    if (abandoned.load(std::memory_order_relaxed)) return false;
    g_pauses.pausing = std::max(milliseconds, 1);
    g_pauses.over = false;
    g_pauses.changed.notify_all();
    // The stop is looked at every few milliseconds.
    while (!g_pauses.over && !abandoned.load(std::memory_order_relaxed))
        g_pauses.changed.wait_for(hold, std::chrono::milliseconds(5));
    const bool over = g_pauses.over;
    g_pauses.pausing = 0;
    g_pauses.over = false;
    g_pauses.changed.notify_all();
    return over;
}

void waitForTheDownload() {
    const std::int64_t end = platform::nowMilliseconds() + kDownloadWaitMilliseconds;
    while (g_downloadJob.busy()) {
        {
            std::lock_guard<std::mutex> hold(g_pauses.lock);
            if (g_pauses.pausing > 0 && !g_pauses.over) {
                if (g_pauses.startedAt < 0) g_pauses.startedAt = g_frameClock();
                if (g_frameClock() - g_pauses.startedAt < std::int64_t{g_pauses.pausing} * 1000) return;
                g_pauses.over = true;
                g_pauses.startedAt = -1;
                g_pauses.changed.notify_all();
            }
        }
        if (g_downloadJob.waitForWorkers(2) || platform::nowMilliseconds() >= end) break;
    }
    std::lock_guard<std::mutex> hold(g_pauses.lock);
    g_pauses.startedAt = -1;
}

// One frame in each: nothing, the decide key, the arrows and cancel, so that messages advance, choices
// are made, the player walks onto and faces events.
constexpr int kKeyScript[] = {0,
                              platform::ScanZ,
                              0,
                              platform::ScanDown,
                              platform::ScanZ,
                              platform::ScanRight,
                              platform::ScanX,
                              platform::ScanZ,
                              0,
                              platform::ScanUp,
                              platform::ScanZ,
                              platform::ScanLeft};

// The font layer's reports of the current run (an unreadable font file, an unknown face): each is
// given once per run, as once per process in a game, and belongs to the run's result.
std::string g_fontReportsThisRun;

// What a run's frames put in place of the program's own hooks, given back after them (also when the
// game ended the run inside a frame).
class FrameHooks {
  public:
    FrameHooks()
        // The system command's restart would run the program again.
        : restarter_(setProgramRestarter(nullptr)),
          clock_(setFrameBudgetClock(budgetClock)),
          rangeLimit_(setPictureRangeLimit(kPictureRangeLimit)),
          downloadPoll_(frameStepServices().downloadPoll) {
        frameStepServices().downloadPoll = [poll = downloadPoll_] {
            waitForTheDownload();
            if (poll) poll();
        };
        g_shownBy = installErrorReport({countedReport, nullptr});
        // The location text stays the shell's.
        installErrorReport({countedReport, g_shownBy.locationText});
    }
    ~FrameHooks() {
        frameStepServices().downloadPoll = downloadPoll_;
        installErrorReport(g_shownBy);
        setPictureRangeLimit(rangeLimit_);
        setFrameBudgetClock(clock_);
        setProgramRestarter(restarter_);
    }
    FrameHooks(const FrameHooks&) = delete;
    FrameHooks& operator=(const FrameHooks&) = delete;

  private:
    ProgramRestarter restarter_;
    FrameBudgetClock clock_;
    std::int64_t rangeLimit_;
    std::function<void()> downloadPoll_;
};

// Steps the frames with the key script from the restarted game; the run ends early when the game
// leaves scene state 1.
void playFrames(RuntimeHarness& harness, int frames) {
    g_reportsThisRun = 0;
    const FrameHooks hooks;
    for (int f = 0; f < frames && (f == 0 || harness.sceneState() == 1); ++f) {
        // The key goes up after its frame, also when the game ended the run inside it.
        struct HeldKey {
            RuntimeHarness& harness;
            int key;
            ~HeldKey() {
                if (key != 0) harness.setKey(key, false);
            }
        } held{harness, kKeyScript[f % std::size(kKeyScript)]};
        if (held.key != 0) harness.setKey(held.key, true);
        harness.stepNextFrame();
        runHeldSweeps(true);
        // A sound file's length found by a walk reaches the game at the next frame in every process.
        platform::waitForSoundFileWorkForTests();
    }
}

// A file's bytes as the game's state lists them; a save, whatever its name, unscrambled and without
// its head, whose scramble keys the runtime draws from the clock when it writes the save.
std::string saveWithoutItsScramble(const std::string& bytes) {
    const auto head = [&bytes](int at) {
        return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(at)]);
    };
    if (bytes.size() <= static_cast<std::size_t>(kSaveHeadSize) || head(8) != 0 ||
        head(kSaveUtf8Offset) != kSaveUtf8Mark)
        return bytes;
    std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    descrambleSaveFile(file);
    if (file[kSaveHeadSize] != kSaveMarker) return bytes;
    return std::string(file.begin() + kSaveHeadSize, file.end());
}

// The game's own end (the program told to end: a data file the game needs turned out unusable, a save
// that holds no map was loaded into the game) ends the run, not the process. While a run restarts the
// game and steps its frames, the exit that start-up installs (the orderly shutdown, which would end
// the process) is replaced by one that throws this; the run catches it, the frames' locals unwinding
// as on any throw, and the next run restarts the game as after any other.
struct GameEnded {};
[[noreturn]] void endTheRun() {
    throw GameEnded{};
}
// Whether the game ended the last run.
bool g_gameEndedTheRun = false;

// The download job's clock moves a minute ahead at every run, so that the downloads of earlier runs
// lie too far back for the job's start throttle; the throttle's waits are counted but not waited (the
// loopback server needs no sparing, and a run must not stand still).
std::atomic<std::int64_t> g_downloadClockOffset{0};
std::int64_t downloadClock() {
    return platform::nowMilliseconds() + g_downloadClockOffset.load(std::memory_order_relaxed);
}
void noDownloadWait(int) {}

LoopbackHttpServer* httpServer();

// Every run starts from the same random state.
constexpr std::uint32_t kRandomSeed = 12345;

bool g_checkState = false;

// The game of this process: the guarded game folder with its files, the runtime started on it once,
// and the folder's contents at the start, which every run is brought back to.
class CommandGame {
  public:
    CommandGame();
    bool ready() const { return ready_; }
    // Plays the lists for a number of frames from the game's start; what the guard saw outside the
    // game folder (and, with the state check on, how the state after the restart differed from the
    // start). The game's state stays as the run left it until the next run.
    std::string run(const std::vector<std::vector<EventCommand>>& lists, int frames);
    // What the game holds now that a game can read, the files of its folder and the reports of the
    // last run.
    std::string state() const;

  private:
    // Brings the folder back to its start with the lists' common events and maps, and puts back what
    // the restart keeps. False when the folder could not be restored.
    bool rewind(const std::vector<std::vector<EventCommand>>& lists);
    // The restart of the game before a run, as the main loop restarts it at scene state 0.
    void restartForRun();
    // With the state check: how what a game can read, what the runtime keeps outside the state a
    // restart replaces and the files of the folder differ, right after the restart, from what they
    // were at the reset of a run of nothing.
    std::string checkTheReset() const;
    // Ends the run as the restart command does, abandons a running download (so it writes nothing
    // more) and writes what the run left pending, so that all it does happens before the guard looks.
    void settle();

    // Destroyed in the reverse order: the runtime stops before its folder is removed.
    GuardedGameFolder folder_;
    FolderSnapshot start_;
    RuntimeHarness harness_;
    // Empty until the game is set up (the set-up follows the start, with nothing to put back).
    std::optional<KeptRuntimeValues> kept_;
    // What a game could read, and what the runtime kept outside the state a restart replaces, right
    // after the reset of a run, as a new process has them.
    std::string startState_, startKept_;
    bool ready_ = false;
};

CommandGame::CommandGame() : folder_(fuzzGamePlan({}), gameFiles()) {
    // What the start keeps lives as long as the process; fontconfig holds parts of its patterns by
    // offsets the leak check cannot follow, so its configuration and the game's fonts added to it would
    // look lost at every check while the game runs (libFuzzer checks after each input).
    const LeakCheckPause keptForTheProcess;
    g_downloadJob.setTiming({downloadClock, noDownloadWait, countedPause});
    platform::setFontReportHandler([](const std::string& message) {
        g_fontReportsThisRun += message + "\n";
        std::fprintf(stderr, "quorvel: %s\n", message.c_str());
    });
    if (!folder_.ok()) return;
    const LoopbackHttpServer* server = httpServer();
    setProcessOwnWords({{folder_.root(), "GUARDED"},
                        {server != nullptr ? server->addressUrl() : std::string(), "LOOPBACK"}});
    if (harness_.start(folder_.gameFolder()) != 0) return;
    settle();
    // The start: the files written above and "Game.ini" as start-up wrote it.
    start_ = FolderSnapshot(folder_.gameFolder());
    if (!start_.ok()) return;
    // Two saves to load: slot 1 written by this game itself (in a run that saves at once), slot 2 an
    // old format's.
    EventCommand save;
    save.args = {220, 0, 1};
    EventCommand end;
    end.args = {-1};
    if (!rewind({{save, end}})) return;
    restartGame();
    playFrames(harness_, 3);
    settle();
    std::ifstream in(folder_.gameFolder() + "/Save/SaveData01.sav", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!bytes.empty()) start_.setFile("Save/SaveData01.sav", std::move(bytes));
    OldSaveContent old;
    old.normalVariables = {1, 2, 3};
    old.strings = {"old"};
    old.mapId = 1;
    old.playerX = 2;
    old.playerY = 2;
    const std::vector<std::uint8_t> oldSave = buildOldSaveFile(kTitle, 124, old);
    start_.setFile("Save/SaveData02.sav", std::string(oldSave.begin(), oldSave.end()));
    // What every run starts from (the values put back before it), and what its reset is compared with:
    // the reset of a run of nothing once the game is set up, as the first run of a new process has it.
    kept_ = KeptRuntimeValues::now();
    if (!rewind({})) return;
    restartForRun();
    startState_ = readableGameState();
    startKept_ = keptRuntimeState();
    settle();
    folder_.arm();
    ready_ = true;
}

bool CommandGame::rewind(const std::vector<std::vector<EventCommand>>& lists) {
    for (auto& [name, bytes] : gameEventFiles(fuzzCommonEvents(lists), fuzzMaps(lists)))
        start_.setFile(name, std::move(bytes));
    if (start_.restore(folder_.gameFolder()) < 0) return false;
    forgetSweptFolders();
    if (kept_) kept_->putBack();
    gameRandom(GameRandomSet, kRandomSeed);
    g_fontReportsThisRun.clear();
    g_downloadClockOffset += 60000;
    return true;
}

void CommandGame::restartForRun() {
    g_resetRequested = true;
    restartGame();
    kept_->putBackAfterRestart();
}

void CommandGame::settle() {
    harness_.requestRestart();
    // A running download is abandoned (its worker writes nothing more), as the F12 reset and the
    // shutdown abandon it; one whose worker ended in the last frame, which the abandon leaves to the
    // next poll, is released.
    g_downloadJob.abort();
    if (g_downloadJob.busy()) g_downloadJob.release();
    // Its worker ends at once (its pause looks at the abort): none is left to pause in the next run.
    g_downloadJob.waitForWorkers(kDownloadWaitMilliseconds);
    writePendingSaveSlots();
    flushRepeatedErrorReport();
    forgetErrorLog();
    runHeldSweeps(false);
}

std::string CommandGame::run(const std::vector<std::vector<EventCommand>>& lists, int frames) {
    if (!rewind(lists)) return "the game folder could not be brought back to its start\n";
    std::string findings;
    g_gameEndedTheRun = false;
    const DataFailureExit programExit = setDataFailureExit(endTheRun);
    try {
        startCountedWork();
        restartForRun();
        if (g_checkState) findings += checkTheReset();
        playFrames(harness_, frames);
    } catch (const GameEnded&) {
        g_gameEndedTheRun = true;
    }
    setDataFailureExit(programExit);
    settle();
    return findings + folder_.outsideTouches();
}

std::string CommandGame::checkTheReset() const {
    std::string findings;
    const std::string readable = differingLines(startState_, readableGameState());
    if (!readable.empty())
        findings += "what the game can read differs from the start after the reset:\n" + readable;
    const std::string kept = differingLines(startKept_, keptRuntimeState());
    if (!kept.empty())
        findings += "what the runtime keeps across restarts differs from the start after the reset:\n" + kept;
    const std::string files =
        differingLines(start_.listing(), FolderSnapshot(folder_.gameFolder()).listing());
    if (!files.empty()) findings += "the game folder differs from its start after the reset:\n" + files;
    return findings;
}

std::string CommandGame::state() const {
    // The guarded folder's place and the loopback server's address are each process's own: they are
    // replaced wherever they stand, in the state's text and in the files' bytes alike (a report that
    // names a file of the folder names it by its whole path), before the files are hashed and their
    // sizes taken (setProcessOwnWords).
    const auto listed = [](const std::string& bytes) {
        return withoutProcessOwnWords(saveWithoutItsScramble(bytes));
    };
    // A file as the run's start had it is listed as such: the sounds and the movie that the process
    // made for its folder differ from one process to the next (the encoders stamp them).
    const std::string startListing = start_.listing(listed);
    std::set<std::string> atStart;
    for (std::size_t at = 0; at < startListing.size();) {
        const std::size_t end = std::min(startListing.find('\n', at), startListing.size());
        atStart.insert(startListing.substr(at, end - at));
        at = end + 1;
    }
    std::string files;
    const std::string listing = FolderSnapshot(folder_.gameFolder()).listing(listed);
    for (std::size_t at = 0; at < listing.size();) {
        const std::size_t end = std::min(listing.find('\n', at), listing.size());
        const std::string line = listing.substr(at, end - at);
        files +=
            atStart.count(line) != 0 ? line.substr(0, line.find(' ')) + " as at the start\n" : line + "\n";
        at = end + 1;
    }
    return withoutProcessOwnWords(readableGameState() + keptRuntimeState() + "reports " +
                             std::to_string(g_reportsThisRun) + "\n" + "ended by the game " +
                             std::to_string(g_gameEndedTheRun) + "\n" + g_fontReportsThisRun + files);
}

// The game of the thread that runs the inputs. A thread-local object, so that at exit it stops the
// runtime before the thread-local objects the runtime made while starting (the text converters' caches)
// are destroyed, and long before the globals are: the thread's objects go first, in reverse order.
CommandGame& commandGame() {
    static thread_local CommandGame game;
    return game;
}

LoopbackHttpServer* httpServer() {
    static const std::unique_ptr<LoopbackHttpServer> server = [] {
        auto made = std::make_unique<LoopbackHttpServer>();
        if (!made->running()) return std::unique_ptr<LoopbackHttpServer>();
        made->serve("/ok.txt", LoopbackResponse{200, "downloaded"});
        const std::vector<std::uint8_t> png = pngFileOf(4, 4, [](int, int) { return 0xFF00FF00u; });
        LoopbackResponse picture;
        picture.body.assign(png.begin(), png.end());
        picture.contentType = "image/png";
        made->serve("/pic.png", picture);
        setFuzzHttpBase(made->addressUrl());
        return made;
    }();
    return server.get();
}

}  // namespace

bool isolateNetwork() {
    static const bool isolated = [] {
        if (::unshare(CLONE_NEWNET) != 0) return false;
        // The new network's loopback device starts down.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            ifreq request{};
            std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
            if (::ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
                request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
                ::ioctl(fd, SIOCSIFFLAGS, &request);
            }
            ::close(fd);
        }
        return true;
    }();
    return isolated;
}

GameFolderPlan fuzzGamePlan(const std::vector<std::vector<EventCommand>>& lists) {
    GameFolderPlan plan;
    plan.title = kTitle;
    // A small screen: every frame clears and draws it, every restart makes its buffers anew, and the
    // commands work the same on any size. A game without a screen size of its own (setting byte 21 is
    // 0) gets the standard screen of 20 x 15 tiles of the size that setting byte 0 gives: 8 makes it
    // 160 x 120 (the tiles themselves stay 32 pixels, 8 being no tile size the runtime takes).
    plan.width = 160;
    plan.height = 120;
    plan.settingBytes = {{0, 8}};
    plan.commonEvents = fuzzCommonEvents(lists);
    plan.maps = fuzzMaps(lists);
    plan.windowImageFiles[0] = "SystemFile/pause.png";
    plan.windowImageCells[0] = 2;
    plan.windowImageFiles[1] = "SystemFile/window_skin.png";
    plan.windowImageFiles[2] = "SystemFile/cursor.png";
    plan.textColours = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}};
    // Texts are drawn in the font the game ships, which its commands can overwrite.
    plan.fontFaces[0] = kGameFontFamily;
    plan.soundLists[0] = {"Sound/bgm.ogg", "Sound/tune.mid"};
    plan.soundLists[1] = {"Sound/bgm.ogg"};
    plan.soundLists[2] = {"Sound/se.wav"};
    return plan;
}

void prepareFuzzCommandGame() {
    // The network first: the threads started later (the download worker's) live in it.
    if (isolateNetwork()) httpServer();
    commandGame();
}

void setFuzzFrameClock(FrameBudgetClock clock) {
    g_frameClock = clock != nullptr ? clock : countedWork;
}

void setFuzzStateCheck(bool on) {
    g_checkState = on;
}

std::string fuzzGameState() {
    prepareFuzzCommandGame();
    return commandGame().ready() ? commandGame().state() : std::string();
}

std::string runGuardedCommands(std::span<const std::uint8_t> bytes, int frames) {
    prepareFuzzCommandGame();
    CommandGame& game = commandGame();
    if (!game.ready()) return "the guarded game folder could not be written or the game did not start\n";
    // Downloads reach only this machine: in a network of its own, or not at all.
    const bool isolated = isolateNetwork();
    std::vector<std::vector<EventCommand>> lists = fuzzCommandLists(bytes);
    if (!isolated)
        for (auto& list : lists)
            for (EventCommand& command : list)
                if (command.args[0] == 260) command.args[0] = 0;
    return game.run(lists, frames);
}
