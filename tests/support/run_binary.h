// Runs the real converter binary with scripted standard input (the plain
// console) and collects what it printed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;       // the signal that ended it, if any
  std::string out;      // standard output: the screen transcript
  std::string err;      // standard error: the error boxes
  bool timedOut = false;
  bool signalSent = false;  // RunOptions::signalNumber went out while it ran
};

struct RunOptions {
  std::string binary = CONVERTER_BINARY;
  std::string workingDirectory;  // empty: the test's own
  double timeoutSeconds = 60;
  // Sent once, while the program runs, as soon as `signalWhen` holds; it is
  // asked every few milliseconds with what was collected so far. 0: none.
  int signalNumber = 0;
  std::function<bool(const RunResult&)> signalWhen = nullptr;
  // Runs the program as this user and group number, with no supplementary
  // groups (needs root); -1: as the test itself.
  int userId = -1;
  // 0, 1 or 2: that standard descriptor is closed in the program, as the
  // shell's "<&-", ">&-" or "2>&-" leave it; -1: none.
  int closedDescriptor = -1;
};

// Feeds `input` to standard input, then closes it.
RunResult runBinary(const std::string& input, const RunOptions& options = {});

}  // namespace testsupport
