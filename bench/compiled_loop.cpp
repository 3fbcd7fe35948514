// A counted loop of a common event whose body adds and multiplies variables, run by the event runner
// in its compiled form and in its plain form, measured in the same run. Prints nanoseconds per loop
// pass and the ratio of the plain form to the compiled form.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "ratio_reporter.h"
#include "runner/common_event_compiler.h"
#include "runner/event_runner.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "support/event_builder.h"

#ifdef QUORVEL_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// Serves both as the loop count given to the event and the Lua chunk and as the divisor that turns
// a run's time into time per pass.
constexpr int32_t kPasses = 10000;

// Packs the assignment from bit 8 and the calculation from bit 12. In the list below, assign 0, 1,
// 2 are :=, +=, -= and calc 0, 1, 2 are +, -, x, so opWord(2, 1) is 0x200 | 0x1000 = 0x1200. An
// assign above 15 would run into the calc bits.
int32_t opWord(int assign, int calc) {
    return (assign << 8) | (calc << 12);
}

// 179 {kPasses}: v1 += v2 + 3; v2 := v1 x v3; v4 -= v1 - v2; v3 := v3 + 1; 498.
std::vector<EventCommand> loopList() {
    // Each 121 takes target, left operand, right operand and operation word; 2000001 to 2000004
    // are v1 to v4. From v3 = 1 and the rest 0, the first pass gives v1 = 3, v2 = 3, v4 = 0, v3 =
    // 2, and the second v1 = 9, v2 = 18, v4 = 9, v3 = 3.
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

// The compile flag is the only difference between the two forms. Compilation comes last because
// the command list must already be in place.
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
        // The loop raises v3 by one per pass, so it is put back to 1 before every run; this
        // function does not reset the other variables between runs.
        g_variableStore.variableSets[0][3] = 1;
        runner.beginCommonEventRun(0, -1);
        // One update may return before the event is finished, so updates repeat until the runner
        // is idle. Zeroing the command count before each makes it start like a new frame.
        while (!runner.isIdle()) {
            g_commandsThisFrame = 0;
            runner.update();
        }
        benchmark::DoNotOptimize(g_variableStore.variableSets[0][4]);
    }
    // kIsRate divides the pass count by the elapsed time and kInvert turns that over, giving
    // seconds per pass: 1 ms for 10000 passes is 1e-7, which the console shows as 100n.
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

#ifdef QUORVEL_BENCH_LUA
// The same passes in Lua: V[1] += V[2] + 3; V[2] = V[1] * V[3]; V[4] -= V[1] - V[2]; V[3] = V[3] + 1.
constexpr const char* kLuaLoop = R"(
local V, n = ...
for _ = 1, n do
  V[1] = V[1] + V[2] + 3
  V[2] = V[1] * V[3]
  V[4] = V[4] - (V[1] - V[2])
  V[3] = V[3] + 1
end
return V[4]
)";

void BM_LuaLoop(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_loadstring(lua, kLuaLoop) != LUA_OK) {
        state.SkipWithError("the Lua loop does not compile");
        lua_close(lua);
        return;
    }
    // luaL_ref pops the compiled chunk and keeps it in the registry, so the timed loop fetches it
    // without compiling again.
    const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        lua_createtable(lua, 4, 0);
        for (int k = 1; k <= 4; ++k) {
            lua_pushinteger(lua, k == 3 ? 1 : 0);
            lua_rawseti(lua, -2, k);
        }
        lua_pushinteger(lua, kPasses);
        if (lua_pcall(lua, 2, 1, 0) != LUA_OK) {
            state.SkipWithError("the Lua loop failed");
            break;
        }
        benchmark::DoNotOptimize(lua_tointeger(lua, -1));
        // lua_pcall has already removed the function and its two arguments; popping the one result
        // keeps the stack from growing with each iteration.
        lua_pop(lua, 1);
    }
    lua_close(lua);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMicrosecond);
#endif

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
        // The time covers a whole run: 2500 µs / 10000 is 0.25 µs, printed as 250.0 ns. A
        // benchmark that did not run gives -1, which prints as -1000.0.
        return it == t.end() ? -1.0 : it->second / kPasses;
    };
    // Adjusted real times are in the benchmarks' unit (microseconds).
    std::printf("compiled loop: %.1f ns per pass\n", perPass("BM_CompiledLoop") * 1000.0);
    std::printf("plain loop:    %.1f ns per pass\n", perPass("BM_PlainLoop") * 1000.0);
    const double ratio = reporter.ratio("BM_PlainLoop", "BM_CompiledLoop");
    if (ratio > 0) std::printf("plain / compiled: %.2f\n", ratio);
#ifdef QUORVEL_BENCH_LUA
    std::printf("lua loop:      %.1f ns per pass\n", perPass("BM_LuaLoop") * 1000.0);
    const double compiledToLua = reporter.ratio("BM_CompiledLoop", "BM_LuaLoop");
    const double plainToLua = reporter.ratio("BM_PlainLoop", "BM_LuaLoop");
    if (compiledToLua > 0) std::printf("compiled / lua: %.2f\n", compiledToLua);
    if (plainToLua > 0) std::printf("plain / lua: %.2f\n", plainToLua);
#endif
    benchmark::Shutdown();
    return 0;
}
