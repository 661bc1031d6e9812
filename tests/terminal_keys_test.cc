// Terminal input as keys: the bytes that terminals send, as ncurses leaves
// them undecoded, turned into presses. The real terminal's part is in
// console_terminal_test; here the sequences are many and cheap.
#include "host/terminal_keys.h"

#include <gtest/gtest.h>

#include <clocale>
#include <deque>
#include <string>
#include <vector>

namespace host {
namespace {

class Bytes final : public KeySource {
 public:
  explicit Bytes(std::string_view bytes) {
    for (char c : bytes) input_.push_back(static_cast<unsigned char>(c));
  }
  int next() override {
    if (input_.empty()) return kNoInput;
    const int c = input_.front();
    input_.pop_front();
    return c;
  }
  int nextSoon() override { return next(); }
  void putBack(int input) override { input_.push_front(input); }

 private:
  std::deque<int> input_;
};

std::vector<Key> keysOf(std::string_view bytes) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  TerminalKeys keys;
  Bytes in(bytes);
  std::vector<Key> out;
  while (auto p = keys.next(in)) {
    EXPECT_EQ(p->kind, Press::Kind::kKey);
    out.push_back(p->key);
  }
  return out;
}

std::string describe(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) {
    // Piece by piece: GCC 12 takes "literal" + std::string&& for an
    // overlapping copy (-Wrestrict) in an optimized build.
    if (k.twoByte) {
      s += "[0,";
      s += std::to_string(k.scan);
    } else if (!k.hasCode()) {
      s += "[U+";
      s += std::to_string(k.uncoded);
    } else {
      s += "[";
      s += std::to_string(k.code);
    }
    s += "]";
  }
  return s;
}

const Key kX = Key::character('x');

// Home, End, Insert, Delete, Page Up/Down, F1-F12 and the arrows as xterm,
// VTE, tmux, screen, the Linux console and rxvt send them, plain and with
// Shift, Ctrl and Alt: each is one key without a character, and the 'x'
// typed behind it stays an 'x'.
std::vector<std::string> everyTerminalsKeys() {
  std::vector<std::string> seqs;
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  for (char f : std::string("ABCDHF")) {
    seqs.push_back(csi + f);  // xterm and VTE, normal cursor keys
    seqs.push_back(ss3 + f);  // application cursor keys
    for (const char* m : {"2", "3", "5", "6", "7", "8"}) seqs.push_back(csi + "1;" + m + f);
  }
  for (char f : std::string("PQRS")) {
    seqs.push_back(ss3 + f);
    for (const char* m : {"2", "3", "5"}) seqs.push_back(csi + "1;" + m + f);
  }
  for (const char* n : {"1", "2", "3", "4", "5", "6", "7", "8", "11", "12", "13", "14", "15", "17",
                        "18", "19", "20", "21", "23", "24", "25", "26", "28", "29", "31", "34"}) {
    seqs.push_back(csi + n + "~");  // VT220, tmux, screen, Linux, rxvt
    for (const char* m : {"2", "3", "5"}) seqs.push_back(csi + n + ";" + m + "~");
    for (const char* rxvt : {"$", "^", "@"}) seqs.push_back(csi + n + rxvt);
    seqs.push_back("\x1b" + csi + n + "~");  // rxvt's Alt
  }
  for (char f : std::string("ABCDE")) seqs.push_back(csi + "[" + f);  // Linux F1-F5
  for (char f : std::string("abcd")) {
    seqs.push_back(csi + f);  // rxvt Shift+arrows
    seqs.push_back(ss3 + f);  // rxvt Ctrl+arrows
    seqs.push_back("\x1b" + csi + static_cast<char>(f - 'a' + 'A'));  // rxvt Alt+arrows
  }
  // Keys this program does not know: still one key each.
  for (const char* other : {"Z", "E", "G", "200~", "?1;2c", "1;2;3;4;5;6;7;8;9R", "2 q"}) {
    seqs.push_back(csi + other);
  }
  seqs.push_back(ss3 + "E");
  return seqs;
}

TEST(TerminalKeys, EverySequenceIsOneKeyWithoutACharacter) {
  for (const std::string& seq : everyTerminalsKeys()) {
    const std::vector<Key> keys = keysOf(seq + "x");
    ASSERT_EQ(keys.size(), 2u) << "ESC" << seq.substr(1) << ": " << describe(keys);
    EXPECT_TRUE(keys[0].twoByte) << "ESC" << seq.substr(1) << ": " << describe(keys);
    EXPECT_EQ(keys[1], kX) << "ESC" << seq.substr(1);
  }
}

