// singleToText beside std::to_chars and snprintf, on the same values in one
// run, then the two speed ratios that the number text must keep: at least 2x
// std::to_chars and at least 6x snprintf.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "converter/number_text.h"

namespace {

constexpr std::size_t kValueCount = 4096;  // a power of two, and fits in L1 with the buffer

// Random bit patterns of every exponent, subnormals included, no NaN or infinity.
std::vector<float> randomBitValues() {
  std::mt19937 random(1);
  std::vector<float> values;
  while (values.size() < kValueCount) {
    const uint32_t bits = random();
    if ((bits & 0x7f800000) != 0x7f800000) values.push_back(std::bit_cast<float>(bits));
  }
  return values;
}

// Vertex coordinates as a CAD export holds them: millimetres within half a
// metre of the origin.
std::vector<float> coordinateValues() {
  std::mt19937 random(2);
  std::uniform_real_distribution<double> position(-500.0, 500.0);
  std::vector<float> values;
  while (values.size() < kValueCount) values.push_back(static_cast<float>(position(random)));
  return values;
}

template <typename Format>
void run(benchmark::State& state, const std::vector<float>& values, Format format) {
  char buffer[32];
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t length = format(values[i], buffer);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
    i = (i + 1) & (kValueCount - 1);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

std::size_t withSingleToText(float value, char* out) { return converter::singleToText(value, out); }

std::size_t withToChars(float value, char* out) {
  return static_cast<std::size_t>(
      std::to_chars(out, out + 32, double{value}, std::chars_format::scientific, 6).ptr - out);
}

std::size_t withSnprintf(float value, char* out) {
  return static_cast<std::size_t>(std::snprintf(out, 32, "%.6E", double{value}));
}

// Keeps the time per value of every run, by name, beside the usual console table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) nanoseconds_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    const auto found = nanoseconds_.find(name);
    return found == nanoseconds_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::pair<std::string, std::vector<float>>> valueSets = {
      {"random_bits", randomBitValues()}, {"coordinates", coordinateValues()}};
  for (const auto& [setName, values] : valueSets) {
    const std::vector<float>* set = &values;
    benchmark::RegisterBenchmark(("singleToText/" + setName).c_str(),
                                 [set](benchmark::State& s) { run(s, *set, withSingleToText); });
    benchmark::RegisterBenchmark(("to_chars/" + setName).c_str(),
                                 [set](benchmark::State& s) { run(s, *set, withToChars); });
    benchmark::RegisterBenchmark(("snprintf/" + setName).c_str(),
                                 [set](benchmark::State& s) { run(s, *set, withSnprintf); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Ratios of time per value; the targets are 2x and 6x.
  for (const auto& [setName, values] : valueSets) {
    const double ours = reporter.time("singleToText/" + setName);
    if (ours <= 0) continue;
    std::printf("%s: singleToText is %.2fx std::to_chars (target 2x), %.2fx snprintf (target 6x)\n",
                setName.c_str(), reporter.time("to_chars/" + setName) / ours,
                reporter.time("snprintf/" + setName) / ours);
  }
  return 0;
}
