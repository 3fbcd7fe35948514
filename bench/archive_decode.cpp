// Decoding speed of the archive compression layers against zlib's inflate of the same original bytes
// (a few megabytes of mixed data: random bytes, PNG files, text and runs). Prints each decoder's time
// as a ratio of inflate's time measured in the same run.
#include <benchmark/benchmark.h>

#include <zlib.h>
#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/huffman_codec.h"
#include "data/lz_codec.h"
#include "support/archive_encoders.h"
#include "support/sample_payloads.h"

namespace {

// Members are initialised in the order they are declared, and the constructor body runs after them
// all. The order matters: original feeds lz and huffman, and lz must be complete before
// huffmanOfLz encodes it.
struct Inputs {
    std::vector<uint8_t> original = mixedPayload(4 * 1024 * 1024, 2024);
    std::vector<uint8_t> lz = lzEncode(original);
    std::vector<uint8_t> huffman = huffmanEncode(original);
    std::vector<uint8_t> huffmanOfLz = huffmanEncode(lz);
    std::vector<uint8_t> deflated;
    Inputs() {
        // compressBound gives the largest size the deflated stream can take, so the buffer has
        // room for any outcome. compress2 reads size as the capacity and overwrites it with the
        // real length. The second resize cuts the buffer to that length, which uncompress later
        // takes as its input size and main prints.
        uLongf size = compressBound(static_cast<uLong>(original.size()));
        deflated.resize(size);
        compress2(deflated.data(), &size, original.data(), static_cast<uLong>(original.size()), 6);
        deflated.resize(size);
    }
};

// Built on the first call and shared from then on. Each benchmark calls this before its timed
// loop, so the encoding work stays out of the measurements.
const Inputs& inputs() {
    static const Inputs in;
    return in;
}

void BM_ZlibInflate(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<uint8_t> out(in.original.size());
    for (auto _ : state) {
        // uncompress replaces size with the number of bytes it produced, so the capacity has to be
        // set again for every call.
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, in.deflated.data(), static_cast<uLong>(in.deflated.size())) !=
            Z_OK) {
            state.SkipWithError("inflate failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decoded bytes, not compressed ones, so the throughput figures of all four benchmarks
    // can be compared whatever their input sizes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.original.size()));
}

void BM_LzDecode(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<uint8_t> out(in.original.size());
    for (auto _ : state) {
        // Only a negative result counts as a failure here; the returned value is not compared with
        // out.size().
        if (lzDecode(in.lz.data(), in.lz.size(), out.data(), out.size()) < 0)
            state.SkipWithError("lz failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.original.size()));
}

void BM_HuffmanDecode(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<uint8_t> out(in.original.size());
    for (auto _ : state) {
        if (huffmanDecode(in.huffman.data(), in.huffman.size(), out.data(), out.size()) < 0) {
            state.SkipWithError("huffman failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.original.size()));
}

void BM_HuffmanThenLzDecode(benchmark::State& state) {
    const Inputs& in = inputs();
    // Holds the LZ stream between the two stages, so it has exactly the size of in.lz. If the
    // Huffman stage fails, the || skips the LZ stage, which would otherwise read an incomplete
    // stream.
    std::vector<uint8_t> work(in.lz.size());
    std::vector<uint8_t> out(in.original.size());
    for (auto _ : state) {
        if (huffmanDecode(in.huffmanOfLz.data(), in.huffmanOfLz.size(), work.data(), work.size()) < 0 ||
            lzDecode(work.data(), work.size(), out.data(), out.size()) < 0) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.original.size()));
}

// main looks this benchmark up by its name, so renaming it means changing the string there too.
// The four share one unit because main divides their times directly.
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanThenLzDecode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Inputs& in = inputs();
    std::printf("\nsizes: original %zu, deflate %zu, lz %zu, huffman %zu, huffman of lz %zu\n",
                in.original.size(), in.deflated.size(), in.lz.size(), in.huffman.size(),
                in.huffmanOfLz.size());
    const auto& t = reporter.times();
    const auto reference = t.find("BM_ZlibInflate");
    // A filter on the command line can leave the reference out; without a positive time for it
    // there is nothing to divide by, and no ratios are printed.
    if (reference == t.end() || reference->second <= 0) return 0;
    for (const auto& [name, time] : t) {
        if (name == reference->first) continue;
        // For example, 30 ms against 20 ms for inflate prints 1.50; below 1 is faster than
        // inflate.
        std::printf("%s time / zlib inflate time: %.2f\n", name.c_str(), time / reference->second);
    }
    benchmark::Shutdown();
    return 0;
}
