// The search for an Ogg stream's end over a 16 MiB tail behind a short stream, read from a byte source
// as a length question reads it: a tail of zeros, "OggS" again and again (a page claimed every four
// bytes) and blocks of "OggS" and 28 bytes 0xFF (pages that each claim nearly 64 KiB), the whole search
// and the bounded one (its last megabyte). Printed: the whole searches against the reference measured in
// the same run, libogg's checksum of every byte of the file once (goal: under 20 x for a tail of page
// headers, where checking every claimed page directly costs some 2,000 x), and the times of the bounded
// ones. Also the game's thread's bounded open of a file made only of "OggS".
#include <benchmark/benchmark.h>
#include <ogg/ogg.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/ogg_stream_end.h"
#include "platform/audio/stream_decoder.h"
#include "ratio_reporter.h"
#include "support/counted_source.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int64_t kTailBytes = int64_t{16} << 20;
enum Tail { kZeros, kOggS, kOggSBlocks };
const char* const kTailNames[] = {"zeros", "\"OggS\" repeated", "blocks of \"OggS\" and 0xFF"};

const std::string& streamWithTail(int tail) {
    static std::string files[3];
    std::string& file = files[tail];
    if (!file.empty()) return file;
    file = encodeOggVorbis(sineStereo(330, 44100, 44100, 0.3f), 44100);
    const std::string block = tail == kOggS ? std::string("OggS") : "OggS" + std::string(28, '\xFF');
    const size_t end = file.size() + static_cast<size_t>(kTailBytes);
    if (tail == kZeros) file.resize(end, '\0');
    while (file.size() < end) file += block;
    file.resize(end);
    return file;
}

void BM_OggEndSearch(benchmark::State& state) {
    const std::string& file = streamWithTail(static_cast<int>(state.range(0)));
    const int64_t tail = state.range(1) != 0 ? platform::kBoundedOggTailBytes : -1;
    CountedSource source(file);
    for (auto _ : state) {
        platform::SoundReader reader = platform::SoundReader::ofSource(source, source.size());
        benchmark::DoNotOptimize(platform::findOggStreamEnd(reader, tail));
    }
}
BENCHMARK(BM_OggEndSearch)
    ->ArgsProduct({{kZeros, kOggS, kOggSBlocks}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The game's thread's bounded open of a file of "OggS" again and again (1 MiB, 4 MiB), in memory.
void BM_BoundedOpenOfPageHeaders(benchmark::State& state) {
    std::string file;
    while (static_cast<int64_t>(file.size()) < state.range(0)) file += "OggS";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::openStreamDecoder(file.data(), file.size(), platform::OpenWork::Bounded).decoder);
    }
}
BENCHMARK(BM_BoundedOpenOfPageHeaders)
    ->Arg(platform::kBoundedOggTailBytes)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);

// Every byte of the file checksummed once by libogg, in pages of the longest length.
void BM_Reference_ChecksumEveryByteOnce(benchmark::State& state) {
    const std::string& file = streamWithTail(kOggS);
    std::vector<unsigned char> header(27 + 255, 0);
    for (auto _ : state) {
        for (size_t at = 0; at < file.size(); at += platform::kLongestOggPage) {
            const size_t body = std::min<size_t>(platform::kLongestOggPage - header.size(), file.size() - at);
            ogg_page page{header.data(), static_cast<long>(header.size()),
                          reinterpret_cast<unsigned char*>(const_cast<char*>(file.data() + at)),
                          static_cast<long>(body)};
            ogg_page_checksum_set(&page);
        }
        benchmark::DoNotOptimize(header.data());
    }
}
BENCHMARK(BM_Reference_ChecksumEveryByteOnce)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int tail : {kZeros, kOggS, kOggSBlocks}) streamWithTail(tail);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string reference = "BM_Reference_ChecksumEveryByteOnce";
    std::printf("\nthe search over a 16 MiB tail, against libogg's checksum of every byte once:\n");
    for (int tail : {kZeros, kOggS, kOggSBlocks}) {
        const std::string whole = "BM_OggEndSearch/" + std::to_string(tail) + "/0";
        const std::string bounded = "BM_OggEndSearch/" + std::to_string(tail) + "/1";
        const auto wholeTime = reporter.times().find(whole);
        const auto boundedTime = reporter.times().find(bounded);
        if (wholeTime == reporter.times().end() || boundedTime == reporter.times().end()) continue;
        std::printf("%s: whole search %.2f ms, %.2f x (goal < 20 x); bounded search %.2f ms\n",
                    kTailNames[tail], wholeTime->second, reporter.ratio(whole, reference),
                    boundedTime->second);
    }
    return 0;
}
