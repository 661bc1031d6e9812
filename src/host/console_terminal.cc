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
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/code_page_437.h"
#include "host/keyboard_buffer.h"
#include "host/run_control.h"
#include "host/text_screen.h"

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
constexpr auto kAnswerPoll = 10ms;
constexpr auto kRestoreWait = 500ms;
constexpr int kEscapeDelayMs = 25;

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

// Who may call ncurses: the factory until the loop starts, then the loop
// alone; kClosing is held by the one thread that runs endwin.
enum Phase : int { kReady, kLooping, kLeaving, kClosing, kRestored };

// The program thread's box request, answered by the loop.
enum BoxSlot : int { kNoBox, kAsked, kAnsweredYes, kAnsweredNo };

constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlS = 19;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kDel = 127;

// Box-drawing codes of the code page.
constexpr uint8_t kBoxTopLeft = 218, kBoxTopRight = 191, kBoxBottomLeft = 192,
                  kBoxBottomRight = 217, kBoxHorizontal = 196, kBoxVertical = 179,
                  kBoxTeeLeft = 195, kBoxTeeRight = 180;

thread_local bool tOnLoopThread = false;

[[noreturn]] void parkForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// What one read from the terminal amounts to.
struct Press {
  enum class Kind { kNone, kKey, kBreak, kPause, kResize };
  Kind kind = Kind::kNone;
  Key key{};
};

Press keyPress(Key key) { return {Press::Kind::kKey, key}; }
Press character(uint8_t code) { return keyPress(Key::character(code)); }
Press extended(uint8_t scanCode) { return keyPress(Key::extended(scanCode)); }

// Alt with a letter or digit gives the key's scan code, as on the PC.
std::optional<uint8_t> altScanCode(wint_t c) {
  static constexpr char kKeyRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kFirst[] = {16, 30, 44};
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + (c - '1'));
  if (c == '0') return uint8_t{129};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (int r = 0; r < 3; ++r) {
    if (const char* p = std::strchr(kKeyRows[r], static_cast<int>(c)); p != nullptr && c != 0) {
      return static_cast<uint8_t>(kFirst[r] + (p - kKeyRows[r]));
    }
  }
  return std::nullopt;
}

