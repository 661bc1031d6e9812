// The console on a terminal: the 80x25 text screen drawn with ncurses in
// light grey on black, on a terminal of any size (terminal_view), keys read
// raw (terminal_keys) and held back in order while the keyboard buffer is
// full (key_queue), the error boxes drawn over the screen, the window titled
// "Untitled" and the user's title put back at the end.
//
// ncurses is not thread-safe, so only the event loop's thread calls it once
// the loop runs; the program thread's boxes and any thread's restore() are
// requests that the loop carries out.
#pragma once

#include <memory>
#include <string_view>

#include "host/console.h"

namespace host {

class TerminalConsole final : public Console {
 public:
  ~TerminalConsole() override;

  // Draws the screen about every 16 ms and on every resize, reads keys
  // (Ctrl+C is Ctrl+Break, Ctrl+S is Pause, both at once, ahead of keys held
  // back) and reports a hung-up terminal as the window's closing.
  void runEventLoop() override;
  // Both wait, on the calling thread, for the loop to draw the box and take
  // the answer. A terminal that is gone answers No.
  bool askYesNo(std::string_view caption, std::string_view text) override;
  void showCritical(std::string_view caption, std::string_view text) override;
  // Rung by the loop, on its next turn.
  void ringBell() override;
  // The box waiting for its answer goes, and its asker gets No.
  void boxesWithdrawn() override;
  // Safe from any thread: the loop leaves ncurses, or, when it does not
  // within 500 ms, the terminal's modes are put back directly. Either way the
  // user's title comes back.
  void restore() override;
  // The terminal's modes and its main screen back, written directly.
  void restoreFromSignalHandler() override;

 private:
  struct State;
  friend std::unique_ptr<Console> makeTerminalConsole();
  explicit TerminalConsole(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

// Starts ncurses on the process's terminal (standard input and output);
// null when they are not a terminal or ncurses cannot use it.
std::unique_ptr<Console> makeTerminalConsole();

}  // namespace host
