#include "host/runtime_main.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "converter/conversion_run.h"
#include "host/console.h"
#include "host/console_plain.h"
#include "host/console_terminal.h"
#include "host/run_control.h"
#include "host/text_encoding.h"
#include "host/text_screen.h"

namespace host {
namespace {

// Relative names typed at the prompts resolve beside the executable,
// whatever folder the program was started from.
void enterExecutableFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return;
  std::string folder(path, static_cast<size_t>(n));
  const auto slash = folder.find_last_of('/');
  if (slash == std::string::npos) return;
  folder.resize(slash == 0 ? 1 : slash);
  if (chdir(folder.c_str()) != 0) {
    // A failure leaves the current folder as it was.
  }
}

// A standard descriptor that the program was started without would be the
// first one a later open takes: the transcript and the error boxes would then
// go into the user's STL or VRML file. Each closed one is held on /dev/null.
void openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

// Ctrl+C (SIGINT) is Ctrl+Break. Every other signal whose default would end
// the process closes the window instead, so that the run stops at a statement
// boundary, its files are closed and the terminal is put back: every signal
// but those that keep a meaning of their own. They are taken by one thread
// with sigwait, so no handler runs at a random point.
constexpr int kOwnMeaningSignals[] = {
    // Faults of the program's own code, with their handlers.
    SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGSYS, SIGABRT,
    // Job control, a resized terminal, a child, and the transfer interrupt.
    SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGCHLD, kTransferInterrupt,
    // Ignored: a closed reader or a full file is a failed write.
    SIGPIPE, SIGXFSZ,
    // Not to be caught.
    SIGKILL, SIGSTOP};

sigset_t controlSignals() {
  sigset_t set;
  sigfillset(&set);  // holds no signal that the C library keeps for itself
  for (const int signal : kOwnMeaningSignals) sigdelset(&set, signal);
  return set;
}

void runSignalThread(sigset_t set) {
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (signal == SIGINT) {
      requestBreak();
    } else {
      requestWindowClose(signal);
    }
  }
}

// A fault of the program's own code ends the process with its signal; the
// terminal is put back first, so the shell is usable afterwards.
void onFatalFault(int signal) {
  if (Console* console = activeConsole()) console->restoreFromSignalHandler();
  // The handler was reset on entry: the signal, delivered on return, ends
  // the process as it would have.
  raise(signal);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their own handlers report these faults
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void installFatalFaultHandlers() {
  struct sigaction action {};
  action.sa_handler = onFatalFault;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGABRT, &action, nullptr);
  if (kSanitized) return;
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGSYS}) sigaction(signal, &action, nullptr);
}

}  // namespace

void converterThreadEntry() {
  // The shutdown aims the transfer interrupt at this thread alone.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, kTransferInterrupt);
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  try {
    converter::runConverter();
  } catch (const std::bad_alloc&) {
    // A string or buffer of the run that could not be had: a critical error.
    raiseError(ErrorCode::kOutOfMemoryOther);
  }
}

int runtimeMain(int, char**) {
  openClosedStandardDescriptors();
  enterExecutableFolder();
  signal(SIGPIPE, SIG_IGN);
  // An output beyond the file size limit is a failed write (75), not the end
  // of the process.
  signal(SIGXFSZ, SIG_IGN);
  installFatalFaultHandlers();
  installTransferInterrupt();
  const sigset_t signals = controlSignals();
  // Blocked before any thread starts, so every thread inherits the mask.
  sigset_t blocked = signals;
  sigaddset(&blocked, kTransferInterrupt);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

  textScreen();  // the 80x25 screen, blank, cursor at row 1, column 1
  // Typed text and standard input are read in the character locale's
  // encoding; numbers and messages stay in the C locale.
  adoptCharacterLocale();

  std::unique_ptr<Console> console;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) console = makeTerminalConsole();
  if (!console) {
    auto plain = std::make_unique<PlainConsole>(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    textScreen().setSink(plain.get());
    console = std::move(plain);
  }
  setActiveConsole(console.get());

  // The program thread last: until it runs, nothing else touches the files
  // or the screen.
  try {
    std::thread(runHousekeeping).detach();
    std::thread(runSignalThread, signals).detach();
    std::thread(converterThreadEntry).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the memory for its stack, most likely. The box
    // is shown from here, where the event loop would have run.
    raiseError(ErrorCode::kOutOfMemoryOther);
  } catch (const std::bad_alloc&) {
    raiseError(ErrorCode::kOutOfMemoryOther);
  }
  console->runEventLoop();
  // The event loop does not return; the process ends from another thread.
  for (;;) pause();
}

}  // namespace host
