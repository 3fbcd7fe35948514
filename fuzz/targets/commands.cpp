// Event commands from game data. The input becomes command lists (every command code with its
// arguments, texts and move routes: fuzzCommandLists) that run as common events and as the pages of
// parallel, automatic, key and touch events on two maps, headless for a number of frames with keys
// pressed, in a hostile game folder under guard that holds pictures, sounds, a movie and saves, with a
// loopback HTTP server to download from. Any file created, changed, removed or opened outside the game
// folder ends the run, as a sanitizer finding does.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "runner/frame_budget.h"
#include "support/event_builder.h"
#include "support/fuzz_command_game.h"
#include "support/fuzz_commands.h"

namespace {

// Enough for a called event to run, a message to be answered, a transfer and a load to happen.
constexpr int kFramesPerInput = 12;
// An input that takes more processor time is kept as a finding (libFuzzer's own timeout, whose alarm
// can hang the process, only backs this up).
constexpr int kSecondsPerInput = 8;
// Each frame's commands run for at most this long, on the harness's clock of the commands run (the
// game's own budget is a second): the frames of an input that keeps its events busy end early as a
// game's would and go on in the next, so twelve of them stay far below the input's limit, and only an
// input that stalls inside one command is a finding.
constexpr std::int64_t kFrameMicroseconds = 5000;
// Longer inputs add nothing: the decoder takes at most so many lists of so many commands.
constexpr std::size_t kMaxInputBytes = 16384;

// Variable operation word: assignment, calculation and flag bits.
std::int32_t opWord(int assign, int calc, std::int32_t flags) {
    return flags | assign << 8 | calc << 12;
}

constexpr std::int32_t V0 = 2000000, V5 = 2000005, V6 = 2000006, S0 = 3000000;
constexpr std::int32_t literals = 0x4 | 0x8;

// The picture command: operation word, number, duration, divisions, pattern, opacity, X, Y, zoom,
// angle, string variable, tone, delay, last number, red, green, blue, vertical zoom, then the other
// three corners.
FuzzInputWriter pictures() {
    FuzzInputWriter w;
    w.command(150, {0x0000, 1, 0, 1, 1, 0, 255, 10, 10, 100, 0, 0, 0x646464}, {"Picture/pic.png"})
        .command(150, {0x0000 | 0x300000 | 0x1000000 | 0x1000, 2, 10, 2, 2, 1, 200, 20, 20, 150, 450, 0,
                       0x2000000, 5, 4, 250, -5, 100, 80},
                 {"Picture/tall.png"})
        .command(150, {0x4000000 | 0x200, 5, 0, 1, 1, 0, 255, 0, 0, 100, 0, 0, 0x1646464, 0, 5, 0, 0, 0, 100,
                       40, 0, 0, 40, 40, 40},
                 {"Picture/pic.png"})
        .command(150, {0x0020 | 0x2000000, 6, 5, 1, 1, 0, 255, 30, 30, 100, 0, 0, 0x646464}, {"\\f[20]Hi \\v[0]"})
        .command(150, {0x0030 | 0x8000000, 7, 0, 1, 1, 0, 255, 0, 0, 100, 0, 0, 0x646464},
                 {"Picture/window.png"})
        .command(122, {S0 + 1, 0, 0}, {"Picture/pic.png"})
        .command(150, {0x0010 | 0x100000, 8, 0, 1, 1, 0, 255, 0, 0, 50, 0, S0 + 1, 0x646464})
        .command(150, {0x0000, 9, 0, 1, 1, 0, 255, 0, 0, 100, 0, 0, 0x646464}, {"Movie/clip.ogv"})
        .command(150, {0x0000, 10, 0, 1, 1, 0, 255, 0, 0, 100, 0, 0, 0x646464}, {"Picture/missing.png"})
        .command(150, {0x0001 | 0x1000000 | 0x10000, 1, 20, 0, 0, -1000000, 128, 5, 5, 200, 900, 0, 0x1000000,
                       2, 9})
        .command(150, {0x0001 | 0x4000000 | 0x400000, 5, 10, 0, 0, 0, 255, 1, 1, 100, 0, 0, 0x646464, 0, 0, 0, 0,
                       0, 0, 30, 1, 1, 30, 30, 30})
        .command(150, {0x0002 | 0x1000000, 1, 10, 3, 0, 9})
        .command(150, {0x0003 | 0x1000000, 1, 9})
        .command(180, {2})
        .command(124, {V5, 0x4000 | 0x0, 1, 0})
        .command(124, {V6, 0x4000 | 0x100, 2, 7});
    return w;
}

// A route for the player, for map events and with the operands that are read twice.
MoveRoute someRoute(std::uint8_t flags) {
    return makeMoveRoute({{1, {}, ""}, {4, {}, ""}, {12, {}, ""}, {17, {}, ""}, {25, {2, 2}, ""},
                          {28, {2000010, 2000011}, ""}, {55, {2000010, 2000011}, ""}, {21, {3}, ""}, {44, {}, ""},
                          {53, {1}, ""}, {58, {1}, ""}},
                         flags);
}

// QUORVEL_FUZZ_CHECK_STATE=1 in the environment: an input fails when what the game can read after the
// reset before it differs from the start (a run left something behind that a new process would not
// have). Read once, before the game starts.
void readStateCheckOption() {
    static const bool read = [] {
        const char* check = std::getenv("QUORVEL_FUZZ_CHECK_STATE");
        if (check != nullptr && std::string(check) == "1") setFuzzStateCheck(true);
        return true;
    }();
    (void)read;
}

}  // namespace

