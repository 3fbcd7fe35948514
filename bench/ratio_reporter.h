#pragma once
// Console output as usual, plus each benchmark's time per iteration kept so that a benchmark program
// can print its figures as ratios against a reference measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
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
};
