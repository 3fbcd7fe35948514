// A counted loop of a common event whose body adds and multiplies variables, run by the event runner
// in its compiled form and in its plain form, measured in the same run. Prints nanoseconds per loop
// pass and the ratio of the plain form to the compiled form.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "interp/common_event_compiler.h"
#include "interp/event_runner.h"
#include "interp/runner_globals.h"
#include "interp/variable_store.h"
#include "picture/scene_control.h"
#include "ratio_reporter.h"
#include "support/event_builder.h"

namespace {

constexpr int32_t kPasses = 10000;

int32_t opWord(int assign, int calc) {
    return (assign << 8) | (calc << 12);
}

// 179 {kPasses}: v1 += v2 + 3; v2 := v1 x v3; v4 -= v1 - v2; v3 := v3 + 1; 498.
std::vector<EventCommand> loopList() {
    EventListBuilder b;
    b.add(179, {kPasses}).in();
    b.add(121, {2000001, 2000002, 3, opWord(1, 0)});
    b.add(121, {2000002, 2000001, 2000003, opWord(0, 2)});
    b.add(121, {2000004, 2000001, 2000002, opWord(2, 1)});
    b.add(121, {2000003, 2000003, 1, opWord(0, 0)}).out();
    b.add(498);
    std::vector<EventCommand> list = b.build();
    list.back().args = {-1};
    return list;
}

void setUp(bool compile) {
    g_sceneControl.g_sceneState = 1;
    g_commonEvents.clear();
    resizeCommonEvents(1);
    g_commonEvents[0].commands = loopList();
    g_variableStore.reset();
    g_variableStore.variableSets[0].assign(100, 0);
    if (compile) compileCommonEvents();
}

void runLoop(benchmark::State& state, bool compile) {
    setUp(compile);
    EventRunner runner;
    for (auto _ : state) {
        g_variableStore.variableSets[0][3] = 1;
        runner.beginCommonEventRun(0, -1);
        while (!runner.isIdle()) {
            g_commandsThisFrame = 0;
            runner.update();
        }
        benchmark::DoNotOptimize(g_variableStore.variableSets[0][4]);
    }
    state.counters["ns_per_pass"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPasses,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CompiledLoop(benchmark::State& state) {
    runLoop(state, true);
}
void BM_PlainLoop(benchmark::State& state) {
    runLoop(state, false);
}

BENCHMARK(BM_CompiledLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times();
    auto perPass = [&](const char* name) {
        auto it = t.find(name);
        return it == t.end() ? -1.0 : it->second / kPasses;
    };
    // Adjusted real times are in the benchmarks' unit (microseconds).
    std::printf("compiled loop: %.1f ns per pass\n", perPass("BM_CompiledLoop") * 1000.0);
    std::printf("plain loop:    %.1f ns per pass\n", perPass("BM_PlainLoop") * 1000.0);
    const double ratio = reporter.ratio("BM_PlainLoop", "BM_CompiledLoop");
    if (ratio > 0) std::printf("plain / compiled: %.2f\n", ratio);
    benchmark::Shutdown();
    return 0;
}
