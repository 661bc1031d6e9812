// Runs the real converter binary with scripted standard input (the plain
// console) and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;       // the signal that ended it, if any
  std::string out;      // standard output: the screen transcript
  std::string err;      // standard error: the error boxes
  bool timedOut = false;
};

struct RunOptions {
  std::string binary = CONVERTER_BINARY;
  std::string workingDirectory;  // empty: the test's own
  double timeoutSeconds = 60;
};

// Feeds `input` to standard input, then closes it.
RunResult runBinary(const std::string& input, const RunOptions& options = {});

}  // namespace testsupport
