/*
 * Starts the converter as a child whose standard input, output and error are pipes, then drives it
 * in short rounds. The constructor forks and sets up the child. type and endInput only queue keys
 * and set a flag; pump is the one place that writes queued keys, appends output to the public out
 * and err strings, and closes descriptors that reach their end. waitUntil and finish repeat pump
 * until a condition holds, the process ends or a deadline passes; finish reaps the child and sets
 * pid_ to -1. The free helpers read /proc to tell what another process waits in or holds open.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

// How long one round waits at most: conditions on other things than the
// program's output (a file's size) are asked again this often.
constexpr int kRoundMilliseconds = 5;

using Clock = std::chrono::steady_clock;

// Turns fractional seconds into a steady-clock time point, which wall-clock changes do not move;
// 0.25 gives now plus 250 ms.
Clock::time_point deadlineIn(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(seconds));
}

// Whole milliseconds left, clamped to 0 once the deadline has passed, so a caller can stop on 0
// and hand the value to poll as a timeout.
int millisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<decltype(left)>(left, 0));
}

}  // namespace

RunningProgram::RunningProgram(const RunOptions& options) {
  int in[2], out[2], err[2];
  // Not inherited by another program that the test starts meanwhile: its
  // copy of this one's input would keep that input from ending.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  // The flag belongs to the open pipe, so the child's standard input, made from this end, is
  // non-blocking too.
  if (options.nonBlockingInput) fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // In the child: the dup2 copies are not close-on-exec, so descriptors 0 to 2 survive execl
    // while the O_CLOEXEC originals are closed anyway.
    dup2(in[0], 0);
    dup2(options.outputDescriptor >= 0 ? options.outputDescriptor : out[1], 1);
    dup2(options.errorDescriptor >= 0 ? options.errorDescriptor : err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // Closing after the dup2 calls undoes that descriptor's redirection, so the program starts
    // with it missing.
    if (options.closedDescriptor >= 0) close(options.closedDescriptor);
    // Each setup step that fails has its own exit code (126, 124, 125, 127 for exec), so a test
    // can tell from exitStatus which one failed.
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    for (const auto& [resource, limit] : options.limits) {
      if (setrlimit(resource, &limit) != 0) _exit(124);
    }
    if (options.userId >= 0) {
      const auto id = static_cast<uid_t>(options.userId);
      // Supplementary groups and the group go before the user, since setgroups and setgid fail
      // once the user id is no longer root.
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(125);
    }
    execl(options.binary.c_str(), options.binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent keeps only its own ends; closing the child's ends lets reads see end of file once
  // the program and its children are gone.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  // With output sent elsewhere the pipe is unused; -1 keeps pump from polling it and lets
  // waitUntil and finish count that stream as ended.
  if (options.outputDescriptor >= 0) {
    close(out_);
    out_ = -1;
  }
  if (options.errorDescriptor >= 0) {
    close(err_);
    err_ = -1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // The test never waits on the program's input: it may stop reading.
  fcntl(in_, F_SETFL, fcntl(in_, F_GETFL) | O_NONBLOCK);
}

RunningProgram::~RunningProgram() {
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) close(fd);
  }
  // After finish pid_ is -1, so a reaped program is not signalled; otherwise it is killed and
  // waited for so no zombie remains.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Keys are queued and one round that does not wait writes what the pipe takes now; the rest goes
// out in later rounds.
void RunningProgram::type(std::string_view keys) {
  toType_.append(keys);
  pump(0);
}

// Input is closed in pump only once the queue is empty, so keys typed earlier still reach the
// program.
void RunningProgram::endInput() {
  endInput_ = true;
  pump(0);
}

void RunningProgram::signal(int number) const { kill(pid_, number); }

// WNOWAIT leaves the exit status for the waitpid in finish; WNOHANG returns at once with si_pid 0
// while the child has not exited.
bool RunningProgram::running() const {
  siginfo_t info{};
  return pid_ > 0 &&
         waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

void RunningProgram::pump(int milliseconds) {
  // Checked up front, since with an empty queue the input is not polled and the close inside the
  // loop cannot run.
  if (in_ >= 0 && toType_.empty() && endInput_) {
    close(in_);
    in_ = -1;
  }
  pollfd fds[3];
  int n = 0;
  if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
  // Input is polled only while keys wait; a writable pipe with nothing to write would wake poll
  // every round.
  if (in_ >= 0 && !toType_.empty()) fds[n++] = {in_, POLLOUT, 0};
  // Nothing ready in time, or poll failed: the round ends without change.
  if (poll(fds, static_cast<nfds_t>(n), milliseconds) <= 0) return;
  for (int i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == in_) {
      // A partial write leaves the rest at the front of the queue; in_ is non-blocking, so a full
      // pipe gives EAGAIN instead of hanging.
      const ssize_t w = write(in_, toType_.data(), toType_.size());
      if (w > 0) toType_.erase(0, static_cast<size_t>(w));
      if (w < 0 && errno != EAGAIN && errno != EINTR) toType_.clear();  // nobody reads it
      if (toType_.empty() && endInput_) {
        close(in_);
        in_ = -1;
      }
      continue;
    }
    char buffer[65536];
    // Zero (end of file or hangup) or an error other than EINTR closes the descriptor and marks it
    // -1, which is how waitUntil and finish learn the stream is over.
    const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
    if (r > 0) {
      (fds[i].fd == out_ ? out : err).append(buffer, static_cast<size_t>(r));
    } else if (r == 0 || errno != EINTR) {
      close(fds[i].fd);
      (fds[i].fd == out_ ? out_ : err_) = -1;
    }
  }
}

bool RunningProgram::waitUntil(const std::function<bool()>& condition, double seconds) {
  const auto deadline = deadlineIn(seconds);
  while (!condition()) {
    // Gives up early only when both streams are closed and the process has exited.
    if (out_ < 0 && err_ < 0 && !running()) return false;
    const int left = millisecondsUntil(deadline);
    if (left == 0) return false;
    // At most 5 ms per round; with 1.2 s left poll waits min(1200, 5), so the condition is asked
    // again soon.
    pump(std::min(left, kRoundMilliseconds));
  }
  return true;
}

RunResult RunningProgram::finish(double seconds) {
  RunResult result;
  // Its output ends with the program, unless a child of it holds it open:
  // the end of the process itself is what counts.
  const bool ended = waitUntil([&] { return (out_ < 0 && err_ < 0) || !running(); }, seconds);
  // The kill makes the waitpid below return promptly.
  if (!ended) {
    result.timedOut = true;
    kill(pid_, SIGKILL);
  }
  int status = 0;
  // Reaps the child; with pid_ at -1 the destructor will not signal a pid that may be reused.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // What it wrote before it ended.
  const auto drained = deadlineIn(5);
  while ((out_ >= 0 || err_ >= 0) && millisecondsUntil(drained) > 0) pump(kRoundMilliseconds);
  // A killed run keeps exitStatus -1 and gives SIGKILL in signal.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = out;
  result.err = err;
  return result;
}

bool waitsInWrite(pid_t pid, int fd) {
  // The system call a thread waits in, and its first argument.
  char expected[32];
  // A syscall line starts with the call number in decimal and the first argument in hex; write to
  // descriptor 3 on x86-64 gives "1 0x3 ". The trailing space keeps 0x3 from matching 0x30.
  std::snprintf(expected, sizeof expected, "%d 0x%x ", SYS_write, fd);
  std::error_code ignored;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  // A process that is gone leaves the iteration empty and the answer false.
  for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
    std::ifstream call(task.path() / "syscall");
    std::string line;
    if (std::getline(call, line) && line.rfind(expected, 0) == 0) return true;
  }
  return false;
}

int descriptorOf(pid_t pid, const std::string& path) {
  std::error_code ignored;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& fd : std::filesystem::directory_iterator(fds, ignored)) {
    // Compared with path as given, so only the absolute form the kernel reports can match.
    if (std::filesystem::read_symlink(fd.path(), ignored) == path) {
      // The entry's name is the descriptor number.
      return std::stoi(fd.path().filename());
    }
  }
  return -1;
}

// All input is queued before waiting; what the pipe cannot hold is written during the rounds of
// finish.
RunResult runBinary(const std::string& input, const RunOptions& options) {
  RunningProgram program(options);
  program.type(input);
  program.endInput();
  return program.finish(options.timeoutSeconds);
}

}  // namespace testsupport
