#include "host/terminal_keys.h"

#include <cstring>
#include <cwchar>

#include "host/code_page_437.h"

// Functions, not macros: curses' move() and friends would clash with the
// standard library.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace host {
namespace {

constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlS = 19;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kDel = 127;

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

// A terminal sends Alt+x as Esc and x at once; an Esc that the user typed
// has nothing behind it by the time curses gives it up.
Press escapeOrAlt(bool unicode) {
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

Press fromCharacter(wint_t c, bool unicode) {
  switch (c) {
    case kCtrlC: return {Press::Kind::kBreak, {}};
    case kCtrlS: return {Press::Kind::kPause, {}};
    case kDel: return character(kBackspace);
    case kEscape: return escapeOrAlt(unicode);
    default: break;
  }
  if (c < 128) return character(static_cast<uint8_t>(c));
  if (!unicode) return c < 256 ? character(static_cast<uint8_t>(c)) : Press{};
  if (auto code = unicodeToCp437(static_cast<char32_t>(c))) return character(*code);
  return {Press::Kind::kRefused, {}};
}

}  // namespace

std::optional<Press> nextPress(bool unicode) {
  if (unicode) {
    wint_t c = 0;
    const int r = wget_wch(stdscr, &c);
    if (r == ERR) return std::nullopt;
    if (r == KEY_CODE_YES) return fromKeyCode(static_cast<int>(c));
    return fromCharacter(c, unicode);
  }
  const int c = wgetch(stdscr);
  if (c == ERR) return std::nullopt;
  if (c >= KEY_MIN) return fromKeyCode(c);
  return fromCharacter(static_cast<wint_t>(c & 0xFF), unicode);
}

}  // namespace host
