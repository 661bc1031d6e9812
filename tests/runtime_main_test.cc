// The program as a process: what its exit status tells a script, how it
// ends on a signal, and how it copes with closed standard descriptors. The
// real binary, through a pipe or on a terminal in tmux.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/run_binary.h"
#include "support/stl_fixture.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::runBinary;
using testsupport::TempDir;
using testsupport::TmuxSession;
using testsupport::writeFile;

std::string twoFacetStl() {
  testsupport::StlFacet a;
  a.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  testsupport::StlFacet b;
  b.vertices = {1.5f, -2.25f, 3, 1e-7f, 12345678, -0.5f, 7, 8, 9};
  return testsupport::stlBytes({a, b});
}

// Piped runs: keys from standard input, which ends after `keys`.
struct PipedCase {
  const char* name;
  std::function<std::string(const TempDir&)> keys;
  int exitStatus;
};

std::string names(const std::string& input, const std::string& output) {
  return input + "\n" + output + "\n";
}

const PipedCase kPipedCases[] = {
    {"Converted", [](const TempDir& d) { return names(d.file("in.stl"), d.file("out.wrl")); }, 0},
    {"ErrorBoxAnsweredYesThroughToDone",
     [](const TempDir& d) { return names(d.file("in.stl"), d.file("no/out.wrl")) + std::string(60, 'y'); },
     1},
    {"ErrorBoxAnsweredNo",
     [](const TempDir& d) { return names(d.file("in.stl"), d.file("no/out.wrl")) + "n"; }, 1},
    {"InputEndedBeforeTheOutputName", [](const TempDir& d) { return d.file("in.stl") + "\n"; }, 1},
    {"InputEndedAtOnce", [](const TempDir&) { return std::string(); }, 1},
};

void PrintTo(const PipedCase& c, std::ostream* os) { *os << c.name; }

class PipedExitStatus : public ::testing::TestWithParam<PipedCase> {};

TEST_P(PipedExitStatus, TellsHowTheRunEnded) {
  const PipedCase& c = GetParam();
  TempDir dir;
  writeFile(dir.file("in.stl"), twoFacetStl());
  const RunResult r = runBinary(c.keys(dir));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, c.exitStatus) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Ends, PipedExitStatus, ::testing::ValuesIn(kPipedCases),
                         [](const auto& info) { return std::string(info.param.name); });

class TerminalExit : public ::testing::Test {
 public:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  static void reachInputPrompt(const TmuxSession& s) {
    ASSERT_TRUE(s.waitForRow(10, " ENTER STL (.STL) file:")) << s.describe();
    ASSERT_TRUE(TmuxSession::waitFor([&] { return s.cursor().visible; })) << s.describe();
  }

  static void expectTerminalPutBack(const TmuxSession& s) {
    EXPECT_FALSE(s.alternateScreen()) << s.describe();
    EXPECT_FALSE(s.applicationKeypad()) << s.describe();
  }
};

// After " Done!" nothing can fail any more: however the closing prompt is
// left, the run converted.
struct PromptEnd {
  const char* name;
  std::function<void(TmuxSession&)> act;
};

const PromptEnd kPromptEnds[] = {
    {"Key", [](TmuxSession& s) { s.sendKeys({"x"}); }},
    {"CtrlBreak", [](TmuxSession& s) { s.sendKeys({"C-c"}); }},
    {"HangUpSignal", [](TmuxSession& s) { kill(s.programPid(), SIGHUP); }},
    {"TerminateSignal", [](TmuxSession& s) { kill(s.programPid(), SIGTERM); }},
    {"QuitSignal", [](TmuxSession& s) { kill(s.programPid(), SIGQUIT); }},
};

void PrintTo(const PromptEnd& c, std::ostream* os) { *os << c.name; }

class ClosingPromptEnd : public TerminalExit, public ::testing::WithParamInterface<PromptEnd> {};