// Function keys: xterm reports Shift, Ctrl and Alt with F1..F12 as F13..F24,
// F25..F36 and F49..F60.
std::optional<uint8_t> functionKeyScanCode(int n) {
  static constexpr uint8_t kPlain[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
  static constexpr uint8_t kShift[12] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
  static constexpr uint8_t kCtrl[12] = {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
  static constexpr uint8_t kAlt[12] = {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};
  if (n >= 1 && n <= 12) return kPlain[n - 1];
  if (n >= 13 && n <= 24) return kShift[n - 13];
  if (n >= 25 && n <= 36) return kCtrl[n - 25];
  if (n >= 49 && n <= 60) return kAlt[n - 49];
  return std::nullopt;
}

// Arrows and the editing keys with modifiers, which ncurses names like
// "kLFT5": the digit less one holds Shift (1), Alt (2) and Ctrl (4).
std::optional<uint8_t> modifiedKeyScanCode(const char* name) {
  struct Entry {
    const char* name;
    uint8_t plain, ctrl, alt;
  };
  static constexpr Entry kKeys[] = {
      {"kUP", 72, 141, 152},  {"kDN", 80, 145, 160},  {"kLFT", 75, 115, 155},
      {"kRIT", 77, 116, 157}, {"kHOM", 71, 119, 151}, {"kEND", 79, 117, 159},
      {"kPRV", 73, 132, 153}, {"kNXT", 81, 118, 161}, {"kIC", 82, 146, 162},
      {"kDC", 83, 147, 163},
  };
  if (name == nullptr) return std::nullopt;
  for (const Entry& e : kKeys) {
    const size_t n = std::strlen(e.name);
    if (std::strncmp(name, e.name, n) != 0) continue;
    const char digit = name[n];
    if (digit < '2' || digit > '8' || name[n + 1] != '\0') return std::nullopt;
    const int modifiers = digit - '1';
    if (modifiers & 4) return e.ctrl;
    if (modifiers & 2) return e.alt;
    return e.plain;
  }
  return std::nullopt;
}

Press fromKeyCode(int k) {
  switch (k) {
    case KEY_RESIZE: return {Press::Kind::kResize, {}};
    case KEY_BACKSPACE: return character(kBackspace);
    case KEY_ENTER: return character(kEnter);
    case KEY_UP: case KEY_SR: return extended(scan::kUp);
    case KEY_DOWN: case KEY_SF: return extended(scan::kDown);
    case KEY_LEFT: case KEY_SLEFT: return extended(scan::kLeft);
    case KEY_RIGHT: case KEY_SRIGHT: return extended(scan::kRight);
    case KEY_HOME: case KEY_SHOME: return extended(scan::kHome);
    case KEY_END: case KEY_SEND: return extended(scan::kEnd);
    case KEY_PPAGE: case KEY_SPREVIOUS: return extended(scan::kPageUp);
    case KEY_NPAGE: case KEY_SNEXT: return extended(scan::kPageDown);
    case KEY_IC: case KEY_SIC: return extended(scan::kInsert);
    case KEY_DC: case KEY_SDC: return extended(scan::kDelete);
    case KEY_BTAB: return extended(scan::kShiftTab);
    default: break;
  }
  if (k >= KEY_F(1) && k <= KEY_F(63)) {
    if (auto s = functionKeyScanCode(k - KEY_F0)) return extended(*s);
    return {};
  }
  if (k > KEY_MAX) {
    if (auto s = modifiedKeyScanCode(keyname(k))) return extended(*s);
  }
  return {};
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

// OSC 0 sets the title on xterm and its kin and on tmux and screen; a
// terminal that takes no titles could show it as text, so it is sent only
// where it is known to be understood.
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

  std::atomic<int> phase{kReady};
  std::atomic<bool> fallbackTaken{false};

  // The box request. The requester holds `boxHeld` while it fills the request
  // and waits; the loop reads the request only between kAsked and its answer.
  std::atomic<bool> boxHeld{false};
  std::atomic<int> boxSlot{kNoBox};
  std::string askedCaption;
  std::string askedText;
  bool askedYesNo = false;

  // The event loop's own.
  struct OpenBox {
    std::string caption;
    std::vector<std::string> lines;
    bool yesNo = true;
    bool yesSelected = true;
    int top = 0, left = 0, height = 0, width = 0;
    bool dirty = true;
    bool covers(int r, int c) const {
      return r >= top && r < top + height && c >= left && c < left + width;
    }
  };
  std::optional<OpenBox> box;
  std::array<int, kRows * kColumns> shown{};  // the code drawn in each cell; -1 unknown
  uint64_t drawnGeneration = 0;
  bool repaint = true;
  int cursorMode = -1;
  Position drawnCursor{0, 0};
  Clock::time_point lastDraw{};
  bool inputGone = false;
  bool lastPollReadable = false;
  bool lastDrainEmpty = false;

  // --- run on the loop's thread, or by whoever holds kClosing ---

  void leaveCurses() {
    curs_set(1);
    endwin();
  }

  void restoreWithoutCurses() {
    if (fallbackTaken.exchange(true)) return;
    if (haveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
    writeAll(STDOUT_FILENO, resetSequence);
  }

  // --- the loop's thread ---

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

  bool paintCells() {
    TextScreen& screen = textScreen();
    const uint64_t generation = screen.generation();
    if (!repaint && generation == drawnGeneration) return false;
    drawnGeneration = generation;
    repaint = false;
    bool painted = false;
    const int rows = visibleRows(), columns = visibleColumns();
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        if (box && box->covers(r, c)) continue;
        const uint8_t code = screen.cell({r + 1, c + 1});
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
    int inner = std::max<int>(b.caption.size(), buttonsWidth);
    for (const std::string& line : b.lines) inner = std::max<int>(inner, line.size());
    inner = std::min(inner + 2, kColumns - 4);
    b.width = inner + 2;
    b.height = static_cast<int>(b.lines.size()) + 6;
    b.top = std::max(0, (visibleRows() - b.height) / 2);
    b.left = std::max(0, (visibleColumns() - b.width) / 2);
    b.dirty = true;
  }

  void paintBox() {
    OpenBox& b = *box;
    b.dirty = false;
    const int inner = b.width - 2;
    auto rule = [&](int y, uint8_t leftCorner, uint8_t rightCorner) {
      putGlyph(y, b.left, leftCorner, A_NORMAL);
      for (int i = 0; i < inner; ++i) putGlyph(y, b.left + 1 + i, kBoxHorizontal, A_NORMAL);
      putGlyph(y, b.left + 1 + inner, rightCorner, A_NORMAL);
    };
    auto row = [&](int y, std::string_view text) {
      putGlyph(y, b.left, kBoxVertical, A_NORMAL);
      putGlyph(y, b.left + 1, ' ', A_NORMAL);
      putText(y, b.left + 2, text, inner - 1);
      putGlyph(y, b.left + 1 + inner, kBoxVertical, A_NORMAL);
    };
    int y = b.top;
    rule(y++, kBoxTopLeft, kBoxTopRight);
    row(y++, b.caption);
    rule(y++, kBoxTeeLeft, kBoxTeeRight);
    for (const std::string& line : b.lines) row(y++, line);
    row(y++, "");
    row(y, "");
    // The highlighted button is bracketed as well as reversed, so that it
    // shows on a terminal without video attributes.
    if (b.yesNo) {
      const int x = b.left + 1 + (inner - 16) / 2;
      putText(y, x, b.yesSelected ? "[ Yes ]" : "  Yes  ", 7, b.yesSelected ? A_REVERSE : A_NORMAL);
      putText(y, x + 10, b.yesSelected ? "  No  " : "[ No ]", 6, b.yesSelected ? A_NORMAL : A_REVERSE);
    } else {
      putText(y, b.left + 1 + (inner - 6) / 2, "[ OK ]", 6, A_REVERSE);
    }
    rule(++y, kBoxBottomLeft, kBoxBottomRight);
  }

  bool placeCursor() {
    TextScreen& screen = textScreen();
    int mode = 0;
    Position at{0, 0};
    if (!box && screen.cursorVisible()) {
      at = screen.cursor().position;
      if (at.row <= visibleRows() && at.column <= visibleColumns()) mode = 1;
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
    if (box || boxSlot.load(std::memory_order_acquire) != kAsked) return;
    box = OpenBox{};  // clang 14 refuses emplace() for a nested type with member initializers
    box->caption = askedCaption;
    box->lines = splitLines(askedText);
    // What does not fit the 25 rows is cut rather than pushing the buttons off.
    if (box->lines.size() > kRows - 6) box->lines.resize(kRows - 6);
    box->yesNo = askedYesNo;
    layoutBox();
    // Nobody can answer on a terminal that is gone.
    if (inputGone) answerBox(false);
  }

  void answerBox(bool yes) {
    const OpenBox& b = *box;
    for (int r = b.top; r < b.top + b.height && r < kRows; ++r) {
      for (int c = b.left; c < b.left + b.width && c < kColumns; ++c) shown[r * kColumns + c] = -1;
    }
    box.reset();
    repaint = true;
    boxSlot.store(yes ? kAnsweredYes : kAnsweredNo, std::memory_order_release);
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
    if (box) {
      boxKey(p);
      return;
    }
    switch (p.kind) {
      case Press::Kind::kBreak: requestBreak(); break;
      case Press::Kind::kPause: requestPause(); break;
      case Press::Kind::kKey:
        // The key that ends a pause is spent on that.
        if (!resumeIfSuspended()) keyboardBuffer().push(p.key);
        break;
      default: break;
    }
  }

  Press fromCharacter(wint_t c) {
    switch (c) {
      case kCtrlC: return {Press::Kind::kBreak, {}};
      case kCtrlS: return {Press::Kind::kPause, {}};
      case kDel: return character(kBackspace);
      case kEscape: return escapeOrAlt();
      default: break;
    }
    if (c < 128) return character(static_cast<uint8_t>(c));
    if (!unicode) return c < 256 ? character(static_cast<uint8_t>(c)) : Press{};
    if (auto code = unicodeToCp437(static_cast<char32_t>(c))) return character(*code);
    return {};
  }

  // A terminal sends Alt+x as Esc and x at once; an Esc that the user typed
  // has nothing behind it by the time curses gives it up.
  Press escapeOrAlt() {
    if (unicode) {
      wint_t next = 0;
      const int r = wget_wch(stdscr, &next);
      if (r == OK) {
        if (auto s = altScanCode(next)) return extended(*s);
        unget_wch(static_cast<wchar_t>(next));
      } else if (r == KEY_CODE_YES) {
        ungetch(static_cast<int>(next));
      }
    } else {
      const int next = wgetch(stdscr);
      if (next != ERR) {
        if (next < KEY_MIN) {
          if (auto s = altScanCode(static_cast<wint_t>(next))) return extended(*s);
        }
        ungetch(next);
      }
    }
    return character(kEscape);
  }

  // The next press, or nothing when no input is waiting.
  std::optional<Press> nextPress() {
    if (inputGone) return std::nullopt;
    if (unicode) {
      wint_t c = 0;
      const int r = wget_wch(stdscr, &c);
      if (r == ERR) return std::nullopt;
      if (r == KEY_CODE_YES) return fromKeyCode(static_cast<int>(c));
      return fromCharacter(c);
    }
    const int c = wgetch(stdscr);
    if (c == ERR) return std::nullopt;
    if (c >= KEY_MIN) return fromKeyCode(c);
    return fromCharacter(static_cast<wint_t>(c & 0xFF));
  }

  void readKeys() {
    bool any = false;
    while (auto p = nextPress()) {
      any = true;
      handle(*p);
    }
    lastDrainEmpty = !any;
  }

  void waitForInput() {
    // Readable input that curses then did not deliver would make poll
    // return at once forever; a frame's sleep keeps that from spinning.
    if (inputGone || (lastPollReadable && lastDrainEmpty)) {
      lastPollReadable = false;
      std::this_thread::sleep_for(kFrame);
      return;
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int r = poll(&in, 1, static_cast<int>(kFrame.count()));
    lastPollReadable = r > 0 && (in.revents & POLLIN) != 0;
    if (r > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // The terminal hung up: the window is closed.
      inputGone = true;
      requestWindowClose(SIGHUP);
      if (box) answerBox(false);
    }
  }

  // --- the requesting thread ---

  bool leaving() const { return phase.load(std::memory_order_acquire) >= kLeaving; }

  bool ask(std::string_view caption, std::string_view text, bool yesNo) {
    while (boxHeld.exchange(true, std::memory_order_acquire)) {
      if (leaving()) return false;
      std::this_thread::sleep_for(kAnswerPoll);
    }
    askedCaption.assign(caption);
    askedText.assign(text);
    askedYesNo = yesNo;
    boxSlot.store(kAsked, std::memory_order_release);
    for (;;) {
      const int slot = boxSlot.load(std::memory_order_acquire);
      if (slot == kAnsweredYes || slot == kAnsweredNo) {
        boxSlot.store(kNoBox, std::memory_order_relaxed);
        boxHeld.store(false, std::memory_order_release);
        return slot == kAnsweredYes;
      }
      // The box stays held: a leaving loop may still be reading the request.
      if (leaving()) return false;
      std::this_thread::sleep_for(kAnswerPoll);
    }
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
  for (;;) {
    expected = kLeaving;
    if (s.phase.compare_exchange_strong(expected, kClosing, std::memory_order_acq_rel)) {
      s.leaveCurses();
      s.phase.store(kRestored, std::memory_order_release);
      parkForever();
    }
    s.openBoxIfAsked();
    s.readKeys();
    s.draw(false);
    s.waitForInput();
  }
}

bool TerminalConsole::askYesNo(std::string_view caption, std::string_view text) {
  return state_->ask(caption, text, true);
}

void TerminalConsole::showCritical(std::string_view caption, std::string_view text) {
  state_->ask(caption, text, false);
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
      s.phase.compare_exchange_strong(phase, kLeaving, std::memory_order_acq_rel);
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
    return;
  }
}

void TerminalConsole::restoreFromSignalHandler() {
  if (state_->phase.load(std::memory_order_acquire) != kRestored) state_->restoreWithoutCurses();
}

std::unique_ptr<Console> makeTerminalConsole() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  auto s = std::make_unique<TerminalConsole::State>();
  // The character type only: typed characters and the glyphs go through the
  // terminal's encoding; numbers and messages stay in the C locale.
  std::setlocale(LC_CTYPE, "");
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
  if (takesOscTitle()) writeAll(STDOUT_FILENO, "\033]0;Untitled\007");

  return std::unique_ptr<Console>(new TerminalConsole(std::move(s)));
}

}  // namespace host
