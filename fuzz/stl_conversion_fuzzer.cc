// Arbitrary bytes as the STL input of a whole conversion: the real file layer
// reads them from a real file, the real writers and number texts make a real
// output file, and every byte of that output is then checked against the
// input it came from.
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion_run.h"
#include "host/console.h"
#include "host/file_table.h"
#include "host/run_control.h"
#include "support/vrml_golden.h"

namespace {

// Counts up to this are converted; larger ones that the facet counter still
// counts are valid too, but a run of them (every missing facet read as
// zeros) takes long enough to starve the search.
constexpr uint32_t kCountCap = 1'000;
// Above this the single-precision counter cannot count; a count there needs
// every record behind it (over 800 MB, far past any input here), or the run
// reports Overflow. The count is unsigned: 2^31 and more are counts there too.
constexpr uint32_t kCountedLimit = 16'777'216;

constexpr std::string_view kPointIndent = "                  ";  // 18 spaces
constexpr std::string_view kPointOpening = "       point    [";

[[noreturn]] void fail(const std::string& what, int64_t offset = -1) {
  std::fprintf(stderr, "output check failed: %s", what.c_str());
  if (offset >= 0) std::fprintf(stderr, " (at output byte %lld)", static_cast<long long>(offset));
  std::fprintf(stderr, "\n");
  std::abort();
}

// Answers Yes to every error box and keeps what each one said.
class FuzzConsole final : public host::Console {
 public:
  void runEventLoop() override {}
  bool askYesNo(std::string_view caption, std::string_view text) override {
    boxes.push_back(std::string(caption) + "|" + std::string(text));
    return true;
  }
  void showCritical(std::string_view caption, std::string_view text) override {
    fail("critical box " + std::string(caption) + ": " + std::string(text));
  }
  std::vector<std::string> boxes;
};

FuzzConsole console;
std::string folder;
std::string inputPath;
std::string outputPath;

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The 4 bytes at `offset` as the file layer delivers them: bytes past the
// end of the input read as zeros.
uint32_t storedBits(const uint8_t* data, size_t size, uint64_t offset) {
  uint32_t bits = 0;
  for (unsigned i = 0; i < 4; ++i) {
    if (offset + i < size) bits |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
  }
  return bits;
}

// Why `text` is not the number text of `value`, or empty when it is. The
// text must be a VRML float holding `value` correctly rounded to seven
// significant digits, in the shape the format fixes; infinities and NaNs
// have texts of their own.
std::string singleTextProblem(std::string_view text, float value) {
  if (std::isnan(value)) return text == " 0" ? "" : "NaN is not \" 0\"";
  if (std::isinf(value)) {
    const std::string_view expected = value < 0 ? "-3.402823E+38" : " 3.402823E+38";
    return text == expected ? "" : "infinity is not " + std::string(expected);
  }
  if (value == 0) return text == " 0" ? "" : "zero is not \" 0\"";
  if (text.size() < 2 || text.size() > 13) return "length outside 2 to 13";
  if (text[0] != (value < 0 ? '-' : ' ')) return "wrong sign mark";

  const std::string_view body = text.substr(1);
  const size_t e = body.find('E');
  const bool eForm = e != std::string_view::npos;
  const std::string_view mantissa = body.substr(0, e);
  int exponentPart = 0;
  if (eForm) {
    const std::string_view exponent = body.substr(e + 1);
    if (exponent.size() != 3 || (exponent[0] != '+' && exponent[0] != '-') ||
        !std::isdigit(static_cast<unsigned char>(exponent[1])) ||
        !std::isdigit(static_cast<unsigned char>(exponent[2])))
      return "exponent is not a sign and two digits";
    exponentPart = (exponent[1] - '0') * 10 + (exponent[2] - '0');
    if (exponent[0] == '-') exponentPart = -exponentPart;
    if (mantissa.empty() || mantissa[0] < '1' || mantissa[0] > '9')
      return "E mantissa does not start with a digit 1 to 9";
    if (mantissa.size() > 1 && mantissa[1] != '.') return "E mantissa has no point after one digit";
  }
  if (mantissa.empty() || mantissa[0] == '0') return "a leading zero";

  std::string digits;
  int wholeDigits = -1;
  for (const char c : mantissa) {
    if (c == '.') {
      if (wholeDigits >= 0) return "two points";
      wholeDigits = static_cast<int>(digits.size());
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else {
      return "a character that no VRML float holds";
    }
  }
  if (wholeDigits >= 0 && (mantissa.back() == '.' || mantissa.back() == '0'))
    return "a point without digits after it, or a trailing zero after the point";
  if (wholeDigits < 0) wholeDigits = static_cast<int>(digits.size());

  // The significant digits and the exponent of the leading one.
  const size_t leadingZeros = digits.find_first_not_of('0');
  if (leadingZeros == std::string::npos) return "no significant digit";
  int exponent = wholeDigits - 1 - static_cast<int>(leadingZeros) + exponentPart;
  digits.erase(0, leadingZeros);
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.size() > 7) return "more than seven significant digits";

  // glibc rounds the exact value of the widened binary32, ties to even.
  char rounded[32];
  std::snprintf(rounded, sizeof rounded, "%.6e", std::fabs(static_cast<double>(value)));
  std::string expectedDigits = std::string(1, rounded[0]) + std::string(rounded + 2, 6);
  expectedDigits.erase(expectedDigits.find_last_not_of('0') + 1);
  const int expectedExponent = std::atoi(rounded + 9);
  if (digits != expectedDigits || exponent != expectedExponent)
    return std::string("value is not the seven-digit rounding ") + rounded;

  const int d = static_cast<int>(digits.size());
  const bool plain = exponent <= 6 && exponent - d >= -8;
  if (plain == eForm) return plain ? "E form where plain belongs" : "plain form where E belongs";
  return "";
}

// Walks the output from its first byte to its last.
class OutputCheck {
 public:
  explicit OutputCheck(std::string_view output) : output_(output) {}

