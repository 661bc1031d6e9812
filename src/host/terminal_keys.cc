#include "host/terminal_keys.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kDel = 127;
constexpr int kNoInput = KeySource::kNoInput;
// Longer than any sequence a terminal sends for a key; what runs longer is
// not one and is read as typed.
constexpr size_t kLongestSequence = 32;
constexpr int kEscapeWaitMs = 25;

// Modifier bits of xterm's parameter less one, which rxvt's finals also give.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

Press keyPress(Key key) { return {Press::Kind::kKey, key}; }
Press character(uint8_t code) { return keyPress(Key::character(code)); }
Press extended(uint8_t scanCode) { return keyPress(Key::extended(scanCode)); }
Press noCharacter() { return extended(scan::kNone); }

// Alt with a letter or digit gives the key's scan code, as on the PC.
std::optional<uint8_t> altScanCode(int c) {
  static constexpr char kKeyRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kFirst[] = {16, 30, 44};
  // A character beyond ASCII is no Alt key, whatever its low byte.
  if (c <= 0 || c >= 128) return std::nullopt;
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + (c - '1'));
  if (c == '0') return uint8_t{129};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (int r = 0; r < 3; ++r) {
    if (const char* p = std::strchr(kKeyRows[r], c); p != nullptr) {
      return static_cast<uint8_t>(kFirst[r] + (p - kKeyRows[r]));
    }
  }
  return std::nullopt;
}

