// The files a game's commands write, 50 small ones in a frame (the string command's file write, the CSV
// export and the screenshot command all replace a file through a temporary one renamed over it). The
// reference writes the same bytes with plain write(2) into 50 files held open; a second one opens,
// empties, writes and closes each file in place, and a third makes the bare replacements (unnamed file,
// link, rename) with nothing else. Printed at the end: the command writes against each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/files.h"

namespace {

constexpr int kFilesPerFrame = 50;
const std::string kBytes = "score=12345\r\nname=player\r\n";

// The game folder of the run: a fresh one below /tmp, removed at the end.
std::string g_folder;
struct BenchFolder {
    BenchFolder() {
        char pattern[] = "/tmp/quorvel-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        g_folder = pattern;
        std::filesystem::create_directories(g_folder + "/Data");
        if (!platform::setGameFolder(g_folder)) std::abort();
    }
    ~BenchFolder() { std::filesystem::remove_all(g_folder); }
};

// A file's name in the game folder, and its path (the game folder is not the current folder).
std::string fileName(int i) {
    return "Data/File" + std::to_string(i) + ".txt";
}
std::string filePath(int i) {
    return g_folder + "/" + fileName(i);
}

void BM_PlainWrite(benchmark::State& state) {
    std::vector<int> files;
    for (int i = 0; i < kFilesPerFrame; ++i) {
        files.push_back(open(filePath(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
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
            const int file = open(filePath(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (file < 0 || write(file, kBytes.data(), kBytes.size()) != static_cast<ssize_t>(kBytes.size()))
                std::abort();
            close(file);
        }
    }
}

// The least any replacement through a temporary file costs: an unnamed file written, named and renamed
// over the target, with no path looked up, nothing checked and nothing kept. What the command writes
// cost beyond it is their own; what it costs beyond the in-place writes is the file system's.
void BM_BareReplacement(benchmark::State& state) {
    const int folder = open((g_folder + "/Data").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) std::abort();
    for (auto _ : state) {
        for (int i = 0; i < kFilesPerFrame; ++i) {
            const std::string name = "File" + std::to_string(i) + ".txt";
            const std::string temporary = name + ".tmp";
            const int file = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
            if (file < 0 || write(file, kBytes.data(), kBytes.size()) != static_cast<ssize_t>(kBytes.size()))
                std::abort();
            const std::string self = "/proc/self/fd/" + std::to_string(file);
            if (linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0 ||
                renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
                std::abort();
            close(file);
        }
    }
    close(folder);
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
BENCHMARK(BM_BareReplacement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandWrite)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchFolder folder;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.ratio("BM_CommandWrite", "BM_PlainWrite");
    const double inPlace = reporter.ratio("BM_CommandWrite", "BM_InPlaceWrite");
    const double bare = reporter.ratio("BM_CommandWrite", "BM_BareReplacement");
    const double bareInPlace = reporter.ratio("BM_BareReplacement", "BM_InPlaceWrite");
    if (plain > 0 && inPlace > 0) {
        std::printf("\n%d command writes a frame / the same with write(2) into open files: %.1f\n",
                    kFilesPerFrame, plain);
        std::printf("%d command writes a frame / the same opened, emptied and written in place: %.1f\n",
                    kFilesPerFrame, inPlace);
    }
    if (bare > 0 && bareInPlace > 0) {
        std::printf("%d command writes a frame / the bare replacements: %.2f\n", kFilesPerFrame, bare);
        std::printf("%d bare replacements / the writes in place: %.2f\n", kFilesPerFrame, bareInPlace);
    }
    benchmark::Shutdown();
    return 0;
}
