// The conversion's hot routines on their own: a whole convertMesh of a
// 100,000-facet mesh through the real file layer and real files (with the
// point texts made ahead on worker threads), one output item of the file
// layer, one point line item by item and in one append, and one 4-byte
// value read from the input. The whole conversion against admesh and cp is
// bench/run.sh's job.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>

#include "converter/conversion_run.h"
#include "host/console.h"
#include "host/file_table.h"
#include "host/run_control.h"

namespace {

constexpr int32_t kInputFile = 12;
constexpr int32_t kOutputFile = 13;
constexpr int32_t kFacetCount = 100'000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "conversion_bench: %s\n", what.c_str());
  std::abort();
}

// A measured run never shows a box: any box is a broken benchmark.
class FailingConsole final : public host::Console {
 public:
  void runEventLoop() override {}
  bool askYesNo(std::string_view caption, std::string_view text) override {
    fail("error box " + std::string(caption) + ": " + std::string(text));
  }
  void showCritical(std::string_view caption, std::string_view text) override {
    fail("critical box " + std::string(caption) + ": " + std::string(text));
  }
};

// One temporary folder for the whole run, removed at exit.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stlvrml-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("no temporary folder");
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

Folder& folder() {
  static Folder f;
  return f;
}

void append(std::string& bytes, const void* data, std::size_t size) {
  bytes.append(static_cast<const char*>(data), size);
}

// A tessellated sphere of radius 10 as a CAD export holds it: coordinates
// with every digit used, a few exactly zero, normals of unit length.
std::string sphereMesh(int32_t facets) {
  std::string bytes(80, ' ');
  append(bytes, &facets, 4);
  const int32_t bands = 250;
  const int32_t perBand = (facets + bands - 1) / bands;
  auto point = [&](int32_t band, int32_t step) {
    const double polar = std::numbers::pi * band / bands;
    const double azimuth = 2 * std::numbers::pi * step / perBand;
    return std::array<float, 3>{static_cast<float>(10 * std::sin(polar) * std::cos(azimuth)),
                                static_cast<float>(10 * std::sin(polar) * std::sin(azimuth)),
                                static_cast<float>(10 * std::cos(polar))};
  };
  for (int32_t i = 0; i < facets; ++i) {
    const int32_t band = i / perBand;
    const int32_t step = i % perBand;
    const auto a = point(band, step);
    const auto b = point(band + 1, step);
    const auto c = point(band, step + 1);
    std::array<float, 3> normal{};
    for (int k = 0; k < 3; ++k) normal[k] = (a[k] + b[k] + c[k]) / 30;
    append(bytes, normal.data(), 12);
    append(bytes, a.data(), 12);
    append(bytes, b.data(), 12);
    append(bytes, c.data(), 12);
    const uint16_t attributes = 0;
    append(bytes, &attributes, 2);
  }
  return bytes;
}

void writeWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path);
}

void prepare() {
  static FailingConsole console;
  host::setActiveConsole(&console);
  host::resetRunStateForTests();
}

void expectNoError() {
  if (host::errorPending()) fail("error " + std::to_string(host::runState.pendingError.load()));
}

// The whole conversion of a 100,000-facet mesh, files opened as the dialogue
// opens them.
void BM_ConvertMesh(benchmark::State& state) {
  prepare();
  const std::string input = folder().file("sphere.stl");
  const std::string output = folder().file("sphere.wrl");
  writeWhole(input, sphereMesh(kFacetCount));
  converter::setHeadingLine();
  host::FileTable& files = host::fileTable();
  for (auto _ : state) {
    files.openFile(input, host::FileMode::kBinary, host::FileAccess::kNone, host::LockClause::kNone,
                   kInputFile);
    files.openFile(output, host::FileMode::kOutput, host::FileAccess::kWrite, host::LockClause::kNone,
                   kOutputFile);
    converter::convertMesh();
    expectNoError();
  }
  const auto outputBytes = static_cast<int64_t>(std::filesystem::file_size(output));
  state.SetItemsProcessed(state.iterations() * kFacetCount);
  state.SetBytesProcessed(state.iterations() * outputBytes);
}
BENCHMARK(BM_ConvertMesh)->Unit(benchmark::kMillisecond);

// One output item, as the conversion writes them: a number item (the text
// and its space), a text item, and a text item ending its line. The output
// goes to /dev/null, a write per full buffer.
void BM_PrintToFile(benchmark::State& state) {
  prepare();
  static constexpr std::string_view kTexts[] = {" 9.876543", "                  ", ","};
  const auto kind = static_cast<std::size_t>(state.range(0));
  const std::string_view text = kTexts[kind];
  const bool numberItem = kind == 0;
  const bool lineBreak = kind == 2;
  host::FileTable& files = host::fileTable();
  files.openFile("/dev/null", host::FileMode::kOutput, host::FileAccess::kWrite,
                 host::LockClause::kNone, kOutputFile);
  for (auto _ : state) files.printToFile(kOutputFile, text, numberItem, false, lineBreak);
  files.closeFile(kOutputFile, true);
  expectNoError();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kind == 0 ? "number" : kind == 1 ? "text" : "text + line break");
}
BENCHMARK(BM_PrintToFile)->Arg(0)->Arg(1)->Arg(2);

// One point line, as statement 126 writes it: its five items one by one,
// or its bytes in one append when the buffer has room. The output goes to
// /dev/null, a write per full buffer.
void BM_PointLine(benchmark::State& state) {
  prepare();
  static constexpr std::string_view kIndent = "                  ";
  static constexpr std::string_view kNumbers[] = {" 9.876543", "-1.234568E-05", " 10"};
  std::string whole(kIndent);
  for (std::string_view number : kNumbers) (whole += number) += ' ';
  whole += ',';
  const bool inOneAppend = state.range(0) == 1;
  host::FileTable& files = host::fileTable();
  files.openFile("/dev/null", host::FileMode::kOutput, host::FileAccess::kWrite,
                 host::LockClause::kNone, kOutputFile);
  for (auto _ : state) {
    if (inOneAppend && files.appendIfRoom(kOutputFile, whole, true)) continue;
    files.printToFile(kOutputFile, kIndent, false, false, false);
    for (std::string_view number : kNumbers) {
      files.printToFile(kOutputFile, number, true, false, false);
    }
    files.printToFile(kOutputFile, ",", false, false, true);
  }
  files.closeFile(kOutputFile, true);
  expectNoError();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(inOneAppend ? "one append" : "item by item");
}
BENCHMARK(BM_PointLine)->Arg(0)->Arg(1);

// One 4-byte value read at a given position, the input's values in order, as
// a facet's twelve reads take them.
void BM_GetFromFile(benchmark::State& state) {
  prepare();
  const std::string input = folder().file("values.stl");
  writeWhole(input, sphereMesh(kFacetCount));
  const int64_t last = 84 + 50 * int64_t{kFacetCount} - 4;
  host::FileTable& files = host::fileTable();
  files.openFile(input, host::FileMode::kBinary, host::FileAccess::kNone, host::LockClause::kNone,
                 kInputFile);
  float value = 0;
  int64_t offset = 84;
  for (auto _ : state) {
    files.getFromFile(kInputFile, offset + 1, host::describeBytes(&value, 4), true);
    benchmark::DoNotOptimize(value);
    offset = offset < last ? offset + 4 : 84;
  }
  files.closeFile(kInputFile, true);
  expectNoError();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFromFile);

}  // namespace

BENCHMARK_MAIN();
