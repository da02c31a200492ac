#ifndef BENCH_RATIOREPORTER_H
#define BENCH_RATIOREPORTER_H

// Every benchmark program measures engine paths beside baselines in the same run. A pair is
// registered under one name as "<name>/engine" and "<name>/baseline"; the reporter prints the
// table as usual and then, for each pair whose two sides both ran, the ratio engine / baseline.

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// Which time of a run the ratios compare: CPU time leaves out waiting for the GPU.
enum class Clock { REAL_TIME, CPU_TIME };

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  static constexpr const char* ENGINE = "engine";
  static constexpr const char* BASELINE = "baseline";

  // Registers engine and baseline as the pair name, in this order, timed in milliseconds.
  static void registerPair(const std::string& name, benchmark::internal::Function* engine,
                           benchmark::internal::Function* baseline) {
    registerSide(name, ENGINE, engine);
    registerSide(name, BASELINE, baseline);
  }

  // One side of a pair on its own, for programs whose sides must run in another order.
  static benchmark::internal::Benchmark* registerSide(const std::string& name, const char* role,
                                                      benchmark::internal::Function* side) {
    return benchmark::RegisterBenchmark((name + "/" + role).c_str(), side)->Unit(benchmark::kMillisecond);
  }

  explicit RatioReporter(Clock clock) : m_clock(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      Side* side = sideOf(run.run_name.function_name);
      if (side && !run.error_occurred) keep(run, *side);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostringstream lines;
    lines << std::fixed << std::setprecision(2);
    for (const Pair& pair : m_pairs)
      if (pair.engine.seconds && pair.baseline.seconds && *pair.baseline.seconds > 0)
        lines << pair.name << ": " << ENGINE << " / " << BASELINE << " = "
              << *pair.engine.seconds / *pair.baseline.seconds
              << (m_clock == Clock::CPU_TIME ? " (CPU time)\n" : " (real time)\n");
    GetOutputStream() << lines.str();
  }

 private:
  struct Side {
    std::optional<double> seconds;  // per iteration
    bool fromMedian = false;
  };

  struct Pair {
    std::string name;
    Side engine;
    Side baseline;
  };

  Clock m_clock;
  std::vector<Pair> m_pairs;  // in the order they first ran

  // The side a benchmark stands for, or null for a benchmark outside any pair.
  Side* sideOf(const std::string& benchmark) {
    const size_t slash = benchmark.rfind('/');
    if (slash == std::string::npos) return nullptr;
    const std::string name = benchmark.substr(0, slash), role = benchmark.substr(slash + 1);
    if (role != ENGINE && role != BASELINE) return nullptr;
    Pair& pair = pairNamed(name);
    return role == ENGINE ? &pair.engine : &pair.baseline;
  }

  Pair& pairNamed(const std::string& name) {
    for (Pair& pair : m_pairs)
      if (pair.name == name) return pair;
    m_pairs.push_back({name, {}, {}});
    return m_pairs.back();
  }

  // A repeated benchmark's median stands for it over any single repetition.
  void keep(const Run& run, Side& side) const {
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (median || (run.run_type == Run::RT_Iteration && !side.fromMedian)) side = {seconds(run), median};
  }

  double seconds(const Run& run) const {
    const double time = m_clock == Clock::CPU_TIME ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
    return time / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
};

// A benchmark program's main: runs what it registered, with its default flags before the command
// line's (so that those given there win), and reports the pairs' ratios on clock.
inline int runBenchmarks(int argc, char** argv, Clock clock,
                         std::initializer_list<const char*> defaults = {}) {
  std::vector<char*> args{argv[0]};
  for (const char* flag : defaults) args.push_back(const_cast<char*>(flag));
  args.insert(args.end(), argv + 1, argv + argc);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter(clock);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

#endif
