// Speed of the legacy code-page conversion that the data loaders apply to every text of a game's
// databases: many short Shift-JIS texts (names, messages, some pure ASCII) converted to UTF-8, against
// copying the same texts into new strings, measured in the same run. Prints the ratio of the times.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/encoding.h"

namespace {

// Times two code-page conversions against a plain string copy over one shared list of 10000 texts.
// The list is built on the first call and then handed out by reference, so all three benchmarks
// start from the same strings. Their times pass through the reporter to main, which looks up the
// copy's entry by name and divides each other time by it.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        const char* const pieces[] = {"\x83\x41\x83\x43\x83\x65\x83\x80",
                                      "\x93\xFA\x96\x7B\x8C\xEA",
                                      "Potion",
                                      "\x82\xA0\x82\xA2\x82\xA4",
                                      "HP+50 ",
                                      "\x83\x5C\x81\x5B\x83\x68"};
        // The seed is fixed and the standard defines this generator's sequence, so every run gets
        // the same texts.
        std::mt19937 random(7);
        std::vector<std::string> result;
        for (int i = 0; i < 10000; ++i) {
            std::string text;
            // A remainder of 0 to 5 gives one to six pieces, so no text is empty.
            int count = 1 + static_cast<int>(random() % 6);
            for (int j = 0; j < count; ++j) text += pieces[random() % 6];
            result.push_back(text);
        }
        return result;
    }();
    return all;
}

void BM_CopyTexts(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : texts()) {
            std::string copy(text);
            benchmark::DoNotOptimize(copy.data());
        }
    }
}

void BM_CodePageToUtf8(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : texts()) {
            std::string converted = codePageToUtf8(text, nullptr, "jpn_jpn.932");
            benchmark::DoNotOptimize(converted.data());
        }
    }
}

void BM_Utf8ToCodePage(benchmark::State& state) {
    // The UTF-8 inputs are made before the timed loop, so only the conversion back is measured.
    std::vector<std::string> utf8;
    for (const std::string& text : texts()) utf8.push_back(codePageToUtf8(text, nullptr, "jpn_jpn.932"));
    for (auto _ : state) {
        for (const std::string& text : utf8) benchmark::DoNotOptimize(utf8ToCodePage(text, "jpn_jpn.932"));
    }
}

BENCHMARK(BM_CopyTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CodePageToUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8ToCodePage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times();
    const auto reference = t.find("BM_CopyTexts");
    // A filter on the command line can leave the copy out; then there is nothing to divide by and
    // no ratio is printed. A copy time of 20 and a conversion time of 50 print 2.50.
    if (reference != t.end() && reference->second > 0) {
        for (const auto& [name, time] : t) {
            if (name != reference->first) {
                std::printf("%s time / copy time: %.2f\n", name.c_str(), time / reference->second);
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
