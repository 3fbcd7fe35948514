#pragma once
// Console output as usual, plus each benchmark's time per iteration kept so that a benchmark program
// can print its figures as ratios against a reference measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the median of the repetitions stands for the benchmark: on a
        // shared machine a single repetition is easily disturbed.
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && !medians_.count(name))
                times_[name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
                medians_.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& times() const { return times_; }

    // Time of `name` divided by the time of `reference`, or a negative value when either is missing.
    double ratio(const std::string& name, const std::string& reference) const {
        auto a = times_.find(name);
        auto r = times_.find(reference);
        if (a == times_.end() || r == times_.end() || r->second <= 0) return -1.0;
        return a->second / r->second;
    }

  private:
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};
