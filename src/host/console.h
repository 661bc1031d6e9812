// The console front end: the one place that knows how the screen is shown
// and where keys come from (a terminal with ncurses, or plain stdin/stdout).
#pragma once

#include <string_view>

namespace host {

class Console {
 public:
  virtual ~Console() = default;

  // Runs on the process's first thread for the rest of the run: shows the
  // screen, feeds the keyboard buffer, reports the window's closing.
  virtual void runEventLoop() = 0;

  // The modal error box with Yes and No, on the program thread; the screen
  // keeps being shown behind it. True for Yes. No once boxWithdrawn()
  // holds (see boxesWithdrawn).
  virtual bool askYesNo(std::string_view caption, std::string_view text) = 0;

  // The critical box with a single OK; the process ends after it. It too
  // ends its wait once boxWithdrawn() holds.
  virtual void showCritical(std::string_view caption, std::string_view text) = 0;

  // A key that no name can hold was typed into one. Any thread may ask; the
  // terminal rings its bell.
  virtual void ringBell() {}

  // A typed line lost characters that no name can hold; `note` says which
  // and shows the line as entered. Only a console where nobody sees the keys
  // refused shows it.
  virtual void noteLostCharacters(std::string_view /*note*/) {}

  // The run is being stopped from outside: a box that waits for its answer
  // is to end its wait now. Called on the housekeeping thread.
  virtual void boxesWithdrawn() {}

  // Puts the terminal back as it was found. Called on every way out;
  // calling it twice is harmless.
  virtual void restore() {}

  // The same from inside a signal handler, as the process dies of a fault:
  // only async-signal-safe calls, and no waiting for other threads.
  virtual void restoreFromSignalHandler() {}
};

// The front end in use; null until the program's entry installs one.
Console* activeConsole();
void setActiveConsole(Console* console);

}  // namespace host
