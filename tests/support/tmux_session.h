// The real converter on a real terminal: a detached tmux session of its own
// (own server, own socket), 80x25 unless asked otherwise, with no status
// line. Keys go in by tmux key names, the screen comes back as rows of text.
//
// The pane stays after the program ends, so its last screen can be read.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

struct TmuxOptions {
  std::string binary = CONVERTER_BINARY;
  // The program's environment besides tmux's own (TERM comes from tmux).
  std::vector<std::string> environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  int columns = 80;
  int rows = 25;
  // The pane's title as the program finds it, set by the shell that starts it.
  std::string title = "shell title";
};

struct PaneCursor {
  int row = 0;     // 1-based
  int column = 0;  // 1-based
  bool visible = false;
  friend bool operator==(const PaneCursor&, const PaneCursor&) = default;
};

class TmuxSession {
 public:
  static constexpr double kDefaultWait = 15;  // seconds; generous for sanitizer builds

  // True when a tmux program can be run.
  static bool available();

  explicit TmuxSession(const TmuxOptions& options = {});
  ~TmuxSession();  // ends the server and whatever still runs in it
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux name ("a", "Enter", "Escape", "C-c", "Left", "F1", "é"), all
  // sent at once.
  void sendKeys(const std::vector<std::string>& keys);
  // Literal text, all at once, byte for byte ("\r" is Enter).
  void sendText(std::string_view text);
  // Raw bytes, all at once, as a terminal sends them for a key.
  void sendBytes(std::string_view bytes);
  // Text pasted from a tmux buffer, as a user pastes it into a terminal; its
  // line ends arrive as Enter.
  void paste(std::string_view text);
  // Literal text at the pace of a line input: a few characters at a time,
  // each batch sent when the cursor has moved past the one before. Every
  // character must move the cursor by one (no wrap, no refused keys).
  // False when the cursor stops short.
  [[nodiscard]] bool typeText(std::string_view text);

  // The pane, one string per row (rows() of them), trailing spaces removed.
  std::vector<std::string> capture() const;
  // Row r (1-based) of a fresh capture.
  std::string row(int r) const;
  PaneCursor cursor() const;
  std::string title() const;
  // Whether the pane shows the terminal's alternate screen, or has its keypad
  // in application mode: a program that ends must have left both.
  bool alternateScreen() const;
  bool applicationKeypad() const;
  // True once the program has rung the terminal's bell.
  bool bellRung() const;

  // Polls `condition` every 20 ms until it holds or `seconds` pass.
  static bool waitFor(const std::function<bool()>& condition, double seconds = kDefaultWait);
  bool waitForText(std::string_view text, double seconds = kDefaultWait) const;
  bool waitForRow(int r, std::string_view text, double seconds = kDefaultWait) const;

  // The program's exit status once it has ended; nothing while it runs, or
  // when it went with the terminal. A program ended by a signal gives 128 +
  // the signal.
  std::optional<int> exitStatus() const;
  std::optional<int> waitForExit(double seconds = kDefaultWait) const;
  // For after killSession(): true once the program's process has ended.
  bool waitForProgramEnd(double seconds = kDefaultWait) const;

  pid_t programPid() const { return pid_; }
  // The terminal goes away: tmux hangs up the pane and ends the session.
  void killSession();
  void resize(int columns, int rows);

  // The screen, the pane's state and the program's threads, for a failure
  // message.
  std::string describe() const;

 private:
  std::string tmux(const std::vector<std::string>& args, bool mustSucceed = true) const;
  std::string format(std::string_view formatText) const;
  std::string programThreads() const;
  std::string unreadInput() const;

  TempDir dir_;
  std::string socket_;
  std::string status_;  // the exit status, written by the shell around the program
  int rows_;
  pid_t pid_ = 0;
  bool killed_ = false;
};

}  // namespace testsupport
