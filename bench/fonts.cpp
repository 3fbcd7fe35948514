// The glyph cache at work. A 40-character line drawn with a warm cache, against the same line drawn
// once with a new font (every glyph rasterised first); and a 120-character Japanese message, too long
// for the font's kept blocks, so that every warm draw looks each glyph up in the glyph cache again.
// The ratios warm / cold are printed at the end; well below 1 shows that drawing does not rasterise
// again.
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
// 120 characters (360 bytes), nearly all different.
const std::string Message =
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ"
    "漢字表示試験文章速度日本語王国勇者魔法剣士城下町宿屋道具武器"
    "まみむめもやゆよらりるれろわをんアイウエオカキクケコサシスセ"
    "東西南北春夏秋冬朝昼夜空海山川森林草花鳥風月雪雨雲星光影音声";

struct Fixture {
    Fixture() {
        platform::startGraphics(960, 540);
        platform::startFonts();
        warm = platform::createFont("Meiryo", 24, 6, platform::FontAntialiasedEdge, 2);
        platform::drawFontString(0, 0, Line, 0xffffff, warm, 0x000000);
        platform::drawFontString(0, 0, Message, 0xffffff, warm, 0x000000);
    }
    int warm = -1;
};

Fixture& fx() {
    static Fixture f;
    return f;
}

void drawCold(benchmark::State& state, const std::string& text) {
    Fixture& f = fx();
    (void)f;
    for (auto _ : state) {
        int font = platform::createFont("Meiryo", 24, 6, platform::FontAntialiasedEdge, 2);
        platform::drawFontString(20, 100, text, 0xffffff, font, 0x000000);
        platform::deleteFont(font);
    }
}

void drawWarm(benchmark::State& state, const std::string& text) {
    Fixture& f = fx();
    for (auto _ : state) platform::drawFontString(20, 200, text, 0xffffff, f.warm, 0x000000);
}

void BM_ColdLine(benchmark::State& state) {
    drawCold(state, Line);
}
void BM_WarmLine(benchmark::State& state) {
    drawWarm(state, Line);
}
void BM_ColdMessage(benchmark::State& state) {
    drawCold(state, Message);
}
void BM_WarmMessage(benchmark::State& state) {
    drawWarm(state, Message);
}

}  // namespace

BENCHMARK(BM_ColdLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarmLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarmMessage)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double line = reporter.ratio("BM_WarmLine", "BM_ColdLine");
    if (line > 0)
        std::printf("\nwarm line / cold line: %.3f (1,000 warm lines cost %.1f cold lines)\n", line,
                    1000 * line);
    const double message = reporter.ratio("BM_WarmMessage", "BM_ColdMessage");
    if (message > 0)
        std::printf("warm message / cold message: %.3f (1,000 warm messages cost %.1f cold messages)\n",
                    message, 1000 * message);
    benchmark::Shutdown();
    platform::stopFonts();
    platform::stopGraphics();
    return 0;
}
