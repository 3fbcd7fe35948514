#include "support/fuzz_command_game.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/error_report.h"
#include "map/game_player.h"
#include "platform/key_scan_codes.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "support/demo_game_art.h"
#include "support/event_builder.h"
#include "support/font_fixtures.h"
#include "support/fuzz_commands.h"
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
        f.emplace_back("Data/Picture/tall.png", pngFileOf(4, 16, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0u; }));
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
            (fs::temp_directory_path() / ("quorvel_fuzz_movie_" + std::to_string(::getpid()) + ".ogv")).string();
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
                      makeMapEvent(2, 0, 1, {pageOf(lists, 3, 0)}), makeMapEvent(3, 1, 0, {pageOf(lists, 4, 3)}),
                      makeMapEvent(4, 2, 2, {pageOf(lists, 5, 4), pageOf(lists, 3, 0)})};
    // Map 1, the map to transfer to: a parallel event and one on the decide key.
    maps[1].events = {makeMapEvent(0, 3, 3, {pageOf(lists, 6, 2)}), makeMapEvent(1, 0, 1, {pageOf(lists, 1, 0)})};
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

// One frame in each: nothing, the decide key, the arrows and cancel, so that messages advance, choices
// are made, the player walks onto and faces events.
constexpr int kKeyScript[] = {0,         platform::ScanZ, 0,         platform::ScanDown, platform::ScanZ,
                              platform::ScanRight, platform::ScanX, platform::ScanZ, 0, platform::ScanUp,
                              platform::ScanZ, platform::ScanLeft};

// Starts the game in the folder and steps the frames with the key script.
void runGame(const std::string& folder, int frames) {
    RuntimeHarness harness;
    if (harness.start(folder) == 0) {
        // The system command's restart would run the program again.
        const ProgramRestarter restarter = setProgramRestarter(nullptr);
        g_reportsThisRun = 0;
        g_shownBy = installErrorReport({countedReport, nullptr});
        // The location text stays the shell's.
        installErrorReport({countedReport, g_shownBy.locationText});
        for (int f = 0; f < frames && harness.sceneState() == 1; ++f) {
            const int key = kKeyScript[f % std::size(kKeyScript)];
            if (key != 0) harness.setKey(key, true);
            harness.stepFrames(1);
            if (key != 0) harness.setKey(key, false);
        }
        installErrorReport(g_shownBy);
        setProgramRestarter(restarter);
    }
    harness.stop();
    // The next input starts without this one's party.
    g_player = Game_Player();
}

// The saves of the game folder: slot 1 written by this program from the fuzz game (a game that saves
// at once), slot 2 an old format's save.
const FileList& saves() {
    static const FileList files = [] {
        FileList f;
        EventCommand save;
        save.args = {220, 0, 1};
        EventCommand end;
        end.args = {-1};
        GameFolderPlan plan = fuzzGamePlan({{save, end}});
        GuardedGameFolder maker(plan, gameFiles());
        if (maker.ok()) {
            runGame(maker.gameFolder(), 3);
            std::ifstream in(maker.gameFolder() + "/Save/SaveData01.sav", std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!bytes.empty()) f.emplace_back("Save/SaveData01.sav", std::move(bytes));
        }
        OldSaveContent old;
        old.normalVariables = {1, 2, 3};
        old.strings = {"old"};
        old.mapId = 1;
        old.playerX = 2;
        old.playerY = 2;
        f.emplace_back("Save/SaveData02.sav", buildOldSaveFile(kTitle, 124, old));
        return f;
    }();
    return files;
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
    // A small screen: every frame clears and draws it, and the commands work the same on any size.
    plan.width = 160;
    plan.height = 120;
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
    if (isolateNetwork()) httpServer();
    gameFiles();
    saves();
}

std::string runGuardedCommands(std::span<const std::uint8_t> bytes, int frames) {
    prepareFuzzCommandGame();
    // Downloads reach only this machine: in a network of its own, or not at all.
    const bool isolated = isolateNetwork();
    FileList files = gameFiles();
    files.insert(files.end(), saves().begin(), saves().end());
    std::vector<std::vector<EventCommand>> lists = fuzzCommandLists(bytes);
    if (!isolated)
        for (auto& list : lists)
            for (EventCommand& command : list)
                if (command.args[0] == 260) command.args[0] = 0;
    GuardedGameFolder folder(fuzzGamePlan(lists), files);
    if (!folder.ok()) return "the guarded game folder could not be written\n";
    folder.arm();
    runGame(folder.gameFolder(), frames);
    return folder.outsideTouches();
}
