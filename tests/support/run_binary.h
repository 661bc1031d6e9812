// Runs the real converter binary on pipes (the plain console): keys typed
// into its standard input as the test goes, its transcript and its error
// boxes collected, signals sent, its end waited for.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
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
  // Runs the program as this user and group number, with no supplementary
  // groups (needs root); -1: as the test itself.
  int userId = -1;
  // 0, 1 or 2: that standard descriptor is closed in the program, as the
  // shell's "<&-", ">&-" or "2>&-" leave it; -1: none.
  int closedDescriptor = -1;
  // Standard input is non-blocking, as a parent that shares the pipe may
  // have made it.
  bool nonBlockingInput = false;
  // Standard output goes to this descriptor instead of a pipe that the run
  // reads (a pager that stalls, say); -1: the pipe.
  int outputDescriptor = -1;
  // The same for standard error (a file the shell's "2>" names, say).
  int errorDescriptor = -1;
  // Resource limits of the program (setrlimit).
  std::vector<std::pair<int, rlimit>> limits;
};

class RunningProgram {
 public:
  // Long enough for a sanitized build on a busy machine; a program that
  // never shows what is waited for fails the test instead of hanging.
  static constexpr double kPatience = 30;

  explicit RunningProgram(const RunOptions& options = {});
  ~RunningProgram();  // kills a program that still runs
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Keys for standard input, written as the pipe takes them, in order.
  void type(std::string_view keys);
  // Standard input ends once the keys typed so far are written.
  void endInput();
  // Collects standard output and error (and writes keys) until `condition`
  // holds; it is asked at least every few milliseconds. False when the
  // program's output ends first or `seconds` pass.
  bool waitUntil(const std::function<bool()>& condition, double seconds = kPatience);
  void signal(int number) const;
  // True while the program has not ended.
  bool running() const;
  // Waits up to `seconds` for the program to end; one that does not is
  // killed and reported as timed out.
  RunResult finish(double seconds = kPatience);

  pid_t pid() const { return pid_; }
  std::string out;
  std::string err;

 private:
  // One round of writing and reading, waiting at most `milliseconds`.
  void pump(int milliseconds);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string toType_;
  bool endInput_ = false;
};

// True while a thread of process `pid` waits in a write to its descriptor
// `fd`.
bool waitsInWrite(pid_t pid, int fd);
// Process `pid`'s descriptor of the file at `path`; -1 when it has none.
int descriptorOf(pid_t pid, const std::string& path);

// Feeds `input` to standard input, then closes it, and waits for the end.
RunResult runBinary(const std::string& input, const RunOptions& options = {});

}  // namespace testsupport
