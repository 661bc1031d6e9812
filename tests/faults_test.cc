// Faults from outside, met by the real binary: signals in the middle of a
// conversion, a full disk, another run writing the same output, inputs that
// are not plain readable files, and names at the line's limit or full of
// unusual bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/stl_fixture.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "support/vrml_golden.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::runBinary;
using testsupport::RunningProgram;
using testsupport::TempDir;
using testsupport::writeFile;

constexpr int kNobody = 65534;

std::string box(int code, int line, const char* message) {
  return "Unhandled Error #" + std::to_string(code) + "\nLine:" + std::to_string(line) + "\n" +
         message + "\nContinue?\n";
}

std::string names(const std::string& input, const std::string& output) {
  return input + "\n" + output + "\n";
}

// `count` facets whose twelve values are random bit patterns: every kind of
// binary32 (NaNs, infinities, subnormals, every size) and so number texts
// of every shape and length.
std::string scatteredMesh(int32_t count) {
  std::string out = testsupport::stlBytes(count, {});
  out.reserve(out.size() + 50 * static_cast<size_t>(count));
  std::mt19937 random(2024);
  for (int32_t f = 0; f < count; ++f) {
    for (int v = 0; v < 12; ++v) {
      const uint32_t bits = random();
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
    }
    out.append(2, '\0');
  }
  return out;
}

