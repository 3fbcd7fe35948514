// Entering a large map through the map state: a 500 × 500 map with 1,000 events (two pages of 20
// commands each) is read from its file, its events are built and the tile tables are set up from its
// tileset. Prints the time as a share of one 16.6 ms frame and as a ratio of copying the file's bytes
// with memcpy in the same run.
#include <benchmark/benchmark.h>

#include "large_map.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "data/data_message.h"
#include "data/database.h"
#include "data/map_file.h"
#include "data/tileset.h"
#include "map/map_state.h"
#include "platform/files/files.h"
#include "state/scene_control.h"
#include "support/data_writers/map_writer.h"
#include "support/runtime_harness.h"

namespace {

// A game data folder with the map as map 0 and one tileset covering every tile ID of the map.
struct MapFolder {
    std::string root;
    std::string fileBytes;
    MapFolder() {
        // A folder of this run's own: two runs at once never write over each other's map.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel_bench_map_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern + "/";
        std::filesystem::create_directories(root + "Data/MapData");
        const MapData map = largeMapData();
        fileBytes = buildMapFile(map);
        writeMapFile(root + "Data/" + mapFileNameFor(0), map);
        // Game data opens only inside the game folder.
        if (!platform::setGameFolder(root)) {
            std::fprintf(stderr, "cannot enter %s\n", root.c_str());
            std::exit(1);
        }
        g_gameDataPath = root + "Data/";
        g_systemDatabase = Database();
        addMapSettingsType(g_systemDatabase, {mapFileNameFor(0)});
        Tileset tiles;
        tiles.tileFlags.assign(2032, 0);
        tiles.tileTags.assign(2032, 0);
        g_tilesets = {tiles};
        g_tileSize = 32;
    }
    ~MapFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

MapFolder& folder() {
    static MapFolder f;
    return f;
}

void quiet(const std::string&, const std::string&) {}

void BM_CopyMapFileBytes(benchmark::State& state) {
    const std::string& source = folder().fileBytes;
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void BM_EnterMap(benchmark::State& state) {
    folder();
    setDataMessageSink(quiet);
    g_sceneControl.g_sceneState = 1;
    for (auto _ : state) {
        g_mapState.setup(0);
        if (g_sceneControl.g_sceneState != 1 || g_mapState.events.size() != 1000) state.SkipWithError("map load failed");
        benchmark::DoNotOptimize(g_mapState.events.data());
    }
}

BENCHMARK(BM_CopyMapFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterMap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The time of a map entry varies from run to run on a shared machine: unless asked otherwise,
    // the figures are the medians of several repetitions.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    std::string repetitions = "--benchmark_repetitions=7";
    std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions.data());
        args.push_back(aggregatesOnly.data());
    }
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmap file: %zu bytes\n", folder().fileBytes.size());
#if QUORVEL_MIMALLOC
    std::printf("allocator: mimalloc\n");
#else
    std::printf("allocator: the C library's\n");
#endif
    const auto& t = reporter.times();
    auto enter = t.find("BM_EnterMap");
    if (enter != t.end()) {
        // Times are in the benchmark's unit, milliseconds.
        std::printf("BM_EnterMap: %.2f ms, %.0f %% of a 16.6 ms frame (goal: under 25 %%)\n", enter->second,
                    enter->second / 16.6 * 100.0);
    }
    const double ratio = reporter.ratio("BM_EnterMap", "BM_CopyMapFileBytes");
    if (ratio > 0) std::printf("BM_EnterMap time / memcpy time: %.1f\n", ratio);
    benchmark::Shutdown();
    return 0;
}
