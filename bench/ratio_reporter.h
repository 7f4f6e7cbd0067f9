// A console reporter that keeps the fastest time per iteration of each
// benchmark's repetitions: other work on the machine only ever slows a run
// down, so ratios between benchmarks of one run use the fastest. Kept by
// name and argument ("BM_WholeLoad/1"), in wall-clock and in processor time
// (the latter steadier on a machine shared with other work).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  std::map<std::string, double> cpuSeconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const double n = static_cast<double>(run.iterations);
      keepFastest(&seconds, name, run.real_accumulated_time / n);
      keepFastest(&cpuSeconds, name, run.cpu_accumulated_time / n);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  static void keepFastest(std::map<std::string, double>* times, const std::string& name, double t) {
    auto [it, added] = times->emplace(name, t);
    if (!added && t < it->second) it->second = t;
  }
};
