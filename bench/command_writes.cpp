// The files a game's commands write, 50 small ones in a frame (the string command's file write, the CSV
// export and the screenshot command all replace a file through a temporary one renamed over it). The
// reference writes the same bytes with plain write(2) into 50 files held open; a second one opens,
// empties, writes and closes each file in place. Printed at the end: the command writes against each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

constexpr int kFilesPerFrame = 50;
const std::string kBytes = "score=12345\r\nname=player\r\n";

// A fresh game folder below /tmp for the run, removed at the end.
struct BenchFolder {
    BenchFolder() {
        char pattern[] = "/tmp/quorvel-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        path = pattern;
        std::filesystem::create_directories(path + "/Data");
        if (!platform::setGameFolder(path)) std::abort();
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

std::string fileName(int i) {
    return "Data/File" + std::to_string(i) + ".txt";
}

void BM_PlainWrite(benchmark::State& state) {
    std::vector<int> files;
    for (int i = 0; i < kFilesPerFrame; ++i) {
        files.push_back(open(fileName(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (files.back() < 0) std::abort();
    }
    for (auto _ : state) {
        for (int file : files) {
            if (write(file, kBytes.data(), kBytes.size()) != static_cast<ssize_t>(kBytes.size()))
                std::abort();
        }
    }
    for (int file : files) close(file);
}

void BM_InPlaceWrite(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kFilesPerFrame; ++i) {
            const int file = open(fileName(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (file < 0 || write(file, kBytes.data(), kBytes.size()) != static_cast<ssize_t>(kBytes.size()))
                std::abort();
            close(file);
        }
    }
}

void BM_CommandWrite(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kFilesPerFrame; ++i) {
            if (!platform::writeFileInGameFolder(fileName(i), kBytes)) std::abort();
        }
    }
}

}  // namespace

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlaceWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandWrite)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchFolder folder;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.ratio("BM_CommandWrite", "BM_PlainWrite");
    const double inPlace = reporter.ratio("BM_CommandWrite", "BM_InPlaceWrite");
    if (plain > 0 && inPlace > 0) {
        std::printf("\n%d command writes a frame / the same with write(2) into open files: %.1f\n",
                    kFilesPerFrame, plain);
        std::printf("%d command writes a frame / the same opened, emptied and written in place: %.1f\n",
                    kFilesPerFrame, inPlace);
    }
    benchmark::Shutdown();
    return 0;
}
