#include "host/run_control.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/console.h"
#include "host/error_messages.h"
#include "host/file_table.h"
#include "host/keyboard_buffer.h"
#include "host/text_screen.h"
#include "host/wakeup.h"

namespace host {
namespace {

using namespace std::chrono_literals;

constexpr auto kSuspendPoll = 10ms;
constexpr auto kStopPoll = 16ms;
constexpr auto kPromptPoll = 100ms;

void sleepFor(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

[[noreturn]] void parkForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Raised with every request the housekeeping thread acts on, and when the
// program thread has stopped.
const Wakeup& housekeepingWake() {
  static const Wakeup wake;
  return wake;
}

// `sent`: the box stands for a signal from outside, which the exit status
// tells; otherwise it is an error of the run.
[[noreturn]] void criticalEnd(int32_t code, bool sent = false) {
  // The output keeps every byte written so far, even though no file is
  // closed on this way out.
  fileTable().flushAll();
  char caption[32];
  const char* text;
  if (code == static_cast<int32_t>(ErrorCode::kDivisionByZero)) {
    std::snprintf(caption, sizeof caption, "Critical Error");
    text = "Division by zero";
  } else {
    std::snprintf(caption, sizeof caption, "Critical Error #%d", code - 500);
    text = "Out of memory";
  }
  if (!sent) runState.errorReported.store(true);
  // The box waits for its answer; a stop from outside ends that wait (see
  // showRuntimeError), and the process ends all the same.
  if (Console* console = activeConsole()) console->showCritical(caption, text);
  endProcess();
}

std::atomic<pthread_t> programThread{};
std::atomic<bool> programThreadKnown{false};

// Only a fault of the program thread's own code raises the error here, as
// that code holds no lock a box could need. A signal sent from outside may
// interrupt anything, so the handler just notes it for the housekeeping
// thread; the event loop's thread in particular must stay free to draw.
void onArithmeticFault(int, siginfo_t* info, void*) {
  const bool sent = info->si_code <= 0;  // kill, tgkill, sigqueue
  if (sent) {
    runState.arithmeticFaultSent.store(true);
    housekeepingWake().raise();
    return;
  }
  if (pthread_equal(pthread_self(), programThread.load())) {
    raiseError(ErrorCode::kDivisionByZero);  // critical: does not return
  }
  // A fault of host code elsewhere: returning would only fault again, so the
  // process ends with the signal.
  signal(SIGFPE, SIG_DFL);
}

void onTransferInterrupt(int) {}

}  // namespace

bool isCriticalCode(int32_t code) {
  return code == static_cast<int32_t>(ErrorCode::kDivisionByZero) || (code >= 502 && code <= 518);
}

void raiseError(int32_t code) {
  if (isCriticalCode(code)) criticalEnd(code);
  if (errorPending()) return;  // the first error of a statement is the one reported
  if (code < 1) code = static_cast<int32_t>(ErrorCode::kIllegalFunctionCall);
  runState.pendingError.store(static_cast<uint32_t>(code), std::memory_order_relaxed);
  requestStatementCheck();
}

void afterStatement(int32_t lineNumber) {
  // Sequentially consistent, as are the raisers' stores: a request made
  // while the flag is lowered is then either seen below or leaves the flag
  // raised for the next statement, never lost between the two.
  runState.eventFlag.store(false);
  // The program may wait or end from here: the output must be on disk. A
  // failed flush is this statement's error.
  fileTable().flushAll();
  while (runState.suspended.load() || runState.stopRequest.load()) {
    if (runState.stopRequest.load(std::memory_order_acquire)) stopProgramThread();
    sleepFor(kSuspendPoll);
  }
  if (errorPending()) {
    runState.reportedLine.store(static_cast<uint32_t>(lineNumber), std::memory_order_relaxed);
    showRuntimeError();
  }
}

std::string runtimeErrorCaption(int32_t code) { return "Unhandled Error #" + std::to_string(code); }

std::string runtimeErrorText(int32_t code, int32_t lineNumber) {
  const char* message = errorMessage(code);
  return "Line:" + std::to_string(lineNumber) + "\n" + (message ? message : "Unprintable error") +
         "\nContinue?";
}

void showRuntimeError() {
  const auto code = static_cast<int32_t>(runState.pendingError.load(std::memory_order_relaxed));
  const auto line = static_cast<int32_t>(runState.reportedLine.load(std::memory_order_relaxed));
  fileTable().flushAll();
  runState.errorReported.store(true);
  Console* console = activeConsole();
  const bool yes =
      console != nullptr && console->askYesNo(runtimeErrorCaption(code), runtimeErrorText(code, line));
  if (yes) {
    runState.pendingError.store(0, std::memory_order_relaxed);
    return;
  }
  requestEnd();
  stopProgramThread();
}

void stopProgramThread() {
  fileTable().flushAll();
  runState.programThreadStopped.store(true, std::memory_order_release);
  // The shutdown may end the process from now on.
  housekeepingWake().raise();
  parkForever();
}

void endProgram() {
  // From here on a signal or a closed window no longer means a failed run.
  runState.doneReached.store(true);
  fileTable().closeFile(0, false);
  TextScreen& screen = textScreen();
  // Row 25 stays outside the view until now; as a one-row view, the line
  // break clears it and the rows above keep what the run printed.
  screen.setView(TextScreen::kRows, TextScreen::kRows);
  screen.printToScreen("", true);
  screen.printToScreen("Press any key to continue", false);
  KeyboardBuffer& keys = keyboardBuffer();
  keys.discardAll();
  screen.aboutToWait();
  // Looks before the first sleep: when the input has ended no key can come,
  // and the program ends without waiting a poll interval for nothing.
  for (;;) {
    if (runState.stopRequest.load(std::memory_order_acquire)) stopProgramThread();
    if (keys.pop() || keys.exhausted()) break;
    sleepFor(kPromptPoll);
  }
  requestEnd();
  stopProgramThread();
}

namespace {

// The first cause wins; after " Done!" there is nothing left to fail.
void noteEndSignal(int signal) {
  if (runState.doneReached.load()) return;
  int none = 0;
  runState.endSignal.compare_exchange_strong(none, signal);
}

}  // namespace

void requestWindowClose(int signal) {
  noteEndSignal(signal);
  runState.windowCloseRequest.store(true, std::memory_order_release);
  housekeepingWake().raise();
}

void requestBreak() {
  noteEndSignal(SIGINT);
  requestEnd();
}

void requestEndOfInput() {
  if (!runState.doneReached.load()) runState.inputEnded.store(true);
  runState.windowCloseRequest.store(true, std::memory_order_release);
  housekeepingWake().raise();
}

void requestEnd() {
  runState.endRequest.store(true, std::memory_order_release);
  housekeepingWake().raise();
}

void requestPause() {
  runState.suspended.store(true);
  requestStatementCheck();
}

bool resumeIfSuspended() {
  bool expected = true;
  return runState.suspended.compare_exchange_strong(expected, false, std::memory_order_acq_rel);
}

void installArithmeticFaultHandler() {
  // Made here, as its handler may raise it and must not be the one to make it.
  housekeepingWake();
  programThread.store(pthread_self());
  programThreadKnown.store(true, std::memory_order_release);
  struct sigaction action {};
  action.sa_sigaction = onArithmeticFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
}

void installTransferInterrupt() {
  struct sigaction action {};
  action.sa_handler = onTransferInterrupt;
  action.sa_flags = 0;  // no SA_RESTART: the waiting call returns EINTR
  sigemptyset(&action.sa_mask);
  sigaction(kTransferInterrupt, &action, nullptr);
}

void runHousekeeping() {
  const Wakeup& wake = housekeepingWake();
  // The look every 16 ms stays as a fallback behind the wake-ups.
  while (!runState.endRequest.load(std::memory_order_acquire) &&
         !runState.windowCloseRequest.load(std::memory_order_acquire) &&
         !runState.arithmeticFaultSent.load()) {
    wake.wait(kStopPoll);
  }
  runState.stopRequest.store(true);
  requestStatementCheck();
  // A box the program thread waits in closes as No: a key answer would have
  // come before the request, and a stop from outside has nobody to answer.
  runState.boxesWithdrawn.store(true, std::memory_order_release);
  if (Console* console = activeConsole()) console->boxesWithdrawn();
  while (!runState.programThreadStopped.load(std::memory_order_acquire)) {
    // Again at every look: a signal that landed just before the program
    // thread entered a waiting call did not end that call.
    if (programThreadKnown.load(std::memory_order_acquire)) {
      pthread_kill(programThread.load(), kTransferInterrupt);
    }
    wake.wait(kStopPoll);
  }
  if (runState.arithmeticFaultSent.load()) {
    noteEndSignal(SIGFPE);
    // This box is the shutdown's own, after the program thread has stopped.
    runState.boxesWithdrawn.store(false, std::memory_order_release);
    criticalEnd(static_cast<int32_t>(ErrorCode::kDivisionByZero), true);
  }
  fileTable().closeFile(0, false);
  endProcess();
}

int exitStatusOfRun() {
  // A signal noted just before the closing prompt came too late to stop the
  // run, which then converted.
  if (runState.doneReached.load()) return runState.errorReported.load() ? 1 : 0;
  if (const int signal = runState.endSignal.load(); signal != 0) return 128 + signal;
  if (runState.errorReported.load() || runState.inputEnded.load()) return 1;
  // Only a run that reached " Done!" ends without one of the causes above.
  return 0;
}

void endProcess() {
  fileTable().flushAll();
  if (Console* console = activeConsole()) console->restore();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exitStatusOfRun());
}

void resetRunStateForTests() {
  runState.pendingError.store(0);
  runState.reportedLine.store(0);
  runState.eventFlag.store(false);
  runState.suspended.store(false);
  runState.endRequest.store(false);
  runState.windowCloseRequest.store(false);
  runState.stopRequest.store(false);
  runState.programThreadStopped.store(false);
  runState.boxesWithdrawn.store(false);
  runState.arithmeticFaultSent.store(false);
  runState.doneReached.store(false);
  runState.errorReported.store(false);
  runState.inputEnded.store(false);
  runState.endSignal.store(0);
}

}  // namespace host
