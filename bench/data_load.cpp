// Loading speed of large data files from memory: a 500 × 500 map with 1,000 events and a common-event
// file of 2,000 events, each against copying the same bytes with memcpy. Prints each load's time as a
// ratio of its copy's time measured in the same run.
#include <benchmark/benchmark.h>

#include "large_map.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/data_message.h"
#include "data/map_file.h"
#include "support/data_writers/common_event_writer.h"
#include "support/data_writers/map_writer.h"

namespace {

std::string largeMap() {
    return buildMapFile(largeMapData());
}

// Builds 2,000 events named CE0 to CE1999 with 60 sample commands each, then serialises them into
// the file image that the loader parses.
std::string largeCommonEvents() {
    std::vector<CommonEvent> events(2000);
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].name = "CE" + std::to_string(i);
        events[i].commands = sampleCommands(60);
    }
    return buildCommonEventFile(events);
}

// Built once, on first use, and shared by the copy and the load benchmark, so that their ratio
// compares work on identical bytes.
const std::string& mapBytes() {
    static const std::string bytes = largeMap();
    return bytes;
}

const std::string& commonBytes() {
    static const std::string bytes = largeCommonEvents();
    return bytes;
}

// Installed as the message sink by both load benchmarks; it drops whatever it is given, so no
// message output is timed or mixed into the report.
void quiet(const std::string&, const std::string&) {}

void copyBytes(benchmark::State& state, const std::string& source) {
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        // Passing the pointer makes the buffer visible to the outside, and ClobberMemory then
        // makes its contents count as read. Without the pair the compiler could drop the memcpy,
        // since nothing else uses target.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void BM_CopyMapBytes(benchmark::State& state) {
    copyBytes(state, mapBytes());
}

void BM_LoadMap(benchmark::State& state) {
    setDataMessageSink(quiet);
    std::string bytes = mapBytes();  // plain: the loader does not change it
    // Declared outside the loop, so every load after the first goes into a map that already holds
    // the previous result.
    MapData map;
    for (auto _ : state) {
        if (!loadMapFromBuffer(map, bytes, "Large.mps", "")) state.SkipWithError("map load failed");
        benchmark::DoNotOptimize(map.events.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_CopyCommonEventBytes(benchmark::State& state) {
    copyBytes(state, commonBytes());
}

void BM_LoadCommonEvents(benchmark::State& state) {
    setDataMessageSink(quiet);
    std::string bytes = commonBytes();
    for (auto _ : state) {
        // Success is exactly 1 here; any other value counts as a failure. The events end up in the
        // global g_commonEvents, which is why the next line refers to that and not to a local
        // object.
        if (loadCommonEventsFromBuffer(bytes, "CommonEvent.dat") != 1) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(g_commonEvents.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Each load and its copy must keep the same unit, because main divides the reported numbers
// without converting them.
BENCHMARK(BM_CopyMapBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyCommonEventBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCommonEvents)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // If a filter left out the benchmarks that use these bytes, these calls build them now, after
    // the timing is over.
    std::printf("\nsizes: map %zu bytes, common events %zu bytes\n", mapBytes().size(), commonBytes().size());
    const auto& t = reporter.times();
    // Prints nothing unless both benchmarks ran and the copy took measurable time. A load of 50 ms
    // against a copy of 2 ms prints 25.0.
    auto ratio = [&](const char* load, const char* copy) {
        auto a = t.find(load), b = t.find(copy);
        if (a != t.end() && b != t.end() && b->second > 0)
            std::printf("%s time / memcpy time: %.1f\n", load, a->second / b->second);
    };
    ratio("BM_LoadMap", "BM_CopyMapBytes");
    ratio("BM_LoadCommonEvents", "BM_CopyCommonEventBytes");
    benchmark::Shutdown();
    return 0;
}
