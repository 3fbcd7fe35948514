// A message as the windows draw it every frame: a 4-line, 120-character Japanese text with colour and
// size codes, laid out and drawn by the text renderer into a window image. The reference blends the
// same glyph coverage masks (taken from the same fonts once, outside the timing) onto the same image
// with pixman, one solid-colour OVER composite per glyph: the least any text drawing must do. The
// ratio renderer / reference is printed at the end.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "base/text_escape.h"
#include "data/game_settings.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_system_state.h"
#include "text/font_cache.h"
#include "text/text_object.h"

namespace {

// Compares the text renderer with a bare pixman blend of the same message in the same window
// image. The fixture, built once on first use, lays out the text, renders it once, then captures a
// mask, place and colour for each character. One benchmark renders the text object into the
// window; the other composites the captured masks into the same pixels through a pixman image laid
// over them. Main prints the ratio of the two, then shuts fonts and graphics down.
constexpr int WindowW = 640, WindowH = 160;

const char* const Lines[4] = {
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ",
    "漢字表示試験文章速度日本語王国勇者魔法剣士城下町宿屋道具武器",
    "まみむめもやゆよらりるれろわをんアイウエオカキクケコサシスセ",
    "東西南北春夏秋冬朝昼夜空海山川森林草花鳥風月雪雨雲星光影音声",
};

std::string messageText() {
    std::string text;
    for (int line = 0; line < 4; ++line) {
        if (line) text += "\n";
        // The colours run 0, 1, 2, 0 over the four lines. captureReference repeats this rule and
        // the size 18 of the third line, so a change here must be made there too.
        text += makeTextEscape(EscapeCode::Colour, line % 3);
        if (line == 2) text += makeTextEscape(EscapeCode::FontSize, 18);
        text += Lines[line];
    }
    return text;
}

struct Glyph {
    pixman_image_t* mask = nullptr;
    int x = 0, y = 0;
    uint32_t rgb = 0;
};

struct Fixture {
    Fixture() {
        platform::startGraphics(960, 540);
        platform::startFonts();
        setDefaultGameSettings(g_gameSettings);
        g_gameSystemState.defaultFontSize = 22;
        g_screenWidth = 960;
        g_screenHeight = 540;
        g_screenScale = 1;
        selectDefaultFonts();
        window = platform::makeScreen(WindowW, WindowH, true);
        text.coloursDirty = false;
        text.colourTable = {0xFFFFFF, 0xFFE080, 0x80C0FF};
        text.text = messageText();
        text.originX = 12;
        text.originY = 8;
        text.measure(nullptr, nullptr);
        text.revealProgress = 1000000.0;
        platform::setDrawTarget(window);
        text.render(1.0, 1.0, true, 0.0);  // every glyph rasterised once
        captureReference();
        // captureReference leaves its scratch image, by then deleted, as the draw target, so the
        // target is set anew here.
        platform::setDrawTarget(platform::backScreen());
        int pitch = 0;
        uint32_t* px = platform::imagePixels(window, &pitch);
        // The pitch counts 32-bit pixels and pixman wants bytes: 640 becomes 2560. The pixman
        // image borrows the window's pixels, so the window must outlive it.
        target = pixman_image_create_bits(PIXMAN_a8r8g8b8, WindowW, WindowH, px, pitch * 4);
    }

    // Each character drawn alone in white on a clear image gives its coverage mask and place.
    void captureReference() {
        const int scratch = platform::makeScreen(64, 64, true);
        for (int line = 0; line < 4; ++line) {
            const int size = line == 2 ? 18 : 22;
            g_fontCache.get(0, size, 5, 0, g_fontCache.defaultMode);
            const int font = g_fontCache.handle(0, 0, g_fontCache.defaultMode, size);
            std::string chars = Lines[line];
            int x = 12;
            // Each character of Lines takes three bytes in UTF-8, so a line of 30 is 90 bytes; a
            // one-byte character such as an ASCII letter would throw the slicing off.
            for (size_t at = 0; at < chars.size(); at += 3) {
                const std::string ch = chars.substr(at, 3);
                platform::setDrawTarget(scratch);
                platform::setBlendMode(platform::BlendNone, 255);
                platform::drawBox(0, 0, 64, 64, 0, true);
                platform::drawFontString(0, 0, ch, 0xFFFFFF, font);
                int pitch = 0;
                const uint32_t* px = platform::imagePixels(scratch, &pitch);
                Glyph glyph;
                // Given no buffer, pixman allocates the mask itself and picks the stride, which it
                // reports in bytes.
                glyph.mask = pixman_image_create_bits(PIXMAN_a8, 64, 64, nullptr, 0);
                uint8_t* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(glyph.mask));
                const int stride = pixman_image_get_stride(glyph.mask);
                // The top byte of a pixel is its coverage: 0x80FFFFFF gives 0x80.
                for (int y = 0; y < 64; ++y)
                    for (int xx = 0; xx < 64; ++xx) bits[y * stride + xx] = px[y * pitch + xx] >> 24;
                glyph.x = x;
                glyph.y = 8 + line * 28;
                glyph.rgb = 0xFF000000u | static_cast<uint32_t>(text.colourTable[line % 3]);
                glyphs.push_back(glyph);
                x += platform::fontStringWidth(font, ch);
            }
        }
        platform::deleteImage(scratch);
    }

    TextObject text;
    int window = -1;
    std::vector<Glyph> glyphs;
    pixman_image_t* target = nullptr;
};

Fixture& fx() {
    // Both benchmarks call this before their timed loops, so the set-up is not measured.
    static Fixture f;
    return f;
}

void BM_TextRenderer(benchmark::State& state) {
    Fixture& f = fx();
    platform::setDrawTarget(f.window);
    for (auto _ : state) f.text.render(1.0, 1.0, true, 0.0);
    platform::setDrawTarget(platform::backScreen());
}

void BM_PixmanGlyphBlend(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) {
        for (const Glyph& g : f.glyphs) {
            // Times 257 spreads 8 bits over 16: 0 stays 0, 128 becomes 32896 and 255 becomes
            // 65535.
            const pixman_color_t colour = {static_cast<uint16_t>(((g.rgb >> 16) & 255) * 257),
                                           static_cast<uint16_t>(((g.rgb >> 8) & 255) * 257),
                                           static_cast<uint16_t>((g.rgb & 255) * 257), 0xFFFF};
            pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
            // Only the top-left 32 by 32 pixels of the 64 by 64 mask are blended, and pixman clips
            // what falls outside the window: 30 characters advancing 22 each from x 12 would end
            // at 672, past 640.
            pixman_image_composite32(PIXMAN_OP_OVER, solid, g.mask, f.target, 0, 0, 0, 0, g.x, g.y, 32, 32);
            pixman_image_unref(solid);
        }
    }
}

}  // namespace

BENCHMARK(BM_TextRenderer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanGlyphBlend)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio = reporter.ratio("BM_TextRenderer", "BM_PixmanGlyphBlend");
    if (ratio > 0) std::printf("\ntext renderer / pixman glyph blend: %.2f (goal: at most 2)\n", ratio);
    benchmark::Shutdown();
    // Stopped in the reverse of the order in which Fixture starts them.
    platform::stopFonts();
    platform::stopGraphics();
    return 0;
}