std::string noFacetOutput() {
  return testsupport::goldenHeaderLines() +
         testsupport::crlfLines({"       point    [                   0  0  0 ]", "  }",
                                 "  IndexedFaceSet {",
                                 "       coordIndex [-3 ,-2 ,-1 ,-1 ,-3 ,-2 ,-1 ,-1 , ",
                                 "           ]", "  }", "}"});
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The offsets of `output` at which an item ends: a text item, a number item
// (its text and its one space), or CR LF. Lines 1 to 30 are one text item
// each; a point line is its 18 spaces, three number items and "," or "]";
// a coordIndex line is its opening or indent, then number items each
// followed by ",", then " " or "]".
std::vector<bool> itemEnds(std::string_view output) {
  std::vector<bool> ends(output.size() + 1, false);
  ends[0] = true;
  size_t start = 0;
  for (int lineNumber = 1; start < output.size(); ++lineNumber) {
    // A last line without its CR LF (an output cut short) ends the walk.
    const size_t cr = std::min(output.find("\r\n", start), output.size());
    const std::string_view line = output.substr(start, cr - start);
    auto end = [&](size_t at) {
      if (start + at < ends.size()) ends[start + at] = true;
    };
    size_t p = 0;
    for (std::string_view opening : {"       point    [", "       coordIndex ["}) {
      if (startsWith(line, opening)) end(p = opening.size());
    }
    const std::string_view rest = line.substr(p);
    constexpr std::string_view kPointIndent = "                  ";
    const bool pointLine = lineNumber > 30 && startsWith(rest, kPointIndent) &&
                           rest.size() > kPointIndent.size() &&
                           (rest[kPointIndent.size()] == ' ' || rest[kPointIndent.size()] == '-');
    const bool indexLine =
        !pointLine && lineNumber > 30 &&
        (startsWith(line, "       coordIndex [") || startsWith(line, "           "));
    if (pointLine) {
      end(p += kPointIndent.size());
      while (p + 1 < line.size()) {
        const size_t space = line.find(' ', p + 1);
        if (space == std::string_view::npos) break;  // a line cut short
        end(p = space + 1);
      }
    } else if (indexLine) {
      if (p == 0) end(p = 11);
      while (p < line.size()) {
        if (line[p] == ']' || line.substr(p) == " ") {
          p = line.size();
        } else {
          const size_t space = line.find(' ', p + 1);
          if (space == std::string_view::npos) break;  // a line cut short
          p = space + 2;  // the number, its space and ","
          end(p - 1);
        }
        end(p);
      }
    }
    end(line.size());
    if (cr == output.size()) break;
    end(line.size() + 2);
    start = cr + 2;
  }
  return ends;
}

// The uninterrupted conversion of a mesh large enough that a signal sent
// once the first megabyte is on disk arrives long before its end.
struct Reference {
  TempDir dir;
  std::string input = dir.file("big.stl");
  std::string output;
  std::vector<bool> ends;

  Reference() {
    writeFile(input, scatteredMesh(300'000));
    RunOptions patient;
    patient.timeoutSeconds = 600;
    const RunResult run = runBinary(names(input, dir.file("full.wrl")), patient);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(" Done!"), std::string::npos);
    output = readFile(dir.file("full.wrl"));
    ends = itemEnds(output);
  }
};

// Made once per test process, and removed with its folder (some 100 MB)
// when the process ends: every test of the table runs in a process of its
// own.
const Reference& reference() {
  static const Reference r;
  return r;
}

TEST(Faults, ItemEndsOfAConversion) {
  // The item boundaries that the signal test relies on, on a small output.
  const std::string output = testsupport::crlfLines(
      {"                   1.5 -2  0 ,", "       coordIndex [ 0 ,-1 , ", "           ]"});
  const std::vector<bool> ends = itemEnds(testsupport::goldenHeaderLines() + output);
  std::vector<size_t> found;
  for (size_t i = 0; i < ends.size(); ++i)
    if (ends[i] && i > 907) found.push_back(i - 907);
  const std::vector<size_t> expected = {18, 23, 26, 29, 30, 32,           // point line
                                        19 + 32, 22 + 32, 23 + 32, 26 + 32, 27 + 32,
                                        28 + 32, 30 + 32,                 // values, " ", CR LF
                                        11 + 62, 12 + 62, 14 + 62};       // indent, "]", CR LF
  EXPECT_EQ(found, expected);
}

const std::string& twoFacetOutput();

// A signal from outside ends the run at once, whatever it waits for: SIGINT
// as Ctrl+Break, every other signal whose default would end the program as
// a closed window. Before " Done!" the status is 128 + the signal, the
// output holds a clean prefix of the full output, and no closing prompt is
// shown; at the closing prompt the run has converted, and the status is 0.
enum class State { kNamePrompt, kErrorBox, kBlockedFifoWrite, kBlockedTranscript, kConversion, kClosingPrompt };

const char* stateName(State state) {
  switch (state) {
    case State::kNamePrompt: return "NamePrompt";
    case State::kErrorBox: return "ErrorBox";
    case State::kBlockedFifoWrite: return "BlockedFifoWrite";
    case State::kBlockedTranscript: return "BlockedTranscript";
    case State::kConversion: return "Conversion";
    case State::kClosingPrompt: return "ClosingPrompt";
  }
  return "";
}

// The end after the signal is waited for this long: a hang, not a measure
// (it takes milliseconds).
constexpr double kStopDeadline = 10;

const char* const kInputPrompt = " ENTER STL (.STL) file: \n? ";

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A pipe whose reader never reads, full: a write to it waits.
struct StalledPipe {
  int ends[2] = {-1, -1};
  StalledPipe() {
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    const std::string filler(65536, 'x');
    while (write(ends[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
  }
  ~StalledPipe() {
    for (int end : ends) close(end);
  }
};

class SignalInState : public ::testing::TestWithParam<std::tuple<int, State>> {};

TEST_P(SignalInState, EndsTheRunAtOnce) {
  const auto [signal, state] = GetParam();
  const Reference& full = reference();
  TempDir dir;
  std::string output = dir.file("out.wrl");
  std::string input = full.input;
  if (state == State::kErrorBox) output = dir.file("missing/out.wrl");
  if (state == State::kClosingPrompt) {
    input = dir.file("in.stl");
    writeFile(input, scatteredMesh(2));
  }
  int fifo = -1;  // the FIFO's reading end, which stalls
  if (state == State::kBlockedFifoWrite) {
    ASSERT_EQ(mkfifo(output.c_str(), 0666), 0);
    fifo = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
  }
  StalledPipe stalled;
  RunOptions options;
  if (state == State::kBlockedTranscript) options.outputDescriptor = stalled.ends[1];

  RunningProgram p(options);
  std::function<bool()> reached;
  switch (state) {
    case State::kNamePrompt: reached = [&] { return endsWith(p.out, kInputPrompt); }; break;
    case State::kErrorBox:
      p.type(names(input, output));
      reached = [&] { return p.err == box(76, 72, "Path not found"); };
      break;
    case State::kBlockedFifoWrite:
      p.type(names(input, output));
      reached = [&] { return testsupport::waitsInWrite(p.pid(), testsupport::descriptorOf(p.pid(), output)); };
      break;
    case State::kBlockedTranscript:
      reached = [&] { return testsupport::waitsInWrite(p.pid(), STDOUT_FILENO); };
      break;
    case State::kConversion:
      p.type(names(input, output));
      reached = [&] {
        std::error_code missing;
        const uintmax_t size = std::filesystem::file_size(output, missing);
        return !missing && size >= (1u << 20);
      };
      break;
    case State::kClosingPrompt:
      p.type(names(input, output));
      reached = [&] { return endsWith(p.out, "Press any key to continue"); };
      break;
  }
  ASSERT_TRUE(p.waitUntil(reached)) << p.out << p.err;
  p.signal(signal);
  const RunResult run = p.finish(kStopDeadline);

  ASSERT_FALSE(run.timedOut) << "still running after the signal";
  ASSERT_EQ(run.signal, 0) << run.out << run.err;
  if (state == State::kClosingPrompt) {
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(readFile(output), twoFacetOutput());
    return;
  }
  EXPECT_EQ(run.exitStatus, 128 + signal);
  EXPECT_EQ(run.out.find("Done!"), std::string::npos);
  EXPECT_EQ(run.out.find("Press any key"), std::string::npos);
  EXPECT_EQ(run.err, state == State::kErrorBox ? box(76, 72, "Path not found") : "");
  std::string written;
  if (state == State::kBlockedFifoWrite) {
    char buffer[65536];
    for (ssize_t n; (n = read(fifo, buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(n));
    close(fifo);
  } else if (fileExists(output)) {
    written = readFile(output);
  }
  EXPECT_EQ(fileExists(output), state != State::kNamePrompt && state != State::kErrorBox &&
                                    state != State::kBlockedTranscript);
  ASSERT_LT(written.size(), full.output.size()) << "the run was not stopped in the middle";
  EXPECT_EQ(testsupport::firstDifference(written, full.output.substr(0, written.size())), -1);
  // Written a block at a time: a write that a stop cut short may end inside an item.
  if (state == State::kConversion) {
    EXPECT_GE(written.size(), 1u << 20);
    EXPECT_TRUE(full.ends[written.size()])
        << "ends inside an item: ..." << written.substr(written.size() - 40);
  }
}

// SIGINT is Ctrl+Break; the others close the window, the real-time signals
// and SIGSTKFLT among them.
const int kEndingSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGSTKFLT, SIGRTMIN + 1};

std::string signalName(int signal) {
  if (signal >= SIGRTMIN) return "RTMIN" + std::to_string(signal - SIGRTMIN);
  return sigabbrev_np(signal);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalInState,
    ::testing::Combine(::testing::ValuesIn(kEndingSignals),
                       ::testing::Values(State::kNamePrompt, State::kErrorBox,
                                         State::kBlockedFifoWrite, State::kBlockedTranscript,
                                         State::kConversion, State::kClosingPrompt)),
    [](const auto& info) {
      return signalName(std::get<0>(info.param)) + "_" + stateName(std::get<1>(info.param));
    });

// The output of the two-facet mesh under plain names, to compare with.
const std::string& twoFacetOutput() {
  static const std::string output = [] {
    TempDir dir;
    writeFile(dir.file("in.stl"), scatteredMesh(2));
    runBinary(names(dir.file("in.stl"), dir.file("out.wrl")));
    return readFile(dir.file("out.wrl"));
  }();
  return output;
}

// The line numbers of the write statements of a conversion of `facets`
// facets, in the order they run.
std::vector<int> writeStatementLines(int facets) {
  std::vector<int> lines;
  for (int line = 83; line <= 113; ++line) lines.push_back(line);
  lines.insert(lines.end(), 3 * static_cast<size_t>(facets), 126);
  lines.insert(lines.end(), {131, 132, 134, 135});
  int valuesOnLine = 0;
  for (int face = 1; face <= facets + 2; ++face) {
    for (int firstLine : {238, 245, 252, 259}) {
      lines.push_back(firstLine + 1);
      if (++valuesOnLine == 8) {
        lines.insert(lines.end(), {firstLine + 3, firstLine + 4});
        valuesOnLine = 0;
      }
    }
  }
  lines.insert(lines.end(), {145, 146, 147});
  return lines;
}

// The line numbers of the boxes in `err`, each checked to be a 75.
std::vector<int> pathFileAccessErrorLines(const std::string& err) {
  std::vector<int> lines;
  const std::string kStart = "Unhandled Error #75\nLine:";
  for (size_t at = 0; at < err.size();) {
    const size_t next = err.find("Continue?\n", at) + 10;
    const std::string b = err.substr(at, next - at);
    const int line = std::stoi(b.substr(std::min(kStart.size(), b.size())));
    EXPECT_EQ(b, box(75, line, "Path/File access error"));
    lines.push_back(line);
    at = next;
  }
  return lines;
}

// A signal that lands around " Done!": either it stops the run before the
// closing prompt (128 + the signal, no closing prompt), or the run reached
// the prompt and converted (0), never a mix of the two.
TEST(Faults, SignalAroundTheEndGivesAStatusThatMatchesTheRun) {
  TempDir dir;
  writeFile(dir.file("in.stl"), scatteredMesh(2));
  int stopped = 0, converted = 0;
  for (int run = 0; run < 150; ++run) {
    SCOPED_TRACE(run);
    const std::string output = dir.file("out" + std::to_string(run) + ".wrl");
    RunningProgram p;
    ASSERT_TRUE(p.waitUntil([&] { return endsWith(p.out, kInputPrompt); })) << p.out;
    p.type(names(dir.file("in.stl"), output));
    // Spread over the moments around the end of the conversion.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (run % 100)));
    p.signal(run % 2 == 0 ? SIGINT : SIGTERM);
    const RunResult r = p.finish(kStopDeadline);
    ASSERT_FALSE(r.timedOut);
    const bool prompted = r.out.find("Press any key to continue") != std::string::npos;
    if (r.exitStatus == 0) {
      ++converted;
      EXPECT_TRUE(prompted) << r.out;
      EXPECT_EQ(readFile(output), twoFacetOutput());
    } else {
      ++stopped;
      EXPECT_EQ(r.exitStatus, 128 + (run % 2 == 0 ? SIGINT : SIGTERM));
      EXPECT_FALSE(prompted) << r.out;
    }
  }
  // Both ends were met, or the moments missed the end.
  RecordProperty("stopped", stopped);
  RecordProperty("converted", converted);
}

// /dev/full takes the opening and fails every write. The first write
// statement's bytes are handed to the system at its end, so the first box
// is at statement 83; after Yes every later write statement fails in a box
// of its own, and closing the output has nothing left to fail.
TEST(Faults, OutputThatTakesNoByteFailsAtEveryWriteStatement) {
  TempDir dir;
  writeFile(dir.file("in.stl"), scatteredMesh(2));
  const std::vector<int> lines = writeStatementLines(2);

  const RunResult yes =
      runBinary(names(dir.file("in.stl"), "/dev/full") + std::string(lines.size(), 'y'));
  EXPECT_EQ(yes.exitStatus, 1);
  EXPECT_EQ(pathFileAccessErrorLines(yes.err), lines);
  EXPECT_NE(yes.out.find(" \n Done!\n\nPress any key to continue"), std::string::npos) << yes.out;

  const RunResult no = runBinary(names(dir.file("in.stl"), "/dev/full") + "n");
  EXPECT_EQ(no.exitStatus, 1);
  EXPECT_EQ(no.err, box(75, 83, "Path/File access error"));
  EXPECT_EQ(no.out.find("Done!"), std::string::npos);
  EXPECT_EQ(no.out.find("Press any key"), std::string::npos);
}

// A disk that fills in the middle of a run (here a file size limit, which
// the program inherits with SIGXFSZ ignored, so that the write fails as on
// a full disk). The point line whose hand-over failed reports it, then every
// later write statement in its own box; the output keeps what the disk took.
TEST(Faults, DiskThatFillsMidRun) {
  constexpr int kFacets = 500;
  constexpr rlim_t kRoom = 50'000;  // less than the first full buffer
  TempDir dir;
  writeFile(dir.file("in.stl"), scatteredMesh(kFacets));
  runBinary(names(dir.file("in.stl"), dir.file("whole.wrl")));
  const std::string whole = readFile(dir.file("whole.wrl"));
  // The first full buffer ends among the point lines.
  ASSERT_GT(whole.find("IndexedFaceSet"), 65536u + 18);
  const std::vector<int> lines = writeStatementLines(kFacets);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const rlimit limited{kRoom, saved.rlim_max};
  const auto savedHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const RunResult yes =
      runBinary(names(dir.file("in.stl"), dir.file("out.wrl")) + std::string(lines.size(), 'y'));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedHandler);

  EXPECT_EQ(yes.exitStatus, 1);
  EXPECT_NE(yes.out.find(" Done!"), std::string::npos);
  const std::vector<int> boxes = pathFileAccessErrorLines(yes.err);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes.front(), 126);
  EXPECT_TRUE(std::equal(boxes.begin(), boxes.end(), lines.end() - static_cast<long>(boxes.size())))
      << "the boxes are not the write statements from the failed one on";
  const std::string written = readFile(dir.file("out.wrl"));
  EXPECT_EQ(written.size(), kRoom);
  EXPECT_EQ(testsupport::firstDifference(written, whole.substr(0, written.size())), -1);
}

// A second run that names the output a first run is still writing gets 70
// at its opening and leaves it alone: the first run's output comes out
// whole. Devices take no lock, so two runs both write /dev/null.
TEST(Faults, SecondRunOnAnOutputInUse) {
  TempDir dir;
  // The first run stops at its facet loop: a count too large for the file
  // holds it in an Overflow box once the output's header is on disk.
  writeFile(dir.file("huge.stl"), testsupport::stlBytes(16'777'217, {}));
  writeFile(dir.file("small.stl"), scatteredMesh(2));
  ASSERT_EQ(symlink("out.wrl", dir.file("link.wrl").c_str()), 0);
  const std::string header = testsupport::goldenHeaderLines() + "       point    [";
  struct Case {
    const char* what;
    std::string firstOutput;
    std::string secondOutput;
    std::string secondBox;  // "": none
  };
  const Case cases[] = {
      {"the same name", dir.file("out.wrl"), dir.file("out.wrl"), box(70, 72, "Permission denied")},
      {"another name of the file", dir.file("out.wrl"), dir.file("link.wrl"),
       box(70, 72, "Permission denied")},
      {"a device", "/dev/null", "/dev/null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool regular = c.firstOutput != "/dev/null";
    RunningProgram first;
    first.type(names(dir.file("huge.stl"), c.firstOutput));
    ASSERT_TRUE(first.waitUntil([&] { return first.err == box(6, 116, "Overflow"); })) << first.err;
    if (regular) {
      ASSERT_EQ(readFile(c.firstOutput), header);
    }

    const RunResult second = runBinary(names(dir.file("small.stl"), c.secondOutput) + "n");
    EXPECT_EQ(second.exitStatus, c.secondBox.empty() ? 0 : 1);
    EXPECT_EQ(second.err, c.secondBox);
    EXPECT_EQ(second.out.find("Done!") != std::string::npos, c.secondBox.empty()) << second.out;
    if (regular) {
      EXPECT_EQ(readFile(c.firstOutput), header);
    }

    first.type("yy");
    first.endInput();
    EXPECT_EQ(first.finish().exitStatus, 1);
    EXPECT_EQ(first.err, box(6, 116, "Overflow") + box(6, 138, "Overflow"));
    if (!regular) continue;
    EXPECT_EQ(readFile(c.firstOutput), noFacetOutput());
    // Once the first run has ended, the output is free again.
    const RunResult third = runBinary(names(dir.file("small.stl"), c.secondOutput));
    EXPECT_EQ(third.err, "");
    EXPECT_EQ(readFile(c.firstOutput), twoFacetOutput());
  }
}

// A run holds its input from its opening to its closing (here, held in an
// Overflow box at its facet loop). A second run may read it too, but one
// that names it as its output gets 70 at 72 and leaves it whole, and one
// that would read the first run's output, still being written, gets 70 at
// 71 rather than a half-written mesh. Once the first run has ended, its
// input can be written.
TEST(Faults, SecondRunOnAnInputInUse) {
  TempDir dir;
  const std::string huge = testsupport::stlBytes(16'777'217, {});
  writeFile(dir.file("huge.stl"), huge);
  writeFile(dir.file("small.stl"), scatteredMesh(2));
  const std::string header = testsupport::goldenHeaderLines() + "       point    [";
  struct Case {
    const char* what;
    std::string input;
    std::string output;
    std::string secondBox;
  };
  const Case cases[] = {
      {"its input as output", dir.file("small.stl"), dir.file("huge.stl"),
       box(70, 72, "Permission denied")},
      {"its input as input", dir.file("huge.stl"), dir.file("other.wrl"), box(6, 116, "Overflow")},
      {"its output as input", dir.file("out.wrl"), dir.file("other.wrl"),
       box(70, 71, "Permission denied")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningProgram first;
    first.type(names(dir.file("huge.stl"), dir.file("out.wrl")));
    ASSERT_TRUE(first.waitUntil([&] { return first.err == box(6, 116, "Overflow"); })) << first.err;

    const RunResult second = runBinary(names(c.input, c.output) + "n");
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.err, c.secondBox);
    EXPECT_TRUE(readFile(dir.file("huge.stl")) == huge);
    EXPECT_EQ(readFile(dir.file("out.wrl")), header);

    first.type("yy");
    first.endInput();
    EXPECT_EQ(first.finish().exitStatus, 1);
    EXPECT_EQ(first.err, box(6, 116, "Overflow") + box(6, 138, "Overflow"));
    EXPECT_EQ(readFile(dir.file("out.wrl")), noFacetOutput());
  }
  const RunResult after = runBinary(names(dir.file("small.stl"), dir.file("huge.stl")));
  EXPECT_EQ(after.err, "");
  EXPECT_EQ(readFile(dir.file("huge.stl")), twoFacetOutput());
}

// Runs the program as `program > out 2> err` would (">" with the same name
// for both is "2>&1"), the keys on a pipe; returns the exit status.
int runIntoFiles(const std::string& keys, const std::string& out, const std::string& err) {
  RunOptions options;
  options.outputDescriptor = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  options.errorDescriptor = err == out ? options.outputDescriptor
                                       : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const RunResult r = runBinary(keys, options);
  close(options.outputDescriptor);
  if (options.errorDescriptor != options.outputDescriptor) close(options.errorDescriptor);
  return r.exitStatus;
}

// `stl-to-vrml1 > mix.wrl` naming mix.wrl as its output would empty the
// transcript and write the world over it. The file where standard output or
// error goes is refused with 55 at 72 before anything is emptied, under any
// of its names, and holds what the program wrote there alone.
TEST(Faults, OutputThatIsTheTranscriptsFile) {
  TempDir dir;
  writeFile(dir.file("part.stl"), scatteredMesh(2));
  const std::string mix = dir.file("mix.wrl");
  // The transcript up to the echo line, which the refused opening precedes.
  const RunResult converted = runBinary(names(dir.file("part.stl"), mix));
  const std::string transcript =
      converted.out.substr(0, converted.out.find("\n " + dir.file("part.stl") + " > ") + 1);
  ASSERT_NE(transcript.find("? " + mix + "\n"), std::string::npos) << converted.out;
  std::filesystem::remove(mix);
  const std::string otherName = dir.path() + "/./mix.wrl";
  std::string typedOtherName = transcript;
  typedOtherName.replace(typedOtherName.find("? " + mix), mix.size() + 2, "? " + otherName);
  const std::string refused = box(55, 72, "File already open");
  struct Case {
    const char* what;
    std::string out;
    std::string err;
    std::string typedOutput;
    std::string inMix;  // what the file holds after the run
  };
  const Case cases[] = {
      {"> mix.wrl", mix, dir.file("err.txt"), mix, transcript},
      {"2> mix.wrl", dir.file("out.txt"), mix, mix, refused},
      {"> mix.wrl 2>&1", mix, mix, mix, transcript + refused},
      {"> mix.wrl, named by another path", mix, dir.file("err.txt"), otherName, typedOtherName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runIntoFiles(names(dir.file("part.stl"), c.typedOutput) + "n", c.out, c.err), 1);
    EXPECT_EQ(readFile(mix), c.inMix);
    if (c.err != mix) {
      EXPECT_EQ(readFile(c.err), refused);
    }
  }
}

// A FIFO that nobody reads would hold the opening of the output, where no
// signal reaches the program; it is refused at once.
TEST(Faults, OutputThatIsAFifoWithoutReader) {
  TempDir dir;
  writeFile(dir.file("in.stl"), scatteredMesh(2));
  ASSERT_EQ(mkfifo(dir.file("out.wrl").c_str(), 0666), 0);
  const RunResult r = runBinary(names(dir.file("in.stl"), dir.file("out.wrl")) + "n");
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, box(68, 72, "Device unavailable"));
}

// A copy of the program in a temporary folder of its own: relative names
// typed at the prompts land there, and another user can run it whatever
// folder the build lies in.
struct ProgramFolder {
  TempDir dir;
  std::string binary = dir.file("stl-to-vrml1");
  ProgramFolder() { std::filesystem::copy_file(CONVERTER_BINARY, binary); }
  RunResult run(const std::string& keys, int userId = -1) const {
    RunOptions options;
    options.binary = binary;
    options.userId = userId;
    return runBinary(keys, options);
  }
};

// Inputs that are no plain readable file. The boxes are those of the answer
// Yes to each; after them the run goes on without facets. No to the first
// box ends the run there, and the input is left as it was.
TEST(Faults, InputThatIsNoReadableFile) {
  const std::string kMesh = scatteredMesh(2);
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    int userId;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, -1,
       {box(70, 71, "Permission denied"), box(52, 79, "Bad file name or number")}},
      // Opening a FIFO for reading and writing does not wait for a writer;
      // the read then cannot move to its position.
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, -1,
       {box(54, 79, "Bad file mode")}},
      // Without write permission the fall-back opens it for reading only,
      // which for a FIFO would wait for a writer.
      {"fifo readable only",
       [](const std::string& p) {
         ASSERT_EQ(mkfifo(p.c_str(), 0), 0);
         std::filesystem::permissions(p, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
       },
       kNobody, {box(54, 79, "Bad file mode")}},
      {"no permission at all",
       [&](const std::string& p) {
         writeFile(p, kMesh);
         std::filesystem::permissions(p, std::filesystem::perms::none);
       },
       kNobody, {box(70, 71, "Permission denied"), box(52, 79, "Bad file name or number")}},
      // Opened on the last fall-back, for writing only: the count cannot be read.
      {"write permission only",
       [&](const std::string& p) {
         writeFile(p, kMesh);
         std::filesystem::permissions(p, std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write);
       },
       kNobody, {box(75, 79, "Path/File access error")}},
  };
  if (geteuid() != 0) GTEST_SKIP() << "runs the program as nobody, which needs root";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder program;
    const TempDir& dir = program.dir;
    // The other user must reach the input and create the output.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string input = dir.file("in.stl");
    c.make(input);

    std::string all;
    for (const std::string& b : c.boxes) all += b;
    const RunResult yes = program.run(names(input, dir.file("out.wrl")) + "yy", c.userId);
    EXPECT_EQ(yes.exitStatus, 1);
    EXPECT_EQ(yes.err, all);
    EXPECT_NE(yes.out.find(" Done!"), std::string::npos) << yes.out;
    EXPECT_EQ(readFile(dir.file("out.wrl")), noFacetOutput());

    std::filesystem::remove(dir.file("out.wrl"));
    const RunResult no = program.run(names(input, dir.file("out.wrl")) + "n", c.userId);
    EXPECT_EQ(no.exitStatus, 1);
    EXPECT_EQ(no.err, c.boxes.front());
    EXPECT_EQ(no.out.find("Done!"), std::string::npos);
    if (std::filesystem::is_regular_file(input)) {
      EXPECT_EQ(readFile(input), kMesh);
    }
  }
}

// A name reaches the file system as the screen shows it, in UTF-8: spaces
// and quotes as typed, a control code as its picture (code 0 as its blank),
// a character that no code shows left out, and a line of more than 255
// characters keeps its first 255. The echo line shows the same bytes.
TEST(Faults, NamesReachTheFileSystemAsTheScreenShowsThem) {
  const std::string longInput = std::string(251, 'i') + ".stl";
  const std::string longOutput = std::string(251, 'o') + ".wrl";
  // Standard error notes each name that lost characters, as it was entered.
  auto note = [](const std::string& entered, const std::string& taken, const char* why) {
    return "Name entered as \"" + entered + "\" taken as \"" + taken + "\"; left out: " + why + ".\n";
  };
  const char* const kOutside = "characters outside code page 437";
  const char* const kNoText = "bytes that are not text";
  const char* const kBeyond = "characters beyond the 255th";
  struct Case {
    const char* name;
    std::string typedInput, inputFile;
    std::string typedOutput, outputFile;
    std::string err;
  };
  const Case cases[] = {
      {"spaces", "my part.stl", "my part.stl", " out put.wrl ", " out put.wrl ", ""},
      {"quotes", "\"a,b.stl\"", "a,b.stl", "it's \"x\".wrl", "it's \"x\".wrl", ""},
      {"an open quote", "\"a b.stl", "a b.stl", "\"q.wrl", "q.wrl", ""},
      {"esc", "\x1b[31mred\x1b[0m.stl", "←[31mred←[0m.stl", "\x1b.wrl", "←.wrl", ""},
      {"control codes", "\x01\x7f.stl", "☺⌂.stl", std::string("a\0b.wrl", 7), "a b.wrl", ""},
      {"letters of the code page", "café.stl", "café.stl", "αßΓ.wrl", "αßΓ.wrl", ""},
      {"characters without a code", "€1.stl", "1.stl", "αλφα.wrl", "αφα.wrl",
       note("€1.stl", "1.stl", kOutside) + note("αλφα.wrl", "αφα.wrl", kOutside)},
      {"bytes that are no utf-8", "\xe9t\xe9.stl", "t.stl", "\xff\x80.wrl", ".wrl",
       note("�t�.stl", "t.stl", kNoText) + note("��.wrl", ".wrl", kNoText)},
      {"255 characters", longInput, longInput, longOutput, longOutput, ""},
      {"cut after 255", longInput + "xyz", longInput, longOutput + "tail", longOutput,
       note(longInput + "xyz", longInput, kBeyond) + note(longOutput + "tail", longOutput, kBeyond)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder;
    writeFile(folder.dir.file(c.inputFile), scatteredMesh(2));
    const RunResult r = folder.run(names(c.typedInput, c.typedOutput));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, c.err);
    // A short echo line stands in the transcript whole; a long one wraps.
    if (c.inputFile.size() + c.outputFile.size() < 70) {
      EXPECT_NE(r.out.find(" " + c.inputFile + " > " + c.outputFile + "\n"), std::string::npos)
          << r.out;
    }
    ASSERT_TRUE(fileExists(folder.dir.file(c.outputFile)));
    EXPECT_EQ(readFile(folder.dir.file(c.outputFile)), twoFacetOutput());
    EXPECT_EQ(readFile(folder.dir.file(c.inputFile)), scatteredMesh(2));
  }
}

// On the terminal, a typed Esc is shown as its glyph wherever the name is
// printed, the echo line included: it never reaches the terminal raw, where
// it would start an escape sequence and eat the characters after it.
TEST(Faults, TypedEscReachesTheTerminalOnlyAsAGlyph) {
  if (!testsupport::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string input = dir.file("in.stl");
  writeFile(input, scatteredMesh(1));
  testsupport::TmuxSession s;
  ASSERT_TRUE(s.waitForRow(10, " ENTER STL (.STL) file:")) << s.describe();
  ASSERT_TRUE(testsupport::TmuxSession::waitFor([&] { return s.cursor().column == 3; }))
      << s.describe();
  ASSERT_TRUE(s.typeText(input)) << s.describe();
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(12, " ENTER Virtual Reality Modeling Language (.WRL) file (output):"))
      << s.describe();
  ASSERT_TRUE(s.typeText(dir.path() + "/")) << s.describe();
  const int before = s.cursor().column;
  s.sendKeys({"Escape"});
  ASSERT_TRUE(testsupport::TmuxSession::waitFor([&] { return s.cursor().column == before + 1; }))
      << s.describe();
  ASSERT_TRUE(s.typeText("[2Jx.wrl")) << s.describe();
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(25, "Press any key to continue")) << s.describe();

  const std::string shown = dir.path() + "/\xe2\x86\x90[2Jx.wrl";  // "←" is Esc's glyph
  EXPECT_EQ(s.row(13), "? " + shown) << s.describe();
  EXPECT_EQ(s.row(16), " " + input + " > " + shown) << s.describe();
  EXPECT_EQ(s.row(18), " Done!") << s.describe();
  s.sendKeys({"x"});
  EXPECT_EQ(s.waitForExit(), 0) << s.describe();
  EXPECT_TRUE(fileExists(shown));
}

}  // namespace