// Function keys: xterm reports Shift, Ctrl and Alt with F1..F12 as F13..F24,
// F25..F36 and F49..F60.
std::optional<uint8_t> functionKeyScanCode(int n) {
  static constexpr uint8_t kPlain[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
  static constexpr uint8_t kShifted[12] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
  static constexpr uint8_t kCtrled[12] = {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
  static constexpr uint8_t kAlted[12] = {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};
  if (n >= 1 && n <= 12) return kPlain[n - 1];
  if (n >= 13 && n <= 24) return kShifted[n - 13];
  if (n >= 25 && n <= 36) return kCtrled[n - 25];
  if (n >= 49 && n <= 60) return kAlted[n - 49];
  return std::nullopt;
}

Press functionKey(int n, int modifiers) {
  if (modifiers & kCtrl) n += 24;
  else if (modifiers & kAlt) n += 48;
  else if (modifiers & kShift) n += 12;
  if (auto s = functionKeyScanCode(n)) return extended(*s);
  return noCharacter();
}

// The arrows and the editing keys, plain and with Ctrl or Alt (Shift gives
// the plain key), and the names ncurses gives them with modifiers.
enum EditingKey { kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete };
struct EditingScanCodes {
  const char* name;
  uint8_t plain, ctrl, alt;
};
constexpr EditingScanCodes kEditingKeys[] = {
    {"kUP", 72, 141, 152},  {"kDN", 80, 145, 160},  {"kLFT", 75, 115, 155},
    {"kRIT", 77, 116, 157}, {"kHOM", 71, 119, 151}, {"kEND", 79, 117, 159},
    {"kPRV", 73, 132, 153}, {"kNXT", 81, 118, 161}, {"kIC", 82, 146, 162},
    {"kDC", 83, 147, 163},
};

Press editingKey(EditingKey k, int modifiers) {
  const EditingScanCodes& e = kEditingKeys[k];
  if (modifiers & kCtrl) return extended(e.ctrl);
  if (modifiers & kAlt) return extended(e.alt);
  return extended(e.plain);
}

// ncurses names the keys with modifiers like "kLFT5": the digit less one
// holds the modifier bits.
std::optional<Press> modifiedKey(const char* name) {
  if (name == nullptr) return std::nullopt;
  for (int k = kUp; k <= kDelete; ++k) {
    const size_t n = std::strlen(kEditingKeys[k].name);
    if (std::strncmp(name, kEditingKeys[k].name, n) != 0) continue;
    const char digit = name[n];
    if (digit < '2' || digit > '8' || name[n + 1] != '\0') return std::nullopt;
    return editingKey(static_cast<EditingKey>(k), digit - '1');
  }
  return std::nullopt;
}

// The keypad's keys that ncurses names from the extended terminfo entries.
std::optional<uint8_t> keypadByName(const char* name) {
  static constexpr std::pair<const char*, uint8_t> kKeys[] = {
      {"kpADD", '+'}, {"kpSUB", '-'}, {"kpMUL", '*'}, {"kpDIV", '/'},
      {"kpDOT", '.'}, {"kpCMA", ','}, {"kpZRO", '0'},
  };
  if (name == nullptr) return std::nullopt;
  for (const auto& [keyName, c] : kKeys) {
    if (std::strcmp(name, keyName) == 0) return c;
  }
  return std::nullopt;
}

Press fromKeyCode(int k) {
  switch (k) {
    case KEY_RESIZE: return {Press::Kind::kResize, {}};
    case KEY_BACKSPACE: return character(kBackspace);
    case KEY_ENTER: return character(kEnter);
    // The keypad's corners and centre in application mode show digits.
    case KEY_A1: return character('7');
    case KEY_A3: return character('9');
    case KEY_B2: return character('5');
    case KEY_C1: return character('1');
    case KEY_C3: return character('3');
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
    return noCharacter();
  }
  if (k > KEY_MAX) {
    const char* name = keyname(k);
    if (auto p = modifiedKey(name)) return *p;
    if (auto c = keypadByName(name)) return character(*c);
  }
  // Any other key that ncurses knows is still a key press.
  return noCharacter();
}

// A control sequence as a terminal sends it for a key: ESC [ or ESC O, then
// parameter bytes, intermediate bytes and one final byte.
struct Sequence {
  char introducer = '[';
  std::string parameters;
  char final = 0;
};

// The first two numbers of the parameters: the key's number (default 1) and
// xterm's modifier parameter, as modifier bits.
struct Parameters {
  int number = 1;
  int modifiers = 0;
  bool privateMarker = false;
};

Parameters parametersOf(const std::string& text) {
  Parameters p;
  if (!text.empty() && text.front() >= '<' && text.front() <= '?') p.privateMarker = true;
  int field = 0;
  int values[2] = {0, 0};
  bool given[2] = {false, false};
  for (char c : text) {
    if (c == ';') {
      ++field;
    } else if (c >= '0' && c <= '9' && field < 2 && values[field] < 1000) {
      values[field] = values[field] * 10 + (c - '0');
      given[field] = true;
    }
  }
  if (given[0]) p.number = values[0];
  if (given[1] && values[1] >= 1) p.modifiers = values[1] - 1;
  return p;
}

// What the keypad in application mode shows on its caps.
std::optional<uint8_t> keypadCharacter(char final) {
  switch (final) {
    case 'M': return kEnter;
    case 'I': return kTab;
    case ' ': return ' ';
    case 'X': return '=';
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default: break;
  }
  if (final >= 'p' && final <= 'y') return static_cast<uint8_t>('0' + (final - 'p'));
  return std::nullopt;
}

// The key that a whole sequence stands for: the arrows, editing and function
// keys of xterm, VTE, tmux, screen, rxvt and the Linux console, the keypad,
// and for anything else a key without a character.
Press keyOf(const Sequence& s, int extraModifiers) {
  const Parameters p = parametersOf(s.parameters);
  if (p.privateMarker) return noCharacter();
  int modifiers = p.modifiers | extraModifiers;
  const bool ss3 = s.introducer == 'O';
  if (ss3) {
    if (auto c = keypadCharacter(s.final)) return character(*c);
  }
  switch (s.final) {
    case 'A': return editingKey(kUp, modifiers);
    case 'B': return editingKey(kDown, modifiers);
    case 'C': return editingKey(kRight, modifiers);
    case 'D': return editingKey(kLeft, modifiers);
    case 'H': return editingKey(kHome, modifiers);
    case 'F': return editingKey(kEnd, modifiers);
    // rxvt: Shift with the arrows as CSI a..d, Ctrl as SS3 a..d.
    case 'a': return editingKey(kUp, modifiers | (ss3 ? kCtrl : kShift));
    case 'b': return editingKey(kDown, modifiers | (ss3 ? kCtrl : kShift));
    case 'c': return editingKey(kRight, modifiers | (ss3 ? kCtrl : kShift));
    case 'd': return editingKey(kLeft, modifiers | (ss3 ? kCtrl : kShift));
    case 'P': case 'Q': case 'R': case 'S': return functionKey(1 + (s.final - 'P'), modifiers);
    case 'Z': return ss3 ? noCharacter() : extended(scan::kShiftTab);
    // rxvt marks Ctrl, Shift and both by the final in place of '~'.
    case '^': modifiers |= kCtrl; break;
    case '$': modifiers |= kShift; break;
    case '@': modifiers |= kCtrl | kShift; break;
    case '~': break;
    default: return noCharacter();
  }
  if (ss3) return noCharacter();
  switch (p.number) {
    case 1: case 7: return editingKey(kHome, modifiers);
    case 2: return editingKey(kInsert, modifiers);
    case 3: return editingKey(kDelete, modifiers);
    case 4: case 8: return editingKey(kEnd, modifiers);
    case 5: return editingKey(kPageUp, modifiers);
    case 6: return editingKey(kPageDown, modifiers);
    default: break;
  }
  // F1..F12 as 11..15, 17..21, 23, 24, and on as F13.. (Shift with F1..).
  static constexpr std::array<int, 20> kFunctionNumbers = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                                           23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  for (size_t i = 0; i < kFunctionNumbers.size(); ++i) {
    if (kFunctionNumbers[i] != p.number) continue;
    const int n = static_cast<int>(i) + 1;
    return n <= 12 ? functionKey(n, modifiers) : functionKey(n - 12, modifiers | kShift);
  }
  return noCharacter();
}

// Reads the rest of a sequence whose introducer (after ESC) has been read,
// keeping every input taken in `taken`; false when what follows is not a
// whole sequence.
bool readSequence(KeySource& in, Sequence& s, std::vector<int>& taken) {
  auto take = [&]() {
    const int c = in.nextSoon();
    if (c != kNoInput) taken.push_back(c);
    return c;
  };
  int c = take();
  // The Linux console's F1..F5: ESC [ [ A..E.
  if (s.introducer == '[' && c == '[') {
    c = take();
    if (c < 'A' || c > 'E') return false;
    s.parameters = std::to_string(11 + (c - 'A'));
    s.final = '~';
    return true;
  }
  bool intermediates = false;
  for (;;) {
    if (c == kNoInput || c > 0x7E || taken.size() > kLongestSequence) return false;
    if (c >= 0x40 || (c == '$' && !intermediates)) {
      // rxvt ends its Shift keys with '$', which would otherwise be an
      // intermediate; no key sequence has '$' as one.
      s.final = static_cast<char>(c);
      return true;
    }
    if (c >= 0x30 && !intermediates) {
      s.parameters += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x30) {
      intermediates = true;
    } else {
      return false;
    }
    c = take();
  }
}

void putBackAll(KeySource& in, const std::vector<int>& taken) {
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) in.putBack(*it);
}

// A sequence after ESC [ or ESC O; nothing when what follows is not one.
std::optional<Press> sequenceAfter(int introducer, KeySource& in, int extraModifiers) {
  Sequence s;
  s.introducer = static_cast<char>(introducer);
  std::vector<int> taken;
  if (readSequence(in, s, taken)) return keyOf(s, extraModifiers);
  putBackAll(in, taken);
  return std::nullopt;
}

// An Esc that the user typed has nothing behind it by the time curses gives
// it up; a terminal sends Alt+x as Esc and x at once, and a key that curses
// does not decode as Esc and the rest of its sequence.
Press afterEscape(KeySource& in) {
  const int first = in.next();
  if (first == kNoInput) return character(kEscape);
  if (first > 0xFF) {
    // Esc with a key that curses decoded: rxvt's Alt with that key.
    const Press p = fromKeyCode(first);
    if (p.kind == Press::Kind::kKey) return p;
    in.putBack(first);
    return character(kEscape);
  }
  if (first == '[' || first == 'O') {
    if (auto p = sequenceAfter(first, in, 0)) return *p;
  } else if (first == kEscape) {
    // rxvt's Alt with a key that curses did not decode: ESC ESC [ ...
    const int second = in.next();
    if (second == '[' || second == 'O') {
      if (auto p = sequenceAfter(second, in, kAlt)) return *p;
    }
    if (second != kNoInput) in.putBack(second);
  }
  if (auto s = altScanCode(first)) return extended(*s);
  in.putBack(first);
  return character(kEscape);
}

class CursesKeySource final : public KeySource {
 public:
  int next() override { return read(); }
  int nextSoon() override {
    wtimeout(stdscr, kEscapeWaitMs);
    const int c = read();
    nodelay(stdscr, TRUE);
    return c;
  }
  void putBack(int input) override { ungetch(input); }

 private:
  static int read() {
    const int c = wgetch(stdscr);
    if (c == ERR) return kNoInput;
    return c < KEY_MIN ? (c & 0xFF) : c;
  }
};

}  // namespace

