// Names looked up in another letter case in a folder of 20,000 files, ten a frame, with a file the game
// writes each frame into the same folder, and into another folder (the reference); the same in a
// folder of 100,000 names of 170 characters, past the bound of names kept whole. Each also with
// another thread (another program) creating or removing a file in the folder between frames. Each
// reports the folder listings its frames made and the change events read. Printed at the end: the
// write beside the reads against elsewhere, and the frames beside another program's changes against
// the same frames without them. Then the sort that a folder's listing makes of its names, by their
// folded letters (as a lookup in another letter case compares them) against by their bytes (the
// reference), for 20,000 ASCII names and 20,000 Japanese ones.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "ratio_reporter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/folder_change_events.h"
#include "platform/files/name_folding.h"

namespace {

constexpr int kShortFiles = 20000;
constexpr int kLongFiles = 100000;
constexpr int kReadsPerFrame = 10;

// A game folder below /tmp with the folders "Short", "Long" and "Other", removed at the end.
struct BenchFolder {
    BenchFolder() {
        char pattern[] = "/tmp/quorvel-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        path = pattern;
        std::filesystem::create_directories(path + "/Other");
        for (const char* folder : {"Short", "Long"}) {
            std::filesystem::create_directories(path + "/" + folder);
            for (int i = 0; i < files(folder); ++i) {
                const int file = open(fileIn(folder, i).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (file < 0) std::abort();
                close(file);
            }
        }
        if (!platform::setGameFolder(path)) std::abort();
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
    std::string fileIn(const std::string& folder, int i) const {
        return path + "/" + folder + "/" + name(folder, i);
    }
    static std::string name(const std::string& folder, int i) {
        std::string result = "Picture" + std::to_string(i);
        if (folder == "Long") result += std::string(160, 'x');
        return result + ".png";
    }
    static int files(const std::string& folder) { return folder == "Long" ? kLongFiles : kShortFiles; }
    std::string path;
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

// Another program's changes to a folder, made by a thread of its own when asked: a file created at one
// turn, removed at the next.
class OutsideChanges {
  public:
    explicit OutsideChanges(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~OutsideChanges() {
        asked_.store(-1);
        asked_.notify_one();
        thread_.join();
        std::remove(path_.c_str());
    }
    // Makes the next change and waits until it is made.
    void change() {
        const int turn = ++turns_;
        asked_.store(turn);
        asked_.notify_one();
        for (int made = made_.load(); made != turn; made = made_.load()) made_.wait(made);
    }

  private:
    void run() {
        for (int seen = 0;;) {
            asked_.wait(seen);
            const int turn = asked_.load();
            if (turn < 0) return;
            seen = turn;
            if (turn % 2 == 1) {
                const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (file >= 0) close(file);
            } else {
                std::remove(path_.c_str());
            }
            made_.store(turn);
            made_.notify_one();
        }
    }
    std::string path_;
    int turns_ = 0;
    std::atomic<int> asked_{0};
    std::atomic<int> made_{0};
    std::thread thread_;
};

// Frames of ten reads in the folder, each with a write into the same folder or into another one, and
// with another program's change to the folder between frames when asked.
void frames(benchmark::State& state, const std::string& folder, bool sameFolder, bool outside = false) {
    const std::string written = (sameFolder ? folder : std::string("Other")) + "/Written";
    const auto read = [&](int frame, int k) {
        const int i = (frame * 7 + k * 131) % BenchFolder::files(folder);
        benchmark::DoNotOptimize(
            platform::resolvePathInGameFolder(folder + "/" + upper(BenchFolder::name(folder, i))));
    };
    read(0, 0);  // the first listing is made before the frames
    OutsideChanges changes(platform::gameFolder() + folder + "/Outside.txt");
    const std::uint64_t listings = platform::folderListingsForLookups();
    const std::uint64_t events = platform::folderEventsRead();
    int frame = 0;
    for (auto _ : state) {
        if (outside) {
            state.PauseTiming();
            changes.change();
            state.ResumeTiming();
        }
        if (!platform::writeFileInGameFolder(written + std::to_string(frame % 100) + ".txt", "w"))
            std::abort();
        for (int k = 0; k < kReadsPerFrame; ++k) read(frame, k);
        ++frame;
    }
    state.counters["listings"] = static_cast<double>(platform::folderListingsForLookups() - listings);
    state.counters["events"] = static_cast<double>(platform::folderEventsRead() - events);
}

void BM_ShortNamesWriteElsewhere(benchmark::State& state) {
    frames(state, "Short", false);
}
void BM_ShortNamesWriteBeside(benchmark::State& state) {
    frames(state, "Short", true);
}
void BM_LongNamesWriteElsewhere(benchmark::State& state) {
    frames(state, "Long", false);
}
void BM_LongNamesWriteBeside(benchmark::State& state) {
    frames(state, "Long", true);
}
void BM_ShortNamesOutsideChanges(benchmark::State& state) {
    frames(state, "Short", true, true);
}
void BM_LongNamesOutsideChanges(benchmark::State& state) {
    frames(state, "Long", true, true);
}

// Prints the time of the frames measured against that of the reference frames, in both folders.
void printRatios(const RatioReporter& reporter, const std::string& measured, const std::string& reference,
                 const std::string& what) {
    const double shortRatio = reporter.ratio("BM_ShortNames" + measured, "BM_ShortNames" + reference);
    const double longRatio = reporter.ratio("BM_LongNames" + measured, "BM_LongNames" + reference);
    if (shortRatio > 0 && longRatio > 0) {
        std::printf("%s: %.2f with %d files, %.2f with %d names past the bound\n", what.c_str(), shortRatio,
                    kShortFiles, longRatio, kLongFiles);
    }
}

// 20,000 names that share a long first part, as a game's picture folder has, in ASCII or in Japanese.
std::vector<std::string> sortedNames(bool japanese) {
    std::vector<std::string> names;
    for (int i = 0; i < kShortFiles; ++i) {
        const std::string number = std::to_string((i * 7919) % kShortFiles);
        names.push_back(japanese ? "キャラクター画像_" + number + ".png"
                                 : "CharacterImage_" + number + ".png");
    }
    return names;
}

void sortNames(benchmark::State& state, bool japanese, bool folded) {
    const std::vector<std::string> names = sortedNames(japanese);
    std::vector<std::string_view> order;
    for (auto _ : state) {
        order.assign(names.begin(), names.end());
        if (folded) {
            std::sort(order.begin(), order.end(), [](std::string_view a, std::string_view b) {
                return platform::compareFoldedNames(a, b) < 0;
            });
        } else {
            std::sort(order.begin(), order.end());
        }
        benchmark::DoNotOptimize(order.data());
    }
}

void BM_SortAsciiNamesByBytes(benchmark::State& state) {
    sortNames(state, false, false);
}
void BM_SortAsciiNamesFolded(benchmark::State& state) {
    sortNames(state, false, true);
}
void BM_SortJapaneseNamesByBytes(benchmark::State& state) {
    sortNames(state, true, false);
}
void BM_SortJapaneseNamesFolded(benchmark::State& state) {
    sortNames(state, true, true);
}

}  // namespace

BENCHMARK(BM_SortAsciiNamesByBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortAsciiNamesFolded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortJapaneseNamesByBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortJapaneseNamesFolded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortNamesWriteElsewhere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortNamesWriteBeside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongNamesWriteElsewhere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongNamesWriteBeside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortNamesOutsideChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongNamesOutsideChanges)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchFolder folder;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatios(
        reporter, "WriteBeside", "WriteElsewhere",
        std::to_string(kReadsPerFrame) +
            " reads in another case and a write a frame, the write into the read folder / into another");
    printRatios(reporter, "OutsideChanges", "WriteBeside",
                "the same frames with another program's change to the folder between frames / without");
    const double asciiSort = reporter.ratio("BM_SortAsciiNamesFolded", "BM_SortAsciiNamesByBytes");
    const double japaneseSort = reporter.ratio("BM_SortJapaneseNamesFolded", "BM_SortJapaneseNamesByBytes");
    if (asciiSort > 0 && japaneseSort > 0) {
        std::printf(
            "the sort of %d names by their folded letters / by their bytes: %.2f ASCII, %.2f Japanese\n",
            kShortFiles, asciiSort, japaneseSort);
    }
    benchmark::Shutdown();
    return 0;
}
