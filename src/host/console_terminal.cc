#include "host/console_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/box_handshake.h"
#include "host/code_page_437.h"
#include "host/key_queue.h"
#include "host/keyboard_buffer.h"
#include "host/run_control.h"
#include "host/terminal_keys.h"
#include "host/terminal_view.h"
#include "host/text_screen.h"
#include "host/wakeup.h"

// Functions, not macros: curses' move() and friends would clash with the
// standard library.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFrame = 16ms;
// While keys wait for room in the keyboard buffer, the loop looks again this
// soon: the line input takes a burst of keys within a millisecond.
constexpr auto kHeldKeysPoll = 1ms;
constexpr auto kRestoreWait = 500ms;
constexpr int kEscapeDelayMs = 25;

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

// Who may call ncurses: the factory until the loop starts, then the loop
// alone; kClosing is held by the one thread that runs endwin.
enum Phase : int { kReady, kLooping, kLeaving, kClosing, kRestored };

constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;

// Box-drawing codes of the code page.
constexpr uint8_t kBoxTopLeft = 218, kBoxTopRight = 191, kBoxBottomLeft = 192,
                  kBoxBottomRight = 217, kBoxHorizontal = 196, kBoxVertical = 179,
                  kBoxTeeLeft = 195, kBoxTeeRight = 180;

thread_local bool tOnLoopThread = false;

[[noreturn]] void parkForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

