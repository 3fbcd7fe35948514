// The debug log's conversions on a log of escaped backslashes (a watched path logged every frame):
// "DebugLog.txt"'s text, the backslash escapes alone and the line ends of a debug text, each on one and
// on four mebibytes. The reference copies the same four mebibytes with memcpy. Printed at the end: each
// conversion of four mebibytes against the reference, and four mebibytes against one (about 4 when the
// work grows with the text, 16 when it grows with its square).
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/debug_window.h"
#include "base/escape_conversions.h"
#include "base/string_helpers.h"

namespace {

constexpr size_t MiB = size_t{1} << 20;

// Lines of 200 escaped backslashes (600 bytes and CR LF) up to the size.
std::string backslashLog(size_t bytes) {
    std::string line;
    for (int i = 0; i < 200; ++i) line += "\x01\x02\x01";
    line += "\r\n";
    std::string log;
    log.reserve(bytes + line.size());
    while (log.size() < bytes) log += line;
    return log;
}

// Short lines ending in a line feed, up to the size.
std::string shortLines(size_t bytes) {
    std::string text;
    text.reserve(bytes + 8);
    while (text.size() < bytes) text += "C:/a/b\n";
    return text;
}

void BM_Memcpy(benchmark::State& state) {
    const std::string source = backslashLog(static_cast<size_t>(state.range(0)) * MiB);
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
}

void BM_DebugLogFileText(benchmark::State& state) {
    const std::string log = backslashLog(static_cast<size_t>(state.range(0)) * MiB);
    for (auto _ : state) benchmark::DoNotOptimize(debugLogFileText(log));
}

void BM_UnescapeBackslashes(benchmark::State& state) {
    const std::string log = backslashLog(static_cast<size_t>(state.range(0)) * MiB);
    for (auto _ : state) benchmark::DoNotOptimize(unescapeBackslashes(log));
}

void BM_DebugTextLineEnds(benchmark::State& state) {
    const std::string text = shortLines(static_cast<size_t>(state.range(0)) * MiB);
    for (auto _ : state) benchmark::DoNotOptimize(replaceAll(text, "\n", "\r\n"));
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DebugLogFileText)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnescapeBackslashes)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DebugTextLineEnds)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char* name : {"BM_DebugLogFileText", "BM_UnescapeBackslashes", "BM_DebugTextLineEnds"}) {
        const std::string big = std::string(name) + "/4";
        const double reference = reporter.ratio(big, "BM_Memcpy/4");
        const double growth = reporter.ratio(big, std::string(name) + "/1");
        if (reference > 0 && growth > 0)
            std::printf("%s: 4 MiB / memcpy of 4 MiB: %.1f; 4 MiB / 1 MiB: %.2f\n", name + 3, reference,
                        growth);
    }
    benchmark::Shutdown();
    return 0;
}
