/*
 * Drives inputLine through a Session, which pairs a TextScreen and a KeyboardBuffer with a console
 * thread that types a list of keys. Each test then checks the edited field, the screen rows and
 * cursor, the text a ScreenSink receives, or the bells and notes the active Console gets. Keys are
 * built as one byte each by typed, or as two-byte keys or keys without a code. The shared runState
 * is reset around every session, because stop, close and pending-error flags outlive a single
 * inputLine call.
 */
#include "host/line_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/code_page_437.h"
#include "host/console.h"
#include "host/keyboard_buffer.h"
#include "host/run_control.h"
#include "host/text_screen.h"
#include "support/screen_rows.h"

namespace host {
namespace {

using testsupport::at;
using testsupport::expectRows;
using testsupport::padded;
using testsupport::Row;

using Keys = std::vector<Key>;

// One key per byte: "\b" is Backspace, "\t" Tab, "\r" Enter, "\033" Esc.
Keys typed(std::string_view codes) {
  Keys keys;
  for (char c : codes) keys.push_back(Key::character(static_cast<uint8_t>(c)));
  return keys;
}

// The left operand is taken by value, so it can be appended to and returned without touching the
// caller's list.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string chars(int n, char c = 'a') { return std::string(n, c); }

void sleepBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// How a run of keys ends when it holds no Enter.
enum class Ending {
  kKeysOnly,    // the keys hold their own Enter
  kInputEnded,  // standard input ends after the keys; the window is then closed
};

// A screen and a keyboard buffer with an input statement on them: "? ", then
// the line input, while a console thread types the keys as the plain console
// does (waiting when the buffer is full).
class Session {
 public:
  // Clearing the shared run state on both ends keeps a stop or close request left by one case from
  // ending the next case's input early.
  Session() { resetRunStateForTests(); }
  ~Session() { resetRunStateForTests(); }

  // Returns the variable as inputLine left it. It starts as "old", so a case can tell whether
  // inputLine wrote it. With kInputEnded, the console thread marks the end after typing, then
  // waits for the close request and turns it into a stop request. That stop is what ends an input
  // that got no Enter.
  std::string input(const Keys& keys, Ending ending = Ending::kKeysOnly) {
    std::atomic<bool> done{false};
    std::thread console([&] {
      // pushWaiting blocks while the buffer is full. done lets it give up once inputLine has
      // returned, so join never waits on keys that nobody reads.
      for (const Key& k : keys) buffer.pushWaiting(k, done);
      if (ending != Ending::kInputEnded) return;
      buffer.markInputEnded();
      // The housekeeping thread's part: a close request becomes a stop request.
      while (!runState.windowCloseRequest.load() && !done.load()) sleepBriefly();
      runState.stopRequest.store(true);
    });
    screen.printToScreen("? ", false);
    std::string variable = "old";
    inputLine(screen, buffer, variable, true);
    // Set before join, so a console thread still waiting to push or waiting for a close request
    // can return.
    done = true;
    console.join();
    return variable;
  }