TEST(TerminalKeys, KnownSequencesGiveThePcsKeys) {
  const struct {
    const char* name;
    std::string bytes;
    Key key;
  } cases[] = {
      {"xterm Home", "\x1b[H", Key::extended(scan::kHome)},
      {"tmux Home", "\x1b[1~", Key::extended(scan::kHome)},
      {"rxvt Home", "\x1b[7~", Key::extended(scan::kHome)},
      {"tmux End", "\x1b[4~", Key::extended(scan::kEnd)},
      {"application End", "\x1bOF", Key::extended(scan::kEnd)},
      {"Delete", "\x1b[3~", Key::extended(scan::kDelete)},
      {"Shift+Home", "\x1b[1;2H", Key::extended(scan::kHome)},
      {"Ctrl+Left", "\x1b[1;5D", Key::extended(115)},
      {"Alt+Up", "\x1b[1;3A", Key::extended(152)},
      {"rxvt Ctrl+Left", "\x1bOd", Key::extended(115)},
      {"rxvt Alt+Up", "\x1b\x1b[A", Key::extended(152)},
      {"rxvt Shift+Insert", "\x1b[2$", Key::extended(scan::kInsert)},
      {"rxvt Ctrl+Delete", "\x1b[3^", Key::extended(147)},
      {"F1", "\x1bOP", Key::extended(scan::kF1)},
      {"Linux F1", "\x1b[[A", Key::extended(scan::kF1)},
      {"rxvt F1", "\x1b[11~", Key::extended(scan::kF1)},
      {"Shift+F1", "\x1b[1;2P", Key::extended(84)},
      {"Shift+F5", "\x1b[15;2~", Key::extended(88)},
      {"Ctrl+F12", "\x1b[24;5~", Key::extended(138)},
      {"Alt+F10", "\x1b[21;3~", Key::extended(113)},
      {"Shift+Tab", "\x1b[Z", Key::extended(scan::kShiftTab)},
      {"unknown", "\x1b[200~", Key::extended(scan::kNone)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keysOf(c.bytes), std::vector<Key>{c.key}) << c.name << ": " << describe(keysOf(c.bytes));
  }
}

TEST(TerminalKeys, KeypadInApplicationModeGivesWhatItsCapsShow) {
  const std::string finals = "pqrstuvwxynkmjoM";
  const std::string shown = "0123456789.+-*/\r";
  for (size_t i = 0; i < finals.size(); ++i) {
    EXPECT_EQ(keysOf(std::string("\x1bO") + finals[i]),
              std::vector<Key>{Key::character(static_cast<uint8_t>(shown[i]))})
        << "ESC O " << finals[i];
  }
}

TEST(TerminalKeys, EscAltAndCharacters) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"lone Esc", "\x1b", {Key::character(27)}},
      {"Alt+x", "\x1bx", {Key::extended(45)}},
      {"Alt+1", "\x1b" "1", {Key::extended(120)}},
      {"Alt+[ is Esc and [", "\x1b[", {Key::character(27), Key::character('[')}},
      {"Alt+O", "\x1bO", {Key::extended(24)}},
      {"Esc Esc", "\x1b\x1b", {Key::character(27), Key::character(27)}},
      // The Alt decision looks at ASCII only: U+2264 is no 'd'.
      {"Esc then ≤", "\x1b≤", {Key::character(27), Key::character(243)}},
      {"Esc then é", "\x1bé", {Key::character(27), Key::character(130)}},
      {"Esc, [ and a byte that ends no sequence", "\x1b[1\x01",
       {Key::character(27), Key::character('['), Key::character('1'), Key::character(1)}},
      {"a character without a code", "a€", {Key::character('a'), Key::withoutCode(0x20AC)}},
      {"a combining mark", "e\xcc\x81", {Key::character('e'), Key::withoutCode(0x301)}},
      {"bytes that are no UTF-8", "\xe9t", {Key::withoutCode(Key::kNotText), Key::character('t')}},
      {"DEL is Backspace", "\x7f", {Key::character(8)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keysOf(c.bytes), c.keys) << c.name << ": " << describe(keysOf(c.bytes));
  }
}

TEST(TerminalKeys, ACharacterSplitOverReadsWaitsForItsRest) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  TerminalKeys keys;
  Bytes first("\xc3");
  EXPECT_FALSE(keys.next(first));
  Bytes rest("\xa9");
  const auto p = keys.next(rest);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->key, Key::character(130));
}

}  // namespace
}  // namespace host