  void literal(std::string_view expected, const char* what) {
    if (output_.substr(at_, expected.size()) != expected) fail(std::string("expected ") + what, at_);
    at_ += expected.size();
  }

  // One number item: the number text (its sign mark, then no space) and one
  // space.
  void numberItem(float value) {
    const size_t start = at_;
    if (at_ >= output_.size() || (output_[at_] != ' ' && output_[at_] != '-'))
      fail("a number item without a sign mark", at_);
    const size_t space = output_.find(' ', at_ + 1);
    if (space == std::string_view::npos) fail("a number item without its space", at_);
    const std::string_view text = output_.substr(start, space - start);
    const std::string problem = singleTextProblem(text, value);
    if (!problem.empty()) {
      char bits[16];
      std::snprintf(bits, sizeof bits, "%08x", std::bit_cast<uint32_t>(value));
      fail("number item \"" + std::string(text) + "\" of 0x" + bits + ": " + problem, start);
    }
    at_ = space + 1;
  }

  void end() {
    if (at_ != output_.size()) fail("bytes after the last line", at_);
  }

 private:
  std::string_view output_;
  size_t at_ = 0;
};

// The coordIndex list from its opening to the end of the file: n + 2 faces,
// eight values to a line, each value an integer item and ",".
std::string expectedFaceLines(int64_t n) {
  std::string out = "       coordIndex [";
  int valuesOnLine = 0;
  auto value = [&](int64_t v) {
    out += (v < 0 ? "" : " ") + std::to_string(v) + " ,";
    if (++valuesOnLine == 8) {
      out += " \r\n" + std::string(11, ' ');
      valuesOnLine = 0;
    }
  };
  auto face = [&](int64_t first) {
    for (int64_t v : {first, first + 1, first + 2, int64_t{-1}}) value(v);
  };
  for (int64_t f = 1; f <= n; ++f) face(3 * (f - 1));
  const int64_t last = n > 0 ? 3 * (n - 1) : -3;
  face(last);
  face(last);
  return out + "]\r\n  }\r\n}\r\n";
}

void checkLineEnds(std::string_view output, int64_t facets) {
  int64_t lines = 0;
  for (size_t i = 0; i < output.size(); ++i) {
    const bool cr = output[i] == '\r';
    const bool lf = output[i] == '\n';
    if (cr && (i + 1 == output.size() || output[i + 1] != '\n')) fail("a CR without LF", i);
    if (lf && (i == 0 || output[i - 1] != '\r')) fail("a bare LF", i);
    lines += lf;
  }
  if (output.empty() || output.back() != '\n') fail("the last line has no CR LF");
  const int64_t expected = 36 + 3 * facets + (facets + 2) / 2;
  if (lines != expected)
    fail("line count " + std::to_string(lines) + " where " + std::to_string(expected) + " belong");
}

void checkOutput(std::string_view output, const uint8_t* data, size_t size, int64_t facets) {
  checkLineEnds(output, facets);
  OutputCheck check(output);
  check.literal(testsupport::goldenHeaderLines(), "the 30 header lines");
  check.literal(kPointOpening, "the point list opening");
  for (int64_t f = 0; f < facets; ++f) {
    for (int vertex = 0; vertex < 3; ++vertex) {
      check.literal(kPointIndent, "the point line's 18 spaces");
      // Vertex k's x, y, z are the record's values 4 + 3k to 6 + 3k.
      const uint64_t first = 84 + 50 * static_cast<uint64_t>(f) + 12 + 12 * vertex;
      for (int axis = 0; axis < 3; ++axis)
        check.numberItem(std::bit_cast<float>(storedBits(data, size, first + 4 * axis)));
      check.literal(",\r\n", "\",\" and CR LF after three number items");
    }
  }
  check.literal(std::string(kPointIndent) + " 0  0  0 ]\r\n  }\r\n  IndexedFaceSet {\r\n",
                "the closing point and the IndexedFaceSet opening");
  check.literal(expectedFaceLines(facets), "the coordIndex list and the closing lines");
  check.end();
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) fail("the output file cannot be read");
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) fail("the output file cannot be read");
  return bytes;
}