  TextScreen screen;
  KeyboardBuffer buffer;
};

// field is what the variable receives; shown is what row 1 holds after the prompt. The two differ
// where quotes are displayed but not stored, or where a key is refused.
TEST(LineInput, EditsOneField) {
  const struct {
    const char* name;
    Keys keys;
    std::string field;
    std::string shown;  // after "? "
  } cases[] = {
      {"backspace", typed("abc\bd\r"), "abd", "abd"},
      {"enter on an empty line", typed("\r"), "", ""},
      {"backspace on an empty line", typed("\ba\r"), "a", "a"},
      {"quoted comma kept, quotes dropped", typed("\"a,b\"\r"), "a,b", "\"a,b\""},
      {"comma refused outside quotes", typed("a,b\r"), "ab", "ab"},
      {"nothing after a closing quote", typed("\"a\"x, \"\r"), "a", "\"a\""},
      {"backspace on the closing quote reopens", typed("\"a\"\bb,\"\r"), "ab,", "\"ab,\""},
      {"open quote at enter", typed("\"ab\r"), "ab", "\"ab"},
      {"a quote not first is ordinary", typed("a\"b,\"\r"), "a\"b\"", "a\"b\""},
      {"a space before a quoted text", typed(" \"x\"\r"), " \"x\"", " \"x\""},
      {"tab on an empty line", typed("\tx\r"), chars(8, ' ') + "x", chars(8, ' ') + "x"},
      {"tab after 3 characters", typed("abc\t\r"), "abc     ", "abc     "},
      {"tab after 8 characters", typed("abcdefgh\t\r"), "abcdefgh" + chars(8, ' '),
       "abcdefgh" + chars(8, ' ')},
      {"tab counts the opening quote", typed("\"\tx\r"), chars(7, ' ') + "x",
       "\"" + chars(7, ' ') + "x"},
      {"tab after a closing quote adds nothing", typed("\"a\"\t\r"), "a", "\"a\""},
      {"esc is stored", typed("a\033b\r"), "a\033b", "a\033b"},
      {"ctrl keys: some added, some ignored, the bell adds nothing",
       typed("\001\n\v\f\034\035\036\037\ax\r"), "\001x", "\001x"},
      {"two-byte keys ignored",
       typed("a") +
           Keys{Key::extended(scan::kUp), Key::extended(scan::kHome), Key::extended(scan::kF1),
                Key::extended(scan::kDelete), Key::extended(scan::kShiftTab)} +
           typed("b\r"),
       "ab", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    EXPECT_EQ(session.input(c.keys), c.field);
    expectRows(session.screen, {{1, "? " + c.shown}});
    // Enter moves the cursor to column 1 of row 2 and hides it again.
    EXPECT_EQ(session.screen.cursor(), at(2, 1));
    EXPECT_FALSE(session.screen.cursorVisible());
  }
}

TEST(LineInput, StopsAt255Characters) {
  Session session;
  // The Tab owes 6 spaces of which 5 fit; z is ignored; Backspace still acts.
  const std::string field = session.input(typed(chars(250) + "\tz\by\r"));
  // 250 a's reach 255 with five of the Tab's six spaces. Backspace then drops one space, and y
  // fills the freed slot: 250 a's, 4 spaces and y.
  EXPECT_EQ(field, chars(250) + chars(4, ' ') + "y");
  // After the two-column prompt, the 255 characters fill 78 + 80 + 80 columns. That leaves 17 for
  // row 4: 12 a's, 4 spaces and y.
  expectRows(session.screen,
             {{1, "? " + chars(78)}, {2, chars(80)}, {3, chars(80)}, {4, chars(12) + "    y"}});
  EXPECT_EQ(session.screen.cursor(), at(5, 1));
}

// Without Enter the screen shows the line as typed, pending wrap included.
TEST(LineInput, RedrawRestoresThePendingWrap) {
  // The prompt takes columns 1 and 2, so the 78th character lands in column 80. The cursor stays
  // there with the wrap pending until something is placed after it.
  const struct {
    const char* name;
    Keys keys;
    std::vector<Row> rows;
    Cursor cursor;
  } cases[] = {
      {"78 characters end in column 80",
       typed(chars(78)),
       {{1, "? " + chars(78)}},
       at(1, 80, true)},
      {"the 79th goes to the next row",
       typed(chars(78) + "b"),
       {{1, "? " + chars(78)}, {2, "b"}},
       at(2, 2)},
      {"backspace brings the wrap back",
       typed(chars(78) + "b\b"),
       {{1, "? " + chars(78)}},
       at(1, 80, true)},
      {"and the next character wraps again",
       typed(chars(78) + "b\bc"),
       {{1, "? " + chars(78)}, {2, "c"}},
       at(2, 2)},
      {"a refused key leaves the wrap pending",
       typed(chars(78) + ","),
       {{1, "? " + chars(78)}},
       at(1, 80, true)},
      {"the bell takes the wrap",
       typed(chars(78) + "\a"),
       {{1, "? " + chars(78)}, {2, ""}},
       at(2, 1)},
      {"a refused key after the bell brings the wrap back",
       typed(chars(78) + "\a,"),
       {{1, "? " + chars(78)}},
       at(1, 80, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    // The stop that ends these runs adds no line break, so the rows and cursor are exactly those
    // the editing left.
    session.input(c.keys, Ending::kInputEnded);
    expectRows(session.screen, c.rows);
    EXPECT_EQ(session.screen.cursor(), c.cursor);
  }
}

TEST(LineInput, BackspaceUndoesTheScroll) {
  const struct {
    const char* name;
    Keys keys;
    std::vector<Row> rows;
    Cursor cursor;
  } cases[] = {
      {"the 79th character scrolls the view",
       typed(chars(79)),
       {{1, "second"}, {23, "? " + chars(78)}, {24, "a"}, {25, "bottom"}},
       at(24, 2)},
      {"backspace puts the first row back",
       typed(chars(79) + "\b"),
       {{1, "first"}, {2, "second"}, {24, "? " + chars(78)}, {25, "bottom"}},
       at(24, 80, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    TextScreen& screen = session.screen;
    // "bottom" is printed in a one-row view on row 25. The view is then rows 1 to 24, so scrolling
    // inside it leaves row 25 alone.
    screen.setView(25, 25);
    screen.printToScreen("bottom", false);
    screen.setView(1, 24);
    screen.printToScreen("first", true);
    screen.printToScreen("second", true);
    // Rows 3 to 23 get empty lines, which leaves the cursor at column 1 of row 24, the view's last
    // row, where the prompt goes.
    for (int r = 3; r < 24; ++r) screen.printToScreen("", true);
    session.input(c.keys, Ending::kInputEnded);
    expectRows(screen, c.rows);
    EXPECT_EQ(screen.cursor(), c.cursor);
  }
}

TEST(LineInput, EndOfInputAsksToCloseTheWindowAndStops) {
  Session session;
  // The keys hold no Enter, so the field keeps what was typed. The end of input makes inputLine
  // raise the close request, which the console thread turns into a stop.
  EXPECT_EQ(session.input(typed("ab"), Ending::kInputEnded), "ab");
  EXPECT_TRUE(runState.windowCloseRequest.load());
  // No line break after a stop.
  EXPECT_EQ(session.screen.cursor(), at(1, 5));
  EXPECT_FALSE(session.screen.cursorVisible());
}

TEST(LineInput, StopRequestEndsTheInputAtOnce) {
  Session session;
  TextScreen& screen = session.screen;
  std::atomic<bool> visibleWhileTyping{false};
  // Pushes two keys and waits until both are on screen after "? ". It records whether the cursor
  // was shown while typing, then requests a stop. No end of input is marked, so the stop alone
  // must end the input.
  std::thread window([&] {
    session.buffer.push(Key::character('a'));
    session.buffer.push(Key::character('b'));
    while (screen.cursor() != at(1, 5)) sleepBriefly();
    visibleWhileTyping = screen.cursorVisible();
    runState.stopRequest.store(true);
  });
  // The cursor is hidden beforehand, so a visible cursor in the window thread proves inputLine
  // itself turns it on while reading.
  screen.setCursorVisible(false);
  screen.printToScreen("? ", false);
  std::string variable;
  inputLine(screen, session.buffer, variable, true);
  window.join();
  EXPECT_EQ(variable, "ab");
  EXPECT_TRUE(visibleWhileTyping.load());
  EXPECT_FALSE(screen.cursorVisible());
  expectRows(screen, {{1, "? ab"}});
  EXPECT_EQ(screen.cursor(), at(1, 5));
  EXPECT_FALSE(runState.windowCloseRequest.load());
}

TEST(LineInput, KeysTypedAheadGoToTheNextInputs) {
  Session session;
  // Both lines are buffered before the first call, so each inputLine must consume keys only up to
  // its own Enter. No prompt is printed, so the lines land on rows 1 and 2.
  for (const Key& k : typed("ab\rcd\r")) ASSERT_TRUE(session.buffer.push(k));
  std::string first, second;
  inputLine(session.screen, session.buffer, first, true);
  inputLine(session.screen, session.buffer, second, true);
  EXPECT_EQ(first, "ab");
  EXPECT_EQ(second, "cd");
  expectRows(session.screen, {{1, "ab"}, {2, "cd"}});
}

TEST(LineInput, DoesNothingWhileAnErrorIsPending) {
  Session session;
  for (const Key& k : typed("a\r")) ASSERT_TRUE(session.buffer.push(k));
  // With an error pending, inputLine returns before reading anything. The variable, the cursor and
  // the buffer, whose first key is still there, are all left as they were.
  runState.pendingError = static_cast<uint32_t>(ErrorCode::kBadFileMode);
  std::string variable = "kept";
  inputLine(session.screen, session.buffer, variable, true);
  runState.pendingError = 0;
  EXPECT_EQ(variable, "kept");
  EXPECT_EQ(session.screen.cursor(), at(1, 1));
  EXPECT_FALSE(session.screen.cursorVisible());
  EXPECT_EQ(session.buffer.pop(), Key::character('a'));
}

// Appends each placed code as a char and each line break as '\n', so the whole output can be
// compared as one string.
class Transcript : public ScreenSink {
 public:
  void placed(uint8_t code) override { text += static_cast<char>(code); }
  void newLine() override { text += '\n'; }
  std::string text;
};

// The transcript holds the line as finally shown, never the editing.
TEST(LineInput, SinkHearsOnlyTheFinalLine) {
  const struct {
    const char* name;
    Keys keys;
    Ending ending;
    std::string transcript;
  } cases[] = {
      {"backspace and a refused comma", typed("abc\b,d\r"), Ending::kKeysOnly, "? abd\n."},
      {"a wrap typed and taken back", typed(chars(79) + "\b\r"), Ending::kKeysOnly,
       "? " + chars(78) + "\n."},
      {"a line that wraps", typed(chars(80) + "\r"), Ending::kKeysOnly,
       "? " + chars(78) + "\n" + "aa\n."},
      {"a stop: no line break", typed("ab"), Ending::kInputEnded, "? ab."},
      {"a bell that took the wrap", typed(chars(78) + "\a\r"), Ending::kKeysOnly,
       "? " + chars(78) + "\n\n."},
      {"a bell before a character changes nothing", typed(chars(78) + "\ab\r"),
       Ending::kKeysOnly, "? " + chars(78) + "\nb\n."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    Transcript sink;
    session.screen.setSink(&sink);
    session.input(c.keys, c.ending);
    // The dot marks where the input's own output ended. It shows whether a line break came before
    // it.
    session.screen.printToScreen(".", false);
    EXPECT_EQ(sink.text, c.transcript);
  }
}


// The console as the line input meets it: the bells it asks for and the
// notes of what a line lost.
class Listener : public Console {
 public:
  // Registers itself as the active console for its lifetime, so bells and notes from inputs run
  // meanwhile are recorded here. The destructor unregisters it before the next case installs its
  // own.
  Listener() { setActiveConsole(this); }
  ~Listener() override { setActiveConsole(nullptr); }
  void runEventLoop() override {}
  bool askYesNo(std::string_view, std::string_view) override { return false; }
  void showCritical(std::string_view, std::string_view) override {}
  void ringBell() override { ++bells; }
  void noteLostCharacters(std::string_view note) override { notes += std::string(note) + "\n"; }
  std::atomic<int> bells{0};
  std::string notes;
};

// A single key carrying a character with no code of its own. These cases use such keys for
// combining marks.
Keys mark(char32_t m) { return {Key::withoutCode(m)}; }

// A key whose character has no code is refused with the bell; a combining
// mark composes with the letter that the key just before it added, when the
// code page has the composed letter, and is refused like any other
// character without a code otherwise.
TEST(LineInput, KeysWithoutACodeAndCombiningMarks) {
  const char32_t kAcute = 0x301, kTilde = 0x303;
  const Key euro = Key::withoutCode(0x20AC);
  // bells counts the rings the Listener heard, one per refused key. A mark that composes replaces
  // the letter before it in place, even the 255th letter, and rings nothing.
  const struct {
    const char* name;
    Keys keys;
    std::string field;
    int bells;
    std::string whole = {};  // the keys that type the line whole, when not the field
  } cases[] = {
      {"e and an acute are é", typed("cafe") + mark(kAcute) + typed(".stl\r"), "caf\x82.stl", 0},
      {"n and a tilde are ñ", typed("n") + mark(kTilde) + typed("\r"), "\xa4", 0},
      {"a character without a code", typed("a") + Keys{euro} + typed("b\r"), "ab", 1},
      {"bytes that are no text", typed("a") + Keys{Key::withoutCode(Key::kNotText)} + typed("\r"),
       "a", 1},
      {"no composed letter in the code page", typed("q") + mark(kAcute) + typed("\r"), "q", 1},
      {"a second accent", typed("e") + mark(kAcute) + mark(kAcute) + typed("\r"), "\x82", 1},
      {"a mark first", mark(kAcute) + typed("e\r"), "e", 1},
      {"a mark after Backspace", typed("ex\b") + mark(kAcute) + typed("\r"), "e", 1},
      {"a mark after a refused comma", typed("e,") + mark(kAcute) + typed("\r"), "e", 1},
      {"a mark after a refused letter", typed("\"e\"x") + mark(kAcute) + typed("\r"), "e", 1,
       "\"e\""},
      {"a mark after a two-byte key", typed("e") + Keys{Key::extended(scan::kLeft)} + mark(kAcute) +
       typed("\r"), "e", 1},
      {"a mark on the 255th letter", typed(chars(254) + "e") + mark(kAcute) + typed("\r"),
       chars(254) + "\x82", 0},
      {"a mark behind a letter that found the line full",
       typed(chars(255) + "e") + mark(kAcute) + typed("\r"), chars(255), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listener console;
    Session session;
    EXPECT_EQ(session.input(c.keys), c.field);
    EXPECT_EQ(console.bells.load(), c.bells);
    // The screen shows the name as if its letters had been typed whole.
    Session whole;
    // The reference run types the field's bytes, or whole when it is set, directly. Its cells must
    // match those of the composed run. whole is needed where the screen shows quotes that the
    // field drops.
    whole.input(typed((c.whole.empty() ? c.field : c.whole) + "\r"));
    EXPECT_EQ(session.screen.snapshot().cells, whole.screen.snapshot().cells);
  }
}

// Every accented letter of the code page, typed decomposed.
TEST(LineInput, EveryAccentedLetterOfTheCodePageComposes) {
  // bases, marks and letters run in parallel: base i followed by mark i must yield letters[i]. The
  // size assertion keeps the first two tables aligned.
  const std::string bases = "CueaaaaceeeiiiAAEooouuyOUaiounN";
  const std::u32string marks = U"\x327\x308\x301\x302\x308\x300\x30A\x327\x302\x308\x300\x308"
                               U"\x302\x300\x308\x30A\x301\x302\x308\x300\x302\x300\x308\x308"
                               U"\x308\x301\x301\x301\x301\x303\x303";
  const std::u32string letters = U"ÇüéâäàåçêëèïîìÄÅÉôöòûùÿÖÜáíóúñÑ";
  ASSERT_EQ(bases.size(), marks.size());
  for (size_t i = 0; i < bases.size(); ++i) {
    SCOPED_TRACE(bases[i]);
    Session session;
    const std::string field = session.input(typed(std::string(1, bases[i])) + mark(marks[i]) + typed("\r"));
    // A composed letter replaces its base, so the field holds exactly one byte, which
    // cp437ToUnicode maps back for the comparison.
    ASSERT_EQ(field.size(), 1u);
    EXPECT_EQ(cp437ToUnicode(static_cast<uint8_t>(field[0])), letters[i]);
  }
}

// What the plain console notes: the line as its keys came and what the
// name left out; nothing for a line that lost nothing.
TEST(LineInput, NotesWhatALineLost) {
  const struct {
    const char* name;
    Keys keys;
    std::string note;
  } cases[] = {
      {"nothing lost", typed("a\tb\bc\r"), ""},
      {"a comma", typed("a,b.wrl\r"),
       "Name entered as \"a,b.wrl\" taken as \"ab.wrl\"; left out: a comma outside double quotes.\n"},
      {"after the closing quote, a character without a code and a control",
       typed("\"a\"b") + Keys{Key::withoutCode(0x20AC)} + typed("\v\r"),
       "Name entered as \"\"a\"b€♂\" taken as \"a\"; left out: characters outside code page 437, "
       "characters after the closing quote, control characters.\n"},
      {"a C1 control is never shown raw", typed("a") + Keys{Key::withoutCode(0x9B)} + typed("\r"),
       "Name entered as \"a\xEF\xBF\xBD\" taken as \"a\"; left out: characters outside code "
       "page 437.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listener console;
    Session session;
    session.input(c.keys);
    EXPECT_EQ(console.notes, c.note);
  }
}

}  // namespace
}  // namespace host