TEST_P(ClosingPromptEnd, LeavesStatusZero) {
  TempDir dir;
  writeFile(dir.file("in.stl"), twoFacetStl());
  TmuxSession s;
  reachInputPrompt(s);
  ASSERT_TRUE(s.typeText(dir.file("in.stl"))) << s.describe();
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(12, " ENTER Virtual Reality Modeling Language (.WRL) file (output):"))
      << s.describe();
  ASSERT_TRUE(s.typeText(dir.file("out.wrl"))) << s.describe();
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(25, "Press any key to continue")) << s.describe();

  GetParam().act(s);
  EXPECT_EQ(s.waitForExit(), 0) << s.describe();
  expectTerminalPutBack(s);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingPromptEnd, ::testing::ValuesIn(kPromptEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// Signals whose default would kill the program at once: it still ends with
// the signal's status, and the shell gets its terminal back as it was.
struct FatalSignal {
  const char* name;
  int signal;
};

const FatalSignal kFatalSignals[] = {
    {"Quit", SIGQUIT},         {"User1", SIGUSR1},          {"Alarm", SIGALRM},
    {"StackFault", SIGSTKFLT}, {"RealTime", SIGRTMIN + 5}, {"Abort", SIGABRT}};

void PrintTo(const FatalSignal& c, std::ostream* os) { *os << c.name; }

class SignalWhileTyping : public TerminalExit, public ::testing::WithParamInterface<FatalSignal> {};

TEST_P(SignalWhileTyping, EndsWithItsStatusAndPutsTheTerminalBack) {
  TmuxSession s;
  reachInputPrompt(s);
  ASSERT_TRUE(s.alternateScreen()) << "the test would prove nothing";
  kill(s.programPid(), GetParam().signal);
  EXPECT_EQ(s.waitForExit(), 128 + GetParam().signal) << s.describe();
  expectTerminalPutBack(s);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileTyping, ::testing::ValuesIn(kFatalSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal on the terminal ends the run at once in every state, as it does
// through pipes, and puts the terminal back: its main screen, its keypad in
// normal mode. Before " Done!" the status is 128 + the signal and the
// output a prefix of the whole; at the closing prompt the run converted.
enum class TerminalState { kNamePrompt, kErrorBox, kBlockedFifoWrite, kConversion, kClosingPrompt };

const char* stateName(TerminalState state) {
  switch (state) {
    case TerminalState::kNamePrompt: return "NamePrompt";
    case TerminalState::kErrorBox: return "ErrorBox";
    case TerminalState::kBlockedFifoWrite: return "BlockedFifoWrite";
    case TerminalState::kConversion: return "Conversion";
    case TerminalState::kClosingPrompt: return "ClosingPrompt";
  }
  return "";
}

// A mesh that takes long enough to convert for a signal to land in the
// middle, and its whole output.
struct LargeMesh {
  TempDir dir;
  std::string input = dir.file("large.stl");
  std::string output;

  LargeMesh() {
    std::string stl = testsupport::stlBytes(600'000, {});
    stl.resize(stl.size() + 600'000u * 50, '\0');
    writeFile(input, stl);
    runBinary(names(input, dir.file("whole.wrl")));
    output = readFile(dir.file("whole.wrl"));
  }
};

// Made once per test process, and removed with its folder (some 100 MB)
// when the process ends: every test of the table runs in a process of its
// own.
const LargeMesh& largeMesh() {
  static const LargeMesh mesh;
  return mesh;
}

// Not a measure of the time taken (milliseconds): a hang fails here.
constexpr double kStopDeadline = 10;

class SignalOnTerminal
    : public TerminalExit,
      public ::testing::WithParamInterface<std::tuple<int, TerminalState>> {};

TEST_P(SignalOnTerminal, EndsTheRunAtOnceAndPutsTheTerminalBack) {
  const auto [signal, state] = GetParam();
  const LargeMesh& mesh = largeMesh();
  ASSERT_GT(mesh.output.size(), 10'000'000u);
  TempDir dir;
  std::string input = mesh.input;
  std::string output = dir.file("out.wrl");
  if (state == TerminalState::kErrorBox) output = dir.file("missing/out.wrl");
  if (state == TerminalState::kClosingPrompt) {
    input = dir.file("in.stl");
    writeFile(input, twoFacetStl());
  }
  int fifo = -1;  // its reader never reads
  if (state == TerminalState::kBlockedFifoWrite) {
    ASSERT_EQ(mkfifo(output.c_str(), 0666), 0);
    fifo = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
  }

  TmuxSession s;
  reachInputPrompt(s);
  if (state != TerminalState::kNamePrompt) {
    ASSERT_TRUE(s.typeText(input)) << s.describe();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForRow(12, " ENTER Virtual Reality Modeling Language (.WRL) file (output):"))
        << s.describe();
    ASSERT_TRUE(s.typeText(output)) << s.describe();
    s.sendKeys({"Enter"});
  }
  const pid_t pid = s.programPid();
  switch (state) {
    case TerminalState::kNamePrompt: break;
    case TerminalState::kErrorBox:
      ASSERT_TRUE(s.waitForText("Unhandled Error #76")) << s.describe();
      break;
    case TerminalState::kBlockedFifoWrite:
      ASSERT_TRUE(TmuxSession::waitFor([&] {
        return testsupport::waitsInWrite(pid, testsupport::descriptorOf(pid, output));
      })) << s.describe();
      break;
    case TerminalState::kConversion:
      ASSERT_TRUE(TmuxSession::waitFor([&] {
        std::error_code missing;
        const uintmax_t size = std::filesystem::file_size(output, missing);
        return !missing && size >= (1u << 20);
      })) << s.describe();
      break;
    case TerminalState::kClosingPrompt:
      ASSERT_TRUE(s.waitForRow(25, "Press any key to continue")) << s.describe();
      break;
  }
  kill(pid, signal);
  EXPECT_EQ(s.waitForExit(kStopDeadline), state == TerminalState::kClosingPrompt ? 0 : 128 + signal)
      << s.describe();
  expectTerminalPutBack(s);

  if (state == TerminalState::kClosingPrompt || state == TerminalState::kNamePrompt) return;
  std::string written;
  if (fifo >= 0) {
    char buffer[65536];
    for (ssize_t n; (n = read(fifo, buffer, sizeof buffer)) > 0;) {
      written.append(buffer, static_cast<size_t>(n));
    }
    close(fifo);
  } else if (testsupport::fileExists(output)) {
    written = readFile(output);
  }
  ASSERT_LT(written.size(), mesh.output.size()) << "the run was not stopped in the middle";
  EXPECT_EQ(written, mesh.output.substr(0, written.size()));
}

std::string signalName(int signal) {
  if (signal >= SIGRTMIN) return "RTMIN" + std::to_string(signal - SIGRTMIN);
  return sigabbrev_np(signal);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalOnTerminal,
    ::testing::Combine(::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGRTMIN + 1),
                       ::testing::Values(TerminalState::kNamePrompt, TerminalState::kErrorBox,
                                         TerminalState::kBlockedFifoWrite,
                                         TerminalState::kConversion,
                                         TerminalState::kClosingPrompt)),
    [](const auto& info) {
      return signalName(std::get<0>(info.param)) + "_" + stateName(std::get<1>(info.param));
    });

// Threads that cannot be started: a large stack limit makes every thread's
// stack that large, and an address space limit leaves room for only so
// many. (The sanitizers reserve far more address space than any such limit.)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr rlim_t kGiB = rlim_t{1} << 30;

// Each thread's stack is 2 GiB; the space holds the program and `threads`
// of them, with room to spare below one more.
std::vector<std::pair<int, rlimit>> roomForThreads(rlim_t threads) {
  return {{RLIMIT_STACK, {2 * kGiB, 2 * kGiB}},
          {RLIMIT_AS, {(2 * threads + 1) * kGiB, (2 * threads + 1) * kGiB}}};
}

// The read-ahead workers only save time: without them the conversion writes
// the same bytes. The host's own three threads fit; the workers do not.
TEST(ThreadsRefused, ConversionRunsWithoutItsWorkers) {
  if (kSanitized) GTEST_SKIP() << "needs a small address space";
  TempDir dir;
  std::string stl = testsupport::stlBytes(5000, {});
  for (int i = 0; i < 5000 * 50; ++i) stl.push_back(static_cast<char>(i * 7919 % 251));
  writeFile(dir.file("in.stl"), stl);
  ASSERT_EQ(runBinary(names(dir.file("in.stl"), dir.file("free.wrl"))).exitStatus, 0);

  RunOptions options;
  options.limits = roomForThreads(3);
  const RunResult r = runBinary(names(dir.file("in.stl"), dir.file("limited.wrl")), options);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir.file("limited.wrl")), readFile(dir.file("free.wrl")));
}

// A thread the host cannot do without: the critical box, not an uncaught
// exception, and the status of a run that met an error.
TEST(ThreadsRefused, HostThreadGivesTheCriticalBox) {
  if (kSanitized) GTEST_SKIP() << "needs a small address space";
  RunOptions options;
  options.limits = roomForThreads(0);
  const RunResult r = runBinary("", options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "Critical Error #18\nOut of memory\n");
}

// On the terminal the box is drawn and answered before any event loop
// thread could be had, and the terminal is put back after it.
TEST_F(TerminalExit, HostThreadRefusedGivesTheCriticalBox) {
  if (kSanitized) GTEST_SKIP() << "needs a small address space";
  TempDir dir;
  const std::string script = dir.file("limited.sh");
  writeFile(script, "#!/bin/sh\nulimit -s " + std::to_string(2 * kGiB / 1024) + " && ulimit -v " +
                        std::to_string(kGiB / 1024) + " && exec '" + CONVERTER_BINARY + "'\n");
  chmod(script.c_str(), 0755);
  testsupport::TmuxOptions options;
  options.binary = script;
  TmuxSession s(options);
  ASSERT_TRUE(s.waitForText("Out of memory")) << s.describe();
  EXPECT_TRUE(s.waitForText("Critical Error #18")) << s.describe();
  s.sendKeys({"Enter"});
  EXPECT_EQ(s.waitForExit(), 1) << s.describe();
  expectTerminalPutBack(s);
}

// Started with a standard descriptor closed, the program must not let the
// first file it opens take that number: its transcript or its boxes would be
// written into the user's files.
struct ClosedCase {
  const char* name;
  int descriptor;
  bool outputFolderMissing;  // so that error boxes are shown
  int exitStatus;
};

const ClosedCase kClosedCases[] = {
    {"StandardInput", 0, false, 1},
    {"StandardOutput", 1, false, 0},
    {"StandardError", 2, true, 1},
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedDescriptor : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedDescriptor, LeavesTheFilesAlone) {
  const ClosedCase& c = GetParam();
  TempDir dir;
  const std::string stl = twoFacetStl();
  writeFile(dir.file("in.stl"), stl);
  const std::string output = dir.file(c.outputFolderMissing ? "no/out.wrl" : "out.wrl");
  // What the same run writes with every descriptor open.
  ASSERT_EQ(runBinary(names(dir.file("in.stl"), dir.file("reference.wrl"))).exitStatus, 0);

  RunOptions options;
  options.closedDescriptor = c.descriptor;
  const RunResult r = runBinary(names(dir.file("in.stl"), output) + std::string(60, 'y'), options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, c.exitStatus) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("in.stl")), stl);
  if (c.descriptor == 0) {
    EXPECT_FALSE(std::filesystem::exists(output)) << "no name could be typed";
  } else if (!c.outputFolderMissing) {
    EXPECT_EQ(readFile(output), readFile(dir.file("reference.wrl")));
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptor, ::testing::ValuesIn(kClosedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