// The game is set up before the first input: libFuzzer looks for leaks in each input, and what start-up
// keeps for the whole process (fontconfig's font sets among it, which hold their parts by offsets that
// the leak check cannot follow) would count against the first one. The parent of libFuzzer's fork mode
// runs no input and sets nothing up.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const std::string flag = (*argv)[i];
        if (flag.rfind("-fork=", 0) == 0 && std::atoi(flag.c_str() + 6) > 0) return 0;
    }
    prepareFuzzProcess();
    readStateCheckOption();
    prepareFuzzCommandGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    if (size > kMaxInputBytes) return -1;  // not kept in the corpus
    readStateCheckOption();
    prepareFuzzCommandGame();
    setFrameBudgetMicroseconds(kFrameMicroseconds);
    const InputWatch watch(data, size, kSecondsPerInput);
    const std::string findings =
        runGuardedCommands(std::span<const std::uint8_t>(data, size), kFramesPerInput);
    if (!findings.empty()) {
        std::fprintf(stderr, "commands: a file outside the game folder was touched, or the reset left state behind:\n%s",
                     findings.c_str());
        std::abort();
    }
    return 0;
}

// The attacks the target began with, each staying inside the game folder, and one seed per family of
// commands.
FuzzSeeds fuzzSeeds() {
    const std::int32_t csvWrite = 0x1000;
    const std::vector<std::pair<std::string, FuzzInputWriter>> seeds = {
        {"range_of_the_largest_count",
         FuzzInputWriter().command(121, {2000000, 7, 0, opWord(0, 0, literals | 0x10000), INT32_MAX})},
        {"range_from_the_system_values",
         FuzzInputWriter().command(121, {9000000, 1, 0, opWord(1, 0, literals | 0x10000), INT32_MAX})},
        {"text_writes_through_links_and_over_data",
         FuzzInputWriter()
             .command(122, {3000000, 0, 0}, {"evil"})
             .command(122, {3000000, 0x600, 0}, {"../outside/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"link/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"link/sub/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"abs/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"dangling.txt"})
             .command(122, {3000000, 0x600, 0}, {"Data/Basic/CommonEvent.dat"})},
        {"reads_existence_and_listings_through_links",
         FuzzInputWriter()
             .command(122, {3000001, 0x500, 0}, {"link/bait.txt"})
             .command(122, {3000001, 0xE00, 0}, {"abs/bait.txt"})
             .command(122, {3000001, 0x500, 0}, {"<<GET_FILE_EXIST>>Data/up/outside/bait.txt"})
             .command(122, {3000001, 0x700, 0}, {"link"})
             .command(122, {3000001, 0x700, 0}, {"Data/up"})},
        {"csv_over_data_files_then_a_restart",
         FuzzInputWriter()
             .command(251, {0, 0, 0, csvWrite, 5}, {"Data/BasicData/CommonEvent.dat"})
             .command(251, {0, 0, 0, csvWrite, 5}, {"Data/Basic/CDataBase.dat"})
             .command(251, {0, 0, 0, csvWrite, 5}, {"link/out.csv"})
             .command(251, {0, 0, 0, csvWrite, 5}, {"dangling.txt"})
             .command(251, {0, 0, 0, 0, 5}, {"link/bait.csv"})
             .command(174, {})},
        {"common_imports_from_outside", FuzzInputWriter()
                                            .command(300, {0, 0}, {"../outside/bait.common"})
                                            .command(300, {0, 0}, {"Data/up/outside/bait.common"})
                                            .command(300, {0, 0}, {"link/bait.common"})
                                            .command(300, {0, 0}, {"/tmp/bait.common"})},
        {"calls_loops_and_a_text_input", FuzzInputWriter()
                                             .command(210, {500001, 0})
                                             .command(300, {0, 0}, {"fuzz1"})
                                             .command(122, {3000002, 0x3, 5})
                                             .nextEvent()
                                             .command(179, {3})
                                             .command(121, {2000005, 1, 0, opWord(1, 0, literals)}, {}, 1)
                                             .command(498, {})
                                             .command(210, {600100, 0})},
        {"pictures_in_every_form", pictures()},
        // The game's font is cut short in place between two texts drawn in it.
        {"game_font_overwritten_between_two_texts",
         FuzzInputWriter()
             .command(150, {0x0020, 1, 0, 1, 1, 0, 255, 0, 0, 100, 0, 0, 0x646464}, {"Hello 42"})
             .command(180, {2})
             .command(122, {S0, 0, 0}, {"evil"})
             .command(122, {S0, 0x600, 0}, {"Data/game_font.ttf"})
             .command(150, {0x0020, 2, 0, 1, 1, 0, 255, 0, 20, 100, 0, 0, 0x646464}, {"xyz ABC"})
             .command(101, {}, {"More text: qwerty"})},
        {"move_routes",
         FuzzInputWriter()
             .routed(201, {-2}, someRoute(2))
             .routed(201, {0}, someRoute(4 | 2))
             .routed(201, {-1}, someRoute(1))
             .command(202, {})
             .nextEvent()
             .routed(201, {-1}, someRoute(4))
             .routed(201, {-3}, someRoute(2))},
        {"branches_cases_and_choices",
         FuzzInputWriter()
             .command(111, {2, V0, 1, 0x10 | 2, V5, 0, 0x10 | 5})
             .command(401, {1})
             .command(121, {V5, 1, 0, opWord(1, 0, literals)}, {}, 1)
             .command(402, {2})
             .command(421, {0})
             .command(420, {0})
             .command(121, {V6, 1, 0, opWord(1, 0, literals)}, {}, 1)
             .command(499, {})
             .command(112, {1, S0, 0, 0}, {"x"})
             .command(401, {1})
             .command(499, {})
             .command(101, {}, {"Hello \\v[0]\\c[1] red"})
             .command(102, {2 | 3 << 4}, {"Yes", "No"})
             .command(402, {2})
             .command(101, {}, {"yes"}, 1)
             .command(421, {3})
             .command(499, {})
             .command(123, {V6, 0, 0})
             .nextEvent()
             .nextEvent()
             .nextEvent()
             .command(101, {}, {"pressed"})
             .command(102, {3 | 4 << 4}, {"A", "B", "C"})
             .command(401, {2})
             .command(499, {})},
        {"compiled_fast_codes",
         FuzzInputWriter()
             .command(103, {}, {"a"})
             .command(103, {}, {"b"})
             .command(103, {}, {"c"})
             .command(121, {V5, V6, 3, opWord(0, 0, 0)})
             .command(121, {V5, V6, 2, opWord(1, 2, 0)})
             .command(121, {V5, 6, 2, opWord(4, 0, 0)})
             .command(121, {V5, 6, 2, opWord(4, 1, 0)})
             .command(111, {1, V5, 3, 0x10 | 2})
             .command(401, {1})
             .command(121, {V6, 1, 0, opWord(1, 0, 0)}, {}, 1)
             .command(420, {0})
             .command(121, {V6, 2, 0, opWord(1, 0, 0)}, {}, 1)
             .command(499, {})
             .command(179, {0})
             .command(498, {})
             .command(179, {3})
             .command(176, {}, {}, 1)
             .command(498, {})
             .command(170, {})
             .command(121, {V5, 1, 0, opWord(1, 0, 0)}, {}, 1)
             .command(213, {}, {"after"}, 1)
             .command(171, {}, {}, 1)
             .command(498, {})
             .command(212, {}, {"after"})
             .command(250, {12, 0, 1, 0x100, V5})
             .command(250, {12, 0, 2, 0x1100, V6})
             .command(250, {12, 0, 0, 0x10100, V5}, {"", "colours"})
             .command(250, {10, 0, 1, 0x100 | 0x1000, V6})
             .command(250, {12, 500, 1, 0x100, V5})
             .command(250, {0, 0, 0, 0x000, V5})
             .command(250, {0, 0, 0, 0x200, V5})},
        {"transfers_saves_and_loads",
         FuzzInputWriter()
             .command(220, {0, 3})
             .command(221, {V5, 1, V0})
             .command(222, {V5, 3, V0})
             .command(122, {S0 + 2, 0, 0}, {"Save/Copy.sav"})
             .command(220, {0, S0 + 2})
             .command(130, {-1, 2, 2, 1})
             .command(180, {3})
             .command(130, {-1, 1, 1, 0, 0x10})
             .command(220, {1, 1})
             .command(220, {1, 2})
             .nextEvent()
             .command(220, {1, 1})
             .command(130, {0, 3, 3})},
        {"tiles_tilesets_and_the_system_command",
         FuzzInputWriter()
             .command(241, {0})
             .command(241, {5})
             .command(240, {5, 1})
             .command(240, {-1000000})
             .command(242, {0, 1, 1, 2, 2, 0, 1})
             .command(10001, {16}, {"NewFolder"})
             .command(10001, {17}, {"shot.jpg"})
             .command(10001, {18}, {"Data/Picture/pic.png>>Data/Picture/copy.png"})
             .command(10001, {20}, {"pic=>2,4,4/2,3"})
             .command(10001, {20}, {"RESET"})
             .command(10001, {19})
             .command(10001, {14})},
        {"sounds_effects_and_transitions",
         FuzzInputWriter()
             .command(140, {0x0000, 30})
             .command(140, {0x0010, 0})
             .command(140, {0x0020, 0})
             .command(140, {0x2000000 | 0x20, 0, 0, 0, 100, 100}, {"Sound/se.wav"})
             .command(140, {0x2000000, 0, 0, 0, 100, 150}, {"Sound/tune.mid"})
             .command(140, {0x0003})
             .command(151, {0, 10, 0x646464})
             .command(160, {0, 20, 1})
             .command(161, {})
             .command(162, {})
             .command(177, {})
             .command(178, {})
             .command(290, {0, 1, 2, 3})
             .command(270, {2, 1}, {"Picture/pic.png"})
             .command(281, {0, 2, 2, 4})},
        {"downloads_from_the_loopback_server",
         FuzzInputWriter()
             .command(260, {2, 3000003, 0}, {"http://127.0.0.1:9/ok.txt", "got.txt"})
             .command(260, {2, 3000003, 0x100}, {"http://127.0.0.1:9/pic.png", "Picture/got.png"})
             .command(260, {1, 3000004, 0x10}, {"http://127.0.0.1:9/missing", "", "a=b"})
             .command(260, {2, 3000003, 0}, {"http://127.0.0.1:9/ok.txt", "../outside/got.txt"})},
        {"calls_events_and_returns",
         FuzzInputWriter()
             .command(210, {500001, 0x1000000 | 2 | 1 << 4, 5, 6, 3000000}, {"", "text"})
             .command(210, {2, 0})
             .command(210, {-1, 0})
             .command(211, {500003})
             .command(211, {2, 0})
             .command(173, {0, 2, 0})
             .command(106, {}, {"ValWatch:2000005"})
             .command(106, {}, {"PictureWatch:1"})
             .command(1002, {})
             .nextEvent()
             .command(121, {1600001, 7, 0, opWord(0, 0, literals)})},
    };
    FuzzSeeds out;
    for (const auto& [name, writer] : seeds) out.emplace_back(name, writer.bytes());
    return out;
}
