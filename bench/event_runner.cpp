// Plain command throughput of the event runner: a map event's page whose counted loop runs variable
// operations (a normal variable and a self variable of the event), against an empty C++ loop of the
// same command count measured in the same run. Prints nanoseconds per command and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "base/main_globals.h"
#include "data/common_event.h"
#include "ratio_reporter.h"
#include "runner/event_runner.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "support/event_builder.h"

namespace {

constexpr int kPasses = 20000;

// The page: loop kPasses times { v0 += 1; self 0 += v0; v1 = v0 * 3; v2 = v1 mod 7 }.
struct Page {
    std::vector<EventCommand> commands;
    long long commandCount = 0;
    Page() {
        EventListBuilder b;
        b.add(179, {kPasses}).in();
        b.add(121, {2000000, 1, 0, (1 << 8)});
        b.add(121, {1100000, 2000000, 0, (1 << 8)});
        b.add(121, {2000001, 2000000, 3, (2 << 12)});
        b.add(121, {2000002, 2000001, 7, (4 << 12)}).out();
        b.add(498);
        commands = b.build();
        commands.back().args = {-1};
        // Loop start, then per pass four operations and the loop end, then the end of the list.
        commandCount = 1 + static_cast<long long>(kPasses) * 5 + 1;
    }
};

const Page& page() {
    static const Page p;
    return p;
}

void prepare() {
    g_sceneControl.g_sceneState = 1;
    g_frameStep = 1;
    resizeCommonEvents(1);
    g_variableStore.reset();
    g_variableStore.variableSets[0].assign(100, 0);
}

void BM_VariableOperationsOnAPage(benchmark::State& state) {
    prepare();
    const Page& p = page();
    EventRunner runner;
    for (auto _ : state) {
        runner.beginExternalRun(&p.commands, 1, -1);
        g_commandsThisFrame = 0;
        runner.update();
        if (!runner.isIdle()) state.SkipWithError("the page did not finish in one frame");
    }
    state.SetItemsProcessed(state.iterations() * p.commandCount);
}

void BM_EmptyLoopOfTheSameCount(benchmark::State& state) {
    const long long count = page().commandCount;
    for (auto _ : state) {
        for (long long i = 0; i < count; ++i) benchmark::DoNotOptimize(i);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_VariableOperationsOnAPage);
BENCHMARK(BM_EmptyLoopOfTheSameCount);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double count = static_cast<double>(page().commandCount);
    const auto& t = reporter.times();
    auto runner = t.find("BM_VariableOperationsOnAPage");
    auto empty = t.find("BM_EmptyLoopOfTheSameCount");
    if (runner != t.end() && empty != t.end() && empty->second > 0) {
        std::printf("\n%.0f commands per run\n", count);
        std::printf("event runner    %8.2f ns per command\n", runner->second / count);
        std::printf("empty loop      %8.2f ns per pass\n", empty->second / count);
        std::printf("ratio           %8.1f x\n", runner->second / empty->second);
    }
    return 0;
}
