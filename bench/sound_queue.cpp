// A game that plays a four-second sound effect ten times a frame, each play with a delay one frame
// longer than the one before (so no two plays fall due in the same frame and none merge), for 75 s of
// frames at 60 a second, each frame followed by a frame's worth of mixing. Printed: how much the
// resident memory grew from 15 s to 75 s (goal under 300 kB) and the processor time per frame of the
// last 10 s against that of 15-25 s (goal within 1.5x), and the effect queue's length at the end.
// The frames run as fast as they can: what counts is what each frame costs and keeps.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/game_settings.h"
#include "platform/audio/audio.h"
#include "platform/graphics/graphics.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "support/database_writer.h"
#include "support/report_test_support.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int kFramesPerSecond = 60;
constexpr int kMixFrames = 48000 / kFramesPerSecond;

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_GrowingDelayEffects75Seconds(benchmark::State& state) {
    for (auto _ : state) {
        TempGameFolder folder;
        platform::startGraphics(64, 64);
        platform::startAudio(platform::AudioOutput::Offline);
        g_frameStep = 1;
        setUpSoundListGame();
        std::vector<float> samples = rampStereo(48000 * 4);
        for (float& v : samples) v *= 0.1f;
        folder.writeFile("effect.wav", encodeFloatWav(samples, 48000));
        setDbString(g_systemDatabase, 3, 0, 0, "effect.wav");

        std::vector<float> mix(kMixFrames * 2);
        int32_t delay = 0;
        long residentAt15 = 0, residentAt75 = 0;
        double cpuEarly = 0, cpuLate = 0, mark = 0;
        for (int frame = 1; frame <= 75 * kFramesPerSecond; ++frame) {
            if (frame == 15 * kFramesPerSecond + 1 || frame == 65 * kFramesPerSecond + 1) mark = threadSeconds();
            for (int i = 0; i < 10; ++i) g_soundManager.play(SoundSe, 0, delay++, 0, 0);
            g_soundManager.updateFades();
            platform::renderAudio(mix.data(), kMixFrames);
            if (frame == 15 * kFramesPerSecond) residentAt15 = residentKilobytes();
            if (frame == 25 * kFramesPerSecond) cpuEarly = threadSeconds() - mark;
            if (frame == 75 * kFramesPerSecond) {
                cpuLate = threadSeconds() - mark;
                residentAt75 = residentKilobytes();
            }
        }
        const double perFrameEarly = cpuEarly / (10.0 * kFramesPerSecond) * 1e6;
        const double perFrameLate = cpuLate / (10.0 * kFramesPerSecond) * 1e6;
        std::printf("growing-delay effects: resident memory %ld kB at 15 s, %ld kB at 75 s (growth %ld kB; "
                    "goal < 300 kB); processor time per frame %.1f us at 15-25 s, %.1f us at 65-75 s "
                    "(%.2fx; goal <= 1.5x); %zu queued at the end\n",
                    residentAt15, residentAt75, residentAt75 - residentAt15, perFrameEarly, perFrameLate,
                    perFrameEarly > 0 ? perFrameLate / perFrameEarly : 0.0, g_soundManager.seQueue.size());
        state.counters["growth_kB"] = static_cast<double>(residentAt75 - residentAt15);
        state.counters["late_per_early"] = perFrameEarly > 0 ? perFrameLate / perFrameEarly : 0.0;
        g_soundManager = SoundManager();
        g_systemDatabase = Database();
        g_gameSystemState = GameSystemState();
        platform::stopAudio();
        platform::stopGraphics();
    }
}
BENCHMARK(BM_GrowingDelayEffects75Seconds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
