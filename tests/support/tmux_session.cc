/*
 * Runs the converter in a detached tmux server on a private socket, so a test drives it through a
 * real terminal and reads its screen. The constructor writes a config and starts a session whose
 * shell sets the title, runs the binary and stores its exit status in a file; it then takes the
 * shell's child as the program's pid. Every query and key goes through tmux(), which runs a client
 * to completion against the same socket and config. The waiting helpers repeat such queries every
 * 20 ms until a deadline, and the destructor kills the server and makes sure the program ends.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

// One session per server, so every target can use this fixed name.
constexpr const char* kSession = "converter";
constexpr int kTypingBatch = 8;  // well inside the program's 15-key buffer

// status is -1 unless the command exited normally; out holds its standard output and error
// together.
struct Ran {
  int status = -1;
  std::string out;
};

// All output is read before the child is reaped, so a command with long output cannot stall on a
// full pipe.
Ran runCommand(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    // A test run from inside tmux must still start a server of its own.
    unsetenv("TMUX");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH; a command that cannot be run exits 127, so available() reports false.
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  Ran ran;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      ran.out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  // A wait cut short by a signal is retried, so the child is always reaped.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

// Trailing spaces and line ends are dropped, so captured rows and format results compare as plain
// strings.
std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

bool hasTerminfo(const std::string& name) {
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    // Entries sit in a subdirectory named by their first letter, as t/tmux-256color; name must not
    // be empty.
    if (std::filesystem::exists(std::string(dir) + "/" + name[0] + "/" + name)) return true;
  }
  return false;
}

// The stat line of a process; empty once it is gone. A process that ends
// while its file is read fails the read (ESRCH), which the stream throws.
std::string procStat(const std::filesystem::path& path) {
  try {
    std::ifstream stat(path);
    return std::string((std::istreambuf_iterator<char>(stat)), {});
  } catch (const std::exception&) {
    return "";
  }
}

// A zombie has ended too: after tmux goes, nobody may reap the program.
bool processEnded(pid_t pid) {
  // Signal 0 only tests that the process exists. Otherwise the state letter two places after the
  // last ')' decides; rfind is used because the command name may itself hold ')'.
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  const std::string all = procStat("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = all.rfind(')');
  // A stat line that is missing or too short counts as ended only when it is empty.
  if (paren == std::string::npos || paren + 2 >= all.size()) return all.empty();
  const char state = all[paren + 2];
  return state == 'Z' || state == 'X';
}

// The first process whose parent is `parent`; 0 when there is none yet.
pid_t childOf(pid_t parent) {
  // Goes through the numeric /proc entries in directory order; the number after the state is the
  // parent, so ") S 1234" with parent 1234 matches.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string all = procStat(entry.path() / "stat");
    const size_t paren = all.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream fields(all.substr(paren + 2));
    char state = 0;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

// Counts every byte except UTF-8 continuation bytes (10xxxxxx); "é1" is three bytes but two
// characters.
size_t characterCount(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

bool TmuxSession::available() { return runCommand({"tmux", "-V"}).status == 0; }

TmuxSession::TmuxSession(const TmuxOptions& options) : rows_(options.rows) {
  // A socket in the private directory keeps this server apart from any other tmux server.
  socket_ = dir_.file("socket");
  std::ofstream conf(dir_.file("tmux.conf"));
  // No status line: the pane is the whole 80x25 window.
  conf << "set -g status off\n"
       << "set -g remain-on-exit on\n"
       << "set -g default-terminal " << (hasTerminfo("tmux-256color") ? "tmux-256color" : "screen")
       << "\n";
  // Closed so the whole file is on disk before new-session reads it.
  conf.close();

  // The shell records the exit status: tmux's own record of it is not
  // always filled in by the time the pane is dead.
  status_ = dir_.file("status");
  // -P -F prints the pid of the pane's shell. The shell gets the status path as $0 and the title
  // as $1; it sets the title with OSC 2, shifts, runs env with the extra entries and the binary,
  // then writes $? to a .new file renamed into place, so a reader never sees a part-written
  // number.
  std::vector<std::string> args = {"new-session", "-d", "-P", "-F", "#{pane_pid}", "-s", kSession,
                                   "-x", std::to_string(options.columns), "-y",
                                   std::to_string(options.rows), "sh", "-c",
                                   "printf '\\033]2;%s\\033\\\\' \"$1\"; shift; "
                                   "\"$@\"; echo $? > \"$0.new\" && mv \"$0.new\" \"$0\"",
                                   status_, options.title, "env"};
  // The entries come before the binary on env's command line.
  args.insert(args.end(), options.environment.begin(), options.environment.end());
  args.push_back(options.binary);
  // The printed line is the shell's pid; stol stops at the trailing newline.
  const auto shell = static_cast<pid_t>(std::stol(tmux(args)));
  // env replaces itself with the binary, so the shell's child keeps one pid throughout.
  if (!waitFor([&] { return (pid_ = childOf(shell)) != 0; })) {
    throw std::runtime_error("the program did not start");
  }
}

TmuxSession::~TmuxSession() {
  // Status ignored: the server may already be gone, after killSession say.
  tmux({"kill-server"}, false);
  // A program that hangs on after its terminal is gone is a failure the test
  // has reported; it must not outlive the test.
  if (pid_ > 0 && !waitFor([&] { return processEnded(pid_); }, 2)) kill(pid_, SIGKILL);
}

std::string TmuxSession::tmux(const std::vector<std::string>& args, bool mustSucceed) const {
  // Each call names the same socket and config, so it reaches this session's server.
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", dir_.file("tmux.conf")};
  argv.insert(argv.end(), args.begin(), args.end());
  Ran ran = runCommand(argv);
  if (mustSucceed && ran.status != 0) {
    // The message carries the tmux command and the client's output.
    throw std::runtime_error("tmux " + args.front() + " failed: " + ran.out);
  }
  return ran.out;
}

std::string TmuxSession::format(std::string_view formatText) const {
  // -p prints the expanded format to standard output instead of the status line.
  return trimRight(tmux({"display-message", "-p", "-t", kSession, std::string(formatText)}));
}

bool TmuxSession::alternateScreen() const { return format("#{alternate_on}") == "1"; }

bool TmuxSession::applicationKeypad() const { return format("#{keypad_flag}") == "1"; }

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", kSession};
  // Each entry is a key name for tmux to look up.
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

void TmuxSession::sendText(std::string_view text) {
  // -l sends the text literally, so a word such as Enter is not taken as a key name.
  tmux({"send-keys", "-t", kSession, "-l", std::string(text)});
}

void TmuxSession::sendBytes(std::string_view bytes) {
  std::vector<std::string> args = {"send-keys", "-t", kSession, "-H"};
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // -H takes each byte as two hex digits, 0x1b giving "1b", so any byte reaches the program.
    args.push_back({kHex[b >> 4], kHex[b & 15]});
  }
  tmux(args);
}

void TmuxSession::paste(std::string_view text) {
  tmux({"set-buffer", "-b", "pasted", std::string(text)});
  // -d deletes the named buffer after pasting.
  tmux({"paste-buffer", "-d", "-b", "pasted", "-t", kSession});
}

bool TmuxSession::typeText(std::string_view text) {
  // Row and column in one number: row 3 column 12 gives 2012.
  auto at = [this] {
    const PaneCursor c = cursor();
    return (c.row - 1) * 1000 + c.column;
  };
  while (!text.empty()) {
    // Cut after whole characters only.
    size_t cut = 0;
    // Up to eight characters, each one byte plus any continuation bytes after it.
    for (int n = 0; n < kTypingBatch && cut < text.size(); ++n) {
      ++cut;
      while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    }
    // Assumes each character moves the cursor one column on the same row; when the echo does not
    // end there, the wait fails and typeText returns false.
    const int expected = at() + static_cast<int>(characterCount(text.substr(0, cut)));
    sendText(text.substr(0, cut));
    // The next batch goes only after this one shows, so the program is never sent more than a
    // batch ahead of what it has echoed.
    if (!waitFor([&] { return at() == expected; })) return false;
    text.remove_prefix(cut);
  }
  return true;
}

std::vector<std::string> TmuxSession::capture() const {
  std::istringstream in(tmux({"capture-pane", "-p", "-t", kSession}));
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(trimRight(line));
  // Padded with empty rows, or cut, to the pane height; rows_ follows resize.
  rows.resize(static_cast<size_t>(rows_));
  return rows;
}

// r counts from 1; a row outside the pane throws from at().
std::string TmuxSession::row(int r) const { return capture().at(static_cast<size_t>(r - 1)); }

PaneCursor TmuxSession::cursor() const {
  std::istringstream in(format("#{cursor_x} #{cursor_y} #{cursor_flag}"));
  PaneCursor c;
  int visible = 0;
  in >> c.column >> c.row >> visible;
  // tmux counts from 0; here both count from 1, so cursor_x 0 cursor_y 0 gives column 1 row 1.
  ++c.column;
  ++c.row;
  c.visible = visible != 0;
  return c;
}

std::string TmuxSession::title() const { return format("#{pane_title}"); }

// tmux marks the window of a detached session when a bell rings in it.
bool TmuxSession::bellRung() const { return format("#{window_bell_flag}") == "1"; }

bool TmuxSession::waitFor(const std::function<bool()>& condition, double seconds) {
  // The condition is asked before the deadline is checked, so even a timeout of 0 asks it once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::waitForText(std::string_view text, double seconds) const {
  return waitFor(
      [&] {
        for (const std::string& r : capture()) {
          if (r.find(text) != std::string::npos) return true;
        }
        return false;
      },
      seconds);
}

bool TmuxSession::waitForRow(int r, std::string_view text, double seconds) const {
  return waitFor([&] { return row(r) == text; }, seconds);
}

std::optional<int> TmuxSession::exitStatus() const {
  std::ifstream in(status_);
  int status = -1;
  // Nothing until the shell has renamed the status file into place.
  if (in >> status) return status;
  return std::nullopt;
}

std::optional<int> TmuxSession::waitForExit(double seconds) const {
  std::optional<int> status;
  // status keeps the last read, so it is nullopt after a timeout.
  waitFor([&] { return (status = exitStatus()).has_value(); }, seconds);
  return status;
}

void TmuxSession::killSession() {
  tmux({"kill-session", "-t", kSession});
  // describe checks killed_ and queries no session that is gone.
  killed_ = true;
}

bool TmuxSession::waitForProgramEnd(double seconds) const {
  return waitFor([&] { return processEnded(pid_); }, seconds);
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", kSession, "-x", std::to_string(columns), "-y", std::to_string(rows)});
  // Kept so capture pads to the new height.
  rows_ = rows;
}

// Bytes typed into the pane that wait in the terminal for the program to
// read them (-1 when that cannot be told), and the terminal's modes.
std::string TmuxSession::unreadInput() const {
  const std::string tty = format("#{pane_tty}");
  // Opened only to query it: non-blocking and without becoming the controlling terminal.
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "unknown";
  int waiting = -1;
  // FIONREAD gives the number of bytes queued for reading on the terminal.
  if (::ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
  termios modes{};
  const bool haveModes = ::tcgetattr(fd, &modes) == 0;
  ::close(fd);
  std::ostringstream out;
  out << waiting;
  // A line-by-line terminal holds a part line back from the program.
  if (haveModes) {
    out << " (" << ((modes.c_lflag & ICANON) ? "lines" : "raw") << ", echo "
        << ((modes.c_lflag & ECHO) ? "on" : "off") << ")";
  }
  return out.str();
}

// Each thread of the program: its name, state and the kernel call it waits
// in, so a program that stalls shows where.
std::string TmuxSession::programThreads() const {
  std::ostringstream out;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
  std::error_code error;
  // A program that is gone leaves the listing empty.
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const std::string all = procStat(task.path() / "stat");
    // The name runs from the first '(' to the last ')', and the state letter sits two places after
    // it.
    const size_t open = all.find('('), close = all.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= all.size()) continue;
    std::ifstream wchan(task.path() / "wchan");
    std::string waitsIn;
    std::getline(wchan, waitsIn);
    out << "thread " << task.path().filename().string() << " " << all.substr(open, close - open + 1)
        << " " << all[close + 2] << " " << waitsIn << "\n";
  }
  return out.str();
}

std::string TmuxSession::describe() const {
  if (killed_) return "(session killed)";
  std::ostringstream out;
  out << "pane: " << format("#{pane_width}x#{pane_height} dead=#{pane_dead} status=#{pane_dead_status}"
                            " cursor=#{cursor_x},#{cursor_y} visible=#{cursor_flag}"
                            " mode=#{pane_mode} input_off=#{pane_input_off}")
      << "\n";
  const std::vector<std::string> rows = capture();
  for (size_t i = 0; i < rows.size(); ++i) {
    // Row numbers padded to two places, " 9|" and "10|".
    out << (i + 1 < 10 ? " " : "") << i + 1 << "|" << rows[i] << "\n";
  }
  out << "input the program has not read: " << unreadInput() << "\n";
  out << programThreads();
  return out.str();
}

}  // namespace testsupport