KeySource& cursesKeySource() {
  static CursesKeySource source;
  return source;
}

std::optional<Press> TerminalKeys::next(KeySource& in) {
  if (heldCharacter_) {
    const char32_t c = *heldCharacter_;
    heldCharacter_.reset();
    return fromCharacter(c, in);
  }
  for (;;) {
    const int input = in.next();
    if (input == kNoInput) return std::nullopt;  // a character begun waits for its rest
    if (input > 0xFF) {
      if (decoder_.midCharacter()) {
        // The character that a key broke off is lost.
        decoder_ = InputDecoder{};
        in.putBack(input);
        return keyPress(Key::withoutCode(Key::kNotText));
      }
      return fromKeyCode(input);
    }
    const InputDecoder::Decoded d = decoder_.push(static_cast<uint8_t>(input));
    if (d.lost) {
      heldCharacter_ = d.character;
      return keyPress(Key::withoutCode(Key::kNotText));
    }
    if (d.character) return fromCharacter(*d.character, in);
  }
}

Press TerminalKeys::fromCharacter(char32_t c, KeySource& in) {
  switch (c) {
    case kCtrlC: return {Press::Kind::kBreak, {}};
    case kCtrlS: return {Press::Kind::kPause, {}};
    case kDel: return character(kBackspace);
    case kEscape: return afterEscape(in);
    default: break;
  }
  if (auto code = unicodeToCp437(c)) return character(*code);
  return keyPress(Key::withoutCode(c));
}

}  // namespace host