void writeWhole(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) fail("the input file cannot be written");
}

std::string box(int line) {
  return "Unhandled Error #6|Line:" + std::to_string(line) + "\nOverflow\nContinue?";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "stl-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("no temporary folder");
  folder = pattern;
  inputPath = folder + "/in.stl";
  outputPath = folder + "/out.wrl";
  std::atexit(removeFolder);
  host::setActiveConsole(&console);
  converter::setHeadingLine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto count = static_cast<uint32_t>(storedBits(data, size, 80));
  if (count > kCountCap && count <= kCountedLimit) return -1;

  writeWhole(inputPath, data, size);
  host::resetRunStateForTests();
  console.boxes.clear();
  host::FileTable& files = host::fileTable();
  files.openFile(inputPath, host::FileMode::kBinary, host::FileAccess::kNone, host::LockClause::kNone,
                 12);
  files.openFile(outputPath, host::FileMode::kOutput, host::FileAccess::kWrite,
                 host::LockClause::kNone, 13);
  if (host::errorPending()) fail("the files did not open");

  converter::convertMesh();

  if (files.record(12) != nullptr || files.record(13) != nullptr) fail("a file was left open");
  if (host::errorPending()) fail("an error is still pending");
  const bool overflow = count > kCountedLimit;
  const std::vector<std::string> expectedBoxes =
      overflow ? std::vector<std::string>{box(116), box(138)} : std::vector<std::string>{};
  if (console.boxes != expectedBoxes) {
    fail("error boxes: " + (console.boxes.empty() ? std::string("none") : console.boxes.front()) +
         " (" + std::to_string(console.boxes.size()) + " in all)");
  }
  const int64_t facets = overflow ? 0 : count;
  checkOutput(readWhole(outputPath), data, size, facets);
  return 0;
}
