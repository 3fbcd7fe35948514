// Cost of one database cell read and write (a 100-type, 1,000-row database with mixed items)
// against a plain vector element access, measured in the same run. Each iteration touches a cell
// of a different row, so the accesses do not all hit one cache line. Prints nanoseconds per call
// and the ratio against the plain access.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/database_cells.h"
#include "support/database_writer.h"

namespace {

constexpr int32_t kTypes = 100;
constexpr int32_t kRows = 1000;
constexpr int32_t kType = 57;
constexpr int32_t kItem = 5;  // numeric slot 2 among mixed items

Database& database() {
    static Database db = [] {
        Database d;
        d.kind = kDbKindUser;
        std::vector<int32_t> kinds = {1000, 2000, 1001, 2001, 2002, 1002, 1003, 2003};
        std::vector<std::string> names(kinds.size(), "item");
        for (int32_t t = 0; t < kTypes; ++t) addDbType(d, "type", kinds, names, kRows);
        return d;
    }();
    return db;
}

// The reference: the same number of values in one flat vector.
std::vector<int32_t>& plainValues() {
    static std::vector<int32_t> values(static_cast<size_t>(kRows) * 4, 1);
    return values;
}

void BM_PlainVectorRead(benchmark::State& state) {
    std::vector<int32_t>& values = plainValues();
    int32_t row = 0;
    for (auto _ : state) {
        // The value is loaded: handing the element itself over would pass only its address.
        int32_t value = values[static_cast<size_t>(row) * 4 + 2];
        benchmark::DoNotOptimize(value);
        row = row + 7 < kRows ? row + 7 : row + 7 - kRows;
    }
}

void BM_PlainVectorWrite(benchmark::State& state) {
    std::vector<int32_t>& values = plainValues();
    int32_t row = 0;
    for (auto _ : state) {
        values[static_cast<size_t>(row) * 4 + 2] = row;
        benchmark::ClobberMemory();
        row = row + 7 < kRows ? row + 7 : row + 7 - kRows;
    }
}

void BM_GetDbNumber(benchmark::State& state) {
    const Database& db = database();
    int32_t row = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(getDbNumber(db, kType, row, kItem));
        row = row + 7 < kRows ? row + 7 : row + 7 - kRows;
    }
}

void BM_SetDbNumber(benchmark::State& state) {
    Database& db = database();
    int32_t row = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setDbNumber(db, kType, row, kItem, row));
        benchmark::ClobberMemory();
        row = row + 7 < kRows ? row + 7 : row + 7 - kRows;
    }
}

BENCHMARK(BM_PlainVectorRead);
BENCHMARK(BM_PlainVectorWrite);
BENCHMARK(BM_GetDbNumber);
BENCHMARK(BM_SetDbNumber);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times();
    auto report = [&](const char* name, const char* reference) {
        auto a = t.find(name), r = t.find(reference);
        if (a == t.end() || r == t.end() || r->second <= 0) return;
        std::printf("%-18s %7.2f ns per call, %6.2f x %s (%.2f ns)\n", name, a->second, a->second / r->second,
                    reference, r->second);
    };
    std::printf("\n");
    report("BM_GetDbNumber", "BM_PlainVectorRead");
    report("BM_SetDbNumber", "BM_PlainVectorWrite");
    return 0;
}