bool isCapability(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

// OSC 0 sets the title on xterm and its kin and on tmux and screen, and
// their title stack (CSI 22 t saves, CSI 23 t restores) keeps the user's; a
// terminal that takes no titles could show them as text, so they are sent
// only where they are known to be understood.
bool takesOscTitle() {
  const char* tsl = tigetstr("tsl");
  if (isCapability(tsl) && std::strncmp(tsl, "\033]", 2) == 0) return true;
  if (tigetflag("XT") > 0) return true;
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  for (const char* prefix : {"xterm", "rxvt", "screen", "tmux", "alacritty", "foot", "kitty",
                             "konsole", "gnome", "vte", "st-", "wezterm"}) {
    if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

struct TerminalConsole::State {
  // Set by the factory, then only read.
  SCREEN* screen = nullptr;
  bool unicode = false;
  short colorPair = 0;
  std::array<wchar_t, 256> glyphs{};
  termios shellModes{};
  bool haveShellModes = false;
  std::string resetSequence;  // cursor shown, attributes and keypad mode off, main screen back
  bool titleSaved = false;     // the terminal holds the user's title on its stack

  std::atomic<int> phase{kReady};
  std::atomic<bool> fallbackTaken{false};
  std::atomic<bool> titleBack{false};
  std::atomic<bool> bellAsked{false};

  // Raised when the loop has something to do at once: a box asked for or
  // given up, or the terminal to be put back.
  Wakeup loopWake;
  BoxHandshake boxes{loopWake};

  // The event loop's own.
  struct OpenBox {
    std::string caption;
    std::vector<std::string> lines;
    bool yesNo = true;
    bool asked = true;  // through the handshake, whose asker may give up
    bool yesSelected = true;
    BoxFrame frame;
    bool dirty = true;
    bool covers(int r, int c) const {
      return r >= frame.top && r < frame.top + frame.height && c >= frame.left &&
             c < frame.left + frame.width;
    }
  };
  std::optional<OpenBox> box;
  KeyQueue heldKeys{keyboardBuffer()};
  // The code drawn in each terminal cell that can show the screen; -1 unknown.
  std::array<int, kRows * kColumns> shown{};
  TerminalView drawnView;
  uint64_t drawnGeneration = 0;
  bool repaint = true;
  int cursorMode = -1;
  Position drawnCursor{0, 0};
  Clock::time_point lastDraw{};
  TerminalKeys keys;
  bool lastKeyResumed = false;
  bool inputGone = false;
  bool lastPollReadable = false;
  bool lastDrainEmpty = false;

  // --- run on the loop's thread, or by whoever holds kClosing ---

  void leaveCurses() {
    curs_set(1);
    endwin();
    putTitleBack();
  }

  // Async-signal-safe (atomics, tcsetattr and write only): also the way out
  // of a signal handler.
  void restoreWithoutCurses() {
    if (fallbackTaken.exchange(true)) return;
    if (haveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
    writeAll(STDOUT_FILENO, resetSequence);
    putTitleBack();
  }

  // Once only: a second restore would take a title off the user's stack.
  void putTitleBack() {
    if (titleSaved && !titleBack.exchange(true)) writeAll(STDOUT_FILENO, "\033[23;0t");
  }

  // --- the loop's thread ---

  static TerminalSize terminalSize() { return {LINES, COLS}; }
  int visibleRows() const { return std::clamp(LINES, 0, kRows); }
  int visibleColumns() const { return std::clamp(COLS, 0, kColumns); }

  void putGlyph(int y, int x, uint8_t code, attr_t attributes) {
    if (y < 0 || x < 0 || y >= visibleRows() || x >= visibleColumns()) return;
    const wchar_t text[2] = {glyphs[code], L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributes, colorPair, nullptr);
    // The bottom right cell reports ERR for the wrap it cannot make, yet is
    // drawn.
    mvwadd_wch(stdscr, y, x, &cell);
  }

  void putText(int y, int x, std::string_view bytes, int width, attr_t attributes = A_NORMAL) {
    for (int i = 0; i < width; ++i) {
      const uint8_t code = i < static_cast<int>(bytes.size()) ? static_cast<uint8_t>(bytes[i]) : ' ';
      putGlyph(y, x + i, code, attributes);
    }
  }

  // The view follows the cursor, which the program moves, so it is worked
  // out afresh with every change of the screen.
  TerminalView currentView() const {
    const TextScreen& screen = textScreen();
    return terminalView(terminalSize(), screen.cursor().position, screen.cursorVisible());
  }

  bool paintCells() {
    TextScreen& screen = textScreen();
    const uint64_t generation = screen.generation();
    if (!repaint && generation == drawnGeneration) return false;
    drawnGeneration = generation;
    repaint = false;
    bool painted = false;
    const TerminalView view = currentView();
    drawnView = view;
    for (int r = 0; r < view.rows; ++r) {
      for (int c = 0; c < view.columns; ++c) {
        if (box && box->covers(r, c)) continue;
        const uint8_t code = screen.cell({view.top + r, view.left + c});
        int& drawn = shown[r * kColumns + c];
        if (drawn == code) continue;
        drawn = code;
        putGlyph(r, c, code, A_NORMAL);
        painted = true;
      }
    }
    return painted;
  }

  void layoutBox() {
    OpenBox& b = *box;
    const int buttonsWidth = b.yesNo ? 16 : 6;
    int widest = std::max<int>(b.caption.size(), buttonsWidth);
    for (const std::string& line : b.lines) widest = std::max<int>(widest, line.size());
    b.frame = boxFrame(terminalSize(), static_cast<int>(b.lines.size()), widest);
    b.dirty = true;
  }

  void paintBox() {
    OpenBox& b = *box;
    b.dirty = false;
    const BoxFrame& f = b.frame;
    const int inner = f.width - 2;
    auto rule = [&](int y, uint8_t leftCorner, uint8_t rightCorner) {
      putGlyph(y, f.left, leftCorner, A_NORMAL);
      for (int i = 0; i < inner; ++i) putGlyph(y, f.left + 1 + i, kBoxHorizontal, A_NORMAL);
      putGlyph(y, f.left + 1 + inner, rightCorner, A_NORMAL);
    };
    auto row = [&](int y, std::string_view text) {
      putGlyph(y, f.left, kBoxVertical, A_NORMAL);
      putGlyph(y, f.left + 1, ' ', A_NORMAL);
      putText(y, f.left + 2, text, inner - 1);
      putGlyph(y, f.left + 1 + inner, kBoxVertical, A_NORMAL);
    };
    int y = f.top;
    rule(y++, kBoxTopLeft, kBoxTopRight);
    row(y++, b.caption);
    rule(y++, kBoxTeeLeft, kBoxTeeRight);
    for (int i = 0; i < f.lines; ++i) row(y++, b.lines[i]);
    row(y++, "");
    row(y, "");
    // The highlighted button is bracketed as well as reversed, so that it
    // shows on a terminal without video attributes. On a box narrower than
    // the buttons they start at its left and are cut at the terminal's edge.
    if (b.yesNo) {
      const int x = f.left + 1 + std::max(0, (inner - 16) / 2);
      putText(y, x, b.yesSelected ? "[ Yes ]" : "  Yes  ", 7, b.yesSelected ? A_REVERSE : A_NORMAL);
      putText(y, x + 10, b.yesSelected ? "  No  " : "[ No ]", 6, b.yesSelected ? A_NORMAL : A_REVERSE);
    } else {
      putText(y, f.left + 1 + std::max(0, (inner - 6) / 2), "[ OK ]", 6, A_REVERSE);
    }
    rule(++y, kBoxBottomLeft, kBoxBottomRight);
  }

  bool placeCursor() {
    TextScreen& screen = textScreen();
    int mode = 0;
    Position at{0, 0};
    if (!box && screen.cursorVisible()) {
      // Where the cells were drawn, even if the program has moved on since.
      const Position p = screen.cursor().position;
      const TerminalView& v = drawnView;
      at = {p.row - v.top + 1, p.column - v.left + 1};
      if (at.row >= 1 && at.row <= v.rows && at.column >= 1 && at.column <= v.columns) mode = 1;
    }
    bool moved = false;
    if (mode != cursorMode) {
      curs_set(mode);
      cursorMode = mode;
      moved = true;
    }
    if (mode == 1) {
      // Painting moves curses' cursor; it goes back before every refresh.
      wmove(stdscr, at.row - 1, at.column - 1);
      moved = moved || !(at == drawnCursor);
      drawnCursor = at;
    }
    return moved;
  }

  void draw(bool now) {
    if (inputGone) return;
    const auto t = Clock::now();
    if (!now && t - lastDraw < kFrame) return;
    lastDraw = t;
    bool changed = paintCells();
    if (box && box->dirty) {
      paintBox();
      changed = true;
    }
    changed = placeCursor() || changed;
    if (changed) {
      wnoutrefresh(stdscr);
      doupdate();
    }
  }

  void resized() {
    werase(stdscr);
    shown.fill(-1);
    repaint = true;
    cursorMode = -1;
    if (box) layoutBox();
    draw(true);
  }

  void openBoxIfAsked() {
    if (box) {
      // Its asker gave up: the run is being stopped.
      if (box->asked && !boxes.awaited()) {
        takeDownBox();
        draw(true);
      }
      return;
    }
    if (std::optional<BoxQuestion> question = boxes.take()) openBox(*question);
  }

  void openBox(const BoxQuestion& question, bool asked = true) {
    box = OpenBox{};  // clang 14 refuses emplace() for a nested type with member initializers
    box->asked = asked;
    box->caption = question.caption;
    box->lines = splitLines(question.text);
    box->yesNo = question.yesNo;
    layoutBox();
    // Nobody can answer on a terminal that is gone.
    if (inputGone) answerBox(false);
  }

  void takeDownBox() {
    const BoxFrame& f = box->frame;
    for (int r = f.top; r < f.top + f.height && r < kRows; ++r) {
      for (int c = f.left; c < f.left + f.width && c < kColumns; ++c) shown[r * kColumns + c] = -1;
    }
    box.reset();
    repaint = true;
  }

  void answerBox(bool yes) {
    takeDownBox();
    boxes.answer(yes);
    draw(true);
  }

  void boxKey(const Press& p) {
    if (!box->yesNo) {
      answerBox(true);  // any key acknowledges
      return;
    }
    if (p.kind == Press::Kind::kBreak) {
      answerBox(false);
      return;
    }
    if (p.kind != Press::Kind::kKey) return;
    const Key k = p.key;
    auto toggle = [&] {
      box->yesSelected = !box->yesSelected;
      box->dirty = true;
      draw(true);
    };
    if (k.twoByte) {
      if (k.scan == scan::kLeft || k.scan == scan::kRight || k.scan == scan::kShiftTab) toggle();
      return;
    }
    switch (k.code) {
      case 'y': case 'Y': answerBox(true); break;
      case 'n': case 'N': answerBox(false); break;
      case kEnter: answerBox(box->yesSelected); break;
      case kTab: toggle(); break;
      default: break;
    }
  }

  void handle(const Press& p) {
    switch (p.kind) {
      case Press::Kind::kNone: return;
      case Press::Kind::kResize: resized(); return;
      default: break;
    }
    const bool afterResume = lastKeyResumed;
    lastKeyResumed = false;
    if (box) {
      boxKey(p);
      return;
    }
    // Ctrl+C and Ctrl+S act as they arrive, ahead of any keys held back.
    switch (p.kind) {
      case Press::Kind::kBreak: requestBreak(); break;
      case Press::Kind::kPause: requestPause(); break;
      case Press::Kind::kKey:
        // The key that ends a pause is spent on that, and so is the accent
        // that a decomposed letter sends behind it: both are one key press.
        if (afterResume && !p.key.hasCode() && isCombiningMark(p.key.uncoded)) {
          lastKeyResumed = true;
        } else if (resumeIfSuspended()) {
          lastKeyResumed = true;
        } else {
          heldKeys.add(p.key);
        }
        break;
      default: break;
    }
  }

  void readKeys() {
    bool any = false;
    while (!inputGone) {
      const std::optional<Press> p = keys.next(cursesKeySource());
      if (!p) break;
      any = true;
      handle(*p);
    }
    lastDrainEmpty = !any;
    heldKeys.feed();
  }

  void waitForInput() {
    // Readable input that curses then did not deliver would make poll
    // return at once forever; a frame's sleep keeps that from spinning.
    if (inputGone || (lastPollReadable && lastDrainEmpty)) {
      lastPollReadable = false;
      loopWake.wait(kFrame);
      return;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {loopWake.fd(), POLLIN, 0}};
    const pollfd& in = fds[0];
    const auto wait = heldKeys.empty() ? kFrame : kHeldKeysPoll;
    const int r = poll(fds, loopWake.fd() >= 0 ? 2 : 1, static_cast<int>(wait.count()));
    if (r > 0 && fds[1].revents != 0) loopWake.lower();
    lastPollReadable = r > 0 && (in.revents & POLLIN) != 0;
    if (r > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // The terminal hung up: the window is closed.
      inputGone = true;
      requestWindowClose(SIGHUP);
      if (box) answerBox(false);
    }
  }

  // One round of the loop; false once it has left curses for good.
  bool turn() {
    int expected = kLeaving;
    if (phase.compare_exchange_strong(expected, kClosing, std::memory_order_acq_rel)) {
      leaveCurses();
      phase.store(kRestored, std::memory_order_release);
      // No box can be answered from here on.
      boxes.close();
      return false;
    }
    openBoxIfAsked();
    if (bellAsked.exchange(false, std::memory_order_relaxed)) beep();
    readKeys();
    draw(false);
    waitForInput();
    return true;
  }

  // --- the requesting thread ---

  bool ask(std::string_view caption, std::string_view text, bool yesNo) {
    return boxes.ask({std::string(caption), std::string(text), yesNo}, boxWithdrawn);
  }
};

TerminalConsole::TerminalConsole(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminalConsole::~TerminalConsole() { restore(); }

void TerminalConsole::runEventLoop() {
  State& s = *state_;
  int expected = kReady;
  if (!s.phase.compare_exchange_strong(expected, kLooping, std::memory_order_acq_rel)) parkForever();
  tOnLoopThread = true;
  s.draw(true);
  while (s.turn()) {
  }
  parkForever();
}

bool TerminalConsole::askYesNo(std::string_view caption, std::string_view text) {
  return state_->ask(caption, text, true);
}

void TerminalConsole::showCritical(std::string_view caption, std::string_view text) {
  State& s = *state_;
  int expected = kReady;
  if (s.phase.compare_exchange_strong(expected, kLooping, std::memory_order_acq_rel)) {
    // No loop runs yet, as no thread could be started for it to serve: this
    // thread becomes the loop until the box is answered.
    tOnLoopThread = true;
    s.openBox({std::string(caption), std::string(text), false}, false);
    s.draw(true);
    while (s.box && !boxWithdrawn() && s.turn()) {
    }
    return;
  }
  s.ask(caption, text, false);
}

void TerminalConsole::boxesWithdrawn() {
  state_->boxes.wake();
  state_->loopWake.raise();
}

void TerminalConsole::ringBell() {
  state_->bellAsked.store(true, std::memory_order_relaxed);
  state_->loopWake.raise();
}

void TerminalConsole::restore() {
  State& s = *state_;
  for (;;) {
    int phase = s.phase.load(std::memory_order_acquire);
    if (phase == kRestored) return;
    const bool mine = phase == kReady || (tOnLoopThread && (phase == kLooping || phase == kLeaving));
    if (mine) {
      if (!s.phase.compare_exchange_strong(phase, kClosing, std::memory_order_acq_rel)) continue;
      s.leaveCurses();
      s.phase.store(kRestored, std::memory_order_release);
      return;
    }
    if (phase == kLooping) {
      if (s.phase.compare_exchange_strong(phase, kLeaving, std::memory_order_acq_rel)) {
        s.loopWake.raise();
      }
      continue;
    }
    // The loop, or another thread, is leaving curses: wait for it, but not
    // for a loop that is stuck.
    const auto deadline = Clock::now() + kRestoreWait;
    while (Clock::now() < deadline) {
      if (s.phase.load(std::memory_order_acquire) == kRestored) return;
      std::this_thread::sleep_for(2ms);
    }
    s.restoreWithoutCurses();
    s.boxes.close();
    return;
  }
}

void TerminalConsole::restoreFromSignalHandler() {
  if (state_->phase.load(std::memory_order_acquire) != kRestored) state_->restoreWithoutCurses();
}

std::unique_ptr<Console> makeTerminalConsole() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  auto s = std::make_unique<TerminalConsole::State>();
  // The character type is the program's (adoptCharacterLocale): typed
  // characters and the glyphs go through it.
  s->unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  s->haveShellModes = tcgetattr(STDIN_FILENO, &s->shellModes) == 0;

  s->screen = newterm(nullptr, stdout, stdin);
  if (s->screen == nullptr) return nullptr;
  set_term(s->screen);
  // A terminal that cannot place its cursor cannot show the screen.
  if (!isCapability(tigetstr("cup"))) {
    endwin();
    delscreen(s->screen);
    return nullptr;
  }

  // Raw, so that Ctrl+C and Ctrl+S arrive as keys rather than as a signal and
  // flow control.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  scrollok(stdscr, FALSE);
  if (has_colors() && start_color() == OK && init_pair(1, COLOR_WHITE, COLOR_BLACK) == OK) {
    s->colorPair = 1;
  }
  wbkgdset(stdscr, COLOR_PAIR(s->colorPair) | ' ');
  werase(stdscr);
  curs_set(0);

  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    wchar_t glyph = static_cast<unsigned char>(cp437ToAscii(c));
    if (s->unicode) {
      const auto u = static_cast<wchar_t>(cp437ToUnicode(c));
      // A glyph the terminal would draw wider or narrower than one cell would
      // shift the rest of its row.
      if (wcwidth(u) == 1) glyph = u;
    }
    s->glyphs[code] = glyph;
  }
  s->shown.fill(-1);

  for (const char* name : {"cnorm", "sgr0", "rmkx", "rmcup"}) {
    if (const char* cap = tigetstr(name); isCapability(cap)) s->resetSequence += cap;
  }
  if (takesOscTitle()) {
    // The user's title goes on the terminal's stack, to come back at the end.
    writeAll(STDOUT_FILENO, "\033[22;0t\033]0;Untitled\007");
    s->titleSaved = true;
  }

  return std::unique_ptr<Console>(new TerminalConsole(std::move(s)));
}

}  // namespace host
