// The median time per iteration of each benchmark, from the rows a reporter is given: the
// repetitions' own rows when there are any, else the "median" row of
// --benchmark_report_aggregates_only. Under --benchmark_repetitions the reporter also gets the
// mean, median, stddev and cv rows under the same name; the last two are no times at all.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace klbench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      Times& t = times_[run.run_name.function_name];
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Iteration) t.repetitions.push_back(seconds);
      else if (run.aggregate_name == "median") t.median = seconds;
    }
  }

  // Seconds per iteration; 0 when the benchmark did not run.
  double seconds(const std::string& function) const {
    auto it = times_.find(function);
    if (it == times_.end()) return 0;
    std::vector<double> v = it->second.repetitions;
    if (v.empty()) return it->second.median;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

 private:
  struct Times {
    std::vector<double> repetitions;
    double median = 0;
  };
  std::map<std::string, Times> times_;
};

}  // namespace klbench
