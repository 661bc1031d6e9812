// Run control: the pending error, the per-statement check, the stop and end
// requests, and the end of the program.
//
// The state is shared between the program thread (which runs the converter),
// the console's event loop on the first thread and the housekeeping thread.
// Every field is an atomic, with no lock. A request that the housekeeping
// thread acts on wakes it; the program thread looks at its flags after each
// statement and in the waits of its line input, pause and closing prompt.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace host {

// Codes that the host's operations raise; any other int32 value may be
// raised too and is shown as "Unprintable error" when the table lacks it.
enum class ErrorCode : int32_t {
  kNone = 0,
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kSubscriptOutOfRange = 9,
  kDivisionByZero = 11,  // critical
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  // 502..518 are "Out of memory" in the host's storage, critical.
  kOutOfMemoryVariables = 502,
  kOutOfMemoryStrings = 503,
  kOutOfMemoryScreenCopy = 516,     // the line input's start state
  kOutOfMemoryWorkingCopy = 517,    // the line input's redraw copy
  kOutOfMemoryOther = 518,
};

struct RunState {
  std::atomic<uint32_t> pendingError{0};  // 0: none
  std::atomic<uint32_t> reportedLine{0};
  std::atomic<bool> eventFlag{false};
  std::atomic<bool> suspended{false};
  std::atomic<bool> endRequest{false};
  std::atomic<bool> windowCloseRequest{false};
  std::atomic<bool> stopRequest{false};
  std::atomic<bool> programThreadStopped{false};
  // Raised with the stop request: a box the program waits in closes as No,
  // as nobody stands behind a stop from outside to answer it.
  std::atomic<bool> boxesWithdrawn{false};
  std::atomic<bool> arithmeticFaultSent{false};  // by another process, not a fault of ours
  // What the exit status tells a script (exitStatusOfRun).
  std::atomic<bool> doneReached{false};     // the run got to " Done!" and its closing prompt
  std::atomic<bool> errorReported{false};   // an error or critical box was shown
  std::atomic<bool> inputEnded{false};      // standard input ended before " Done!"
  std::atomic<int> endSignal{0};            // the signal that ended the run before " Done!"
};

// The one run state of the process.
inline RunState runState;

inline bool errorPending() {
  return runState.pendingError.load(std::memory_order_relaxed) != 0;
}

inline bool stopRequested() { return runState.stopRequest.load(std::memory_order_acquire); }

// Whether a box now waiting for an answer is to close as No.
inline bool boxWithdrawn() { return runState.boxesWithdrawn.load(std::memory_order_acquire); }

// Asks for the per-statement check after the statement now running.
inline void requestStatementCheck() { runState.eventFlag.store(true); }

// Records `code` as the pending error (the first one wins; a code below 1
// becomes 5) and raises the event flag. A critical code shows its box and
// ends the process at once.
void raiseError(int32_t code);
inline void raiseError(ErrorCode code) { raiseError(static_cast<int32_t>(code)); }

bool isCriticalCode(int32_t code);

// The per-statement check, called only when the event flag is raised.
void afterStatement(int32_t lineNumber);

// Hot: runs after every statement of the converter. With nothing pending it
// is one relaxed load and a branch (guarded by the conversion benchmark).
inline void checkStatement(int32_t lineNumber) {
  if (runState.eventFlag.load(std::memory_order_relaxed)) [[unlikely]]
    afterStatement(lineNumber);
}

// Shows the error box for the pending error; returns only after Yes.
void showRuntimeError();

// Marks the program thread stopped and parks it for good.
[[noreturn]] void stopProgramThread();

// The end of the program: closes all files, shows the closing prompt on the
// bottom row, waits for a key or the window's closing, and ends.
[[noreturn]] void endProgram();

// Raised by the console's side. Each notes, for the exit status, what ended
// the run when it ends before " Done!".
// The window is closed: the terminal hung up (SIGHUP) or the process was
// asked to end by `signal`.
void requestWindowClose(int signal);
// Ctrl+Break: Ctrl+C on the terminal or SIGINT, both reported as SIGINT.
void requestBreak();
// Standard input has ended while the program waits for a key: nobody can
// answer any more.
void requestEndOfInput();
// No in the error box, or the end of the closing prompt.
void requestEnd();
// Pause: suspends the run at the next statement boundary.
void requestPause();
// A key press while suspended resumes; returns true when it was consumed.
bool resumeIfSuspended();

// The error box's caption and text for `code` reported at `lineNumber`.
std::string runtimeErrorCaption(int32_t code);
std::string runtimeErrorText(int32_t code, int32_t lineNumber);

// Aimed at the program thread by the shutdown until that thread has stopped,
// so that a system read or write that waits (a FIFO, a terminal, a device)
// returns and its loop can give up. Its default is to be ignored.
inline constexpr int kTransferInterrupt = SIGURG;
// Its handler, which does nothing and restarts no call. Every thread but
// the program thread keeps it blocked.
void installTransferInterrupt();

// Installs the handler that turns an arithmetic fault of the calling thread
// (the program thread) into the critical error 11. The same signal sent from
// outside, which may land on any thread, stops the run as a closed window
// does and then shows that critical error.
// A fault of any other thread ends the process with the signal.
void installArithmeticFaultHandler();

// The housekeeping thread: waits for the end or window-close request (or an
// arithmetic fault sent from outside), then stops the program thread, closes
// all files, or shows that fault's critical box, and ends the process. Each
// request wakes it at once; it also looks every 16 ms.
[[noreturn]] void runHousekeeping();

// 0 when the run reached " Done!" (its closing prompt) with no error
// reported, whatever signal came on the way; 128 + N when signal N ended it
// before; otherwise 1: an error box or critical box was
// shown, or standard input ended before " Done!".
int exitStatusOfRun();

// Ends the process: hands buffered output to the system, restores the
// console, exits with exitStatusOfRun(). No file is closed.
[[noreturn]] void endProcess();

// Test support: back to the start state (no error, no flags).
void resetRunStateForTests();

}  // namespace host
