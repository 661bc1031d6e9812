#include "host/runtime_main.h"

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <thread>

#include "converter/conversion_run.h"
#include "host/console.h"
#include "host/console_plain.h"
#include "host/console_terminal.h"
#include "host/run_control.h"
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

// Ctrl+C (SIGINT) is Ctrl+Break; SIGHUP and SIGTERM close the window. They
// are taken by one thread with sigwait, so no handler runs at a random point.
sigset_t controlSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

void runSignalThread(sigset_t set) {
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (signal == SIGINT) {
      requestEnd();
    } else {
      requestWindowClose();
    }
  }
}

}  // namespace

void converterThreadEntry() {
  try {
    converter::runConverter();
  } catch (const std::bad_alloc&) {
    // A string or buffer of the run that could not be had: a critical error.
    raiseError(ErrorCode::kOutOfMemoryOther);
  }
}

int runtimeMain(int, char**) {
  enterExecutableFolder();
  signal(SIGPIPE, SIG_IGN);
  const sigset_t signals = controlSignals();
  // Blocked before any thread starts, so every thread inherits the mask.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  textScreen();  // the 80x25 screen, blank, cursor at row 1, column 1

  std::unique_ptr<Console> console;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) console = makeTerminalConsole();
  if (!console) {
    auto plain = std::make_unique<PlainConsole>(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    textScreen().setSink(plain.get());
    console = std::move(plain);
  }
  setActiveConsole(console.get());

  std::thread(runSignalThread, signals).detach();
  std::thread(runHousekeeping).detach();
  std::thread(converterThreadEntry).detach();
  console->runEventLoop();
  // The event loop does not return; the process ends from another thread.
  for (;;) pause();
}

}  // namespace host
