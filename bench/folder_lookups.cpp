// Names looked up in another letter case in a folder of 20,000 files, ten a frame, with a file the game
// writes each frame into the same folder, and into another folder (the reference); the same in a
// folder of 100,000 names of 170 characters, past the bound of names kept whole. Each also with
// another thread (another program) creating or removing a file in the folder between frames. Each
// reports the folder listings its frames made and the change events read. Printed at the end: the
// write beside the reads against elsewhere, and the frames beside another program's changes against
// the same frames without them. Then the changes a lookup applies: 64 names made or removed in a
// folder before one lookup, in a folder of a few names (the reference), in the folder of 20,000 names
// and in the folder past the bound, there also once 20,000 names were added since its listing.
// Then the table that a folder's listing makes of its names, placed by their folded letters (as a
// lookup in another letter case finds them), against a sort of the names by their bytes (the
// reference), for 20,000 ASCII names and 20,000 Japanese ones.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "ratio_reporter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/folder_change_events.h"
#include "platform/files/kept_name_tables.h"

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

constexpr int kChangesPerLookup = 64;
constexpr int kNamesAdded = 20000;

// Lookups in the folder "Other", each after 64 changes made in the folder given (32 names made, then
// removed): what is timed is the lookup, which applies the changes told since the last one, whatever
// folder they were made in. The names changed are the same in every folder.
void changesThenLookup(benchmark::State& state, const std::string& folder) {
    const std::string path = platform::gameFolder() + folder + "/";
    const std::string asked = "Other/" + upper(BenchFolder::name("Other", 0));
    const auto makeFile = [](const std::string& name) {
        const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0) std::abort();
        close(file);
    };
    makeFile(platform::gameFolder() + "Other/" + BenchFolder::name("Other", 0));
    benchmark::DoNotOptimize(platform::resolvePathInGameFolder(asked));
    // The folder changed is listed before (and kept, as every folder in this benchmark).
    benchmark::DoNotOptimize(
        platform::resolvePathInGameFolder(folder + "/" + upper(BenchFolder::name(folder, 0))));
    const std::uint64_t listings = platform::folderListingsForLookups();
    const std::uint64_t events = platform::folderEventsRead();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kChangesPerLookup / 2; ++i)
            makeFile(path + "Changed" + std::to_string(i) + ".png");
        for (int i = 0; i < kChangesPerLookup / 2; ++i)
            unlink((path + "Changed" + std::to_string(i) + ".png").c_str());
        state.ResumeTiming();
        benchmark::DoNotOptimize(platform::resolvePathInGameFolder(asked));
    }
    state.counters["listings"] = static_cast<double>(platform::folderListingsForLookups() - listings);
    state.counters["events"] = static_cast<double>(platform::folderEventsRead() - events);
}

void BM_ChangesInFewNames(benchmark::State& state) {
    changesThenLookup(state, "Other");
}
void BM_ChangesInShortNames(benchmark::State& state) {
    changesThenLookup(state, "Short");
}
void BM_ChangesInLongNames(benchmark::State& state) {
    changesThenLookup(state, "Long");
}
// The same once 20,000 names were added to the folder past the bound since its listing, a thousand
// between lookups (well within the kernel's queue).
void BM_ChangesInLongNamesManyAdded(benchmark::State& state) {
    const std::string path = platform::gameFolder() + "Long/";
    const std::string asked = "Long/" + upper(BenchFolder::name("Long", 0));
    for (int i = 0; i < kNamesAdded; ++i) {
        const std::string name = path + "Added" + std::to_string(i) + std::string(160, 'x') + ".png";
        const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0) close(file);
        if (i % 1000 == 999) benchmark::DoNotOptimize(platform::resolvePathInGameFolder(asked));
    }
    changesThenLookup(state, "Long");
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

void sortNames(benchmark::State& state, bool japanese) {
    const std::vector<std::string> names = sortedNames(japanese);
    std::vector<std::string_view> order;
    for (auto _ : state) {
        order.assign(names.begin(), names.end());
        std::sort(order.begin(), order.end());
        benchmark::DoNotOptimize(order.data());
    }
}

// The names as a listing reads them into one block, and the table made of them.
void tableOfNames(benchmark::State& state, bool japanese) {
    const std::vector<std::string> names = sortedNames(japanese);
    std::size_t bytes = 0;
    for (const std::string& name : names) bytes += name.size() + 1;
    std::vector<std::uint32_t> offsets;
    for (auto _ : state) {
        std::string block;
        block.reserve(bytes);
        offsets.clear();
        for (const std::string& name : names) {
            offsets.push_back(static_cast<std::uint32_t>(block.size()));
            block.append(name).push_back('\0');
        }
        platform::NameTable table;
        table.adopt(std::move(block), offsets);
        benchmark::DoNotOptimize(table.size());
    }
}

void BM_SortAsciiNamesByBytes(benchmark::State& state) {
    sortNames(state, false);
}
void BM_TableOfAsciiNames(benchmark::State& state) {
    tableOfNames(state, false);
}
void BM_SortJapaneseNamesByBytes(benchmark::State& state) {
    sortNames(state, true);
}
void BM_TableOfJapaneseNames(benchmark::State& state) {
    tableOfNames(state, true);
}

}  // namespace

BENCHMARK(BM_SortAsciiNamesByBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableOfAsciiNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortJapaneseNamesByBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableOfJapaneseNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortNamesWriteElsewhere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortNamesWriteBeside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongNamesWriteElsewhere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongNamesWriteBeside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortNamesOutsideChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongNamesOutsideChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangesInFewNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangesInShortNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangesInLongNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangesInLongNamesManyAdded)->Unit(benchmark::kMicrosecond);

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
    const double shortChanges = reporter.ratio("BM_ChangesInShortNames", "BM_ChangesInFewNames");
    const double longChanges = reporter.ratio("BM_ChangesInLongNames", "BM_ChangesInFewNames");
    const double manyAdded = reporter.ratio("BM_ChangesInLongNamesManyAdded", "BM_ChangesInFewNames");
    if (shortChanges > 0 && longChanges > 0 && manyAdded > 0) {
        std::printf(
            "a lookup after %d changes in a folder / in a folder of a few names: %.2f with %d names, "
            "%.2f with %d names past the bound, %.2f there once %d names were added since its listing\n",
            kChangesPerLookup, shortChanges, kShortFiles, longChanges, kLongFiles, manyAdded, kNamesAdded);
    }
    const double asciiTable = reporter.ratio("BM_TableOfAsciiNames", "BM_SortAsciiNamesByBytes");
    const double japaneseTable = reporter.ratio("BM_TableOfJapaneseNames", "BM_SortJapaneseNamesByBytes");
    if (asciiTable > 0 && japaneseTable > 0) {
        std::printf(
            "the table of %d names by their folded letters / a sort by bytes: %.2f ASCII, %.2f Japanese\n",
            kShortFiles, asciiTable, japaneseTable);
    }
    benchmark::Shutdown();
    return 0;
}
