// The glyph cache at work: a 40-character line drawn with a warm cache, against the same line drawn
// once with a new font (every glyph rasterised first). The ratio warm / cold is printed at the end;
// well below 1 shows that drawing does not rasterise again.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>

#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"

namespace {

// 40 characters, 38 of them different: kana, kanji and Latin letters.
const std::string Line = "あいうえおかきくけこ漢字表示試験文章速度日本語ABCDEFGHIJKLMNOPQRS!";

struct Fixture {
    Fixture() {
        platform::startGraphics(960, 540);
        platform::startFonts();
        warm = platform::createFont("Meiryo", 24, 6, platform::FontAntialiasedEdge, 2);
        platform::drawFontString(0, 0, Line, 0xffffff, warm, 0x000000);
    }
    int warm = -1;
};

Fixture& fx() {
    static Fixture f;
    return f;
}

void BM_ColdLine(benchmark::State& state) {
    Fixture& f = fx();
    (void)f;
    for (auto _ : state) {
        int font = platform::createFont("Meiryo", 24, 6, platform::FontAntialiasedEdge, 2);
        platform::drawFontString(20, 100, Line, 0xffffff, font, 0x000000);
        platform::deleteFont(font);
    }
}

void BM_WarmLine(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) platform::drawFontString(20, 200, Line, 0xffffff, f.warm, 0x000000);
}

}  // namespace

BENCHMARK(BM_ColdLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarmLine)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto cold = reporter.times().find("BM_ColdLine");
    auto warm = reporter.times().find("BM_WarmLine");
    if (cold != reporter.times().end() && warm != reporter.times().end() && cold->second > 0) {
        double ratio = warm->second / cold->second;
        std::printf("\nwarm line / cold line: %.3f (1,000 warm lines cost %.1f cold lines)\n", ratio,
                    1000 * ratio);
    }
    benchmark::Shutdown();
    platform::stopFonts();
    platform::stopGraphics();
    return 0;
}
